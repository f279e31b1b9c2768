#include "playerui/ZVPlayerEpgView.h"

void ZVPlayerEpgView::init() { ui::View::init(); }
