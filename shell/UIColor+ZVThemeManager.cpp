/*
 * Turns theme names and hexadecimal text into colours; skin entries are split into digits and
 * alpha, and the digits take the plain hex path.
 */
#include "shell/UIColor+ZVThemeManager.h"

#include <algorithm>

#include "platform/core/Text.h"
#include "shell/ZVThemeManager.h"

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

ui::Color UIColor_ZVThemeManager::colorwithZVDefine(const std::string& name) {
    return ZVThemeManager::sharedSingleton().colorNamed(name).value_or(ui::Color::whiteColor());
}

ui::Color UIColor_ZVThemeManager::colorWithHexString(const std::string& hex) {
    std::string s = core::text::trim(hex);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'X' || s[1] == 'x')) s = s.substr(2);
    else if (!s.empty() && s[0] == '#') s = s.substr(1);
    if (s.size() != 6) return ui::Color::red();
    int v[6];
    for (size_t i = 0; i < 6; ++i)
        if ((v[i] = hexDigit(s[i])) < 0) return ui::Color::red();
    // Each digit pair makes one channel: "FF8000" gives 255, 128, 0.
    return ui::Color::rgb255(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
}

ui::Color UIColor_ZVThemeManager::colorWithSkinValue(const std::string& value) {
    std::string s = core::text::trim(value);
    // The search starts at index 1 so that a leading "#" is not taken for the alpha mark:
    // "#FF8000#0.5" splits at index 7.
    size_t mark = s.find('#', 1);
    ui::Color colour = colorWithHexString(s.substr(0, mark));
    if (mark == std::string::npos) return colour;
    std::string alpha = core::text::trim(s.substr(mark + 1));
    if (alpha.empty()) return colour;
    return colour.withAlpha(std::clamp(core::text::doubleValue(alpha), 0.0, 1.0));
}
