#include "shell/ZVThemeManager.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVPlist.h"

#ifndef ZV_SHELL_RESOURCES_DEFAULT
#define ZV_SHELL_RESOURCES_DEFAULT "resources"
#endif

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "44x44" → {44, 44}; nothing when unreadable or absurd.
std::optional<std::pair<double, double>> parseSize(const std::string& text) {
    size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    double w = core::text::doubleValue(text.substr(0, x));
    double h = core::text::doubleValue(text.substr(x + 1));
    if (!(w > 0 && h > 0 && w <= 4096 && h <= 4096)) return std::nullopt;
    return std::make_pair(w, h);
}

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
        if (!s.loaded) {
            s.colors = ZVPlist::readFile(core::files::join(s.skin.folder, "colors.plist")).value_or(core::Json::object());
            if (!s.colors.is_object()) s.colors = core::Json::object();
            s.placeholders =
                ZVPlist::readFile(core::files::join(s.skin.folder, "placeholders.plist")).value_or(core::Json::object());
            if (!s.placeholders.is_object()) s.placeholders = core::Json::object();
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
    auto* self = const_cast<ZVThemeManager*>(this);
    SkinData* skin = self->skinLocked(current_);
    if (!skin || name.empty()) return std::nullopt;
    const core::Json* value = core::json::find(skin->colors, name);
    if (!value || !value->is_string()) return std::nullopt;
    return UIColor_ZVThemeManager::colorWithSkinValue(value->get<std::string>());
}

std::string ZVThemeManager::imageFileName(const std::string& name) {
    if (endsWith(name, ".png") || endsWith(name, ".PNG") || endsWith(name, ".jpg")) return name;
    return name + ".png";
}

ui::ImagePtr ZVThemeManager::imageInSkinLocked(SkinData& skin, const std::string& fileName, bool drawPlaceholders) {
    auto cached = skin.images.find(fileName);
    if (cached != skin.images.end()) return cached->second;
    ui::ImagePtr image;
    std::string path = core::files::join(skin.skin.folder, fileName);
    // A name is a file name inside the skin, never a way out of it.
    if (fileName.find('/') == std::string::npos && core::files::isInside(path, skin.skin.folder) &&
        core::files::exists(path))
        image = ui::Image::fromFile(path);
    if (!image && drawPlaceholders) {
        const core::Json* size = core::json::find(skin.placeholders, fileName);
        if (size && size->is_string()) {
            if (auto wh = parseSize(size->get<std::string>())) {
                std::string label = fileName.substr(0, fileName.rfind('.'));
                image = placeholderImage(label, wh->first, wh->second, scaleOfName(fileName));
            }
        }
    }
    if (image) {
        image->setName(fileName);
        skin.images[fileName] = image;
    }
    return image;
}

ui::ImagePtr ZVThemeManager::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    std::string fileName = imageFileName(name);
    std::lock_guard<std::mutex> lock(mutex_);
    SkinData* current = skinLocked(current_);
    SkinData* fallback = skins_.empty() ? nullptr : skinLocked(skins_.front().skin.name);
    // The current skin's own files win; its drawn stand-ins only when it is the default.
    if (current && current != fallback)
        if (auto image = imageInSkinLocked(*current, fileName, false)) return image;
    if (fallback) return imageInSkinLocked(*fallback, fileName, true);
    return nullptr;
}

ui::ImagePtr ZVThemeManager::placeholderImage(const std::string& label, double width, double height, double scale) {
    int pw = std::max(1, static_cast<int>(std::lround(width * scale)));
    int ph = std::max(1, static_cast<int>(std::lround(height * scale)));
    auto image = std::make_shared<ui::Image>(pw, ph, scale);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(image->mutableData(), CAIRO_FORMAT_ARGB32, pw, ph, image->stride());
    cairo_t* cr = cairo_create(surface);
    // A stable tint per name, so two stand-ins side by side can be told apart.
    uint32_t hash = 2166136261u;
    for (unsigned char c : label) hash = (hash ^ c) * 16777619u;
    double r = 0.25 + ((hash >> 0) & 0xFF) / 255.0 * 0.5;
    double g = 0.25 + ((hash >> 8) & 0xFF) / 255.0 * 0.5;
    double b = 0.25 + ((hash >> 16) & 0xFF) / 255.0 * 0.5;
    cairo_set_source_rgba(cr, r, g, b, 0.9);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, pw - 1.0, ph - 1.0);
    cairo_stroke(cr);
    // The label is laid out in points with the bundled font, as screens draw text.
    cairo_scale(cr, scale, scale);
    double fontSize = std::clamp(height * 0.3, 5.0, 12.0);
    ui::textlayout::Params params{{std::max(1.0, width - 2), 0}, ui::LineBreakMode::CharWrap, 0,
                                  ui::TextAlignment::Center};
    PangoContext* context = ui::textlayout::newContext();
    PangoLayout* layout = ui::textlayout::newLayout(context, label, ui::Font::systemFont(fontSize), params);
    ui::Size size = ui::textlayout::layoutSize(layout, params);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_move_to(cr, 1, std::max(0.0, (height - size.height) / 2));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return image;
}
