/*
 * Resolves colours and images by name from one process-wide state. A provider is asked first, then
 * the registered defaults; images fall back further to files in the added folders, tried in the
 * order they were added. Images loaded from files are cached under the requested name until reset.
 */
#include "platform/ui/Theme.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/core/Localization.h"

namespace ui {
namespace theme {

namespace {
struct State {
    std::shared_ptr<ThemeProvider> provider;
    std::map<std::string, Color> colors;
    std::map<std::string, std::shared_ptr<Image>> images;
    std::vector<std::string> folders;
    std::map<std::string, std::shared_ptr<Image>> fileCache;
};
State& state() {
    // Built on first use, so it also works when called from another file's static initialiser.
    static State s;
    return s;
}

bool safeName(const std::string& name) {
    // Names come from code and theme packages; they never climb out of a folder.
    return !name.empty() && name.find("..") == std::string::npos && name.front() != '/';
}
}  // namespace

void setProvider(std::shared_ptr<ThemeProvider> p) { state().provider = std::move(p); }
std::shared_ptr<ThemeProvider> provider() { return state().provider; }

std::optional<Color> findColor(const std::string& name) {
    auto& s = state();
    if (s.provider)
        if (auto c = s.provider->colorNamed(name)) return c;
    auto it = s.colors.find(name);
    if (it != s.colors.end()) return it->second;
    return std::nullopt;
}

Color color(const std::string& name) { return findColor(name).value_or(Color::clear()); }

std::shared_ptr<Image> image(const std::string& name) {
    auto& s = state();
    if (s.provider)
        if (auto img = s.provider->imageNamed(name)) return img;
    // A default registered as null still counts as found: it returns null and keeps the folders
    // from being searched.
    if (auto it = s.images.find(name); it != s.images.end()) return it->second;
    if (!safeName(name)) return nullptr;
    if (auto it = s.fileCache.find(name); it != s.fileCache.end()) return it->second;
    // "a.png" and "a" both find a.png and a@2x.png; the sharper file wins.
    std::string stem = name, ext = ".png";
    auto slash = name.find_last_of('/');
    auto dot = name.find_last_of('.');
    // A dot counts as an extension only after the last slash, so "v1.2/a" keeps its full stem and
    // gets ".png".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    for (auto& folder : s.folders)
        for (const std::string& candidate : {stem + "@2x" + ext, stem + ext, name}) {
            std::string path = folder + "/" + candidate;
            if (!core::files::exists(path)) continue;
            auto img = Image::fromFile(path);
            if (!img) continue;
            img->setName(name);
            // Only successes are cached, so a name that was missing can still be found once
            // another folder is added.
            s.fileCache[name] = img;
            return img;
        }
    return nullptr;
}

void setDefaultColor(const std::string& name, const Color& c) { state().colors[name] = c; }
void setDefaultImage(const std::string& name, std::shared_ptr<Image> img) {
    if (img) img->setName(name);
    state().images[name] = std::move(img);
}
void addImageFolder(const std::string& folder) { state().folders.push_back(folder); }
// Drops the provider, defaults, folders and cached files together, so everything must be
// registered again.
void reset() { state() = State{}; }

}  // namespace theme

std::string localized(std::string_view key) { return core::localized(key); }

}  // namespace ui
