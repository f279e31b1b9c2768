#pragma once
// Where the pay screens' pictures go: $ZV_PNG_DIR when set, else a fresh
// temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/FileLocations.h"
#include "platform/ui/Renderer.h"

namespace paytest {

inline std::string pictureFolder() {
    const char* dir = std::getenv("ZV_PNG_DIR");
    std::string folder = dir && *dir ? std::string(dir) : core::files::makeTempDir("zv-pay-png");
    std::filesystem::create_directories(folder);
    return folder;
}

// Draws the view into <folder>/<name>; true when the file was written.
inline bool drawPicture(ui::View& view, const std::string& name) {
    std::string path = pictureFolder() + "/" + name;
    return ui::Renderer::writePng(view, path, 2) && std::filesystem::exists(path);
}

}  // namespace paytest
