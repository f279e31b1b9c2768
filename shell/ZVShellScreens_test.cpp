/*
 * Checks the shell's screens as a user or a notification would reach them: title views and skin
 * changes, navigation, tabs and the side panel, the start page, settings and the information
 * pages. Each test begins with a fresh key window. Tests that depend on the portal arrange its
 * answer first and then call pump() before reading results, while animated ones move time on
 * through the driver. Notifications sent through the default center stand in for logins, theme
 * changes and closing overlays.
 */
#include <gtest/gtest.h>

#include "platform/core/Settings.h"
#include "platform/ui/ImageView.h"
#include "shell/UIViewController+ZVTopMostViewController.h"
#include "shell/ZVAboutViewController.h"
#include "shell/ZVNewerGuideViewController.h"
#include "shell/ZVPortalAddressViewController.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVSystemSettingViewController.h"
#include "shell/ZVUINavigationController.h"
#include "shell/ZVUITabBarController.h"
#include "shell/ZVUIViewController.h"
#include "shell/testing/Contrast.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

using zvtest::Answer;

class ShellScreensTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window is let go before the shell fixture tears down what its screens may still use.
        window.reset();
        ShellTest::TearDown();
    }
    std::shared_ptr<ui::Window> window;
};

// Counts which initialiser ran and how often the screen was told to restyle itself.
class CountingScreen : public ZVLogoAndRemoteViewController {
public:
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    void initWithNibName() override {
        ZVLogoAndRemoteViewController::initWithNibName();
        ++nibInits;
        // A subclass that also asks for the theme must not be told twice.
        observeThemeChange();
    }
    // The base restyles first, then the call is counted, so the screen behaves as an ordinary one
    // would.
    void refreshThemeElement() override {
        ZVLogoAndRemoteViewController::refreshThemeElement();
        ++refreshes;
    }
    int nibInits = 0;
    int refreshes = 0;
};

// Created without arguments, a screen goes through initWithNibName and wears the logo; created
// with a title and icon, it skips that call and wears those instead. Both must follow the skin.
TEST_F(ShellScreensTest, BothInitialisersFollowTheSkinOnce) {
    auto plain = ui::create<CountingScreen>();
    auto titled = ui::create<CountingScreen>("设置", "menu_setting.png");
    EXPECT_EQ(plain->nibInits, 1);
    EXPECT_EQ(titled->nibInits, 0);
    core::NotificationCenter::defaultCenter().post(kNotiThemeChange);
    // One post gives one refresh, although this screen asked to observe the theme a second time in
    // initWithNibName.
    EXPECT_EQ(plain->refreshes, 1);
    EXPECT_EQ(titled->refreshes, 1);

    // The cast doubles as a check that the title view is an image view, not the icon and label
    // pair of the titled screen.
    auto logo = std::dynamic_pointer_cast<ui::ImageView>(plain->navigationItem().titleView());
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->frame().size.width, 101);
    EXPECT_EQ(logo->frame().size.height, 32);
    EXPECT_TRUE(logo->image());
    auto titleView = titled->navigationItem().titleView();
    ASSERT_TRUE(titleView);
    // The order matters to the next two checks: the 25-point icon comes first and the label
    // second.
    ASSERT_EQ(titleView->subviews().size(), 2u);
    EXPECT_EQ(titleView->subviews()[0]->frame().size.width, 25);
    EXPECT_EQ(std::static_pointer_cast<ui::Label>(titleView->subviews()[1])->text(), "设置");

    // The weak pointer shows that observing the theme does not keep a screen alive. The post after
    // its end must reach the surviving screen, whose count goes from 1 to 2.
    std::weak_ptr<CountingScreen> gone = plain;
    plain.reset();
    EXPECT_FALSE(gone.lock());
    core::NotificationCenter::defaultCenter().post(kNotiThemeChange);
    EXPECT_EQ(titled->refreshes, 2);
}

TEST_F(ShellScreensTest, EveryAppearanceAppliesTheBarImage) {
    auto screen = ui::create<CountingScreen>();
    auto nav = ui::create<ZVUINavigationController>(screen);
    window->setRootViewController(nav);
    driver.settle();
    EXPECT_TRUE(nav->navigationBar()->backgroundImage());
    // The image is cleared by hand, so when it is there again after the push and pop, the screen's
    // second appearance must have set it.
    nav->navigationBar()->setBackgroundImage(nullptr);
    nav->pushViewController(ui::create<ui::ViewController>(), false);
    nav->popViewControllerAnimated(false);
    driver.settle();
    EXPECT_TRUE(nav->navigationBar()->backgroundImage());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), unsigned(ui::MaskPortrait));
}

// Each controller presents the next, root to first to second, so the search has to follow the
// whole chain and not stop one step down. A null start gives null.
TEST_F(ShellScreensTest, TopMostFollowsPresentedControllers) {
    auto root = ui::create<ui::ViewController>();
    window->setRootViewController(root);
    EXPECT_EQ(UIViewController_ZVTopMostViewController::topMostViewController(root), root);
    auto first = ui::create<ui::ViewController>();
    auto second = ui::create<ui::ViewController>();
    root->presentViewController(first, false);
    first->presentViewController(second, false);
    driver.settle();
    EXPECT_EQ(UIViewController_ZVTopMostViewController::topMostViewController(root), second);
    EXPECT_EQ(UIViewController_ZVTopMostViewController::topMostViewController(nullptr), nullptr);
}

TEST_F(ShellScreensTest, TabSelectionOutsideTheTabsIsIgnored) {
    auto tabs = ui::create<ZVUITabBarController>();
    std::vector<std::shared_ptr<ui::ViewController>> roots;
    for (int i = 0; i < 5; ++i) roots.push_back(ui::create<ui::ViewController>());
    tabs->setViewControllers(roots);
    // Index 4 is the last of the five tabs, which makes 5 the first index past the end; -1 and 99
    // lie further out on either side.
    tabs->setSelectedIndex(ZVUITabBarController::kTabSearch);
    for (int bad : {-1, 5, 99}) tabs->setSelectedIndex(bad);
    EXPECT_EQ(tabs->selectedIndex(), 4);
}

TEST_F(ShellScreensTest, ThePersonalCentreButtonOpensTheLeftPanel) {
    auto delegate = ZVAppDelegate::sharedSingleton();
    // Launching comes before the post, so the delegate is there to hear the login that brings up
    // the main screens.
    delegate->didFinishLaunchingWithOptions();
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
    pump();
    auto reveal = delegate->revealSideViewController();
    ASSERT_TRUE(reveal);
    // The loading view covers the screens until it fades.
    driver.advance(ZVAppDelegate::kLoadingFadeDelay + ZVAppDelegate::kLoadingFadeDuration + 0.1);
    // The selected tab holds a navigation controller, and the page with the button is the one on
    // top of its stack.
    auto nav =
        std::static_pointer_cast<ui::NavigationController>(delegate->tabBarController()->selectedViewController());
    auto home = std::dynamic_pointer_cast<ZVUIViewController>(nav->topViewController());
    ASSERT_TRUE(home) << "an unwired tab still stands a page with the title bar";
    ASSERT_TRUE(home->personalCenterButton());
    EXPECT_EQ(home->personalCenterButton()->frame().size.width, 30);
    ASSERT_TRUE(driver.tap(home->personalCenterButton()));
    // Gives the panel time to finish sliding before its position is read.
    driver.advance(1);
    EXPECT_EQ(reveal->position(), ui::RevealController::Position::LeftRevealed);
}

TEST_F(ShellScreensTest, TheStartPageSettlesTheRegionAndAnnouncesIt) {
    // The answer must be set before the page loads its view, which starts the check. It lists a
    // single region, and the page settles on it without a choice by the user.
    portal().answer("getLocationList",
                    Answer::ok({{"locations", core::Json::array({{{"name", "城区"}, {"code", "0100"}}})}}));
    int announced = 0;
    core::NotificationCenter::defaultCenter().addObserver(this, kNotiLocationSelectOk,
                                                          [&](const core::Notification&) { ++announced; });
    auto page = ui::create<ZVNewerGuideViewController>();
    window->setRootViewController(page);
    page->view();
    pump();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(page->statusLabel()->text(), "当前地区：城区");
    // Once per page, however often it is asked.
    page->checkPortalAndRegion();
    // A second check has just been requested; pumping gives it the chance to announce again, and
    // the count must still be 1.
    pump();
    EXPECT_EQ(announced, 1);
    // The observer writes to a local counter, so it is removed before the test returns.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// The announcement also goes out when the portal cannot be reached, so its listeners cannot take
// it as proof that a region is stored.
TEST_F(ShellScreensTest, TheStartPageAnnouncesEvenWithoutAPortal) {
    portal().stop();
    // The default address points at the portal just stopped, so the page's attempt to connect
    // fails.
    core::settings::set("portal.defaultAddress", portal().address());
    int announced = 0;
    core::NotificationCenter::defaultCenter().addObserver(this, kNotiLocationSelectOk,
                                                          [&](const core::Notification&) { ++announced; });
    auto page = ui::create<ZVNewerGuideViewController>();
    page->view();
    pump();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(page->statusLabel()->text(), "无法连接服务器");
    // A failed start leaves the region preference unset.
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode));
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(ShellScreensTest, SettingsCloudSwitchAndInvitationPolicy) {
    int syncs = 0;
    ZVAppServices services;
    // A counter takes the place of real syncing; the services go to the app delegate before the
    // switch is used.
    services.syncCloudData = [&] { ++syncs; };
    ZVAppDelegate::sharedSingleton()->setServices(services);

    auto settings = ui::create<ZVSystemSettingViewController>("设置", "menu_setting.png");
    window->setRootViewController(ui::create<ZVUINavigationController>(settings));
    driver.settle();
    auto table = settings->tableView();
    ASSERT_TRUE(table);

    settings->cloudSwitch()->setOn(true);
    // The change event is sent by hand after setOn, as a user's flip would send it. Switching on
    // saves the preference and syncs once.
    settings->cloudSwitch()->sendActionsForControlEvents(ui::ValueChanged);
    EXPECT_TRUE(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kAutoCloudOn));
    EXPECT_EQ(syncs, 1);
    settings->cloudSwitch()->setOn(false);
    settings->cloudSwitch()->sendActionsForControlEvents(ui::ValueChanged);
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kAutoCloudOn));
    // Switching off saves the preference too but starts no sync, so the count stays at 1.
    EXPECT_EQ(syncs, 1);

    // Selecting the row opens a list of choices; the tapped one must be both stored and shown in
    // the row's detail text.
    table->userSelectRow({ZVSystemSettingViewController::kSectionInvitation, 0});
    driver.advance(0.5);
    ASSERT_TRUE(driver.tapText("忽略"));
    driver.advance(0.5);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("xmpp_auto_pushScreen_settings"), "忽略");
    EXPECT_EQ(table->cellForRow({ZVSystemSettingViewController::kSectionInvitation, 0})->detailTextLabel()->text(),
              "忽略");

    // Cancelling keeps the policy; an outside change shows after the overlay hides.
    table->userSelectRow({ZVSystemSettingViewController::kSectionInvitation, 0});
    driver.advance(0.5);
    // Leaves the list without a choice; the stored policy must be the one picked before.
    ASSERT_TRUE(driver.tapText("取消"));
    driver.advance(0.5);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("xmpp_auto_pushScreen_settings"), "忽略");
    // Changes the policy behind the page's back. The row shows the new value once the overlay's
    // hide notification makes the page read it again.
    ZVPreferenceUtil::setGlobalKey("xmpp_auto_pushScreen_settings", "直接播放");
    core::NotificationCenter::defaultCenter().post(kNotiNRBlurNotifyHide);
    EXPECT_EQ(table->cellForRow({ZVSystemSettingViewController::kSectionInvitation, 0})->detailTextLabel()->text(),
              "直接播放");
}

// The settings page wears the skin as the menu's other pages do: no light
// sheet over the dark page, and its words read on its rows.
TEST_F(ShellScreensTest, SettingsPageWearsTheSkin) {
    auto settings = ui::create<ZVSystemSettingViewController>("设置", "menu_setting.png");
    window->setRootViewController(ui::create<ZVUINavigationController>(settings));
    driver.settle();
    auto table = settings->tableView();
    ASSERT_TRUE(table);
    using zvshelltest::contrast;
    using zvshelltest::over;
    // Colours may be translucent, so each is laid over what lies behind it before comparing: the
    // page over black, then the table and the rows over the page.
    const zvshelltest::Rgb page = over(settings->view()->backgroundColor(), {0, 0, 0});
    // Surfaces should blend, so their contrast must stay low (equal colours give a ratio of 1);
    // the words further down must stand out, at 4.5 or more.
    EXPECT_LT(contrast(over(table->backgroundColor(), page), page), 1.5) << "the table stands out from the page";
    for (int section :
         {ZVSystemSettingViewController::kSectionCloud, ZVSystemSettingViewController::kSectionInvitation}) {
        // Both the title and the detail text are measured against the row's own blended colour,
        // since a row may differ slightly from the page.
        auto cell = table->cellForRow({section, 0});
        ASSERT_TRUE(cell);
        const zvshelltest::Rgb row = over(cell->backgroundColor(), page);
        EXPECT_LT(contrast(row, page), 1.5) << cell->textLabel()->text() << ": the row glares on the page";
        EXPECT_GE(contrast(over(cell->textLabel()->textColor(), row), row), 4.5) << cell->textLabel()->text();
        EXPECT_GE(contrast(over(cell->detailTextLabel()->textColor(), row), row), 4.5) << cell->textLabel()->text();
    }
}

TEST_F(ShellScreensTest, InfoPagesShowTheirLines) {
    // Set before the page is made, so the version line is built from this value and not from one
    // left by the environment.
    core::settings::set("shell.appVersion", "2.3.4");
    auto about = ui::create<ZVAboutViewController>("关于", "menu_about.png");
    // Asking for the view is enough to build the lines; no window is needed.
    about->view();
    // Stops the test here if no lines were built, since the next check reads the first one.
    ASSERT_FALSE(about->lineLabels().empty());
    EXPECT_EQ(about->lineLabels()[0]->text(), "版本 2.3.4");
    auto address = ui::create<ZVPortalAddressViewController>("服务器地址", "menu_setting.png");
    address->view();
    ASSERT_FALSE(address->lineLabels().empty());
    // The expected address is that of the fixture's portal, so the page must show the address in
    // use and not a fixed text.
    EXPECT_EQ(address->lineLabels()[0]->text(), "当前地址：" + portal().address());
}

}  // namespace
