/*
 * Drives the remote's controller against a fake box, a recorded portal and a clock moved by hand,
 * and checks what it does unasked: network alerts, the card number question each minute with its
 * single location report, and the prompts that follow a play-right check. Inputs are settings,
 * reachability overrides and posted notifications; results are read from visible dialogs,
 * datagrams, portal requests and recorded screen calls. The controller is a singleton, so a case
 * that varies its starting conditions resets it and writes them before asking for it again.
 * Advancing the clock fires timers, while pump and the wait helpers let queued work and datagrams
 * arrive.
 */
#include <gtest/gtest.h>

#include "platform/ui/Alert.h"
#include "remoteui/testing/RemoteTestFixture.h"
#include "testing/ScreensRecorder.h"

namespace {

using namespace zvremotetest;
using core::Json;

// Dialogs of other kinds are left out, and the order of visibleDialogs is kept, so callers can
// compare exact lists.
std::vector<std::shared_ptr<ui::AlertView>> alerts() {
    std::vector<std::shared_ptr<ui::AlertView>> out;
    for (const auto& d : ui::DialogBase::visibleDialogs())
        if (auto a = std::dynamic_pointer_cast<ui::AlertView>(d)) out.push_back(a);
    return out;
}

// Empty when no alert is up. Comparing the whole list also catches a second alert stacked on the
// expected one.
std::vector<int> alertTags() {
    std::vector<int> out;
    for (const auto& a : alerts()) out.push_back(a->tag());
    return out;
}

// ---- network alerts ------------------------------------------------------------------------

TEST_F(RemoteTest, NetworkStatusAtCreationAndOnEveryChange) {
    std::vector<std::string> posted;
    // The observer takes notifications of any name and sorts them by prefix itself, so an
    // unexpected network change name would be recorded too and fail the exact comparison below.
    core::NotificationCenter::defaultCenter().addObserver(this, "", [&](const core::Notification& n) {
        if (n.name.rfind("noti_network_change_to", 0) == 0) posted.push_back(n.name);
    });
    struct AtCreation {
        int status;
        std::vector<int> alerts;
    };
    // Each row builds a fresh controller with the status already set: 1 and 0 must raise one alert
    // each, 2 none.
    for (const auto& c : std::vector<AtCreation>{{1, {2101}}, {0, {2100}}, {2, {}}}) {
        SCOPED_TRACE(c.status);
        ui::DialogBase::dismissAllForTests();
        remote.reset();
        ZVRemoteViewController::resetForTests();
        ZVReachabilityUtil::resetForTests();
        net::Reachability::shared().setStatusOverride(c.status);
        remote = ZVRemoteViewController::sharedSingleton();
        driver.advance(0.5);
        EXPECT_EQ(alertTags(), c.alerts);
    }
    // A status found at creation may raise an alert but is not a change, so nothing was posted in
    // the three rounds.
    EXPECT_TRUE(posted.empty());
    // Joins title, message and first button with "|" so one comparison covers all three; an absent
    // tag gives an empty string, which fails that comparison.
    auto messageOf = [](int tag) {
        for (const auto& a : alerts())
            if (a->tag() == tag) return a->title() + "|" + a->message() + "|" + a->buttonTitleAtIndex(0);
        return std::string();
    };
    struct Change {
        int status;
        std::vector<int> alerts;
        const char* posted;
    };
    // The same controller lives through these rows. The creation rows ended on 2, so going to 1,
    // then 0, then 2 makes every row a real change, each posting exactly one notification.
    for (const auto& c : std::vector<Change>{{1, {2101}, "noti_network_change_to_wwan"},
                                             {0, {2100}, "noti_network_change_to_notReach"},
                                             {2, {}, "noti_network_change_to_wifi"}}) {
        SCOPED_TRACE(c.status);
        ui::DialogBase::dismissAllForTests();
        posted.clear();
        net::Reachability::shared().setStatusOverride(c.status);
        driver.advance(0.5);
        EXPECT_EQ(alertTags(), c.alerts);
        EXPECT_EQ(posted, std::vector<std::string>{c.posted});
        if (c.status == 1) {
            EXPECT_EQ(messageOf(2101),
                      "提示|"
                      "您正在使用3G网络进行连接，继续浏览可能产生相关流量费用，或者您可以在无线设置页面选择连接无线网络"
                      "后再继续|确定");
        }
        if (c.status == 0) {
            EXPECT_EQ(messageOf(2100),
                      "提示|无线网络未连接，无法继续使用本软件，您可以在无线设置页面选择网络后再继续|确定");
        }
    }
    // The handler refers to the local list, so it must be gone before the test returns.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- the box location report -----------------------------------------------------------------

class RemoteLocationTest : public RemoteTest {
protected:
    // Leaves everything a report needs in place except the card number: the box's parameters under
    // 101 start out empty, and a test fills them in when it wants an answer.
    void SetUp() override {
        RemoteTest::SetUp();
        core::settings::set("location.authorization", "authorized");
        core::settings::set("location.latitude", 30.5);
        core::settings::set("location.longitude", 120.25);
        core::settings::set("location.placemark.locality", "杭州市");
        core::settings::set("location.placemark.thoroughfare", "文三路");
        box.pullParameters[101] = Json::object();
    }
    size_t uploads() { return portal().requestsFor("uploadDeviceAndSTBInfo").size(); }
};

TEST_F(RemoteLocationTest, TheCardNumberIsAskedEveryMinuteAndReportedOnce) {
    openPaired();
    driver.advance(0.1);
    ASSERT_NE(remote->timerSendCaCardInfo(), nullptr);
    // Coordinates are kept as text with six decimals: the 120.25 from the settings becomes
    // "120.250000", and the upload carries that same text.
    EXPECT_EQ(remote->strLongitude(), std::optional<std::string>("120.250000"));
    EXPECT_EQ(remote->strLatitude(), std::optional<std::string>("30.500000"));
    ASSERT_TRUE(remote->strLocationInfo().has_value());
    // Taken from the controller, not spelled out, so the later check demands only that the upload
    // carries the same address.
    const std::string address = *remote->strLocationInfo();
    EXPECT_FALSE(address.empty());

    // A box without a card answers "NO": the timer runs on.
    box.clear();
    driver.advance(60);
    ASSERT_TRUE(box.waitForDatagrams(1));
    // The question has type 7, and its tag 101 is the key under which the fake box looks up its
    // parameters.
    EXPECT_EQ(box.received()[0].type(), 7);
    EXPECT_EQ(box.received()[0].tag(), 101u);
    pump();
    EXPECT_EQ(uploads(), 0u);
    ASSERT_NE(remote->timerSendCaCardInfo(), nullptr);

    box.pullParameters[101] = Json{{"caCardNo", "8001234567"}};
    box.clear();
    driver.advance(60);
    ASSERT_TRUE(box.waitForDatagrams(1));
    // The answer with a number ends the timer before any upload is seen, so the next tick cannot
    // ask again.
    ASSERT_TRUE(waitFor([&] { return remote->timerSendCaCardInfo() == nullptr; }));
    // The upload waits for the global queue: nothing on the main thread.
    EXPECT_EQ(uploads(), 0u);
    pump();
    ASSERT_EQ(uploads(), 1u);
    const auto up = portal().requestsFor("uploadDeviceAndSTBInfo")[0].parameters();
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(*up, (Json{{"serialNumber", id},
                         {"caCardNumber", "8001234567"},
                         {"address", address},
                         {"longitude", "120.250000"},
                         {"latitude", "30.500000"}}));

    // Stopped for good.
    box.clear();
    // Two more periods and a card number notification posted by hand: neither may bring a new
    // datagram or a second upload.
    driver.advance(120);
    core::NotificationCenter::defaultCenter().post(
        "noti_ca_card_number", {}, {{"result", std::string("YES")}, {"CACardNumber", std::string("1")}});
    pump();
    EXPECT_EQ(uploads(), 1u);
    EXPECT_TRUE(receivedBeforeMarker().empty());
    // Card number, position and address must stay out of the log. Searching for "120.25" also
    // finds the longer form "120.250000".
    for (const auto& line : logCopy()) {
        EXPECT_EQ(line.find("8001234567"), std::string::npos) << line;
        EXPECT_EQ(line.find("120.25"), std::string::npos) << line;
        EXPECT_EQ(line.find(address), std::string::npos) << line;
    }
}

TEST_F(RemoteLocationTest, WithoutABoxEachTickDiscovers) {
    box.silent = true;
    openRemote();
    driver.advance(0.1);
    ASSERT_NE(remote->timerSendCaCardInfo(), nullptr);
    // Clearing the box at the start of each round makes the count cover one tick only: exactly one
    // datagram of type 1.
    for (int tick = 0; tick < 2; ++tick) {
        box.clear();
        driver.advance(60);
        auto got = receivedBeforeMarker();
        ASSERT_EQ(got.size(), 1u);
        FakeBox::Datagram d;
        d.bytes = got[0];
        EXPECT_EQ(d.type(), 1);
    }
}

TEST_F(RemoteLocationTest, TurnedOffOrWithoutPermissionNothingIsReported) {
    struct Case {
        const char* name;
        const char* authorization;
        bool report;
        bool placeNamed;
    };
    // Each row spoils a single condition and leaves the other two good, so a failure points to
    // that condition. All three are written every time because settings outlast the row before.
    for (const auto& c : std::vector<Case>{{"setting off", "authorized", false, true},
                                           {"no permission", "denied", true, true},
                                           {"no place known", "authorized", true, false}}) {
        SCOPED_TRACE(c.name);
        ZVRemoteViewController::resetForTests();
        ZVGpsLocationUtil::resetForTests();
        ui::DialogBase::dismissAllForTests();
        core::settings::set("location.authorization", c.authorization);
        core::settings::set(ZVRemoteViewController::kReportBoxLocationSetting, c.report);
        // A null latitude stands for an unknown place; the longitude from SetUp stays set.
        core::settings::set("location.latitude", c.placeNamed ? core::Json(30.5) : core::Json());
        // The box does hold a card number here, so the missing upload can only come from the row's
        // condition.
        box.pullParameters[101] = Json{{"caCardNo", "8001234567"}};
        remote = ZVRemoteViewController::sharedSingleton();
        driver.advance(0.1);
        EXPECT_EQ(remote->timerSendCaCardInfo(), nullptr);
        driver.advance(60);
        // Even a card number that arrives without having been asked for must not start a report.
        core::NotificationCenter::defaultCenter().post(
            "noti_ca_card_number", {}, {{"result", std::string("YES")}, {"CACardNumber", std::string("1")}});
        pump();
        EXPECT_EQ(uploads(), 0u);
    }
}

// ---- play-right prompts ---------------------------------------------------------------------------

class RemotePlayRightTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // The recorder has to be in place before the controller is made, since making it already
        // asks for the coordinator.
        neighbours.install();
        box.silent = true;
        remote = ZVRemoteViewController::sharedSingleton();
        // A second request must return the same screen; a new one would record "coordinator"
        // twice.
        ZVRemoteViewController::sharedSingleton();
        driver.advance(0);
        // The coordinator is asked for once, when the screen is made.
        EXPECT_EQ(neighbours.calls, std::vector<std::string>{"coordinator"});
        neighbours.calls.clear();
    }
    void post(const char* name, core::UserInfo info = {}) {
        core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
    }
    zvtest::ScreensRecorder neighbours;
};

TEST_F(RemotePlayRightTest, LoginLaterReloginAtOnceErrorNotice) {
    post("noti_player_check_right_login");
    // Brackets the delay: nothing after 1.4 s, the login screen by 1.6 s.
    driver.advance(1.4);
    EXPECT_TRUE(neighbours.calls.empty());
    driver.advance(0.2);
    EXPECT_EQ(neighbours.calls, std::vector<std::string>{"login"});
    neighbours.calls.clear();
    post("noti_player_check_right_relogin");
    // No clock step in between: relogin opens the login screen within the post itself.
    EXPECT_EQ(neighbours.calls, std::vector<std::string>{"login"});
    post("noti_player_check_right_error");
    EXPECT_TRUE(showsText("认证发生错误，请稍后重试"));
    driver.advance(1.6);
    EXPECT_FALSE(showsText("认证发生错误，请稍后重试"));
}

TEST_F(RemotePlayRightTest, BuyOpensThePurchaseScreenForEveryKindOfProgramme) {
    // A window of another level in front: the purchase screen still goes on the main window.
    auto front = ui::create<ui::Window>();
    // Made key on purpose, so that a purchase screen presented on the key window would fail the
    // check against nav below.
    front->setWindowLevel(ui::kWindowLevelStatusBar);
    front->makeKeyAndVisible();
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        neighbours.calls.clear();
        post("noti_player_check_right_buy",
             {{"paying_type", type}, {"paying_program_id", std::string("p") + std::to_string(type)}});
        // The alert must come later than 0.9 s and no later than 1.1 s after the notification.
        driver.advance(0.9);
        EXPECT_TRUE(alerts().empty());
        driver.advance(0.2);
        ASSERT_EQ(alertTags(), std::vector<int>{1001});
        EXPECT_EQ(alerts()[0]->message(), "此节目需要购买后观看");
        ASSERT_TRUE(driver.tapText("购买"));
        driver.advance(1);
        EXPECT_EQ(neighbours.calls, std::vector<std::string>{"purchase p" + std::to_string(type)});
        ASSERT_NE(neighbours.lastScreen.lock(), nullptr);
        // The recorder's hold is weak, so a living screen shows that the presentation keeps it.
        EXPECT_EQ(neighbours.lastScreen.lock()->presentingViewController(), nav);
        // Clears the way for the next type, which needs nav free to present again.
        nav->dismissViewControllerAnimated(false);
        driver.advance(0.5);
    }
    // "取消" opens nothing; no user info shows no alert.
    neighbours.calls.clear();
    post("noti_player_check_right_buy", {{"paying_type", 1}, {"paying_program_id", std::string("p1")}});
    driver.advance(1.1);
    ASSERT_TRUE(driver.tapText("取消"));
    driver.advance(1);
    // Without user info there is no programme to buy, so not even the alert appears, let alone a
    // screen.
    post("noti_player_check_right_buy");
    driver.advance(1.1);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(neighbours.calls.empty());
    front.reset();
}

TEST_F(RemotePlayRightTest, WithTheApplicationsOwnHandlerTheRemoteStaysSilent) {
    // Copies the services and changes one entry, so the others stay as the fixture set them. The
    // remote exists already, so it must notice a handler that is set after its creation.
    ZVAppServices services = ZVAppDelegate::sharedSingleton()->services();
    services.createPlayRightPromptHandler = [] {};
    ZVAppDelegate::sharedSingleton()->setServices(services);
    post("noti_player_check_right_login");
    post("noti_player_check_right_relogin");
    post("noti_player_check_right_buy", {{"paying_type", 1}, {"paying_program_id", std::string("p1")}});
    post("noti_player_check_right_error");
    // Longer than both the login and the purchase delay, so a prompt that was merely late would
    // still be caught.
    driver.advance(2);
    EXPECT_TRUE(neighbours.calls.empty());
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(showsText("认证发生错误，请稍后重试"));
}

TEST_F(RemotePlayRightTest, WithoutAPurchaseScreenWiredTheBuyButtonOpensNothing) {
    // Undoes the install from SetUp. The alert still appears and its button can be tapped; only
    // the step after it has nothing to open.
    ZVScreens::reset();
    post("noti_player_check_right_buy", {{"paying_type", 2}, {"paying_program_id", std::string("vod42")}});
    driver.advance(1.1);
    ASSERT_TRUE(driver.tapText("购买"));
    driver.advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

}  // namespace
