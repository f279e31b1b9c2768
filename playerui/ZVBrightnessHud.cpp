#include "playerui/ZVBrightnessHud.h"

void ZVBrightnessHud::init() { ui::View::init(); }
void ZVBrightnessHud::setBrightnessValue(long) {}
long ZVBrightnessHud::getCurrentBrightnessUnits() const { return 0; }
