#pragma once
// Small helpers the player screen's views share: theme look-ups by name,
// sizes of named images, the device's layout facts and programme times.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"

namespace zvplayerui {

inline std::shared_ptr<ui::Image> image(const std::string& name) { return ui::theme::image(name); }
inline ui::Color color(const std::string& name) { return ui::theme::color(name); }
inline ui::Size imageSize(const std::string& name) {
    auto img = image(name);
    return img ? img->size() : ui::Size{0, 0};
}
// A named image stretched from its left cap (the platform's stretchable image).
inline std::shared_ptr<ui::Image> stretchable(const std::string& name, double leftCap) {
    auto img = image(name);
    if (!img) return nullptr;
    // As the platform's stretchable image: the right cap is what the left cap
    // and the one stretched column leave.
    const double right = std::max(0.0, img->size().width - leftCap - 1);
    return img->resizable(ui::EdgeInsets{0, leftCap, 0, right});
}
// The layouts are chosen once, by the idiom the device reports.
inline bool padIdiom() { return core::isPad(); }
// The system version compared numerically with `version` (-1, 0, 1).
inline int compareSystemVersion(const std::string& version) {
    return core::compareVersions(core::device().systemVersion, version);
}
inline ui::Rect screenBounds() { return ui::Application::shared().screenBounds(); }
// The screen's long side: the width of a landscape player whichever way the
// interface stands when a view is made.
inline double screenLongSide() {
    auto b = screenBounds();
    return std::max(b.width(), b.height());
}
inline void setCentre(ui::View& v, double x, double y) { v.setCenter(ui::Point{x, y}); }

// A guide time text ("yyyyMMddHHmmss") as a date, as ZVTimeUtil reads it.
// Reading one costs about 0.1 ms, and a day's guide is read several times
// over on the main thread when it arrives (the refresh timers, the strip,
// the title), just as the picture starts; neighbouring programmes share
// their boundary texts. So each text is read once per device time zone.
inline std::optional<double> programmeTime(std::string_view text) {
    thread_local std::unordered_map<std::string, std::optional<double>> seen;
    thread_local std::string zone;
    if (std::string z = core::dates::deviceTimeZone(); z != zone) {
        seen.clear();
        zone = std::move(z);
    }
    std::string key(text);
    if (auto it = seen.find(key); it != seen.end()) return it->second;
    if (seen.size() >= 4096) seen.clear();
    auto t = ZVTimeUtil::fullDateForTimeString(text);
    seen.emplace(std::move(key), t);
    return t;
}

}  // namespace zvplayerui
