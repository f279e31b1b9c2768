/*
 * Drives the location service through its shared object, with a spy as delegate and core::settings
 * supplying the position, permissions and placemark. Each test starts from a reset service and an
 * emptied settings store. Answers to a start reach the spy only when the main run loop runs, while
 * the two delivery callbacks can also be called directly. The order and number of spy calls are
 * the main thing checked, along with the address, coordinates or error code they carried.
 */
#include "portal/ZVGpsLocationUtil.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/ui/Alert.h"

namespace {

// Records each callback by a short name in order of arrival, so one vector comparison checks both
// which callbacks came and that no others did. The value fields keep only the latest call's
// arguments.
struct Spy : ZVGpsLocationDelegate {
    std::vector<std::string> calls;
    std::string address, city;
    double lat = 0, lng = 0;
    // -1 means that no failure was delivered; it differs from the three codes the service
    // declares, of which 0 is one.
    long errorCode = -1;
    void gpsLocationInfoDidGet(const std::string& a, double la, double lo) override {
        calls.push_back("info");
        address = a, lat = la, lng = lo;
    }
    void didGotCityName(const std::string& c) override {
        calls.push_back("city");
        city = c;
    }
    void didGotGps(const ZVLocationFix&) override { calls.push_back("gps"); }
    void failedGetLocation(const core::ErrorPtr& e) override {
        calls.push_back("failed");
        errorCode = e ? e->code : 0;
    }
};

class GpsLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a virtual clock, timed work on the main loop does not have to wait in real time.
        core::RunLoop::main().resetWithVirtualClock();
        home = core::files::makeTempDir("zv-gps");
        core::files::setHome(home);
        core::settings::reset();
        core::Preferences::shared().resetForTests();
        // The reset comes before the delegate is set, because the delegate belongs to the shared
        // object that is being reset.
        ZVGpsLocationUtil::resetForTests();
        util().setDelegateGpsLocation(spy);
        // A complete, valid position is the starting point; tests that need the desktop's service
        // or a failure remove or spoil a part of it.
        core::settings::set("location.latitude", 31.5);
        core::settings::set("location.longitude", 121.25);
        const std::pair<const char*, const char*> placemark[] = {
            {"country", "中国"},       {"administrativeArea", "浙江省"}, {"locality", "杭州市"},
            {"subLocality", "西湖区"}, {"thoroughfare", "文三路"},       {"subThoroughfare", "1号"}};
        for (const auto& [part, text] : placemark) core::settings::set(std::string("location.placemark.") + part, text);
    }
    void TearDown() override {
        ui::DialogBase::dismissAllForTests();
        ZVGpsLocationUtil::resetForTests();
        core::settings::reset();
        core::files::removeFile(home);
    }
    static ZVGpsLocationUtil& util() { return ZVGpsLocationUtil::sharedSingleton(); }
    // A start alone delivers nothing to the delegate, so the loop is run until idle before
    // anything is checked.
    void start() {
        util().startGpsLocation();
        core::RunLoop::main().runUntilIdle();
    }

    std::string home;
    std::shared_ptr<Spy> spy = std::make_shared<Spy>();
};

// The position from SetUp stays configured here, which shows that switched-off services and a
// refused permission win over a usable position.
TEST_F(GpsLocationTest, RefusalsReportTheirCode) {
    struct Case {
        bool servicesOn;
        const char* authorization;
        long code;
        bool alert;
    };
    // Only switched-off services raise a dialog. "denied" and "restricted" both give code 3 and
    // stay silent.
    const Case cases[] = {{false, "authorized", 1, true}, {true, "denied", 3, false}, {true, "restricted", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization);
        spy->calls.clear();
        core::settings::set("location.servicesEnabled", c.servicesOn);
        core::settings::set("location.authorization", c.authorization);
        start();
        EXPECT_EQ(spy->calls, std::vector<std::string>{"failed"});
        EXPECT_EQ(spy->errorCode, c.code);
        EXPECT_EQ(ui::DialogBase::visibleDialogs().size(), c.alert ? 1u : 0u);
        EXPECT_FALSE(util().isUpdating());
        // Without this the dialog of the first case would still be counted in the two that follow.
        ui::DialogBase::dismissAllForTests();
    }
}

// After resetForTests there is no desktop service to fall back on, so a position that cannot be
// used ends in the services-off error.
TEST_F(GpsLocationTest, WithoutANamedPlaceTheServicesAreOff) {
    struct Case {
        const char* name;
        core::Json latitude, longitude;
    };
    // A position counts only when both parts are numbers within range: "121.25" as text is refused
    // although it reads as a number, and latitude 95 lies beyond the limit of 90.
    const Case cases[] = {{"nothing named", core::Json(), core::Json()},
                          {"latitude only", 31.5, core::Json()},
                          {"longitude as text", 31.5, "121.25"},
                          {"off the globe", 95.0, 121.25}};
    // Both delivery modes are tried, because the position is judged the same way whichever
    // callback would have reported it.
    for (const char* delivery : {"single", "list"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(delivery) + ": " + c.name);
            spy->calls.clear();
            core::settings::set("location.delivery", delivery);
            core::settings::set("location.latitude", c.latitude);
            core::settings::set("location.longitude", c.longitude);
            start();
            EXPECT_EQ(spy->calls, std::vector<std::string>{"failed"});
            EXPECT_EQ(spy->errorCode, ZVGpsLocationUtil::kErrorServicesOff);
            EXPECT_FALSE(util().isUpdating());
            EXPECT_FALSE(core::Preferences::shared().hasKey("currentLocation"));
            // There is no service the user could switch on: nothing asks for it.
            EXPECT_TRUE(ui::DialogBase::visibleDialogs().empty());
        }
    }
}

// The fake source keeps the completion instead of calling it, so the test decides when the answer
// comes and can look at the state before, between and after.
TEST_F(GpsLocationTest, WithoutANamedPlaceTheDesktopsServiceAnswers) {
    using Outcome = sdk::SystemLocationAnswer::Outcome;
    struct Case {
        const char* name;
        Outcome outcome;
        std::vector<std::string> calls;
        long errorCode;
    };
    // The code -1 in the first row is the spy's untouched initial value, so a fix must not also
    // report a failure.
    const Case cases[] = {
        {"a fix", Outcome::Fix, {"info"}, -1},
        {"no service", Outcome::Unavailable, {"failed"}, ZVGpsLocationUtil::kErrorServicesOff},
        {"refused", Outcome::NotAllowed, {"failed"}, ZVGpsLocationUtil::kErrorNotAllowed},
        {"no fix in time", Outcome::NoFix, {"failed"}, ZVGpsLocationUtil::kErrorLocationUnknown},
    };
    // Clearing the latitude is enough to make the position unusable; the longitude from SetUp
    // stays set.
    core::settings::set("location.latitude", core::Json());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *spy = Spy{};
        int asked = 0;
        std::function<void(const sdk::SystemLocationAnswer&)> pending;
        // The source captures locals of this loop pass by reference, so it is replaced in each
        // pass before the next start.
        util().setSystemSource([&](std::function<void(const sdk::SystemLocationAnswer&)> done) {
            ++asked;
            pending = std::move(done);
        });
        util().startGpsLocation();
        util().startGpsLocation();  // while the service is asked: no second request
        core::RunLoop::main().runUntilIdle();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(spy->calls.empty());
        sdk::SystemLocationAnswer answer;
        answer.outcome = c.outcome;
        answer.latitude = 30.25, answer.longitude = 120.125, answer.timestamp = 1700000000;
        // The service answers from its worker; the delegate hears it on the main loop.
        std::thread([&] { pending(answer); }).join();
        // The worker has been joined by now, so an empty list proves that the answer was queued
        // for the main loop and not delivered from the worker's thread.
        EXPECT_TRUE(spy->calls.empty());
        core::RunLoop::main().runUntilIdle();
        EXPECT_EQ(spy->calls, c.calls);
        EXPECT_EQ(spy->errorCode, c.errorCode);
        if (c.outcome == Outcome::Fix) {
            EXPECT_DOUBLE_EQ(spy->lat, 30.25);
            EXPECT_DOUBLE_EQ(spy->lng, 120.125);
        }
        EXPECT_FALSE(util().isUpdating());
        // There is nothing the user could switch on here: nothing asks for it.
        EXPECT_TRUE(ui::DialogBase::visibleDialogs().empty());
    }
}

// Three starts take three different ways out before the desktop is asked: a configured position, a
// denied permission and switched-off services.
TEST_F(GpsLocationTest, ANamedPlaceOrARefusalByTheSettingsNeverAsksTheDesktop) {
    int asked = 0;
    util().setSystemSource([&](std::function<void(const sdk::SystemLocationAnswer&)>) { ++asked; });
    start();
    EXPECT_EQ(spy->calls, std::vector<std::string>{"info"});
    // From here no position is configured, so only the refusals keep the source from being asked.
    core::settings::set("location.latitude", core::Json());
    core::settings::set("location.authorization", "denied");
    start();
    core::settings::set("location.servicesEnabled", false);
    start();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(spy->calls, (std::vector<std::string>{"info", "failed", "failed"}));
}

// Null values take away the parts set in SetUp. With the locality alone put back, the joined
// address is just that text, with no separators or placeholders for the empty parts.
TEST_F(GpsLocationTest, APlacemarkNotSetStaysEmpty) {
    for (const char* part :
         {"country", "administrativeArea", "locality", "subLocality", "thoroughfare", "subThoroughfare"})
        core::settings::set(std::string("location.placemark.") + part, core::Json());
    core::settings::set("location.placemark.locality", "杭州市");
    start();
    EXPECT_EQ(spy->calls, std::vector<std::string>{"info"});
    EXPECT_EQ(spy->address, "杭州市");
}

// The single delivery reports through "info" alone, and the address is the six placemark parts
// joined from country down to house number without separators.
TEST_F(GpsLocationTest, SingleFixIsReportedOnceWithTheJoinedAddress) {
    core::settings::set("location.delivery", "single");
    start();
    EXPECT_EQ(spy->calls, std::vector<std::string>{"info"});
    EXPECT_EQ(spy->address, "中国浙江省杭州市西湖区文三路1号");
    EXPECT_DOUBLE_EQ(spy->lat, 31.5);
    EXPECT_DOUBLE_EQ(spy->lng, 121.25);
    EXPECT_FALSE(util().isUpdating());
    // Only the list delivery stores the position in the preferences.
    EXPECT_FALSE(core::Preferences::shared().hasKey("currentLocation"));
    // A late duplicate callback is not reported again.
    util().didUpdateToLocation({1, 2, 100}, {1, 2, 99});
    // The two readings are one second apart and would pass the age check, so it is the fix already
    // reported that keeps the count at 1.
    EXPECT_EQ(spy->calls.size(), 1u);
}

// The callback is called directly without a start, and its result is visible at once, without
// running the loop.
TEST_F(GpsLocationTest, SingleFixWaitsForReadingsLessThanThreeSecondsApart) {
    // 100 - 97 is exactly 3 seconds, which is not less than 3, so this fix is held back; 100 -
    // 97.5 = 2.5 passes below.
    util().didUpdateToLocation({1, 2, 100}, {1, 2, 97});
    EXPECT_TRUE(spy->calls.empty());
    util().didUpdateToLocation({1, 2, 100}, {1, 2, 97.5});
    EXPECT_EQ(spy->calls, std::vector<std::string>{"info"});
}

TEST_F(GpsLocationTest, ListFixIsCorrectedStoredAndReportedAsGpsAndCity) {
    core::settings::set("location.delivery", "list");
    // "&" and "=" separate the fields of the stored text, so they are dropped from a place name:
    // "A&B=C" is stored as "ABC".
    core::settings::set("location.placemark.subLocality", "A&B=C");
    // The correction moves latitude 31.5 to 32.0, and the stored text shows the corrected value
    // with six decimals, in "gps" as well as in "latitude".
    util().setCorrection([](const ZVLocationFix& f) {
        return ZVLocationFix{f.latitude + 0.5, f.longitude, f.timestamp};
    });
    start();
    EXPECT_EQ(spy->calls, (std::vector<std::string>{"gps", "city"}));
    EXPECT_EQ(spy->city, "杭州市");
    EXPECT_EQ(
        core::Preferences::shared().stringForKey("currentLocation").value_or(""),
        "gps=32.000000,121.250000&province=浙江省&city=杭州市&county=ABC&latitude=32.000000&longitude=121.250000");
}

TEST_F(GpsLocationTest, ManagerIsMadeOnceAndAGoneDelegateIsNotCalled) {
    start();
    start();
    EXPECT_EQ(util().managerCount(), 1);
    // Each start gives its own report: two starts make two "info" calls although the manager is
    // shared.
    EXPECT_EQ(spy->calls.size(), 2u);
    // The fixture holds the only lasting strong reference and the service a weak one, so this
    // destroys the delegate.
    spy.reset();
    start();  // nobody to tell: must not crash
    EXPECT_EQ(util().managerCount(), 1);
}

}  // namespace
