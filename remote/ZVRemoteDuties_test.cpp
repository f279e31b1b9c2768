// The remote screen's application-wide duties as services on their own:
// started without any screen, and gone cleanly when a test drops them while
// their delayed work is pending.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/RemoteDutiesTestSupport.h"
#include "testing/ScreensRecorder.h"

namespace {

using zvtest::alertTags;

class RemoteDutiesTest : public zvtest::RemoteDutiesTest {
protected:
    static void resetDuties() { zvtest::resetRemoteDuties(); }
    void startAll() {
        ZVNetworkAlerts::shared()->start();
        ZVBoxLocationReport::shared()->start();
        ZVPlayRightPrompts::shared()->start();
    }
    // The login dialogs the prompts opened (with their register button).
    long logins() const { return std::count(screens.calls.begin(), screens.calls.end(), "login"); }
    static void post(const char* name, core::UserInfo info = {}) {
        core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
    }

    zvtest::ScreensRecorder screens;
};

TEST_F(RemoteDutiesTest, StartedWithoutAnyScreenTheyAnswerAndStartOnlyOnce) {
    startAll();
    driver.advance(0.5);
    EXPECT_EQ(alertTags(), std::vector<int>{ZVNetworkAlerts::kAlertWWAN});
    // A second start (the remote screen made later) neither warns again nor
    // observes twice.
    startAll();
    driver.advance(0.5);
    EXPECT_EQ(alertTags(), std::vector<int>{ZVNetworkAlerts::kAlertWWAN});
    ui::DialogBase::dismissAllForTests();

    post("noti_player_check_right_relogin");
    EXPECT_EQ(logins(), 1);
    post("noti_player_check_right_buy", {{"paying_type", 2}, {"paying_program_id", std::string("vod7")}});
    driver.advance(1.1);
    ASSERT_EQ(alertTags(), std::vector<int>{ZVPlayRightPrompts::kAlertPurchase});
    ASSERT_TRUE(driver.tapText("购买"));
    driver.advance(1);
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"login", "purchase vod7"}));

    net::Reachability::shared().setStatusOverride(net::Reachability::NotReachable);
    driver.advance(0.5);
    EXPECT_EQ(alertTags(), std::vector<int>{ZVNetworkAlerts::kAlertNotReachable});
}

TEST_F(RemoteDutiesTest, DelayedWorkOfADutyDroppedMeanwhileDoesNothing) {
    // Each duty is dropped while its delayed work is pending; the work then
    // finds nothing to act on (a use after free would stop the test under
    // the address sanitizer).
    core::settings::set("location.authorization", "authorized");
    core::settings::set("location.latitude", 30.5);
    core::settings::set("location.longitude", 120.25);
    startAll();
    driver.advance(0.1);
    ASSERT_NE(ZVBoxLocationReport::shared()->timerSendCaCardInfo(), nullptr);
    ui::DialogBase::dismissAllForTests();
    post("noti_player_check_right_login");
    post("noti_player_check_right_buy", {{"paying_type", 1}, {"paying_program_id", std::string("c1")}});
    resetDuties();
    driver.advance(61);
    EXPECT_EQ(logins(), 0);
    EXPECT_TRUE(alertTags().empty());
    // Nothing observes any more either.
    post("noti_player_check_right_relogin");
    net::Reachability::shared().setStatusOverride(net::Reachability::NotReachable);
    driver.advance(0.5);
    EXPECT_EQ(logins(), 0);
    EXPECT_TRUE(alertTags().empty());
}

}  // namespace
