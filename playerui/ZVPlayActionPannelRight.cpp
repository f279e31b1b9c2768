#include "playerui/ZVPlayActionPannelRight.h"

void ZVPlayActionPannelRight::init() { ui::View::init(); }
