#pragma once
// Where the pay screens' pictures go: $ZV_PNG_DIR when set, else a fresh
// temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/FileLocations.h"
#include "platform/ui/Renderer.h"
#include "shell/ZVThemeManager.h"

namespace paytest {

inline std::string pictureFolder() {
    const char* dir = std::getenv("ZV_PNG_DIR");
    std::string folder = dir && *dir ? std::string(dir) : core::files::makeTempDir("zv-pay-png");
    std::filesystem::create_directories(folder);
    return folder;
}

// Draws the view into <folder>/<name>; true when the file was written. A
// picture with a skin stand-in in it fails the test by the stand-ins' names.
inline bool drawPicture(ui::View& view, const std::string& name) {
    std::string path = pictureFolder() + "/" + name;
    bool written = ui::Renderer::writePng(view, path, 2) && std::filesystem::exists(path);
    if (std::string standIns = ZVThemeManager::sharedSingleton().standInSummary(); !standIns.empty())
        ADD_FAILURE() << name << ": " << standIns;
    return written;
}

}  // namespace paytest
