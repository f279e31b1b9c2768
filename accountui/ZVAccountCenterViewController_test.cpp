/*
 * Runs the account screen in a window and checks what a user would see: menus, opened pages,
 * logout and the reload after a login. A test stores the user and scripts the portal's answers
 * before it opens the screen, since the first layout already shows the result. It then taps or
 * calls the delegate methods, advances the driver past the animations and pumps where a portal
 * answer has to arrive. Table texts are read after a layout pass. Singletons and settings outlive
 * a single test, so the fixture resets them around each one.
 */
#include "accountui/ZVAccountCenterViewController.h"

#include <gtest/gtest.h>

#include "accountui/ZVLogginViewController.h"
#include "accountui/ZVRNBlurNotify.h"
#include "accountui/testing/AccountUiTestFixture.h"
#include "foundation/ZVBlurModalView.h"
#include "platform/core/Settings.h"
#include "portal/PortalPreferences.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil.h"
#include "storeui/ZVFavoriteViewController.h"

namespace {

using zvtest::Answer;

class AccountCentreTest : public zvaccountuitest::AccountUiTest {
protected:
    void SetUp() override {
        AccountUiTest::SetUp();
        ZVDBUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        ZVBlurModalView::resetForTests();
        ZVRNBlurNotify::resetForTests();
    }
    // The overlays are reset while the base fixture is still up, and the two store singletons go
    // after its TearDown, the reverse of SetUp. The settings are cleared here because the menu
    // test writes test account values that would otherwise carry over into the next test.
    void TearDown() override {
        ZVRNBlurNotify::resetForTests();
        ZVBlurModalView::resetForTests();
        core::settings::reset();
        AccountUiTest::TearDown();
        ZVCloudUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
    }
    // Shows a new centre as the window's root. The layout pass comes last so that the cells and
    // the header are there for rowTitle and headerText. The user and the settings must be in place
    // before this call.
    std::shared_ptr<ZVAccountCenterViewController> open(bool loginMode = false) {
        auto centre = ui::create<ZVAccountCenterViewController>(loginMode);
        window->setRootViewController(centre);
        driver.settle();
        centre->tabvFunction->layoutIfNeeded();
        return centre;
    }
    // Gives "?" when the table has no cell for the row, which keeps a missing cell apart from one
    // with an empty title and makes the failed comparison readable.
    static std::string rowTitle(ZVAccountCenterViewController& c, int row) {
        auto cell = c.tabvFunction->cellForRow(ui::IndexPath{0, row});
        return cell ? cell->textLabel()->text() : "?";
    }
    // The cast gives null both for a missing header and for a header of another type, and either
    // one reads as "?".
    static std::string headerText(ZVAccountCenterViewController& c) {
        auto header = std::dynamic_pointer_cast<ZVAccountInfoView>(c.tabvFunction->headerViewForSection(0));
        return header ? header->labUsername->text() : "?";
    }
    // The foot button lies below eleven rows: scroll down to it, then tap.
    bool tapLogout(ZVAccountCenterViewController& c) {
        c.tabvFunction->setContentOffset(c.tabvFunction->maximumOffset());
        c.tabvFunction->layoutIfNeeded();
        return driver.tap(c.btLogout);
    }
    // Counts views by class name instead of asking the singleton for its dialog, so a dialog shown
    // twice would give 2 and fail the check for exactly one.
    size_t visibleLoginDialogs() {
        return driver.findAll([](const ui::View& v) { return v.className() == "ZVLoginNotifyView"; }).size();
    }
};

TEST_F(AccountCentreTest, MenusFollowWhoIsLoggedIn) {
    struct Case {
        const char* name;
        std::string user;
        bool testConfigured, loginMode;
        size_t rows;
        std::string header, row0, foot;
    };
    // The third and fourth cases have the same user and differ in the settings alone: 11 rows
    // without the test account settings, 8 with them. Login mode cuts the menu to 5 rows, and its
    // foot button leads back instead of logging out.
    const std::vector<Case> cases = {
        {"guest", "", false, false, 11, "未登录", "用户登录", ""},
        {"user", "alice01", false, false, 11, "alice01", "账户信息", "退出登录"},
        {"test account, not configured", "VelmoraQuixe", false, false, 11, "VelmoraQuixe", "账户信息", "退出登录"},
        {"test account", "VelmoraQuixe", true, false, 8, "VelmoraQuixe", "账户信息", "退出登录"},
        {"login mode", "alice01", false, true, 5, "alice01", "账户信息", "返回上级"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the test account settings from the fourth case would still hold in
        // the fifth.
        core::settings::reset();
        if (c.testConfigured) {
            core::settings::set("account.testUser", "VelmoraQuixe");
            core::settings::set("account.testPassword", "velmorax");
        }
        // A guest is the absence of the current-user key, so the key is removed and not set to an
        // empty name.
        if (c.user.empty()) ZVPreferenceUtil::removeGlobalKey(zvpref::kUserCurrent);
        else env->logIn(c.user, "T-1");
        auto centre = open(c.loginMode);
        EXPECT_EQ(centre->arrFunctions.size(), c.rows);
        EXPECT_EQ(headerText(*centre), c.header);
        EXPECT_EQ(rowTitle(*centre, 0), c.row0);
        // A guest may have no foot button at all, so a null btLogout counts as the empty title
        // expected for that case.
        EXPECT_EQ(centre->btLogout ? centre->btLogout->currentTitle() : "", c.foot);
        // The name is a const char*; the std::string makes this a comparison of text and not of
        // addresses.
        if (std::string(c.name) == "guest") {
            driver.advance(1);
            EXPECT_TRUE(driver.writePng(pngPath("account_centre_guest.png"), 1));
        }
        if (std::string(c.name) == "user") {
            // The button's centre is expected at x = 125, 35 points left of 160.
            EXPECT_EQ(centre->btLogout->center().x, 160 - 35);
            driver.advance(1);
            EXPECT_TRUE(driver.writePng(pngPath("account_centre_user.png"), 1));
        }
    }
}

TEST_F(AccountCentreTest, RowsOpenTheirScreens) {
    env->logIn("alice01", "T-1");
    auto centre = open();
    centre->tabvFunction->userSelectRow(ui::IndexPath{0, 1});
    driver.advance(ui::kTransitionDuration);
    auto nav = std::dynamic_pointer_cast<ZVUINavigationController>(centre->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(recorder->calls.back(), "favorites 我的收藏 pc_icon_collect_1.png");
    // The recorder holds its screen through a weak pointer, hence lock(). Equality shows that the
    // navigation controller wraps the very screen the recorder last noted.
    EXPECT_EQ(nav->topViewController(), recorder->lastScreen.lock());
    // The first screen has to be gone before row 6 is selected, because presentedViewController()
    // is read again for the second one.
    centre->dismissViewControllerAnimated(false);
    driver.settle();
    // The basic goods come without a navigation controller.
    centre->tabvFunction->userSelectRow(ui::IndexPath{0, 6});
    driver.advance(ui::kTransitionDuration);
    EXPECT_EQ(recorder->calls.back(), "purchase 000000");
    EXPECT_FALSE(std::dynamic_pointer_cast<ZVUINavigationController>(centre->presentedViewController()));
}

TEST_F(AccountCentreTest, TheAccountPageAsksForTheLoginPageWithAName) {
    env->logIn("alice01", "T-1");
    // A different name is stored on purpose: the last check can then tell that the login page was
    // given the account page's user and did not fall back on this stored text.
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameInTextFieldShow, "someone_else");
    portal().answer("changePassword", Answer::status(0, ""));
    auto centre = open();
    centre->tabvFunction->userSelectRow(ui::IndexPath{0, 0});
    driver.advance(ui::kTransitionDuration);
    pump();
    auto nav = std::dynamic_pointer_cast<ZVUINavigationController>(centre->presentedViewController());
    ASSERT_TRUE(nav);
    auto page = std::dynamic_pointer_cast<ZVUserInfoViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    // The inline form's success closes the page, then the centre opens its login page.
    page->oldPassword = ui::create<ui::TextField>();
    page->nePassword = ui::create<ui::TextField>();
    page->nePasswordRe = ui::create<ui::TextField>();
    page->oldPassword->setText("old123");
    page->nePassword->setText("new_pass1");
    page->nePasswordRe->setText("new_pass1");
    page->hitDone();
    // Two transitions follow one another, the account page closing and the login page opening, so
    // twice the duration is needed. After that the presented controller must be fetched again, as
    // nav still points to the closed page.
    driver.advance(2 * ui::kTransitionDuration);
    auto loginNav = std::dynamic_pointer_cast<ZVUINavigationController>(centre->presentedViewController());
    ASSERT_TRUE(loginNav);
    auto login = std::dynamic_pointer_cast<ZVLogginViewController>(loginNav->topViewController());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->username->text(), "alice01");
}

TEST_F(AccountCentreTest, LogoutLogsOutFullyAndShowsThePrefilledDialog) {
    env->logIn("alice01", "T-1");
    // Of these two stored values a logout treats one differently from the other: the name stays
    // and fills the login dialog, while the automatic login password is removed.
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameInTextFieldShow, "alice01");
    ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, "abc123");
    portal().answer("getOffLine", Answer::status(0, ""));
    auto centre = open();
    ASSERT_TRUE(tapLogout(*centre));
    driver.advance(0.5);
    EXPECT_TRUE(centre->isOnHitLogoutBtn);
    EXPECT_TRUE(driver.writePng(pngPath("account_centre_logout_confirm.png"), 1));
    // The confirmation's callback is called directly, so this part does not depend on where its
    // button is drawn.
    centre->onHitConfirmBtn();
    // The off-line call starts after the confirmation has gone, off the main thread.
    EXPECT_TRUE(portal().requestsFor("getOffLine").empty());
    // The delay must pass before pump(): the request starts when the confirmation has gone, and
    // pumping earlier would find nothing to answer. The further half second lets the login dialog
    // appear.
    driver.advance(ZVBlurModalView::kDefaultDuration);
    pump();
    driver.advance(0.5);
    EXPECT_EQ(portal().requestsFor("getOffLine").size(), 1u);
    EXPECT_EQ(visibleLoginDialogs(), 1u);
    EXPECT_EQ(ZVRNBlurNotify::sharedSingleton()->loginView->tfUsername->text(), "alice01");
    EXPECT_EQ(ZVPreferenceUtil::currentUser(), "");
    EXPECT_FALSE(portal::prefs::userToken("alice01"));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameInTextFieldShow), "alice01");
    EXPECT_FALSE(centre->isOnHitLogoutBtn);
    // tapLogout() left the table scrolled to its end. Back at the top, another layout pass brings
    // in the header and row 0 before they are read.
    centre->tabvFunction->setContentOffset(ui::Point(0, 0));
    centre->tabvFunction->layoutIfNeeded();
    EXPECT_EQ(headerText(*centre), "未登录");
    EXPECT_EQ(rowTitle(*centre, 0), "用户登录");
    EXPECT_TRUE(driver.writePng(pngPath("login_dialog_prefilled.png"), 1));
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();
}

TEST_F(AccountCentreTest, AFailedLogoutKeepsTheUser) {
    env->logIn("alice01", "T-1");
    // Status 1 makes the portal refuse, where the successful logout test answers 0. The token and
    // the current user must then both survive, and the flag must be cleared so that the logout can
    // be tried again.
    portal().answer("getOffLine", Answer::status(1, ""));
    auto centre = open();
    ASSERT_TRUE(tapLogout(*centre));
    driver.advance(0.5);
    centre->onHitConfirmBtn();
    driver.advance(ZVBlurModalView::kDefaultDuration);
    pump();
    EXPECT_EQ(hudText(), "退出失败，请重新退出");
    EXPECT_EQ(portal::prefs::userToken("alice01"), "T-1");
    EXPECT_EQ(ZVPreferenceUtil::currentUser(), "alice01");
    EXPECT_FALSE(centre->isOnHitLogoutBtn);
}

TEST_F(AccountCentreTest, ATapOutsideTheConfirmationLeavesTheButtonWorking) {
    env->logIn("alice01", "T-1");
    auto centre = open();
    ASSERT_TRUE(tapLogout(*centre));
    driver.advance(0.5);
    ASSERT_TRUE(centre->isOnHitLogoutBtn);
    // The point (5, 5) lies in the window's corner, away from the confirmation. Neither delegate
    // method is called by the test here, so the dismissal itself has to clear the flag.
    driver.tapAt(ui::Point(5, 5));
    driver.advance(0.5);
    EXPECT_FALSE(centre->isOnHitLogoutBtn);
    // The second tap shows that the cleared flag really lets the confirmation be asked for again.
    ASSERT_TRUE(tapLogout(*centre));
    driver.advance(0.5);
    EXPECT_TRUE(centre->isOnHitLogoutBtn);
}

TEST_F(AccountCentreTest, ALoginReloadsTheCentre) {
    auto centre = open();
    EXPECT_EQ(headerText(*centre), "未登录");
    env->logIn("bob_01", "T-2");
    // Posted after logIn(), because the reload reads the user current at that moment. No time is
    // advanced before the check, just a layout pass, so the centre has to react while the
    // notification is being posted.
    core::NotificationCenter::defaultCenter().post(kNotiLocationLoginSuccess);
    centre->tabvFunction->layoutIfNeeded();
    EXPECT_EQ(headerText(*centre), "bob_01");
}

}  // namespace
