/*
 * A plain value type for fills, with factories for common colours, a hex reader and conversion to
 * pixels. Components are stored as given, and clamping waits until toPixel.
 */
#pragma once
// Colours in straight RGBA components 0…1, or a pattern image tiled as the fill.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Image.h"

namespace ui {

struct Color {
    // Alpha defaults to 0, so a default-constructed colour is clear, not black.
    double r = 0, g = 0, b = 0, a = 0;
    std::shared_ptr<Image> pattern;  // tiled instead of the components when set

    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a, nullptr}; }
    static Color rgb255(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a, nullptr}; }
    static Color white(double w, double a = 1) { return {w, w, w, a, nullptr}; }
    // "#RRGGBB", "#RRGGBBAA", "0xRRGGBB", "RRGGBB"; nullopt when unreadable.
    static std::optional<Color> fromHex(std::string_view hex);
    static Color patternImage(std::shared_ptr<Image> image) { return {0, 0, 0, 1, std::move(image)}; }

    static Color clear() { return {}; }
    static Color black() { return white(0); }
    static Color whiteColor() { return white(1); }
    static Color gray() { return white(0.5); }
    static Color lightGray() { return white(2.0 / 3); }
    static Color darkGray() { return white(1.0 / 3); }
    static Color red() { return rgba(1, 0, 0); }
    static Color green() { return rgba(0, 1, 0); }
    static Color blue() { return rgba(0, 0, 1); }
    static Color yellow() { return rgba(1, 1, 0); }
    static Color orange() { return rgba(1, 0.5, 0); }

    // Works on a copy, which keeps the pattern and shares its image.
    Color withAlpha(double alpha) const {
        Color c = *this;
        c.a = alpha;
        return c;
    }
    // A pattern counts as visible whatever its alpha.
    bool isClear() const { return !pattern && a <= 0; }
    Pixel toPixel() const;
    std::string describe() const;

    bool operator==(const Color& o) const {
        // Components are compared exactly and patterns by pointer: rgb255(128, 128, 128) differs
        // from gray(), though both give pixel value 128, and two separate copies of an image are
        // unequal.
        return r == o.r && g == o.g && b == o.b && a == o.a && pattern == o.pattern;
    }
};

}  // namespace ui
