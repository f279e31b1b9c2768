/*
 * Keeps the scheduled notifications in memory, mirrors them to a JSON file and arms a run-loop
 * timer for each. The notification, badge and permission calls take the mutex and load the file on
 * first use; the helpers ending in Locked expect the mutex to be held. When a timer fires,
 * deliver() looks the identifier up again, removes the entry, writes the file and calls the
 * handler after unlocking. A failed write is logged and the state in memory stays as changed.
 */
#include "platform/sdk/LocalNotifications.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/ui/Alert.h"

namespace sdk {
namespace {

constexpr const char* kFileName = "local-notifications.json";

// fromJson() reads these same keys: a key renamed on one side loses its field on the next load,
// and for identifier or fireDate the whole entry.
core::Json toJson(const LocalNotification& n) {
    return core::Json{{"identifier", n.identifier}, {"fireDate", n.fireDate},
                      {"timeZone", n.timeZone},     {"soundName", n.soundName},
                      {"alertBody", n.alertBody},   {"applicationIconBadgeNumber", n.applicationIconBadgeNumber},
                      {"userInfo", n.userInfo}};
}

// Entries that cannot be read are dropped rather than guessed at.
std::optional<LocalNotification> fromJson(const core::Json& j) {
    if (!j.is_object()) return std::nullopt;
    const core::Json* id = core::json::find(j, "identifier");
    const core::Json* fire = core::json::find(j, "fireDate");
    // An entry needs an identifier to be cancelled or matched to its timer, and a numeric date to
    // be armed.
    if (!core::json::isPresentText(id) || !fire || !fire->is_number()) return std::nullopt;
    LocalNotification n;
    n.identifier = id->get<std::string>();
    n.fireDate = fire->get<double>();
    if (!std::isfinite(n.fireDate)) return std::nullopt;
    n.timeZone = core::json::stringValue(j, "timeZone");
    n.soundName = core::json::stringValue(j, "soundName");
    n.alertBody = core::json::stringValue(j, "alertBody");
    n.applicationIconBadgeNumber = core::json::integerValue(j, "applicationIconBadgeNumber");
    if (const core::Json* info = core::json::find(j, "userInfo"); info && info->is_object()) n.userInfo = *info;
    return n;
}

}  // namespace

LocalNotifications& LocalNotifications::shared() {
    // Created on first use and not destroyed, so a timer callback or another thread can still
    // reach it while static objects are torn down at exit.
    static LocalNotifications* instance = new LocalNotifications();
    return *instance;
}

std::string LocalNotifications::filePath() const {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    return path_;
}

void LocalNotifications::ensureLoadedLocked() const {
    if (loaded_) return;
    path_ = core::files::join(core::files::privateDir(), kFileName);
    loadLocked();
}

void LocalNotifications::loadLocked() const {
    // Old timers are cancelled first, because armLocked() replaces a map entry without
    // invalidating the timer it held.
    disarmAllLocked();
    scheduled_.clear();
    badge_ = 0;
    alertsAllowed_.reset();
    nextId_ = 1;
    // Set before the file is read, so a missing or unreadable file is not tried again on the next
    // call.
    loaded_ = true;
    auto text = core::files::readFile(path_);
    if (!text) return;
    auto doc = core::json::parse(*text);
    if (!doc || !doc->is_object()) {
        core::log::error("local notifications: unreadable file, starting empty");
        return;
    }
    badge_ = core::json::integerValue(*doc, "badge");
    if (const core::Json* allowed = core::json::find(*doc, "alertsAllowed"); allowed && allowed->is_boolean())
        alertsAllowed_ = allowed->get<bool>();
    long long next = core::json::integerValue(*doc, "nextId");
    // A counter that is not positive or lies in the upper half of the range starts over at 1; the
    // scan below lifts it past the identifiers in use.
    if (next <= 0 || next >= std::numeric_limits<long long>::max() / 2) next = 1;
    if (const core::Json* list = core::json::find(*doc, "notifications"); list && list->is_array()) {
        for (const auto& entry : *list) {
            auto n = fromJson(entry);
            if (!n) continue;
            // Keeps identifiers unique even when the stored counter was lost.
            if (n->identifier.rfind("ln-", 0) == 0) {
                // For "ln-7" this reads 7, and next becomes at least 8. Text without digits gives
                // 0 and an overflowing number gives the maximum; neither moves the counter.
                long long used = std::strtoll(n->identifier.c_str() + 3, nullptr, 10);
                if (used >= next && used < std::numeric_limits<long long>::max() / 2) next = used + 1;
            }
            scheduled_.push_back(std::move(*n));
        }
    }
    nextId_ = next;
    for (const auto& n : scheduled_) armLocked(n);
}

bool LocalNotifications::writeLocked() const {
    core::Json list = core::Json::array();
    for (const auto& n : scheduled_) list.push_back(toJson(n));
    core::Json doc{{"badge", badge_}, {"nextId", nextId_}, {"notifications", list}};
    // Written only once the user has decided, so a file without the key leaves the device facts in
    // charge after a reload.
    if (alertsAllowed_) doc["alertsAllowed"] = *alertsAllowed_;
    bool ok = core::files::writeFileAtomic(path_, core::json::dump(doc, 1), 0600);
    if (!ok) core::log::error("local notifications: could not write the file");
    return ok;
}

// Turns the wall-clock date into a delay: a fire date of 1000 gives 60 seconds at 940 and 0 at
// 1010. The callback carries a copy of the identifier, because the entry may move or vanish before
// the timer fires.
void LocalNotifications::armLocked(const LocalNotification& notification) const {
    double delay = notification.fireDate - core::nowWall();
    std::string id = notification.identifier;
    auto timer =
        core::RunLoop::main().schedule(delay > 0 ? delay : 0, false, [id](core::Timer&) { shared().deliver(id); });
    timers_[id] = std::move(timer);
}

void LocalNotifications::disarmAllLocked() const {
    for (auto& [id, timer] : timers_)
        if (timer) timer->invalidate();
    timers_.clear();
}

// An identifier no longer in the list, such as one cancelled just before its callback ran, ends
// here without a delivery.
void LocalNotifications::deliver(const std::string& identifier) {
    LocalNotification delivered;
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        timers_.erase(identifier);
        auto it = std::find_if(scheduled_.begin(), scheduled_.end(),
                               [&](const LocalNotification& n) { return n.identifier == identifier; });
        if (it == scheduled_.end()) return;
        // The wall clock may have been set back since the timer was armed.
        if (it->fireDate > core::nowWall()) {
            // The entry stays in the list and waits out the rest: with a fire date of 1000 and the
            // clock back at 970, another 30 seconds.
            armLocked(*it);
            return;
        }
        delivered = *it;
        scheduled_.erase(it);
        if (delivered.applicationIconBadgeNumber > 0) badge_ = delivered.applicationIconBadgeNumber;
        writeLocked();
        // Copied so that it can be called without the mutex, which is not recursive; the handler
        // may therefore call back into the scheduler.
        handler = handler_;
    }
    if (handler) handler(delivered);
}

std::string LocalNotifications::schedule(LocalNotification notification) {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    if (!notification.userInfo.is_object()) notification.userInfo = core::Json::object();
    // Infinity and NaN have no JSON form and give no usable delay, so such a date becomes now.
    if (!std::isfinite(notification.fireDate)) notification.fireDate = core::nowWall();
    // An identifier set by the caller is overwritten. The raised counter goes into the file with
    // the entry, so the number of a cancelled notification is not handed out again after a
    // restart.
    notification.identifier = "ln-" + std::to_string(nextId_++);
    scheduled_.push_back(notification);
    armLocked(notification);
    writeLocked();
    return notification.identifier;
}

bool LocalNotifications::cancel(const std::string& identifier) {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    auto it = std::find_if(scheduled_.begin(), scheduled_.end(),
                           [&](const LocalNotification& n) { return n.identifier == identifier; });
    if (it == scheduled_.end()) return false;
    scheduled_.erase(it);
    if (auto t = timers_.find(identifier); t != timers_.end()) {
        if (t->second) t->second->invalidate();
        timers_.erase(t);
    }
    writeLocked();
    return true;
}

void LocalNotifications::cancelAll() {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    disarmAllLocked();
    scheduled_.clear();
    writeLocked();
}

std::vector<LocalNotification> LocalNotifications::scheduled() const {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    return scheduled_;
}

long long LocalNotifications::applicationIconBadgeNumber() const {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    return badge_;
}

void LocalNotifications::setApplicationIconBadgeNumber(long long number) {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    badge_ = number < 0 ? 0 : number;
    writeLocked();
}

bool LocalNotifications::alertsAllowed() const {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    return alertsAllowed_.value_or(core::device().notificationsAllowed);
}

void LocalNotifications::setAlertsAllowed(bool allowed) {
    std::lock_guard<std::mutex> guard(mutex_);
    ensureLoadedLocked();
    alertsAllowed_ = allowed;
    writeLocked();
}

void LocalNotifications::setDeliveryHandler(Handler handler) {
    std::lock_guard<std::mutex> guard(mutex_);
    handler_ = std::move(handler);
}

void LocalNotifications::presentAlert(const LocalNotification& notification) const {
    // alertsAllowed() locks the mutex itself, so this must be called without it, as a delivery
    // handler does.
    if (notification.alertBody.empty() || !alertsAllowed()) return;
    ui::create<ui::AlertView>("", notification.alertBody, nullptr, "确定")->show();
}

void LocalNotifications::reload() {
    std::lock_guard<std::mutex> guard(mutex_);
    // A path already bound is kept even if the home has changed since; resetForTests() binds to
    // the new one.
    if (path_.empty()) path_ = core::files::join(core::files::privateDir(), kFileName);
    loadLocked();
}

void LocalNotifications::resetForTests() {
    std::lock_guard<std::mutex> guard(mutex_);
    handler_ = nullptr;
    path_ = core::files::join(core::files::privateDir(), kFileName);
    loadLocked();
}

}  // namespace sdk
