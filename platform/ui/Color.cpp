/*
 * Converts colours from hex text to components, and from components to 8-bit pixels and readable
 * text. The text form is built from the pixel, so it shows rounded and clamped values.
 */
#include "platform/ui/Color.h"

#include <cmath>
#include <cstdio>

namespace ui {

std::optional<Color> Color::fromHex(std::string_view hex) {
    if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
    else if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha starts at 255, so six digits give an opaque colour and eight overwrite it.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        unsigned byte = 0;
        for (size_t k = 0; k < 2; ++k) {
            char ch = hex[i * 2 + k];
            int d = (ch >= '0' && ch <= '9')   ? ch - '0'
                    : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                    : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                               : -1;
            if (d < 0) return std::nullopt;
            // Builds the byte from its high digit down: "8f" gives 8 * 16 + 15 = 143.
            byte = byte * 16 + static_cast<unsigned>(d);
        }
        v[i] = byte;
    }
    return rgb255(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), v[3] / 255.0);
}

Pixel Color::toPixel() const {
    // Clamping comes before the cast, which would otherwise wrap; 0.5 gives 127.5 and rounds to
    // 128.
    auto c = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return {c(r), c(g), c(b), c(a)};
}

std::string Color::describe() const {
    if (pattern) return "pattern(" + pattern->name() + ")";
    char buf[64];
    Pixel p = toPixel();
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", p.r, p.g, p.b, p.a);
    return buf;
}

}  // namespace ui
