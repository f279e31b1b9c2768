#pragma once
// Colours by theme name and from hexadecimal text.
#include <string>

#include "platform/ui/Color.h"

class UIColor_ZVThemeManager {
public:
    // The current skin's colour; white when the skin or the name is missing.
    static ui::Color colorwithZVDefine(const std::string& name);
    // "RRGGBB" with an optional "0X"/"0x" or "#" prefix, alpha 1; red when malformed.
    static ui::Color colorWithHexString(const std::string& hex);
    // A skin entry: six hex digits, optionally "#" and an alpha 0…1. Red when
    // the digits are malformed.
    static ui::Color colorWithSkinValue(const std::string& value);
};
