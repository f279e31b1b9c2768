/*
 * Drives the shared application delegate through launch, login, notifications and URL returns
 * against a scripted portal, and checks what it asked of its services and screens. The fixture
 * hands the delegate services that write a line into calls and answer with the results held in the
 * fixture's fields. A test sets those fields and stored preferences first, runs launch() or calls
 * the delegate directly, then compares the recorded lines. Several tests post the login-success
 * notification by hand, in place of a user finishing the login dialog. Portal answers and screens
 * are put in place by SetUp, because start-up depends on both.
 */
#include "shell/ZVAppDelegate.h"

#include <gmock/gmock.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZVHudNotify.h"
#include "platform/core/Clock.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "platform/sdk/PaymentSdk.h"
#include "platform/sdk/ShareSdk.h"
#include "screens/ZVScreens.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVUIViewController.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

using ::testing::ElementsAre;
using zvtest::Answer;

// A tab's root as the composition would make it, named by its tab.
class TabRoot : public ZVUIViewController {
public:
    explicit TabRoot(int tab) : tab(tab) {}
    int tab;
};

class AppDelegateTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Two regions are offered so that a test can tell which one is picked: start-up stores the
        // code of the first, "0100".
        portal().answer("getLocationList",
                        Answer::ok({{"locations", core::Json::array({{{"name", "城区"}, {"code", "0100"}},
                                                                     {{"name", "新区"}, {"code", "0200"}}})}}));
        // The probe's answer is a redirect whose target carries the access point in its query. The
        // delegate keeps apip and apmac from it and passes them to the login, where they show up
        // in brackets in the recorded line.
        portal().redirectChain({"/probe", "/portal?apip=10.1.2.3&apmac=aa-bb-cc-dd-ee-0f"}, Answer::http(200, "ok"));
        // The delegate learns the probe address from the "204" entry of the configuration, so this
        // answer and the redirect chain have to name the same path.
        portal().answer("getConfig", Answer::ok({{"204", portal().address() + "probe"}}));
        delegate = ZVAppDelegate::sharedSingleton();
        installScreens();
    }
    void TearDown() override {
        // The installed screens capture this fixture, so they are dropped before it is destroyed.
        ZVScreens::reset();
        ShellTest::TearDown();
    }

    // Stores the three preferences that decide the automatic login. Call it before launch() or
    // autoLoginLastUser(); empty strings stand for no stored user and overwrite what an earlier
    // call left.
    void remember(const std::string& user, const std::string& password, bool autoLogin = true) {
        ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, user);
        ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, password);
        ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, autoLogin);
    }

    // Appends under the mutex, so that services may be called from more than one thread.
    // callsAfter() and count() take the same lock, which is not recursive: don't call them from
    // here.
    void record(std::string call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }

    // Services that only say what was asked of them.
    ZVAppServices recording() {
        // The lambdas capture the fixture and read its result fields when they are called, not
        // now. A test can therefore change registerSucceeds or loginResult after the services were
        // handed over.
        ZVAppServices s;
        s.requestNotificationPermission = [this] { record("permission"); };
        s.cleanApplicationIconBadgeNumber = [this] { record("badge"); };
        s.fetchStartupAdvert = [this] { record("advert"); };
        s.createPlayRightPromptHandler = [this] { record("prompt handler"); };
        s.getOnLineInfo = [this](std::string* message) {
            record("online");
            *message = onlineMessage;
            return onlineResult;
        };
        s.login = [this](const std::string& user, const std::string& password, std::string* token,
                         const std::string& apIp, const std::string& apMac, std::string* message) {
            // The brackets keep an empty access point visible: without one the line ends in "[]
            // []". The token is filled in even when loginResult reports a failure, so a test can
            // prove that the delegate does not keep it.
            record("login " + user + " " + password + " [" + apIp + "] [" + apMac + "]");
            *token = "tok-" + user;
            *message = loginMessage;
            return loginResult;
        };
        s.syncCloudData = [this] { record("cloud sync"); };
        s.registerDeviceToken = [this](const std::string& user, const std::string& token, const std::string& caCard,
                                       std::function<void(bool)> done) {
            record("register " + user + " " + token + " [" + caCard + "]");
            // Answers before the call returns, so a test can check the stored token straight after
            // handing one to the delegate.
            done(registerSucceeds);
        };
        s.getPushResource = [this](const std::string& id, std::function<void(int, const core::Json&)> done) {
            record("resource " + id);
            done(resourceType, core::Json::object());
        };
        return s;
    }

    // The screens the delegate opens; the personal centre is left unset (the shell stands an empty panel).
    void installScreens() {
        // This local hides the fixture's list of the same name, which collects what
        // onScreenReached reports.
        ZVScreens screens;
        screens.tabRoot = [](int tab) { return ui::create<TabRoot>(tab); };
        // Opening the login screen only leaves a line in calls. It adds nothing to the visible
        // dialogs, so those a test counts are alerts.
        screens.login = [this](bool withRegister) { record(withRegister ? "dialog" : "dialog without register"); };
        screens.mediaLibrary = [this] {
            record("media library");
            return ui::create<ui::ViewController>();
        };
        ZVScreens::install(std::move(screens));
    }

    // The services and the screen callback must be set before didFinishLaunchingWithOptions, which
    // already uses them. The ASSERT needs a void function and on failure leaves only this helper,
    // not the test that called it.
    void launch(ZVAppDelegate::LaunchOptions options = {}) {
        delegate->setServices(recording());
        delegate->onScreenReached = [this](const std::string& s) { screens.push_back(s); };
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(options));
        pump();
    }

    // Returns the recorded calls from the first match on, with the match itself included. The
    // result is empty when the call was not recorded, as find then gives end().
    std::vector<std::string> callsAfter(const std::string& first) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find(calls.begin(), calls.end(), first);
        return {it, calls.end()};
    }
    size_t count(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

    std::shared_ptr<ZVAppDelegate> delegate;
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::string> screens;
    // Results the recorded services give back. With these defaults the portal reports online, the
    // login succeeds and a push registration is accepted.
    int onlineResult = 0;
    std::string onlineMessage;
    int loginResult = 0;
    std::string loginMessage;
    bool registerSucceeds = true;
    int resourceType = 6;
};

// Describes each tab as "number/title", for example "0/首页", taking the number from the root
// controller and the title from the navigation controller around it. A tab that is not a
// navigation controller over a TabRoot gives "?", so a wrong composition fails the comparison and
// does not crash.
std::vector<std::string> tabNames(ZVUITabBarController& tabs) {
    std::vector<std::string> out;
    for (const auto& vc : tabs.viewControllers()) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(vc);
        auto root = nav ? std::dynamic_pointer_cast<TabRoot>(nav->viewControllers().front()) : nullptr;
        out.push_back(root ? std::to_string(root->tab) + "/" + nav->tabBarItem().title : "?");
    }
    return out;
}

TEST_F(AppDelegateTest, StartUpRunsItsStepsInOrderUpToTheTabBar) {
    // A session from before, with another user and token, so that the checks below can tell a
    // replaced login from one that was left standing.
    env->logIn("previous", "old-token");
    remember("alice", "secret1");
    launch();

    // ElementsAre compares the whole list, so an additional, missing or swapped step fails. The
    // login has to come after the probe, since its line already carries the access point.
    EXPECT_THAT(calls,
                ElementsAre("permission", "badge", "prompt handler", "advert", "online",
                            "login alice secret1 [10.1.2.3] [aa-bb-cc-dd-ee-0f]", "cloud sync", "media library"));
    EXPECT_THAT(screens, ElementsAre("start-page", "tab-bar"));
    // The region came from the portal's list; the probe's redirect was kept.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode), "0100");
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kApIp), "10.1.2.3");
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kApMac), "aa-bb-cc-dd-ee-0f");
    // The earlier session was cleared at launch, the new one stored.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent), "alice");
    EXPECT_EQ(ZVPreferenceUtil::getKey(zvpref::kUserToken), "tok-alice");
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameInTextFieldShow), "alice");
    // The password went to the keychain, never into the preference file.
    core::Preferences::shared().synchronize();
    // Read after synchronize(), so that the search also covers values that had been waiting in
    // memory.
    auto file = core::files::readFile(core::files::privateDir() + "/preferences.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find("secret1"), std::string::npos);

    auto reveal = delegate->revealSideViewController();
    ASSERT_TRUE(reveal);
    // The side-view controller is the window's root and holds the tab bar as its front, so the tab
    // bar is not the root itself.
    EXPECT_EQ(delegate->window()->rootViewController(), reveal);
    EXPECT_EQ(reveal->frontViewController(), delegate->tabBarController());
    EXPECT_EQ(reveal->leftPreloadOffset, 60);
    EXPECT_THAT(tabNames(*delegate->tabBarController()),
                ElementsAre("0/首页", "1/直播", "2/点播", "3/营业厅", "4/搜索"));
    EXPECT_EQ(delegate->tabBarController()->selectedIndex(), 0);
}

TEST_F(AppDelegateTest, LoadingViewFadesThreeSecondsAfterTheTabBar) {
    remember("alice", "secret1");
    launch();
    ASSERT_TRUE(delegate->tabBarController());
    auto loading = delegate->viewAppLoading();
    ASSERT_TRUE(loading);
    // Over the tab bar until then.
    EXPECT_EQ(delegate->window()->subviews().back(), loading);
    // A tenth of a second short of the three seconds the view must still be attached and fully
    // opaque.
    core::RunLoop::main().runFor(2.9);
    EXPECT_TRUE(loading->superview());
    EXPECT_DOUBLE_EQ(loading->alpha(), 1);
    // The first 0.1 completes the three seconds, then the fade runs for its own duration, and 0.05
    // is margin for the removal at its end.
    core::RunLoop::main().runFor(0.1 + ZVAppDelegate::kLoadingFadeDuration + 0.05);
    EXPECT_FALSE(loading->superview());
    EXPECT_EQ(screens.back(), "tab-bar-ready");
}

// One row of the login decision: the portal's online code and message, what is stored, and the
// start of the first recorded call that is expected.
struct LoginCase {
    const char* name;
    int online;
    const char* onlineMessage;
    bool stored;
    bool autoLogin;
    const char* expected;
};

// Calls autoLoginLastUser directly, without a launch. The rows show that the time-out message
// leads to the dialog even with a stored user, while the same code 1 with another message still
// tries the stored login.
TEST_F(AppDelegateTest, OnlineAnswerAndStoredUserDecideTheLogin) {
    const LoginCase cases[] = {
        {"time-out", 1, ZVAppDelegate::kTimeoutMessage, true, true, "dialog without register"},
        {"nothing stored", 0, "", false, true, "dialog without register"},
        {"automatic login off", 0, "", true, false, "dialog"},
        {"online", 0, "", true, true, "login"},
        {"refused but stored", 1, "不在线", true, true, "login"},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Each row gets a new delegate, so nothing carries over from the row before. The new one
        // has no services yet and needs them set again.
        ZVAppDelegate::resetForTests();
        delegate = ZVAppDelegate::sharedSingleton();
        delegate->setServices(recording());
        if (c.stored) remember("bob", "secret2", c.autoLogin);
        else remember("", "", c.autoLogin);
        delegate->autoLoginLastUser(c.online, c.onlineMessage);
        pump();
        ASSERT_FALSE(calls.empty());
        // Only the beginning is compared, because a login line goes on with user, password and
        // access point: "login" is matched against the first five characters of "login bob secret2
        // ...".
        EXPECT_EQ(calls.front().substr(0, std::string(c.expected).size()), c.expected);
    }
}

TEST_F(AppDelegateTest, FailedStoredLoginForgetsTheTokenAndOffersTheDialog) {
    remember("alice", "secret1");
    loginResult = 13;
    loginMessage = "密码错误";
    launch();
    // The list must end at the dialog: no cloud sync and no media library may follow a failed
    // login.
    EXPECT_THAT(callsAfter("online"),
                ElementsAre("online", "login alice secret1 [10.1.2.3] [aa-bb-cc-dd-ee-0f]", "dialog"));
    EXPECT_FALSE(ZVPreferenceUtil::getKey(zvpref::kUserToken));
    EXPECT_FALSE(delegate->tabBarController());
    auto dialogs = ui::DialogBase::visibleDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // The portal's own message is shown to the user, in the single alert that is up.
    EXPECT_EQ(std::static_pointer_cast<ui::AlertView>(dialogs[0])->message(), "密码错误");
}

TEST_F(AppDelegateTest, OnlyTheFirstLoginBuildsTheMainScreens) {
    launch();  // nothing stored: the dialog, no main screens yet
    EXPECT_FALSE(delegate->tabBarController());
    auto& center = core::NotificationCenter::defaultCenter();
    // Stands in for a login finished in the dialog; this first one builds the tab bar and the side
    // view.
    center.post(kNotiLocationLoginSuccess);
    auto tabs = delegate->tabBarController();
    auto reveal = delegate->revealSideViewController();
    ASSERT_TRUE(tabs);
    // Moves away from the starting tab, so that a rebuild on the second login would show as a
    // changed selection as well as a changed pointer.
    tabs->setSelectedIndex(3);
    center.post(kNotiLocationLoginSuccess);
    EXPECT_EQ(delegate->tabBarController(), tabs);
    EXPECT_EQ(delegate->window()->rootViewController(), reveal);
    EXPECT_EQ(tabs->selectedIndex(), 3);
    EXPECT_EQ(count("media library"), 1u);
}

// The booked channel is taken from the launch options at once, but the tab bar does not exist
// until the login succeeds. The channel has to be kept until then, when it decides the starting
// tab.
TEST_F(AppDelegateTest, ALaunchFromABookingStartsOnTheLiveTab) {
    ZVAppDelegate::LaunchOptions options;
    options.localNotification = core::Json{{"bookChannelId", "ch-7"}};
    launch(options);
    EXPECT_EQ(delegate->bookChannelId(), "ch-7");
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
    ASSERT_TRUE(delegate->tabBarController());
    EXPECT_EQ(delegate->tabBarController()->selectedIndex(), 1);
}

TEST_F(AppDelegateTest, BookingNotificationSelectsLiveOnlyWithAToken) {
    struct Case {
        const char* name;
        core::Json userInfo;
        bool token;
        int selected;
    };
    // The live tab needs both a token and a channel that is non-empty text. The number 12 is
    // ignored and not converted.
    const Case cases[] = {
        {"booking with token", {{"bookChannelId", "ch-1"}}, true, 1},
        {"booking without token", {{"bookChannelId", "ch-1"}}, false, 0},
        {"empty channel", {{"bookChannelId", ""}}, true, 0},
        {"channel not a text", {{"bookChannelId", 12}}, true, 0},
        {"no channel", {{"other", "x"}}, true, 0},
    };
    launch();
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
    auto tabs = delegate->tabBarController();
    ASSERT_TRUE(tabs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the first tab before each row, or the selection made by an earlier booking would
        // pass for this row's result.
        tabs->setSelectedIndex(0);
        if (c.token) env->logIn("alice", "t");
        else ZVPreferenceUtil::clearLoginState();
        delegate->didReceiveLocalNotification(c.userInfo);
        EXPECT_EQ(tabs->selectedIndex(), c.selected);
    }
}

TEST_F(AppDelegateTest, BecomingActiveClearsTheBadgeAndRefetchesTheConfiguration) {
    launch();
    EXPECT_EQ(count("badge"), 1u);
    // Start-up fetches may already be counted, so the refetch is measured as one more than this
    // number.
    size_t fetches = portal().requestsFor("getConfig").size();
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    pump();
    EXPECT_EQ(count("badge"), 2u);
    EXPECT_EQ(portal().requestsFor("getConfig").size(), fetches + 1);
}

TEST_F(AppDelegateTest, UrlReturnsOfThePaymentSdk) {
    ZVAppServices s = recording();
    // Replaces the recorded default: an address containing "broken" gives no result, others give a
    // fixed one. The numeric memo checks that a result with a value that is not text can still be
    // posted.
    s.processPaymentResult = [](const std::string& url) -> std::optional<core::Json> {
        if (url.find("broken") != std::string::npos) return std::nullopt;
        return core::Json{{"resultStatus", "9000"}, {"memo", 7}};
    };
    delegate->setServices(s);
    std::vector<std::string> posted;
    core::NotificationCenter::defaultCenter().addObserver(this, kPaySDKResult, [&](const core::Notification& n) {
        auto status = core::infoGet<std::string>(n.userInfo, "resultStatus");
        posted.push_back(status ? *status : "?");
    });
    // posts is the running total after the row, not the row's own share. It goes from 1 to 2 on
    // the second row and then stays, since a broken result, an authorisation return, another
    // scheme and an empty address post nothing.
    struct Case {
        const char* url;
        bool handled;
        size_t posts;
    };
    const Case cases[] = {
        {"omvela://safepay/?ResultStatus=9000", true, 1},
        {"OMVELA://safepay?x", true, 2},
        {"omvela://safepay/broken", true, 2},
        {"omvela://platformapi/startapp", true, 2},
        {"other://safepay/", false, 2},
        {"", false, 2},
    };
    // Both SDK objects are shared by the whole process and remember the returns they were given,
    // so they are emptied before and after the rows.
    sdk::PaymentSdk::shared().resetForTests();
    sdk::ShareSdk::shared().resetForTests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // EXPECT and not ASSERT: an early return would skip the removal of the observer below.
        EXPECT_EQ(delegate->openURL(c.url), c.handled);
        EXPECT_EQ(posted.size(), c.posts);
    }
    EXPECT_EQ(posted.front(), "9000");
    // The authorisation return reaches the payment SDK alone, and a return
    // under another scheme the share SDK alone; neither posts a payment result.
    EXPECT_THAT(sdk::PaymentSdk::shared().authReturns(), ElementsAre("omvela://platformapi/startapp"));
    EXPECT_THAT(sdk::ShareSdk::shared().returns(), ElementsAre("other://safepay/"));
    sdk::PaymentSdk::shared().resetForTests();
    sdk::ShareSdk::shared().resetForTests();
    // The observer refers to the local list posted, so it must be gone before this function
    // returns.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(AppDelegateTest, APushTokenIsRegisteredWhenItChanges) {
    launch();
    calls.clear();
    // The token arrives as raw bytes and is kept as two lower-case hex digits per byte, so 01 ab
    // ff becomes "01abff" with its leading zero. Nobody is logged in here, and the registration
    // goes out under "freeuser".
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(std::string("\x01\xab\xff", 3));
    EXPECT_EQ(delegate->deviceToken(), "01abff");
    EXPECT_THAT(calls, ElementsAre("register freeuser 01abff []"));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(ZVAppDelegate::kLocalDeviceTokenKey), "01abff");

    // The same token again: nothing to do, also after a login.
    calls.clear();
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(std::string("\x01\xab\xff", 3));
    env->logIn("alice", "t");
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
    EXPECT_EQ(count("register alice 01abff []"), 0u);

    // A failed registration forgets the token, so the next login registers again.
    registerSucceeds = false;
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(std::string("\x02", 1));
    // A missing key and an empty value both count as forgotten.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(ZVAppDelegate::kLocalDeviceTokenKey).value_or(""), "");
    registerSucceeds = true;
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
    // Two lines for the same token: the attempt that failed above and the retry caused by this
    // login. The retry succeeds, so the token is stored again.
    EXPECT_EQ(count("register alice 02 []"), 2u);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(ZVAppDelegate::kLocalDeviceTokenKey), "02");
}

TEST_F(AppDelegateTest, RemoteNotificationsWhileRunningAndWhenOpened) {
    launch();
    calls.clear();
    // The id is a number here and a text further down; both must reach the resource request as
    // text.
    core::Json payload = {{"id", 42}, {"aps", {{"alert", "新节目上线"}}}};
    delegate->didReceiveRemoteNotification(payload);
    // While the app is active, receiving the message clears the badge and shows the alert. The
    // resource is not requested until the user confirms.
    EXPECT_THAT(calls, ElementsAre("badge"));
    auto dialogs = ui::DialogBase::visibleDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    auto alert = std::static_pointer_cast<ui::AlertView>(dialogs[0]);
    EXPECT_EQ(alert->title(), "收到一条消息");
    EXPECT_EQ(alert->message(), "新节目上线");
    ASSERT_TRUE(driver.tapText("确定"));
    driver.advance(0.5);
    EXPECT_THAT(calls, ElementsAre("badge", "resource 42"));
    // Type 6 shows its toast.
    ASSERT_TRUE(ZVHudNotify::sharedSingleton()->currentHud());
    EXPECT_EQ(ZVHudNotify::sharedSingleton()->currentHud()->labelText(), "尽情浏览最新最热的节目吧");

    // Opened from the notification: kept for after the next login, shown once.
    calls.clear();
    // An inactive app means that the user came in through the notification, so no alert is shown
    // and the id is held back.
    ui::Application::shared().resignActive();
    delegate->didReceiveRemoteNotification({{"id", "r-7"}});
    EXPECT_EQ(delegate->pendingResourceId(), "r-7");
    EXPECT_TRUE(ui::DialogBase::visibleDialogs().empty());
    // The first login uses up the pending id; the second finds none, which keeps the count at one.
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
    EXPECT_EQ(count("resource r-7"), 1u);
}

}  // namespace

TEST_F(AppDelegateTest, OnlyWellFormedAccessPointValuesAreTakenFromTheProbe) {
    struct Case {
        const char* query;
        const char* ip;
        const char* mac;
    } cases[] = {
        {"apip=10.1.2.3&apmac=aa-bb-cc-dd-ee-0f", "10.1.2.3", "aa-bb-cc-dd-ee-0f"},
        {"apip=10.1.2.3&apmac=AA:BB:CC:DD:EE:0F", "10.1.2.3", "AA:BB:CC:DD:EE:0F"},
        {"apip=10.1.2.3%0A&apmac=aa-bb-cc", "", ""},         // a line end, a short MAC
        {"apip=999.1.2.3&apmac=aa-bb:cc-dd-ee-0f", "", ""},  // out of range, mixed separators
        {"apip=%27%3Bdrop&apmac=%3Cscript%3E", "", ""},
        {"apip=10.0.0.1%26x%3D1&apmac=aa-bb-cc-dd-ee-0f-11", "", ""},
    };
    for (const auto& c : cases) {
        portal().redirectChain({"/probe2", std::string("/ap?") + c.query}, Answer::http(200, "ok"));
        auto [ip, mac] = ZVAppDelegate::probeOperatorNetwork(portal().address() + "probe2", 5);
        EXPECT_EQ(ip, c.ip) << c.query;
        EXPECT_EQ(mac, c.mac) << c.query;
    }
}
