/*
 * Moves the base class's image rect 2.5 points left and its title rect 2.5 right, adding 5 points
 * between them; a lone image or title keeps its base position.
 */
#include "foundation/ZVHorButton.h"

ui::Rect ZVHorButton::imageRectForContentRect(const ui::Rect& content) const {
    ui::Rect r = Button::imageRectForContentRect(content);
    return hasBoth() ? r.offsetBy(-kGap / 2, 0) : r;
}

ui::Rect ZVHorButton::titleRectForContentRect(const ui::Rect& content) const {
    ui::Rect r = Button::titleRectForContentRect(content);
    return hasBoth() ? r.offsetBy(kGap / 2, 0) : r;
}
