#pragma once
// Images by theme name.
#include <string>

#include "platform/ui/Image.h"

class UIImage_ZVThemeManager {
public:
    // The image in the current skin (".png" appended unless the name ends in
    // ".png", ".PNG" or ".jpg"), else in the default skin; nullptr in neither.
    static ui::ImagePtr ZVimageNamed(const std::string& name);
};
