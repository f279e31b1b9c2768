#pragma once
// Theme look-ups of the VOD screens, by skin name.
#include <string>

#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace vodui {

inline ui::Color color(const std::string& name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
inline ui::ImagePtr image(const std::string& name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }
inline std::string text(const std::string& key) { return ui::localized(key); }

}  // namespace vodui
