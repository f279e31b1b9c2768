/*
 * Writes points, sizes and rectangles as nested braces, so a rectangle reads {{0, 0}, {100, 40}}.
 */
#include "platform/ui/Geometry.h"

#include <cstdio>

namespace ui {

namespace {
// Six significant digits, no trailing zeros: 0.5 stays 0.5.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

std::string toString(const Point& p) { return "{" + num(p.x) + ", " + num(p.y) + "}"; }
std::string toString(const Size& s) { return "{" + num(s.width) + ", " + num(s.height) + "}"; }
std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

}  // namespace ui
