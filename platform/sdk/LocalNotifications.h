#pragma once
// The platform's local notifications where the system runs without them: a
// scheduler that keeps the scheduled notifications, the application badge and
// the user's alert permission in one file under the private folder (rewritten
// atomically on every change, so they survive a restart), and delivers each
// notification on the main run loop once its fire date has passed.
//
// Safe to use from any thread; the delivery handler runs on the loop thread,
// never while the scheduler's lock is held.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"

namespace sdk {

struct LocalNotification {
    static constexpr const char* kDefaultSoundName = "default";

    // Given by the scheduler; unique for the life of the file.
    std::string identifier;
    // Seconds since 1970 (wall clock).
    double fireDate = 0;
    // An Olson zone name; "" is the device's default zone.
    std::string timeZone;
    std::string soundName;
    std::string alertBody;
    // The application's badge takes this number on delivery when it is above 0.
    long long applicationIconBadgeNumber = 0;
    // Always an object.
    core::Json userInfo = core::Json::object();
};

class LocalNotifications {
public:
    using Handler = std::function<void(const LocalNotification&)>;

    static LocalNotifications& shared();

    // Schedules a copy (a fire date already past is delivered on the next
    // pass of the run loop) and returns its identifier. A non-object user
    // info is stored as {}.
    std::string schedule(LocalNotification notification);
    // False when no scheduled notification has that identifier.
    bool cancel(const std::string& identifier);
    void cancelAll();
    // The scheduled (not yet delivered) notifications in scheduling order.
    std::vector<LocalNotification> scheduled() const;

    long long applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(long long number);

    // Whether the user allows alerts. Until set, the device facts decide.
    bool alertsAllowed() const;
    void setAlertsAllowed(bool allowed);

    // Receives each notification as it is delivered (after it has left the
    // scheduled list). An empty handler drops deliveries.
    void setDeliveryHandler(Handler handler);

    // What the system shows of a delivered notification where the desktop
    // has no notification centre of its own: its alert body in an alert with
    // one button, when the user allows alerts and there is a body to show.
    void presentAlert(const LocalNotification& notification) const;

    // Re-reads the file and re-arms the timers, as after a restart. A missing
    // or malformed file gives an empty scheduler.
    void reload();
    // Forgets the state in memory and the handler, binds to the current app
    // home's file and loads it. Tests call it after resetting the run loop
    // and pointing the home elsewhere.
    void resetForTests();
    std::string filePath() const;

private:
    LocalNotifications() = default;
    void ensureLoadedLocked() const;
    void loadLocked() const;
    bool writeLocked() const;
    void armLocked(const LocalNotification& notification) const;
    void disarmAllLocked() const;
    void deliver(const std::string& identifier);

    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::string path_;
    mutable std::vector<LocalNotification> scheduled_;
    mutable std::map<std::string, core::TimerPtr> timers_;
    mutable long long badge_ = 0;
    mutable std::optional<bool> alertsAllowed_;
    mutable long long nextId_ = 1;
    Handler handler_;
};

}  // namespace sdk
