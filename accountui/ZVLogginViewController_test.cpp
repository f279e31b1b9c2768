/*
 * Drives the login page, its embedded dialogs and the start-up login panel against a fake portal,
 * with driver standing in for taps and the passing of time. Each test first scripts the portal's
 * answers, then opens the page and acts on it, and finally reads the toast, the stored preferences
 * and the recorded requests. The fixture rebuilds the database and cloud singletons around every
 * test and counts one notification in posted. Singletons and preferences outlive a single page, so
 * tests that loop over cases clear what one round leaves behind before the next begins.
 */
#include "accountui/ZVLogginViewController.h"

#include <gtest/gtest.h>

#include "accountui/testing/AccountUiTestFixture.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/JsonUtil.h"
#include "portal/PortalPreferences.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVUINavigationController.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil.h"

namespace {

using zvtest::Answer;
using Json = core::Json;

class LoginPageTest : public zvaccountuitest::AccountUiTest {
protected:
    // The base fixture comes up first and the two singletons are reset after it, so each test
    // starts with fresh instances. TearDown undoes this in reverse, removing the observer first
    // because its callback captures this.
    void SetUp() override {
        AccountUiTest::SetUp();
        ZVDBUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        core::NotificationCenter::defaultCenter().addObserver(this, kNotiLocationLoginSuccess,
                                                              [this](const core::Notification&) { ++posted; });
    }
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        AccountUiTest::TearDown();
        ZVCloudUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
    }
    // Presents the page inside a navigation controller on top of an empty root, as a modal screen.
    // The root has to be in the window and settled before it can present, hence the two settle
    // calls. Keeping root in the fixture lets a test check later whether the page is still being
    // presented.
    std::shared_ptr<ZVLogginViewController> open() {
        auto page = ui::create<ZVLogginViewController>("用户登录", "pc_icon_login_1.png");
        root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        driver.settle();
        root->presentViewController(ui::create<ZVUINavigationController>(page), false);
        driver.settle();
        return page;
    }
    // Gives an empty string when no HUD is up, so a missing toast fails a text comparison instead
    // of dereferencing null.
    static std::string toastText() {
        auto hud = ZVHudNotify::sharedSingleton()->currentHud();
        return hud ? hud->labelText() : std::string();
    }
    std::shared_ptr<ui::ViewController> root;
    int posted = 0;
};

TEST_F(LoginPageTest, TheProbeDecidesWhenAndWithWhatToLogIn) {
    struct Case {
        const char* name;
        std::vector<std::string> chain;
        int finalStatus;
        // True when the login request must go out before the fallback time has passed.
        bool atOnce;
        std::string ip, mac;
    };
    // The chain lists the paths the probe is redirected through. In the second row /ap already
    // carries both apip and apmac, so the login goes out with them. In the third only apip is
    // present, so nothing is sent until the fallback time, and then both parameters are empty: a
    // lone value is not passed on.
    const std::vector<Case> cases = {
        {"a 200 answer logs in at once", {"/probe"}, 200, true, "", ""},
        {"both values stop the probe",
         {"/probe", "/ap?apip=10.9.8.7&apmac=0a-0b-0c-0d-0e-0f", "/never"},
         200,
         true,
         "10.9.8.7",
         "0a-0b-0c-0d-0e-0f"},
        {"one value: the fallback logs in", {"/probe", "/ap?apip=10.9.8.7"}, 404, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each round tears down before setting up
        // again. The pairs stay balanced, and the framework's own final TearDown closes the last
        // round.
        TearDown();
        SetUp();
        portal().answer("getConfig", Answer::ok({{"204", portal().address() + "probe"}}));
        if (c.chain.size() == 1) portal().serveHttp("/probe", Answer::http(c.finalStatus, "ok"));
        else portal().redirectChain(c.chain, Answer::http(c.finalStatus, "x"));
        portal().answer("login4K", Answer::ok({{"token", "T-9"}}));
        auto page = open();
        page->username->setText("alice01");
        page->password->setText("abc123");
        ASSERT_TRUE(driver.tap(page->btLogin));
        pump();
        // Counted before any time is advanced, which separates a login started by the probe from
        // one started by the fallback. The count is taken again after kFallbackSeconds: a row that
        // logged in at once must still show 1, not 2.
        EXPECT_EQ(portal().requestsFor("login4K").size(), c.atOnce ? 1u : 0u);
        driver.advance(ZVLogginViewController::kFallbackSeconds);
        pump();
        // One login per tap, whichever path started it.
        ASSERT_EQ(portal().requestsFor("login4K").size(), 1u);
        Json p = portal().lastRequest("login4K")->request["parameters"];
        EXPECT_EQ(core::json::stringValue(p, "apIp"), c.ip);
        EXPECT_EQ(core::json::stringValue(p, "apMac"), c.mac);
        EXPECT_EQ(ZVPreferenceUtil::currentUser(), "alice01");
        EXPECT_EQ(portal::prefs::userToken("alice01"), "T-9");
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin), "abc123");
        EXPECT_EQ(posted, 0);
        // Passes if nothing is presented, if the presented screen is already being dismissed, or
        // if the page is no longer visible. Any one of these counts as the page having gone.
        EXPECT_FALSE(root->presentedViewController() && !root->presentedViewController()->isBeingDismissed() &&
                     driver.isVisible(*page->view()));
    }
}

TEST_F(LoginPageTest, FailuresShowTheMessage) {
    struct Case {
        Answer answer;
        std::string toast;
    };
    for (const Case& c :
         {Case{Answer::status(2, ""), "用户名或密码错误"}, Case{Answer::status(3, ""), "用户名或密码错误"},
          Case{Answer::status(4, ""), "用户名或密码错误"}}) {
        portal().answer("login4K", c.answer);
        auto page = open();
        page->username->setText("alice01");
        page->password->setText("abc123");
        page->loginFalied();
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(ZVPreferenceUtil::currentUser(), "");
        // The toast is hidden and two seconds pass, so the next round cannot read this round's
        // message by mistake.
        ZVHudNotify::sharedSingleton()->hideHudNotify();
        driver.advance(2);
    }
    auto page = open();
    page->username->setText("");
    page->login();
    EXPECT_EQ(toastText(), "用户名或密码不能为空！");
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("login_page.png"), 1));
}

// The register form replaces the login form, so the two hidden flags must be opposite after each
// step. The reset form is checked only for its own visibility.
TEST_F(LoginPageTest, TheEmbeddedDialogsSwitchWithTheForm) {
    auto page = open();
    page->hitRegiste();
    EXPECT_TRUE(page->viewBgLogin->isHidden());
    EXPECT_FALSE(page->viewRegister->isHidden());
    page->onHitCancelButtonInRegisteView();
    EXPECT_FALSE(page->viewBgLogin->isHidden());
    EXPECT_TRUE(page->viewRegister->isHidden());
    page->onHitBtnForgetPassword();
    EXPECT_FALSE(page->viewResetPassword->isHidden());
    page->onHitCancelButtonInResetPasswordView();
    EXPECT_TRUE(page->viewResetPassword->isHidden());
    EXPECT_EQ(page->viewRegister->frame().origin.y, 30);
}

// The panel sends "login", not the page's "login4K". On success it stores the token and takes
// itself off the window; on refusal it stays, with no token stored.
TEST_F(LoginPageTest, TheStartUpPanelLogsIn) {
    struct Case {
        const char* name;
        Answer answer;
        bool ok;
    };
    for (const Case& c :
         {Case{"success", Answer::ok({{"token", "T-5"}}), true}, Case{"refused", Answer::status(1, "no"), false}}) {
        SCOPED_TRACE(c.name);
        portal().answer("login", c.answer);
        // Clears the token so that T-5 from the successful round cannot still be there when the
        // refused round expects none.
        portal::prefs::setUserToken("carol_1", std::nullopt);
        auto panel = ui::create<ZVStartUpLoggingView>();
        window->addSubview(panel);
        panel->username->setText("carol_1");
        panel->password->setText("abc123");
        panel->login();
        EXPECT_EQ(toastText(), c.ok ? "登录成功" : "用户名或密码错误");
        EXPECT_EQ(portal::prefs::userToken("carol_1").value_or(""), c.ok ? "T-5" : "");
        EXPECT_EQ(panel->superview() == nullptr, c.ok);
        if (!c.ok) {
            driver.advance(1);
            EXPECT_TRUE(driver.writePng(pngPath("startup_login_panel.png"), 1));
        }
        // Needed after the refused round, where the panel is still in the window and would
        // otherwise lie under later views.
        panel->removeFromSuperview();
        ZVHudNotify::sharedSingleton()->hideHudNotify();
        driver.advance(2);
    }
}

}  // namespace
