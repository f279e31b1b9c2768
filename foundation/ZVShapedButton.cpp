/*
 * Limits a button's touches to pixels with alpha above 0, tested on its image or, without one, on
 * its background image; with neither, the ordinary bounds decide.
 */
#include "foundation/ZVShapedButton.h"

#include <cmath>

namespace {
// Whether the image drawn into `box` is opaque under `p`.
bool opaqueAt(const ui::Image& img, const ui::Rect& box, ui::Point p) {
    if (box.isEmpty() || !box.contains(p)) return false;
    // Scales from box to pixels: 25 across a 50-wide box over 100 pixels gives column 50.
    int x = static_cast<int>(std::floor((p.x - box.x()) / box.width() * img.pixelWidth()));
    int y = static_cast<int>(std::floor((p.y - box.y()) / box.height() * img.pixelHeight()));
    return img.pixel(x, y).a > 0;
}
}  // namespace

bool ZVShapedButton::pointInside(ui::Point p, const ui::Event* event) const {
    if (!Button::pointInside(p, event)) return false;
    if (auto img = currentImage()) return opaqueAt(*img, imageRectForContentRect(contentRect()), p);
    if (auto bg = currentBackgroundImage()) return opaqueAt(*bg, bounds(), p);
    return true;
}
