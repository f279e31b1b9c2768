// The remote screen's application-wide duties as services on their own:
// started without any screen, and gone cleanly when a test drops them while
// their delayed work is pending.
#include "remote/ZVRemoteDuties.h"

#include <gtest/gtest.h>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Alert.h"
#include "shell/ShellTestFixture.h"
#include "shell/ZVAppDelegate.h"

namespace {

std::vector<int> alertTags() {
    std::vector<int> out;
    for (const auto& d : ui::DialogBase::visibleDialogs())
        if (auto a = std::dynamic_pointer_cast<ui::AlertView>(d)) out.push_back(a->tag());
    return out;
}

class RemoteDutiesTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        ShellTest::SetUp();
        core::settings::set("location.authorization", "denied");
        core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, "127.0.0.1");
        core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
        net::Reachability::shared().setStatusOverride(net::Reachability::ReachableViaWWAN);
        ZVReachabilityUtil::resetForTests();
        ZVGpsLocationUtil::resetForTests();
        ZVUdpUtil::resetSharedSingleton();
        ZVBoxInUse::resetForTests();
        resetDuties();
        ZVAppServices services;
        services.showLoginDialog = [this](bool) { ++logins; };
        ZVAppDelegate::sharedSingleton()->setServices(services);
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(ui::create<ui::ViewController>());
        driver.advance(0);
    }
    void TearDown() override {
        resetDuties();
        ui::DialogBase::dismissAllForTests();
        window.reset();
        ZVAppDelegate::sharedSingleton()->setServices({});
        ZVUdpUtil::resetSharedSingleton();
        ZVBoxInUse::resetForTests();
        ZVGpsLocationUtil::resetForTests();
        ZVReachabilityUtil::resetForTests();
        net::Reachability::shared().resetForTests();
        ShellTest::TearDown();
    }
    static void resetDuties() {
        ZVBoxLocationReport::resetForTests();
        ZVNetworkAlerts::resetForTests();
        ZVPlayRightPrompts::resetForTests();
    }
    void startAll() {
        ZVNetworkAlerts::shared()->start();
        ZVBoxLocationReport::shared()->start();
        ZVPlayRightPrompts::shared()->start([this](const std::string& id) {
            purchases.push_back(id);
            return ui::create<ui::ViewController>();
        });
    }
    static void post(const char* name, core::UserInfo info = {}) {
        core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
    }

    std::shared_ptr<ui::Window> window;
    int logins = 0;
    std::vector<std::string> purchases;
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
    EXPECT_EQ(logins, 1);
    post("noti_player_check_right_buy", {{"paying_type", 2}, {"paying_program_id", std::string("vod7")}});
    driver.advance(1.1);
    ASSERT_EQ(alertTags(), std::vector<int>{ZVPlayRightPrompts::kAlertPurchase});
    ASSERT_TRUE(driver.tapText("购买"));
    driver.advance(1);
    EXPECT_EQ(purchases, std::vector<std::string>{"vod7"});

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
    EXPECT_EQ(logins, 0);
    EXPECT_TRUE(alertTags().empty());
    // Nothing observes any more either.
    post("noti_player_check_right_relogin");
    net::Reachability::shared().setStatusOverride(net::Reachability::NotReachable);
    driver.advance(0.5);
    EXPECT_EQ(logins, 0);
    EXPECT_TRUE(alertTags().empty());
}

}  // namespace
