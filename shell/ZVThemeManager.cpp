#include "shell/ZVThemeManager.h"

#include <algorithm>
#include <cmath>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVPlist.h"
#include "shell/ZVSkinPainter.h"

#ifndef ZV_SHELL_RESOURCES_DEFAULT
// Used when the setting shell.resourcesDir is absent. A build can define it beforehand to point
// elsewhere.
#define ZV_SHELL_RESOURCES_DEFAULT "resources"
#endif

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    // The length test must come first, since the unsigned subtraction would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The description with its "like" chain folded in (the nearer fields win).
core::Json resolvedDescription(const core::Json& all, const std::string& fileName) {
    const core::Json* entry = core::json::find(all, fileName);
    if (!entry || !entry->is_object()) return nullptr;
    core::Json out = *entry;
    std::vector<std::string> seen{fileName};
    // For example, {like: b, width: 10} over b's {width: 20, height: 5} gives width 10 and height
    // 5. The limit of eight passes ends a chain that loops.
    for (int depth = 0; depth < 8; ++depth) {
        std::string like = core::json::stringValue(out, "like");
        if (like.empty()) break;
        // Removed before merging so that the base's own "like" comes through and is followed on
        // the next pass. If the base turns out to be missing, the fields gathered so far are still
        // returned.
        out.erase("like");
        const core::Json* base = core::json::find(all, ZVThemeManager::imageFileName(like));
        if (!base || !base->is_object() || std::find(seen.begin(), seen.end(), like) != seen.end()) break;
        seen.push_back(like);
        core::Json merged = *base;
        for (auto it = out.begin(); it != out.end(); ++it) merged[it.key()] = it.value();
        out = std::move(merged);
    }
    return out;
}

// Looks up the manager on each call and holds no skin data, so it need not be installed again
// after a skin change.
class SkinProvider final : public ui::ThemeProvider {
public:
    std::optional<ui::Color> colorNamed(const std::string& name) override {
        return ZVThemeManager::sharedSingleton().colorNamed(name);
    }
    std::shared_ptr<ui::Image> imageNamed(const std::string& name) override {
        return ZVThemeManager::sharedSingleton().imageNamed(name);
    }
};

double scaleOfName(const std::string& name) {
    if (name.find("@3x.") != std::string::npos) return 3;
    if (name.find("@2x.") != std::string::npos) return 2;
    return 1;
}

}  // namespace

ZVThemeManager::ZVThemeManager() {}

ZVThemeManager& ZVThemeManager::sharedSingleton() {
    static ZVThemeManager* instance = [] {
        // The initialiser of a static local runs once even if several threads arrive together. The
        // manager is never deleted, so it stays usable while the program shuts down.
        auto* manager = new ZVThemeManager();
        std::lock_guard<std::mutex> lock(manager->mutex_);
        manager->loadListLocked();
        return manager;
    }();
    return *instance;
}

void ZVThemeManager::resetForTests() {
    ZVThemeManager& m = sharedSingleton();
    std::lock_guard<std::mutex> lock(m.mutex_);
    m.loadListLocked();
}

void ZVThemeManager::installUiThemeProvider() { ui::theme::setProvider(std::make_shared<SkinProvider>()); }

std::string ZVThemeManager::resourcesDir() {
    return core::settings::text("shell.resourcesDir", ZV_SHELL_RESOURCES_DEFAULT);
}

void ZVThemeManager::loadListLocked() {
    skins_.clear();
    current_.clear();
    standIns_ = 0;
    standInNames_.clear();
    std::string base = resourcesDir();
    auto list = ZVPlist::readFile(core::files::join(base, "ZVThemeList.plist"));
    if (!list || !list->is_array()) {
        core::log::error("theme list missing or unreadable under " + base);
        return;
    }
    for (const core::Json& entry : *list) {
        if (!entry.is_object()) continue;
        std::string name = core::json::stringValue(entry, "name");
        std::string folder = core::json::stringValue(entry, "folder");
        if (name.empty() || folder.empty()) continue;
        std::string path = core::files::join(base, folder);
        // A list entry may not point outside the bundle.
        if (!core::files::isInside(path, base)) continue;
        SkinData data;
        data.skin = {name, core::files::normalize(path)};
        skins_.push_back(std::move(data));
    }
    if (!skins_.empty()) current_ = skins_.front().skin.name;
}

ZVThemeManager::SkinData* ZVThemeManager::skinLocked(const std::string& name) {
    for (SkinData& s : skins_) {
        if (s.skin.name != name) continue;
        // Missing or malformed parts leave empty objects, and the skin is marked loaded
        // regardless, so its files are not read again on each lookup. Only a skin.json that exists
        // but does not parse to an object is logged.
        if (!s.loaded) {
            s.colors =
                ZVPlist::readFile(core::files::join(s.skin.folder, "colors.plist")).value_or(core::Json::object());
            if (!s.colors.is_object()) s.colors = core::Json::object();
            if (auto text = core::files::readFile(core::files::join(s.skin.folder, "skin.json"))) {
                auto doc = core::json::parse(*text);
                if (doc && doc->is_object()) {
                    if (const core::Json* p = core::json::find(*doc, "palette"); p && p->is_object()) s.palette = *p;
                    if (const core::Json* i = core::json::find(*doc, "images"); i && i->is_object())
                        s.descriptions = *i;
                } else {
                    core::log::error("skin description unreadable in " + s.skin.folder);
                }
            }
            s.loaded = true;
        }
        return &s;
    }
    return nullptr;
}

std::vector<ZVThemeManager::Skin> ZVThemeManager::skins() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Skin> out;
    for (const SkinData& s : skins_) out.push_back(s.skin);
    return out;
}

std::string ZVThemeManager::currentSkinName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

std::string ZVThemeManager::defaultSkinName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return skins_.empty() ? std::string() : skins_.front().skin.name;
}

// Returns false for an unlisted name. Choosing the skin already in use returns true without a
// notification, so observers do no needless work.
bool ZVThemeManager::changeSkin(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!skinLocked(name)) return false;
        if (current_ == name) return true;
        current_ = name;
    }
    // Observers re-skin at once and read the new skin, so no lock is held here.
    core::NotificationCenter::defaultCenter().post(kNotiThemeChange);
    return true;
}

std::optional<ui::Color> ZVThemeManager::colorNamed(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first lookup in a skin reads its files, which changes the object even though the lookup
    // is const for callers; the mutex held here covers that.
    auto* self = const_cast<ZVThemeManager*>(this);
    SkinData* skin = self->skinLocked(current_);
    if (!skin || name.empty()) return std::nullopt;
    const core::Json* value = core::json::find(skin->colors, name);
    if (!value || !value->is_string()) return std::nullopt;
    return UIColor_ZVThemeManager::colorWithSkinValue(value->get<std::string>());
}

// Descriptions and cached pictures are keyed by this form, so "bg" and "bg.png" name the same
// picture.
std::string ZVThemeManager::imageFileName(const std::string& name) {
    if (endsWith(name, ".png") || endsWith(name, ".PNG") || endsWith(name, ".jpg")) return name;
    return name + ".png";
}

double ZVThemeManager::drawingScale() {
    double scale = core::settings::number("display.scale", 2);
    // NaN fails both comparisons and so also falls back to 2.
    return scale >= 1 && scale <= 4 ? scale : 2;
}

void ZVThemeManager::noteStandInLocked(const std::string& fileName, const std::string& why) {
    ++standIns_;
    if (std::find(standInNames_.begin(), standInNames_.end(), fileName) != standInNames_.end()) return;
    standInNames_.push_back(fileName);
    core::log::error("skin: " + fileName + " drawn as a stand-in" + (why.empty() ? "" : " (" + why + ")"));
}

ui::ImagePtr ZVThemeManager::drawLocked(SkinData& skin, const std::string& fileName, double scale) {
    core::Json entry = resolvedDescription(skin.descriptions, fileName);
    if (entry.is_null()) return nullptr;
    auto size = ZVSkinPainter::pointSize(entry);
    if (!size) {
        core::log::error("skin: " + fileName + " has no size");
        return nullptr;
    }
    std::string why;
    ui::ImagePtr image;
    if (core::json::stringValue(entry, "kind") != "standin") {
        const core::Json& palette = skin.palette;
        const core::Json& colors = skin.colors;
        // The palette is asked before the skin's colours, so it wins when both have the name. A
        // value starting with # is read as hex, anything else as a skin colour value.
        auto lookup = [&](const std::string& name) -> std::optional<ui::Color> {
            const core::Json* v = core::json::find(palette, name);
            if (!v || !v->is_string()) v = core::json::find(colors, name);
            if (!v || !v->is_string()) return std::nullopt;
            std::string value = v->get<std::string>();
            if (!value.empty() && value[0] == '#') return ui::Color::fromHex(value);
            return UIColor_ZVThemeManager::colorWithSkinValue(value);
        };
        image = ZVSkinPainter::draw(entry, scale, lookup, &why);
    }
    if (!image) {
        noteStandInLocked(fileName, why);
        image = placeholderImage(fileName.substr(0, fileName.rfind('.')), size->width, size->height, scale);
    }
    return image;
}

ui::ImagePtr ZVThemeManager::imageInSkinLocked(SkinData& skin, const std::string& fileName, double scale, bool draw) {
    // Floating-point scales make poor map keys, so hundredths are used: 2 becomes 200 and 1.5
    // becomes 150.
    auto key = std::make_pair(fileName, static_cast<int>(std::lround(scale * 100)));
    auto cached = skin.images.find(key);
    if (cached != skin.images.end()) return cached->second;
    ui::ImagePtr image;
    std::string path = core::files::join(skin.skin.folder, fileName);
    // A name is a file name inside the skin, never a way out of it.
    if (fileName.find('/') == std::string::npos && core::files::isInside(path, skin.skin.folder) &&
        core::files::exists(path))
        image = ui::Image::fromFile(path);
    if (!image && draw) image = drawLocked(skin, fileName, scale);
    // Only successes are cached; a name that yields nothing is searched for again next time.
    if (image) {
        image->setName(fileName);
        skin.images[key] = image;
    }
    return image;
}

ui::ImagePtr ZVThemeManager::imageNamed(const std::string& name) {
    double scale = scaleOfName(name);
    // A scale in the name wins over the display's. One that gives 1 is treated as having none.
    return imageNamed(name, scale > 1 ? scale : drawingScale());
}

ui::ImagePtr ZVThemeManager::imageNamed(const std::string& name, double scale) {
    // Written as a negated range so that NaN is refused too.
    if (name.empty() || !(scale >= 1 && scale <= 4)) return nullptr;
    std::string fileName = imageFileName(name);
    std::lock_guard<std::mutex> lock(mutex_);
    SkinData* current = skinLocked(current_);
    SkinData* fallback = skins_.empty() ? nullptr : skinLocked(skins_.front().skin.name);
    // The current skin's own files win; drawn pictures come from the default skin.
    if (current && current != fallback)
        if (auto image = imageInSkinLocked(*current, fileName, scale, false)) return image;
    // Drawing is allowed only here, so descriptions in another skin are not used for pictures,
    // though its files are.
    if (fallback) return imageInSkinLocked(*fallback, fileName, scale, true);
    return nullptr;
}

size_t ZVThemeManager::standInsDrawn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return standIns_;
}

std::vector<std::string> ZVThemeManager::standInNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return standInNames_;
}

std::string ZVThemeManager::standInSummary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (standIns_ == 0) return "";
    std::string out = std::to_string(standIns_) + " stand-ins drawn:";
    for (const std::string& name : standInNames_) out += " " + name;
    return out;
}

size_t ZVThemeManager::imageBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t bytes = 0;
    // Stride times height gives a picture's bytes, and one cached at two scales counts for each.
    for (const SkinData& s : skins_)
        for (const auto& [key, image] : s.images) bytes += static_cast<size_t>(image->stride()) * image->pixelHeight();
    return bytes;
}

ui::ImagePtr ZVThemeManager::placeholderImage(const std::string& label, double width, double height, double scale) {
    return ZVSkinPainter::standIn(label, width, height, scale);
}
