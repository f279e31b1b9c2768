#pragma once
// Whether text reads on what lies behind it: the WCAG contrast of two colours,
// translucent colours and pictures laid on what shows through them.
#include <algorithm>
#include <cmath>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace zvshelltest {

struct Rgb {
    double r, g, b;
};

// WCAG relative luminance of a straight sRGB colour.
inline double luminance(double r, double g, double b) {
    auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

inline Rgb over(const ui::Color& c, Rgb base) {
    return {c.r * c.a + base.r * (1 - c.a), c.g * c.a + base.g * (1 - c.a), c.b * c.a + base.b * (1 - c.a)};
}

// A picture's mean colour laid on `base`.
inline Rgb meanOf(const ui::Image& image, Rgb base) {
    double r = 0, g = 0, b = 0;
    int n = image.pixelWidth() * image.pixelHeight();
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            ui::Pixel p = image.pixel(x, y);
            Rgb c = over(ui::Color::rgb255(p.r, p.g, p.b, p.a / 255.0), base);
            r += c.r, g += c.g, b += c.b;
        }
    return {r / n, g / n, b / n};
}

inline double contrast(Rgb a, Rgb b) {
    double la = luminance(a.r, a.g, a.b), lb = luminance(b.r, b.g, b.b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace zvshelltest
