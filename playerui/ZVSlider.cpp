#include "playerui/ZVSlider.h"

std::shared_ptr<ui::Button> ZVSlider::addEpgPointBtn(long, ui::Point) { return nullptr; }
void ZVSlider::moveEpgPointBtn(long, double) {}
void ZVSlider::removeEpgPointBtn() {}
void ZVSlider::checkEpgPointToRemove(double) {}
