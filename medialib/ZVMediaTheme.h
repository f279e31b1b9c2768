#pragma once
// Theme look-ups of the media screens, by skin name.
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace medialib {

inline ui::Color color(const std::string& name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
inline ui::ImagePtr image(const std::string& name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }

// The help picture drawn for the screen's pixel size.
inline std::string helpImageName(double screenHeightPoints, double scale) {
    return screenHeightPoints * scale == 1136 ? "media_pic_help_1136.png" : "media_pic_help_960.png";
}

}  // namespace medialib
