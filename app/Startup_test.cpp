// The whole start-up with the real services against the fake portal.
#include <gtest/gtest.h>

#include <algorithm>

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountCenterViewController.h"
#include "accountui/ZVRNBlurNotify.h"
#include "app/ZVAppComposition.h"
#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "boxlink/ZVWifiCheckUtil.h"
#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVImageUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "home/ZVApnsUtil.h"
#include "homeui/ZVSearchViewController.h"
#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "live/ZVProgramBookingUtil.h"
#include "liveui/ZVBookingViewController.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "medialib/ZVMediaHomeViewController.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "payui/ZVCertainBusinessViewController.h"
#include "payui/ZVMyOrderViewController.h"
#include "payui/ZVNonPayOrderViewController.h"
#include "payui/ZVPurchaseProductsViewController.h"
#include "payui/ZVRechargeRecordViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/media/testing/FakeBackend.h"
#include "platform/sdk/LocalNotifications.h"
#include "platform/sdk/ShareSdk.h"
#include "platform/sdk/SpeechRecognizer.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TestDriver.h"
#include "player/ZVVideoPlayer.h"
#include "playerui/ZVAssetMoviePlayerViewController.h"
#include "playerui/ZVSingletonMessageHandlerUtil.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "portal/ZVNetworkHostUtil.h"
#include "remote/ZVVoiceXunFeiUtil.h"
#include "remoteui/ZVRemoteViewController.h"
#include "screens/ZVScreens.h"
#include "shell/ZVAppUpdateChecker.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemSettingViewController.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVThemeManager.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil.h"
#include "storeui/ZVFavoriteViewController.h"
#include "storeui/ZVHistoryViewController.h"
#include "testing/BoxLinkTestSupport.h"
#include "testing/FakeBox.h"
#include "testing/PortalTestEnvironment.h"
#include "vodui/ZVVodCategoryViewController.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodServiceViewController.h"
#include "xmppui/ZVXMPPGroupAndFriendsView.h"
#include "xmppui/ZVXmppSettingsView.h"
#include "xmppui/ZVXmppSingletonMessageHandler.h"

namespace {

using zvtest::Answer;

// Launches the client in the test process against a scripted portal. Nearly all state lives in
// process-wide singletons, so SetUp() and TearDown() reset them; a test arranges answers and
// settings, calls launch() and then inspects the delegate, the screens and the stored preferences.
class StartupTest : public ::testing::Test {
public:
    void SetUp() override {
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        ui::Application::reset();
        ui::theme::reset();
        ZVThemeManager::resetForTests();
        ZVSystemUtil::resetForTests();
        ZVImageUtil::resetForTests();
        ZVAccountUtil::resetForTests();
        // A fixed address keeps the login independent of the network interfaces of the machine
        // running the test.
        ZVAccountUtil::sharedSingleton()->setDeviceIPAddressProvider([] { return std::string("10.0.0.9"); });
        ZVDBUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        ZVProgramBookingUtil::resetSharedSingleton();
        sdk::LocalNotifications::shared().resetForTests();
        ZVAppDelegate::resetForTests();
        ZVAppUpdateChecker::resetForTests();
        ZVAppComposition::installPlatformSeams();
        ZVBlurModalView::resetForTests();
        ZVRNBlurNotify::resetForTests();
        // Background work is held back and runs only when pump() asks for it, so the order of
        // start-up steps does not depend on thread timing.
        core::dispatch::setHoldGlobalWork(true);

        // Two regions are offered. With none stored, start-up keeps the first, "0100"; the second
        // serves the case where a stored choice must survive.
        portal().answer("getLocationList",
                        Answer::ok({{"locations", core::Json::array({{{"name", "城区"}, {"code", "0100"}},
                                                                     {{"name", "新区"}, {"code", "0200"}}})}}));
        portal().redirectChain({"/probe", "/ap?apip=10.9.8.7&apmac=0a-0b-0c-0d-0e-0f"}, Answer::http(200, "ok"));
        // The configuration entry "204" holds the probe's address, so a failed configuration fetch
        // also means no probe and no stored access point address.
        portal().answer("getConfig", Answer::ok({{"204", portal().address() + "probe"}}));
        portal().answer("login4K", Answer::ok({{"token", "T-123"}}));
    }
    void TearDown() override {
        // Work still held from the test runs first, while the singletons and the portal it may use
        // are still there.
        pump();
        ui::DialogBase::dismissAllForTests();
        core::dispatch::setHoldGlobalWork(false);
        ZVRNBlurNotify::resetForTests();
        ZVBlurModalView::resetForTests();
        ZVAppDelegate::resetForTests();
        ZVMediaHomeViewController::resetForTests();
        ZVScreens::reset();
        ZVCloudUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
        ZVProgramBookingUtil::resetSharedSingleton();
        ZVAccountUtil::resetForTests();
        ui::Application::reset();
        core::log::resetSink();
        // The environment with its portal goes after the singletons that were using it.
        env.reset();
        // The next test starts on a fresh virtual clock, whatever time this one ran through.
        core::RunLoop::main().resetWithVirtualClock();
    }

    // Runs loop and background work in turn, because a finished background task may post to the
    // loop and the loop may start more tasks. It ends with the first round that finds no held
    // work; the limit of 1000 keeps tasks that renew themselves from hanging the test.
    void pump() {
        auto& loop = core::RunLoop::main();
        loop.runUntilIdle();
        for (int round = 0; round < 1000 && core::dispatch::runHeldGlobalWork() > 0; ++round) loop.runUntilIdle();
    }
    // Stores what the automatic login reads: user, password and the flag that asks for it. It has
    // to come before launch(), which otherwise ends at the login dialog.
    void remember(const std::string& user, const std::string& password) {
        ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, user);
        ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, password);
        ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, true);
    }
    // Starts the client the way the platform would and returns the screens reached, in order.
    // Services and callback are in place before didFinishLaunchingWithOptions(), so that the first
    // screen is already recorded.
    std::vector<std::string> launch() {
        std::vector<std::string> screens;
        auto delegate = ZVAppDelegate::sharedSingleton();
        delegate->setServices(ZVAppComposition::makeServices());
        delegate->onScreenReached = [&screens](const std::string& s) { screens.push_back(s); };
        delegate->didFinishLaunchingWithOptions();
        delegate->applicationDidBecomeActive();
        pump();
        // The callback refers to the local `screens`, so it must be gone before this function
        // returns.
        delegate->onScreenReached = nullptr;
        return screens;
    }
    zvtest::FakePortal& portal() { return env->portal(); }
    // Gives an address on which nothing listens any more: a portal is started to obtain a real one
    // and stopped again, so connecting fails without reaching an outside host.
    static std::string deadAddress() {
        zvtest::FakePortal gone;
        EXPECT_TRUE(gone.start());
        std::string address = gone.address();
        gone.stop();
        return address;
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
};

// Each row changes one thing about the portal or the stored settings and names the last screen,
// the region and the access point address that must result. A null pointer in the last two means
// that nothing may be stored.
TEST_F(StartupTest, PortalAnswersDecideHowFarStartUpGets) {
    struct Case {
        const char* name;
        std::function<void(StartupTest&)> arrange;
        const char* lastScreen;
        const char* regionCode;  // nullptr: none stored
        const char* apIp;        // nullptr: none stored
    };
    const Case cases[] = {
        {"all answer", [](StartupTest&) {}, "tab-bar", "0100", "10.9.8.7"},
        {"portal down: the failover address is used",
         [](StartupTest& t) {
             // The working address is read before the host is replaced by a dead one; it then
             // remains reachable only through the failover list.
             std::string live = t.portal().address();
             ZVNetworkHostUtil::setNetworkHost(deadAddress());
             core::settings::set("portal.failoverAddresses", core::Json::array({live}));
         },
         "tab-bar", "0100", "10.9.8.7"},
        {"a stored region stays",
         [](StartupTest&) {
             // "0200" is not the first region of the portal's list, so overwriting the stored
             // choice with the default would show.
             ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationCode, "0200");
             ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationName, "新区");
         },
         "tab-bar", "0200", "10.9.8.7"},
        {"configuration fetch fails: login without the probe",
         [](StartupTest& t) { t.portal().answer("getConfig", Answer::soapFault()); }, "tab-bar", "0100", nullptr},
        {"stored login refused", [](StartupTest& t) { t.portal().answer("login4K", Answer::status("2", "密码错误")); },
         "login-dialog", "0100", "10.9.8.7"},
        {"no portal answers",
         [](StartupTest&) {
             std::string dead = deadAddress();
             ZVNetworkHostUtil::setNetworkHost(dead);
             // The default address has to be dead as well, or start-up could still find a portal
             // there.
             core::settings::set("portal.defaultAddress", dead);
             core::settings::set("portal.failoverAddresses", "");
         },
         "login-dialog", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs a fresh client and portal, so the fixture is taken down and set up again
        // inside the loop. The calls stay paired: the first TearDown() ends the framework's
        // SetUp(), and the framework's TearDown() ends the last one made here.
        TearDown();
        SetUp();
        remember("demo", "demo1234");
        // Read after SetUp(), since the portal is new for each row, and before arrange(), which
        // may point the client elsewhere.
        std::string live = portal().address();
        c.arrange(*this);
        std::vector<std::string> screens = launch();
        ASSERT_FALSE(screens.empty());
        // Only the first and last screens are pinned; what start-up passes in between is left
        // open.
        EXPECT_EQ(screens.front(), "start-page");
        EXPECT_EQ(screens.back(), c.lastScreen);
        // "-" stands for a missing value on both sides, so a row with nullptr fails if anything
        // was stored.
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode).value_or("-"),
                  c.regionCode ? c.regionCode : "-");
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kApIp).value_or("-"), c.apIp ? c.apIp : "-");
        auto delegate = ZVAppDelegate::sharedSingleton();
        if (std::string(c.lastScreen) == "tab-bar") {
            // In the failover row this shows that the client moved from the dead host to the live
            // one and kept it.
            EXPECT_EQ(ZVNetworkHostUtil::networkHost(), live);
            EXPECT_EQ(ZVPreferenceUtil::currentUser(), "demo");
            EXPECT_EQ(ZVPreferenceUtil::getKey(zvpref::kUserToken), "T-123");
            ASSERT_TRUE(delegate->tabBarController());
            EXPECT_EQ(delegate->tabBarController()->viewControllers().size(), 5u);
            auto liveNav =
                std::dynamic_pointer_cast<ui::NavigationController>(delegate->tabBarController()->viewControllers()[1]);
            ASSERT_TRUE(liveNav);
            EXPECT_TRUE(std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(liveNav->topViewController()));
            // The tab bar is not the window's root: it sits in a container whose left side holds
            // the personal centre.
            auto reveal = std::dynamic_pointer_cast<ui::RevealController>(delegate->window()->rootViewController());
            ASSERT_TRUE(reveal);
            EXPECT_TRUE(std::dynamic_pointer_cast<ZVAccountCenterViewController>(reveal->leftViewController()));
            auto login = portal().lastRequest("login4K");
            ASSERT_TRUE(login);
            // The login carries the address found by the probe, which therefore has to be finished
            // first. When the configuration fails, the login is still sent, with an empty value.
            EXPECT_EQ(core::json::stringValue(login->request["parameters"], "apIp"), c.apIp ? c.apIp : "");
        } else {
            // A start that ends at the dialog must leave neither main screens nor a token behind.
            EXPECT_FALSE(delegate->tabBarController());
            EXPECT_FALSE(ZVPreferenceUtil::getKey(zvpref::kUserToken));
        }
    }
}

// Nothing is remembered here, so the launch stops at the dialog and the main screens must come
// from the login made there.
TEST_F(StartupTest, WithoutStoredCredentialsTheDialogLoginBuildsTheMainScreensOnce) {
    std::vector<std::string> screens = launch();
    ASSERT_EQ(screens.back(), "login-dialog");
    auto presenter = ZVRNBlurNotify::sharedSingleton();
    ASSERT_TRUE(presenter->loginView);
    // At start-up there is nothing to go back to, so the dialog offers no cancel button.
    EXPECT_TRUE(presenter->loginView->imgvConfirmCancel->btCancel->isHidden());
    auto delegate = ZVAppDelegate::sharedSingleton();
    EXPECT_FALSE(delegate->tabBarController());
    // The share SDK was registered with the configured key, and the programme
    // page is what the other screens open.
    ASSERT_FALSE(sdk::ShareSdk::shared().registrations().empty());
    EXPECT_EQ(sdk::ShareSdk::shared().registrations().back(), core::settings::text("share.appKey"));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<ZVVodDetailViewController>(ZVScreens::open().vodDetail("p1", nullptr, false)));

    // Stands in for a tap on the confirm button. The first pump() runs the login request; the
    // dialog judges the result only after kJudgeDelay, and the second pump() runs what the success
    // sets off.
    presenter->onHitConfirmButtonInLoginView("demo", "demo1234");
    pump();
    core::RunLoop::main().runFor(ZVRNBlurNotify::kJudgeDelay);
    pump();
    ASSERT_TRUE(delegate->tabBarController());
    auto tabs = delegate->tabBarController();
    EXPECT_EQ(ZVPreferenceUtil::currentUser(), "demo");
    EXPECT_FALSE(presenter->loginView);
    // Tab 2 is the VOD tab, inside its navigation controller.
    auto vodNav = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(2));
    ASSERT_TRUE(vodNav);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVVodCategoryViewController>(vodNav->viewControllers().front()));
    // A second login notification builds nothing again.
    core::NotificationCenter::defaultCenter().post("NOTI_LOCATION_LOGIN_SUCCESS");
    pump();
    // Comparing the pointers shows that the same tab bar stayed, not an equal one built anew.
    EXPECT_EQ(delegate->tabBarController(), tabs);
    // The media library came with the main screens, and the personal centre opens that one.
    ASSERT_TRUE(ZVMediaHomeViewController::exists());
    EXPECT_EQ(ZVScreens::open().mediaLibrary(), ZVMediaHomeViewController::sharedSingleton());
}

// Covers two moments separately: 4 must become 0 through the launch, then 2 must become 0 through
// an activation alone.
TEST_F(StartupTest, TheBadgeIsClearedAtLaunchAndOnActivation) {
    auto& notifications = sdk::LocalNotifications::shared();
    notifications.setApplicationIconBadgeNumber(4);
    launch();
    EXPECT_EQ(notifications.applicationIconBadgeNumber(), 0);
    notifications.setApplicationIconBadgeNumber(2);
    // Going inactive first makes the next call a real change of state.
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    pump();
    EXPECT_EQ(notifications.applicationIconBadgeNumber(), 0);
}

// Collects each log line of a complete automatic login and searches it for the password and for
// the token the portal handed out.
TEST_F(StartupTest, TokensAndPasswordsStayOutOfTheLog) {
    std::vector<std::string> lines;
    core::log::setSink(std::function<void(std::string_view)>([&lines](std::string_view l) { lines.emplace_back(l); }));
    remember("demo", "demo1234");
    std::vector<std::string> screens = launch();
    // Reaching the tab bar proves that both secrets were really in use; after a failed login their
    // absence from the log would mean little.
    ASSERT_EQ(screens.back(), "tab-bar");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("demo1234"), std::string::npos) << line;
        EXPECT_EQ(line.find("T-123"), std::string::npos) << line;
    }
}

}  // namespace

namespace {

// Follows a device token from the delegate's callback to the push service's request, with the user
// name of the login made before.
TEST_F(StartupTest, AHandedTokenIsRegisteredWithThePushService) {
    portal().serveHttp("/push/httpservice/terminal/insert",
                       Answer::http(200, R"({"retCode": "0000"})", "application/json"));
    // The start-up's configuration names the push service.
    portal().answer("getConfig",
                    Answer::ok({{"204", portal().address() + "probe"}, {"pushService", portal().address() + "push/"}}));
    std::vector<std::string> lines;
    core::log::setSink(std::function<void(std::string_view)>([&lines](std::string_view l) { lines.emplace_back(l); }));
    remember("demo", "demo1234");
    ASSERT_EQ(launch().back(), "tab-bar");
    auto delegate = ZVAppDelegate::sharedSingleton();
    // The token is raw bytes, hence the explicit length of 3. Written as two hex digits per byte,
    // 01 ab ff becomes "01abff", the form stored and sent on below.
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(std::string("\x01\xab\xff", 3));
    pump();
    // The token is stored once the registration has gone through its asynchronous steps, so the
    // loop runs until it appears, for at most ten seconds.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] { return ZVPreferenceUtil::getGlobalKey("localDeviceToken").value_or("") == "01abff"; }, 10));
    std::vector<zvtest::RecordedRequest> posts;
    for (const auto& r : portal().requests())
        if (r.path == "/push/httpservice/terminal/insert") posts.push_back(r);
    // Exactly one request: the login and the token's arrival must not each cause a registration.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].request.value("userName", std::string()), "demo");
    // The service does not get the plain hex text but what ZVApnsUtil::getPassword() makes of it.
    EXPECT_EQ(posts[0].request.value("deviceToken", std::string()), *ZVApnsUtil::getPassword("01abff"));
    // The search tab's root is the search screen, in its navigation stack, titled "搜索".
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
        delegate->tabBarController()->viewControllers()[ZVUITabBarController::kTabSearch]);
    ASSERT_TRUE(nav);
    auto search = std::dynamic_pointer_cast<ZVSearchViewController>(nav->viewControllers().front());
    ASSERT_TRUE(search);
    EXPECT_EQ(nav->tabBarItem().title, "搜索");
    // Logging goes back to its usual sink before the collected lines are examined.
    core::log::resetSink();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("no push service yet"), std::string::npos) << line;
        EXPECT_EQ(line.find("no advert service yet"), std::string::npos) << line;
        // The device token must stay out of the log as well.
        EXPECT_EQ(line.find("01abff"), std::string::npos) << line;
    }
}

// Opens the remote screen twice from the live tab with a fake box on the loopback address,
// checking that one screen object is reused and that the box is searched for only once.
TEST_F(StartupTest, TheBaseScreensRemoteButtonPushesTheOneRemoteScreen) {
    testing_peers::FakeBox box;
    ASSERT_TRUE(box.start("127.0.0.1", 0));
    // The link is pointed at the fake box before launch, so no datagram of this test looks for a
    // real one.
    zvtest::pointTheLinkAt(box);
    // A remote screen left by an earlier test would spoil the check below that launching creates
    // none.
    ZVRemoteViewController::resetForTests();
    remember("demo", "demo1234");
    ASSERT_EQ(launch().back(), "tab-bar");
    auto delegate = ZVAppDelegate::sharedSingleton();
    auto liveNav =
        std::dynamic_pointer_cast<ui::NavigationController>(delegate->tabBarController()->viewControllers()[1]);
    ASSERT_TRUE(liveNav);
    auto base = std::dynamic_pointer_cast<ZVLogoAndRemoteViewController>(liveNav->topViewController());
    ASSERT_TRUE(base);
    EXPECT_FALSE(ZVRemoteViewController::exists());
    base->onHitRemote();
    core::RunLoop::main().runFor(1);
    auto remote = std::dynamic_pointer_cast<ZVRemoteViewController>(liveNav->topViewController());
    ASSERT_TRUE(remote);
    ASSERT_TRUE(box.waitForDatagrams(1));
    // Type 1 is the discovery that opening the screen sends.
    EXPECT_EQ(box.received()[0].type(), 1);
    remote->backAction();
    core::RunLoop::main().runFor(1);
    EXPECT_EQ(liveNav->topViewController(), base);
    base->onHitRemote();
    core::RunLoop::main().runFor(1);
    // The same object as on the first visit is pushed again, not a second remote screen.
    EXPECT_EQ(liveNav->topViewController(), remote);
    // The box answered the one discovery; the second visit discovers nothing more.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return remote->deviecConnectIP().has_value(); }, 5.0));
    // The key press serves as a marker. If the second visit had sent another discovery, that would
    // stand before the press; with exactly two datagrams, types 1 and 2, there was none.
    ZVUdpUtil::sharedSingleton().pressKey(1, "127.0.0.1");
    ASSERT_TRUE(box.waitForDatagrams(2));
    ASSERT_EQ(box.received().size(), 2u);
    EXPECT_EQ(box.received()[0].type(), 1);
    EXPECT_EQ(box.received()[1].type(), 2);
    // The test's own references go before the singletons are reset, so that they do not keep the
    // old screens alive.
    remote.reset();
    base.reset();
    ZVRemoteViewController::resetForTests();
    ZVUdpUtil::resetSharedSingleton();
    ZVLocalMediaUtil::resetForTests();
    ZVWifiCheckUtil::resetForTests();
    box.stop();
}

// There is no launch() here: what the set-up installs is enough to open the picker.
TEST_F(StartupTest, ScreenSwitchingUsesTheRealPickerAndTheXmppClientForDevicePushes) {
    auto picker = ZVScreens::open().switchScreenPicker();
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVXMPPGroupAndFriendsView>(picker));
}

}  // namespace

// Also without launch(): the player and the purchase screen can be opened as soon as the set-up is
// done.
TEST_F(StartupTest, TheOtherScreensOpenThePlayerScreenAndItsRefusalsReachTheRealDialogs) {
    auto player = ZVScreens::open().player();
    ASSERT_TRUE(player);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZViPhonePlayerViewController>(player->controller()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVPurchaseProductsViewController>(ZVScreens::open().purchase("P9", false)));
}

// Gives the type check a plain function for each class, so that the table below can hold it as a
// function pointer.
template <class T>
bool isA(const ZVScreens::Controller& c) {
    return std::dynamic_pointer_cast<T>(c) != nullptr;
}

// Launches without credentials, so the screens must be wired although start-up stops at the login
// dialog.
TEST_F(StartupTest, EveryScreenTheOthersOpenIsTheRealOneAfterLaunch) {
    launch();
    // Catches a member added to ZVScreens and left unset; comparing with an empty list prints the
    // names of those missing.
    EXPECT_EQ(ZVScreens::unsetMembers(), std::vector<std::string>{}) << "every member of ZVScreens is wired";
    auto screens = ZVScreens::open();
    EXPECT_TRUE(std::dynamic_pointer_cast<ZViPhonePlayerViewController>(screens.player()->controller()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVVodDetailViewController>(screens.vodDetail("p1", nullptr, false)));
    EXPECT_EQ(screens.mediaLibrary(), ZVMediaHomeViewController::sharedSingleton());
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVPurchaseProductsViewController>(screens.purchase("P1", false)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVPurchaseProductsViewController>(screens.purchase("000000", true)));
    // A recharge opens the same screen class as a purchase, here with an amount given as text.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVPurchaseProductsViewController>(screens.recharge(std::string("12.50"))));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVAccountCenterViewController>(screens.personalCenter()));
    // Pairs a list page with the class its screen must have, so a new page needs just one more
    // row.
    struct Page {
        ZVListPage page;
        bool (*is)(const ZVScreens::Controller&);
    };
    for (const Page& p : {Page{ZVListPage::UnpaidOrders, &isA<ZVNonPayOrderViewController>},
                          Page{ZVListPage::Orders, &isA<ZVMyOrderViewController>},
                          Page{ZVListPage::RechargeRecords, &isA<ZVRechargeRecordViewController>},
                          Page{ZVListPage::Favorites, &isA<ZVFavoriteViewController>},
                          Page{ZVListPage::History, &isA<ZVHistoryViewController>},
                          Page{ZVListPage::Bookings, &isA<ZVBookingViewController>}}) {
        // Shows the page's enum number when a row fails.
        SCOPED_TRACE(static_cast<int>(p.page));
        EXPECT_TRUE(p.is(screens.listPage(p.page, "标题", "x.png")));
    }
}

// Opens each target of the home and search tabs through ZVScreens, as those tabs do, and checks
// the class that comes back or the state it leaves.
TEST_F(StartupTest, TheHomeAndSearchTabsOpenTheRealScreens) {
    ZVVoiceXunFeiUtil::resetForTests();
    sdk::SpeechSdk::resetForTests();
    remember("demo", "demo1234");
    ASSERT_EQ(launch().back(), "tab-bar");
    // A channel with nothing but an id is enough to hand to the player here.
    auto live = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    live->liveInfo = std::make_shared<ZVLiveInfo>();
    live->liveInfo->channelID = "c1";
    auto player = ZVScreens::open().player();
    player->setiPhonePlayerWithLiveInfoWithCurEpg(live, 0, nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZViPhonePlayerViewController>(player->controller()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVVodDetailViewController>(ZVScreens::open().vodDetail("p1", nullptr, true)));
    // The detail screen must also open without an id when it gets the programme's info instead.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVVodDetailViewController>(
        ZVScreens::open().vodDetail("", std::make_shared<ZVVodInfo>(), true)));
    auto site =
        std::dynamic_pointer_cast<ZVVodServiceViewController>(ZVScreens::open().partnerSite("http://v.example/"));
    ASSERT_TRUE(site);
    EXPECT_EQ(site->serURL, "http://v.example/");
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVCertainBusinessViewController>(
        ZVScreens::open().businessBrowser("http://b.example/")));
    // A "vcs:" advert: the live tab comes to the front marked to open on its VCS category.
    auto tabs = ZVAppDelegate::sharedSingleton()->tabBarController();
    // Starts from the home tab, so that the change to the live tab is seen to come from liveVcs().
    tabs->setSelectedIndex(ZVUITabBarController::kTabHome);
    ZVScreens::open().liveVcs("1");
    EXPECT_EQ(tabs->selectedIndex(), ZVUITabBarController::kTabLive);
    auto liveNav =
        std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers()[ZVUITabBarController::kTabLive]);
    ASSERT_TRUE(liveNav);
    auto liveTab = std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(liveNav->viewControllers().front());
    ASSERT_TRUE(liveTab);
    EXPECT_TRUE(liveTab->isVCSCatagory);
    // The search voice button: the speech service's panel, which first uploads the
    // user words and then opens its search dictation.
    ZVScreens::open().voicePanel();
    auto voice = ZVVoiceXunFeiUtil::sharedSingleton();
    // The grammar id appears when the upload has finished. Only then does a second press lead to
    // the dictation panel, so the test waits for it for up to ten seconds.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return voice->grammerId().has_value(); }, 10));
    ZVScreens::open().voicePanel();
    ASSERT_TRUE(voice->recognizerView());
    EXPECT_EQ(voice->recognizerView()->tag(), ZVVoiceXunFeiUtil::kTagSearch);
    ZVVoiceXunFeiUtil::resetForTests();
    sdk::SpeechSdk::resetForTests();
}

// Posts a player error that no player screen is there to handle; the text can appear only if
// launching put the handler in place.
TEST_F(StartupTest, ThePlayRightPromptHandlerListensOnceLaunchHasEnded) {
    // Drops a handler made by an earlier test, which could answer in place of the one launched
    // here.
    ZVSingletonMessageHandlerUtil::resetForTests();
    launch();
    core::NotificationCenter::defaultCenter().post(zvplayer::kNotiError);
    ui::TestDriver driver;
    EXPECT_TRUE(driver.findText(ZVSingletonMessageHandlerUtil::kErrorText));
    // Brackets how long the message stays: still there after 1.2 s and gone after 2.2 s, without
    // pinning the exact moment.
    core::RunLoop::main().runFor(1.2);
    EXPECT_TRUE(driver.findText(ZVSingletonMessageHandlerUtil::kErrorText));
    core::RunLoop::main().runFor(1.0);
    EXPECT_FALSE(driver.findText(ZVSingletonMessageHandlerUtil::kErrorText));
    ZVSingletonMessageHandlerUtil::resetForTests();
}

// Writes the box's address from one side and reads it from the other, in both directions, since
// the remote screen and ZVBoxInUse must not hold separate copies that can drift apart.
TEST_F(StartupTest, TheRemoteScreenIsTheOneTheOtherScreensAskForItsBox) {
    ZVRemoteViewController::resetForTests();
    ZVXmppSingletonMessageHandler::resetForTests();
    launch();
    // Launching alone makes no coordinator. This must be checked before the first
    // sharedSingleton() below, which creates the remote screen and the coordinator with it.
    EXPECT_FALSE(ZVXmppSingletonMessageHandler::exists());
    // The box the other screens read is the one the remote screen keeps under its names.
    ZVBoxInUse::shared()->setAddress(std::string("127.0.0.1"));
    EXPECT_EQ(ZVRemoteViewController::sharedSingleton()->deviecConnectIP(), std::optional<std::string>("127.0.0.1"));
    // Clearing through the remote screen must clear what the other screens see.
    ZVRemoteViewController::sharedSingleton()->setDeviecConnectIP(std::nullopt);
    EXPECT_FALSE(ZVBoxInUse::shared()->address());
    ZVRemoteViewController::sharedSingleton()->setDeviecConnectIP(std::string(""));
    EXPECT_FALSE(ZVBoxInUse::shared()->address()) << "an empty address is no box";
    // The player screen and the coordinator open the same remote screen.
    EXPECT_EQ(ZVScreens::open().remote(), ZVRemoteViewController::sharedSingleton());
    // Making the remote screen made the switch-screen coordinator.
    EXPECT_TRUE(ZVXmppSingletonMessageHandler::exists());
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVPurchaseProductsViewController>(ZVScreens::open().purchase("P7", false)));
    ZVRemoteViewController::resetForTests();
    ZVXmppSingletonMessageHandler::resetForTests();
}

// Checks both ways to the dialog: through ZVScreens with callbacks, and through the login dialogs'
// presenter.
TEST_F(StartupTest, TheVideoShareSettingsAreTheInvitationPolicyDialog) {
    launch();
    int confirmed = 0, cancelled = 0;
    auto dialog = std::dynamic_pointer_cast<ZVXmppSettingsView>(
        ZVScreens::open().videoShareSettings([&](const std::string&) { ++confirmed; }, [&] { ++cancelled; }));
    ASSERT_TRUE(dialog);
    // Both handlers are called directly, so one dialog can show that each callback runs exactly
    // once and that neither sets off the other.
    dialog->onHitConfirmButton(nullptr);
    dialog->onHitCancelButton(nullptr);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 1);
    // The login dialogs' opener shows it over the key window.
    ZVRNBlurNotify::sharedSingleton()->showXmppSettingsView();
    ui::TestDriver driver;
    EXPECT_TRUE(driver.findClass("ZVXmppSettingsView"));
}

// The library's video reaches the real full-screen player (its own cases are in playerui/).
TEST_F(StartupTest, ALibraryVideoPlaysFullScreenInTheMoviePlayer) {
    remember("demo", "demo1234");
    ASSERT_EQ(launch().back(), "tab-bar");
    // The scripted backend replaces the real one before anything plays, so no decoder is needed.
    auto backend = std::make_shared<media::FakeBackend>();
    media::Backend::setCurrent(backend);
    std::string clip = core::files::join(env->home(), "clip.mp4");
    // The file only has to exist under this path; its content is never decoded.
    ASSERT_TRUE(core::files::writeFileAtomic(clip, "not decoded: the scripted backend plays it"));
    media::FakeScript script;
    // Ready after 0.1 s and 4 s long: after the half second run below, the video has started and
    // is far from its end, so the playing state is unambiguous.
    script.readyAfter = 0.1;
    script.duration = 4;
    backend->script(clip, script);

    // The screen on top (the tab bar sits inside the side-panel container).
    auto key = ui::Application::shared().keyWindow();
    ASSERT_TRUE(key);
    auto presenter = key->rootViewController();
    ASSERT_TRUE(presenter);
    ZVScreens::open().playAsset("file://" + clip, presenter);
    auto movie = std::dynamic_pointer_cast<ZVAssetMoviePlayerViewController>(presenter->presentedViewController());
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->moviePlayer());
    EXPECT_EQ(movie->moviePlayer()->contentURL(), clip);
    core::RunLoop::main().runFor(0.5);
    EXPECT_EQ(movie->moviePlayer()->playbackState(), media::MoviePlaybackStatePlaying);
    ui::TestDriver driver;
    EXPECT_TRUE(driver.tap(movie->btDone));
    core::RunLoop::main().runFor(0.5);
    EXPECT_FALSE(presenter->presentedViewController());
    // Closing the screen must also end its playback session; one left over would go on playing
    // unseen.
    EXPECT_EQ(backend->liveSessions(), 0u);

    // The screen is let go before the backend it played through is taken away.
    movie.reset();
    media::Backend::setCurrent(nullptr);
}

// Goes through the settings row to the dialog, picks an option by its text and confirms, then
// looks for the choice in the stored preferences.
TEST_F(StartupTest, TheSettingsScreensInvitationRowOpensTheRealDialog) {
    launch();
    ui::TestDriver driver;
    auto page = ui::create<ZVSystemSettingViewController>("设置", "menu_setting.png");
    // Has the page build its view before the row's action is called; the page itself is never put
    // into a window.
    page->view();
    page->choosePolicy();
    ASSERT_TRUE(page->policyDialog());
    driver.advance(0.3);
    auto dialog = std::dynamic_pointer_cast<ZVXmppSettingsView>(page->policyDialog()->contentView());
    ASSERT_TRUE(dialog);
    // The choice must come as the dialog alone, without the action sheet besides.
    EXPECT_FALSE(page->policySheet());
    ASSERT_TRUE(driver.tapText("忽略"));
    dialog->onHitConfirmButton(nullptr);
    driver.advance(0.5);
    EXPECT_FALSE(page->policyDialog());
    // The option is stored as the text shown on it.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("xmpp_auto_pushScreen_settings"), "忽略");
}

namespace {

// A booked programme of channel "ch1" starting in `startsIn` seconds.
bool bookProgramme(double startsIn) {
    auto epg = std::make_shared<ZVEpg>();
    epg->programID = "p-news";
    epg->programName = "News";
    // The start is given as formatted text counted from the loop's wall clock, so a test can reach
    // it by moving the virtual clock.
    epg->startTime = ZVTimeUtil::formatFullDateFromDate(core::nowWall() + startsIn);
    auto channel = std::make_shared<ZVLiveInfo>();
    channel->channelID = "ch1";
    channel->channelName = "CCTV-1";
    channel->imageUrl = "http://logo/small.png";
    return ZVProgramBookingUtil::sharedSingleton().addProgramBookingWithEpg(epg, channel);
}

// Returns the messages of the alerts now on screen. Other kinds of dialog are passed over, so a
// login dialog, for instance, does not count.
std::vector<std::string> shownAlertMessages() {
    std::vector<std::string> messages;
    for (const auto& dialog : ui::DialogBase::visibleDialogs())
        if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(dialog)) messages.push_back(alert->message());
    return messages;
}

// Built from the names in bookProgramme(): channel, colon, programme, then the fixed text.
constexpr const char* kNewsReminder = "CCTV-1:News 即将开始播放 点击可前往观看";

// Books a programme while the client runs and checks the time just before and just after the
// reminder falls.
TEST_F(StartupTest, ABookedReminderAlertsAndOpensTheLiveTabWhenItFalls) {
    remember("demo", "demo1234");
    ASSERT_EQ(launch().back(), "tab-bar");
    auto delegate = ZVAppDelegate::sharedSingleton();
    // The home tab is in front at first, so the live tab below must be the reminder's doing.
    ASSERT_EQ(delegate->tabBarController()->selectedIndex(), ZVUITabBarController::kTabHome);
    // Starting in 600 s with a lead of 330 s, the reminder falls at 270 s: the runs below stop at
    // 260 s, where nothing may show, and at 280 s, where it must have come.
    ASSERT_TRUE(bookProgramme(600));
    // The reminder falls 330 s before the start.
    core::RunLoop::main().runFor(260);
    pump();
    EXPECT_TRUE(shownAlertMessages().empty());
    core::RunLoop::main().runFor(20);
    pump();
    EXPECT_EQ(shownAlertMessages(), std::vector<std::string>{kNewsReminder});
    EXPECT_EQ(delegate->bookChannelId(), "ch1");
    EXPECT_EQ(delegate->tabBarController()->selectedIndex(), ZVUITabBarController::kTabLive);
    // A reminder that was delivered must not stay scheduled, or it could come again.
    EXPECT_TRUE(sdk::LocalNotifications::shared().scheduled().empty());
}

// Imitates a stopped client: the booking outlives the loop and the delegate, and its reminder must
// reach the user at the following launch.
TEST_F(StartupTest, AReminderThatFellWhileTheClientWasDownIsDeliveredAtTheNextStart) {
    ASSERT_TRUE(bookProgramme(600));
    // The client goes down; the reminder's time passes; it starts again.
    auto clock = core::RunLoop::main().clock();
    // Resetting the loop drops its pending timers, as the end of the process would, while the same
    // clock is kept so that time goes on from where it was.
    core::RunLoop::main().reset(clock);
    // 400 s is past the reminder at 270 s but before the programme's start at 600 s. The clock
    // moves without the loop running, so nothing can be delivered yet.
    std::static_pointer_cast<core::VirtualClock>(clock)->advance(400);
    // Reads the scheduled notifications in again, as a new process would.
    sdk::LocalNotifications::shared().reload();
    ZVAppDelegate::resetForTests();
    remember("demo", "demo1234");
    ASSERT_EQ(launch().back(), "tab-bar");
    auto delegate = ZVAppDelegate::sharedSingleton();
    // Exactly one alert: the late reminder must not be shown twice on its way through launch and
    // login.
    EXPECT_EQ(shownAlertMessages(), std::vector<std::string>{kNewsReminder});
    EXPECT_EQ(delegate->bookChannelId(), "ch1");
    // The tab bar built after the login starts on the live tab.
    EXPECT_EQ(delegate->tabBarController()->selectedIndex(), ZVUITabBarController::kTabLive);
    EXPECT_TRUE(sdk::LocalNotifications::shared().scheduled().empty());
}

}  // namespace
