/*
 * Obtains a position on request and reports it, or the failure, to a weakly held delegate. A start
 * first checks the settings, then takes the place they name or else asks the system source; both
 * answers return through the main queue to the singleton. From there a setting chooses between two
 * endings: one reports an address, the other stores a text in the preferences and reports the fix
 * and the city. The updating flag is the gate, so an answer that arrives after a stop is dropped.
 * The object's mutex guards the flags and is released before the delegate is called.
 */
#include "portal/ZVGpsLocationUtil.h"

#include <cmath>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/ui/Alert.h"

namespace {

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
// Callers hold instanceMutex() while they touch this pointer.
std::unique_ptr<ZVGpsLocationUtil>& instance() {
    static std::unique_ptr<ZVGpsLocationUtil> p;
    return p;
}

// A code other than the two tested gets the text for an unknown location.
core::ErrorPtr locationError(long code) {
    const char* text = code == ZVGpsLocationUtil::kErrorServicesOff  ? "Location services are off."
                       : code == ZVGpsLocationUtil::kErrorNotAllowed ? "Location is not allowed."
                                                                     : "The location is unknown.";
    return std::make_shared<core::Error>(ZVGpsLocationUtil::kErrorDomain, code, text);
}

// The stored text is later split at "&" and "=", so neither may appear
// inside a value.
std::string safeValue(const std::string& s) {
    // For example "a&b=c" becomes "abc"; the characters are dropped, not escaped.
    std::string out;
    for (char c : s)
        if (c != '&' && c != '=') out += c;
    return out;
}

std::string coordinate(double v) { return core::text::formatNumberC(v, 6); }

// The first source of positions on this platform: a place the deployment's
// settings name. Without one the desktop's location service is asked; no
// position is ever made up, since it would be reported upstream as where
// the box is.
std::optional<ZVLocationFix> namedPlace() {
    auto lat = core::settings::value("location.latitude");
    auto lng = core::settings::value("location.longitude");
    // Both coordinates must be numbers. With only one set, or one given as text, there is no named
    // place and the system source is asked.
    if (!lat || !lng || !lat->is_number() || !lng->is_number()) return std::nullopt;
    ZVLocationFix fix;
    fix.latitude = lat->get<double>();
    fix.longitude = lng->get<double>();
    // The finite check is needed besides the ranges, because a NaN compares false with both limits
    // and would pass them. A latitude of 90 is accepted, 90.5 is not.
    if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude) || std::fabs(fix.latitude) > 90 ||
        std::fabs(fix.longitude) > 180)
        return std::nullopt;
    return fix;
}

// The desktop's location service, asked on a worker: the exchange blocks
// until the service has a fix.
ZVGpsLocationUtil::SystemSource desktopService() {
    // The source returns at once and calls done on the worker thread, so whoever passes done must
    // move to the main queue itself.
    return [](std::function<void(const sdk::SystemLocationAnswer&)> done) {
        core::dispatch::global().async([done = std::move(done)] {
            sdk::SystemLocationRequest request;
            request.desktopId = "zvclient";
            done(sdk::requestSystemLocation(request));
        });
    };
}

}  // namespace

ZVGpsLocationUtil::ZVGpsLocationUtil() : systemSource_(desktopService()) {}

ZVGpsLocationUtil& ZVGpsLocationUtil::sharedSingleton() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!instance()) instance().reset(new ZVGpsLocationUtil());
    return *instance();
}

void ZVGpsLocationUtil::resetForTests() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    // This destroys the previous object, so references obtained earlier become invalid. The queued
    // blocks below look the singleton up when they run and do not capture this.
    instance().reset(new ZVGpsLocationUtil());
    // Tests never reach the machine's own location service.
    instance()->systemSource_ = [](std::function<void(const sdk::SystemLocationAnswer&)> done) {
        done(sdk::SystemLocationAnswer{});
    };
}

void ZVGpsLocationUtil::setSystemSource(SystemSource source) {
    std::lock_guard<std::mutex> lock(mutex_);
    systemSource_ = std::move(source);
}

void ZVGpsLocationUtil::setDelegateGpsLocation(std::weak_ptr<ZVGpsLocationDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<ZVGpsLocationDelegate> ZVGpsLocationUtil::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The strong pointer keeps the delegate alive during the call made on it, and is null once its
    // owner has let it go.
    return delegate_.lock();
}

bool ZVGpsLocationUtil::isUpdating() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return updating_;
}

int ZVGpsLocationUtil::managerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return managerCount_;
}

void ZVGpsLocationUtil::setCorrection(std::function<ZVLocationFix(const ZVLocationFix&)> correction) {
    std::lock_guard<std::mutex> lock(mutex_);
    correction_ = std::move(correction);
}

void ZVGpsLocationUtil::stopUpdates() {
    std::lock_guard<std::mutex> lock(mutex_);
    updating_ = false;
}

ZVPlacemark ZVGpsLocationUtil::reverseGeocode(const ZVLocationFix&) {
    // The fix is not consulted: the names come from the settings, so every position gets the same
    // placemark.
    ZVPlacemark p;
    p.country = core::settings::text("location.placemark.country");
    p.administrativeArea = core::settings::text("location.placemark.administrativeArea");
    p.locality = core::settings::text("location.placemark.locality");
    p.subLocality = core::settings::text("location.placemark.subLocality");
    p.thoroughfare = core::settings::text("location.placemark.thoroughfare");
    p.subThoroughfare = core::settings::text("location.placemark.subThoroughfare");
    return p;
}

void ZVGpsLocationUtil::fail(long code) {
    // Stopping comes first so that a delegate may start again from within failedGetLocation;
    // stopping afterwards would cancel that new start.
    stopUpdates();
    if (auto d = delegate()) d->failedGetLocation(locationError(code));
}

void ZVGpsLocationUtil::startGpsLocation() {
    if (!core::settings::boolean("location.servicesEnabled", true)) {
        auto alert = std::make_shared<ui::AlertView>(core::localized("定位服务未开启"),
                                                     core::localized("请在设置中打开定位服务"), nullptr,
                                                     core::localized("确定"));
        alert->show();
        fail(kErrorServicesOff);
        return;
    }
    std::string authorization = core::settings::text("location.authorization", "authorized");
    // Only these two values refuse; an absent setting counts as authorized.
    if (authorization == "denied" || authorization == "restricted") {
        fail(kErrorNotAllowed);
        return;
    }
    SystemSource ask;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The count rises on the first start that gets this far and stays at 1 however often
        // updates are started again.
        if (!managerMade_) {
            managerMade_ = true;
            ++managerCount_;
        }
        // Set before a position is sought, since deliver and systemAnswered drop whatever arrives
        // while it is false. Clearing reported_ lets this start report once more.
        updating_ = true;
        reported_ = false;
    }
    if (const std::optional<ZVLocationFix> place = namedPlace()) {
        // The stand-in's fix arrives later on the main loop, as a real one would.
        ZVLocationFix fix = *place;
        fix.timestamp = core::nowWall();
        core::dispatch::main().async([fix] { ZVGpsLocationUtil::sharedSingleton().deliver(fix); });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (asking_) return;  // the answer in flight serves this start too
        asking_ = true;
        // Copied under the lock but called after it is released, so a slow source does not block
        // the other methods that need the mutex.
        ask = systemSource_;
    }
    ask([](const sdk::SystemLocationAnswer& answer) {
        core::dispatch::main().async([answer] { ZVGpsLocationUtil::sharedSingleton().systemAnswered(answer); });
    });
}

void ZVGpsLocationUtil::systemAnswered(const sdk::SystemLocationAnswer& answer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared even if updates were stopped meanwhile; otherwise later starts would keep
        // waiting for an answer that has already come.
        asking_ = false;
    }
    if (!isUpdating()) return;
    using Outcome = sdk::SystemLocationAnswer::Outcome;
    if (answer.outcome != Outcome::Fix && !answer.detail.empty())
        core::log::info("location: the desktop's location service: " + answer.detail);
    switch (answer.outcome) {
    case Outcome::Fix:
        // An answer without a positive timestamp is dated now.
        deliver(ZVLocationFix{answer.latitude, answer.longitude,
                              answer.timestamp > 0 ? answer.timestamp : core::nowWall()});
        return;
    case Outcome::NotAllowed: fail(kErrorNotAllowed); return;
    case Outcome::NoFix: fail(kErrorLocationUnknown); return;
    case Outcome::Unavailable:
        // No source at all: nothing the user could switch on, so no alert
        // asks for it; the service answers as switched off.
        fail(kErrorServicesOff);
        return;
    }
}

void ZVGpsLocationUtil::deliver(ZVLocationFix fix) {
    if (!isUpdating()) return;
    if (core::settings::text("location.delivery", "single") == "single") {
        ZVLocationFix previous = fix;
        // The single form needs an earlier reading to compare with. One second back gives a
        // difference of 1, which passes the 3 s test in didUpdateToLocation.
        previous.timestamp = fix.timestamp - 1;
        didUpdateToLocation(fix, previous);
    } else {
        didUpdateLocations({fix});
    }
}

void ZVGpsLocationUtil::didUpdateToLocation(const ZVLocationFix& newLocation, const ZVLocationFix& oldLocation) {
    // Only a settled fix: two readings less than 3 s apart.
    if (std::fabs(newLocation.timestamp - oldLocation.timestamp) >= 3.0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Test and set happen under one lock, so a second fix for the same start ends here and the
        // delegate hears of one address.
        if (reported_) return;
        reported_ = true;
    }
    stopUpdates();
    ZVPlacemark p = reverseGeocode(newLocation);
    std::string address =
        p.country + p.administrativeArea + p.locality + p.subLocality + p.thoroughfare + p.subThoroughfare;
    if (auto d = delegate()) d->gpsLocationInfoDidGet(address, newLocation.latitude, newLocation.longitude);
}

void ZVGpsLocationUtil::didUpdateLocations(const std::vector<ZVLocationFix>& locations) {
    if (locations.empty()) return;
    stopUpdates();
    // Of several fixes the last in the list is used.
    ZVLocationFix fix = locations.back();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The correction runs with the mutex held, so it must not call methods of this object that
        // lock it. Everything below, stored text included, uses the corrected fix.
        if (correction_) fix = correction_(fix);
    }
    ZVPlacemark p = reverseGeocode(fix);
    const std::string lat = coordinate(fix.latitude), lng = coordinate(fix.longitude);
    // With a locality of "A&B" the text holds "city=AB", so splitting at "&" and then "=" gives
    // back whole pairs. The comma between the coordinates in "gps" is kept.
    std::string text = "gps=" + safeValue(lat + "," + lng) + "&province=" + safeValue(p.administrativeArea) +
                       "&city=" + safeValue(p.locality) + "&county=" + safeValue(p.subLocality) + "&latitude=" + lat +
                       "&longitude=" + lng;
    // Stored before the delegate is told, so a delegate that reads currentLocation in its callback
    // finds this fix.
    core::Preferences::shared().setString("currentLocation", text);
    if (auto d = delegate()) {
        d->didGotGps(fix);
        d->didGotCityName(p.locality);
    }
}
