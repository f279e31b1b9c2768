/*
 * Passes image lookup by name through to the shared theme manager.
 */
#include "shell/UIImage+ZVThemeManager.h"

#include "shell/ZVThemeManager.h"

ui::ImagePtr UIImage_ZVThemeManager::ZVimageNamed(const std::string& name) {
    return ZVThemeManager::sharedSingleton().imageNamed(name);
}
