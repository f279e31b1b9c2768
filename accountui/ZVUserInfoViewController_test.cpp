/*
 * Drives the account page inside a navigation controller against a scripted portal: the labels and
 * balance, the recharge button, the change dialog and the inline form. open() presents the page
 * modally and waits for its data, so a test can read labels at once and later see whether the page
 * was dismissed. The page creates no inline fields, so those tests put their own text fields into
 * its members before calling the handlers.
 */
#include "accountui/ZVUserInfoViewController.h"

#include <gtest/gtest.h>

#include "accountui/testing/AccountUiTestFixture.h"
#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"

namespace {

using zvtest::Answer;
using Json = core::Json;

class UserInfoTest : public zvaccountuitest::AccountUiTest {
protected:
    // The settings and the modal view outlive a single test, so they are reset here before the
    // base fixture is taken down.
    void TearDown() override {
        core::settings::reset();
        ZVBlurModalView::resetForTests();
        AccountUiTest::TearDown();
    }
    // The page goes into a navigation controller presented from a bare root, because backAction
    // and hitDone look for a presenter. The final pump lets the account request finish before the
    // caller reads the labels.
    std::shared_ptr<ZVUserInfoViewController> open() {
        auto page = ui::create<ZVUserInfoViewController>("账户信息", "pc_icon_pc_1.png");
        auto root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        driver.settle();
        root->presentViewController(ui::create<ZVUINavigationController>(page), false);
        driver.settle();
        pump();
        return page;
    }
};

TEST_F(UserInfoTest, LabelsFromTheRecord) {
    env->logIn("alice01", "T-1");
    struct Case {
        const char* name;
        Json data;
        std::string created, last, broadband, balanceLabel, balance;
    };
    // The second row covers three kinds of absence: an empty createTime, a null radiusEndDate, and
    // lastLogin and balance left out altogether. The third shows that a number is not padded: 12.5
    // stays "12.5", where the string "12.50" keeps its zero.
    const std::vector<Case> cases = {
        {"all present",
         {{"createTime", "20250101083000"},
          {"lastLogin", "20251231200000"},
          {"radiusEndDate", "20261231235900"},
          {"balance", "12.50"}},
         "2025-01-01 08:30",
         "2025-12-31 20:00",
         "2026-12-31 23:59",
         "12.50元",
         "12.50"},
        {"absent, null and empty", {{"createTime", ""}, {"radiusEndDate", nullptr}}, "", "", "", "0.0元", "0.0元"},
        {"a numeric balance", {{"balance", 12.5}}, "", "", "", "12.5元", "12.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal().answer("getUserInfo", Answer::ok(c.data));
        // The page loads its data once, when its view loads, so each row needs a new page.
        auto page = open();
        EXPECT_EQ(page->labUsername->text(), "alice01");
        EXPECT_EQ(page->labTimeRegiste->text(), c.created);
        EXPECT_EQ(page->labTimeLastLogin->text(), c.last);
        EXPECT_EQ(page->labBankDate->text(), c.broadband);
        EXPECT_EQ(page->labAccountBalance->text(), c.balanceLabel);
        EXPECT_EQ(page->balance, c.balance);
        // Only the full row goes on to the picture and the recharge tap, as it has a real balance
        // to hand over.
        if (std::string(c.name) == "all present") {
            driver.advance(1);
            EXPECT_TRUE(driver.writePng(pngPath("user_info.png"), 1));
            // The recharge page gets the balance as received.
            ASSERT_TRUE(page->btRecharge);
            ASSERT_TRUE(driver.tap(page->btRecharge));
            EXPECT_EQ(recorder->calls.back(), "purchaseBalance 12.50");
        }
    }
    // A failure: empty labels, "0.0元" both ways.
    portal().answer("getUserInfo", Answer::status(1, "x"));
    auto page = open();
    EXPECT_EQ(page->labTimeRegiste->text(), "");
    EXPECT_EQ(page->labAccountBalance->text(), "0.0元");
    EXPECT_EQ(page->balance, "0.0元");
}

TEST_F(UserInfoTest, TheTestAccountHasNoRechargeButton) {
    // Both settings are filled because a test name without a test password is ignored, and the
    // button would then appear.
    core::settings::set("account.testUser", "VelmoraQuixe");
    core::settings::set("account.testPassword", "velmorax");
    env->logIn("VelmoraQuixe", "VelmoraQuixe");
    EXPECT_FALSE(open()->btRecharge);
}

TEST_F(UserInfoTest, TheChangeDialogClosesOnSuccessAndCancel) {
    env->logIn("alice01", "T-1");
    auto page = open();
    ASSERT_TRUE(driver.tap(page->btResetPassword));
    driver.advance(0.5);
    ASSERT_TRUE(page->passwordModifyView);
    EXPECT_TRUE(driver.isVisible(*page->passwordModifyView));
    // The delegate methods are called directly here, standing in for the dialog; the next test
    // goes through the real button.
    page->onHItCancelButtonInPasswordModifyView();
    // Time is run on before visibility is read, so the dialog has had time to leave the screen.
    driver.advance(0.5);
    EXPECT_FALSE(driver.isVisible(*page->passwordModifyView));
    ASSERT_TRUE(driver.tap(page->btResetPassword));
    driver.advance(0.5);
    page->modifySuccessInPasswordModifyView();
    driver.advance(0.5);
    EXPECT_FALSE(driver.isVisible(*page->passwordModifyView));
}

TEST_F(UserInfoTest, TheChangeDialogsOwnCancelButtonClosesIt) {
    env->logIn("alice01", "T-1");
    auto page = open();
    // Each tap on the page's button builds another dialog, so the second round shows that the new
    // one is wired to the page as well.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(driver.tap(page->btResetPassword));
        driver.advance(0.5);
        ASSERT_TRUE(page->passwordModifyView);
        ASSERT_TRUE(driver.tap(page->passwordModifyView->imgvConfirmCancel->btCancel)) << "round " << round;
        driver.advance(0.5);
        EXPECT_FALSE(driver.isVisible(*page->passwordModifyView)) << "round " << round;
    }
}

// Keeps the names in a list rather than a flag, so a second request or a wrong name would show.
class LoginPageAsker : public userInfoViewControllerDelegate {
public:
    void showLogginViewControllerWithUsername(const std::string& name) override { names.push_back(name); }
    std::vector<std::string> names;
};

std::string toastText() {
    auto hud = ZVHudNotify::sharedSingleton()->currentHud();
    return hud ? hud->labelText() : std::string();
}

TEST_F(UserInfoTest, InlineChangeFormChecksAndResults) {
    struct Case {
        const char* name;
        std::string old, fresh, again;
        std::optional<Answer> answer;
        std::string toast;
        bool changed;
    };
    const std::string p32(32, 'b');
    // A row without an answer must fail before anything is sent. "new one long" also has a wrong
    // confirmation, which shows that length is checked before equality. The last two rows use 32
    // characters and do reach the portal, so the upper limit is inclusive.
    const std::vector<Case> cases = {
        {"no old password", "", "abc123", "abc123", std::nullopt, "密码不能为空", false},
        {"no new password", "old123", "", "", std::nullopt, "密码不能为空", false},
        {"old one short", "old12", "abc123", "abc123", std::nullopt, "密码长度不能小于6位", false},
        {"new one short", "old123", "abc12", "abc12", std::nullopt, "密码长度不能小于6位", false},
        {"old one long", std::string(33, 'a'), "abc123", "abc123", std::nullopt, "密码过长，应小于32位", false},
        {"new one long", "old123", std::string(33, 'a'), "x", std::nullopt, "密码过长，应小于32位", false},
        {"bad characters", "old123", "abc-123", "abc-123", std::nullopt, "密码仅能包含数字字母或下划线", false},
        {"different", "old123", "abc123", "abc124", std::nullopt, "两次输入的密码不一致", false},
        {"refused", "old123", p32, p32, Answer::status(1, "x"), "密码修改失败", false},
        {"changed at 32", "old123", p32, p32, Answer::status(0, ""), "密码修改成功", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row logs in for itself, because a successful change removes the current user.
        env->logIn("alice01", "T-1");
        if (c.answer) portal().answer("changePassword", *c.answer);
        // The portal's requests add up over the rows, so the check compares with the count taken
        // here: one more when an answer is scripted, otherwise the same.
        size_t sent = portal().requestsFor("changePassword").size();
        auto page = open();
        // The page refers to its delegate weakly, so this local pointer is what keeps the asker
        // alive through the dismissal.
        auto asker = std::make_shared<LoginPageAsker>();
        page->delegateUserInfoController = asker;
        page->oldPassword = ui::create<ui::TextField>();
        page->nePassword = ui::create<ui::TextField>();
        page->nePasswordRe = ui::create<ui::TextField>();
        page->oldPassword->setText(c.old);
        page->nePassword->setText(c.fresh);
        page->nePasswordRe->setText(c.again);
        // Fetched before hitDone, so that the presented controller can still be asked about its
        // presenter after the page has closed.
        auto nav = page->navigationController();
        ASSERT_TRUE(nav);
        page->hitDone();
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(portal().requestsFor("changePassword").size(), sent + (c.answer ? 1 : 0));
        // The dismissal needs time to finish, and the delegate is called from its completion;
        // checked sooner, the list of names could still be empty.
        driver.advance(1);
        if (c.changed) {
            // Logged out of the page: the name goes, the page closes, and only
            // then the opener is asked for its login page with that name.
            EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent));
            EXPECT_FALSE(nav->presentingViewController());
            EXPECT_EQ(asker->names, std::vector<std::string>{"alice01"});
        } else {
            EXPECT_EQ(ZVPreferenceUtil::currentUser(), "alice01");
            EXPECT_TRUE(nav->presentingViewController());
            EXPECT_TRUE(asker->names.empty());
        }
    }
    // The page builds no form: its operations then read empty fields.
    env->logIn("alice01", "T-1");
    auto page = open();
    EXPECT_FALSE(page->oldPassword);
    page->hitDone();
    EXPECT_EQ(toastText(), "密码不能为空");
}

TEST_F(UserInfoTest, InlineFormKeyboardAndLogout) {
    std::vector<std::string> lines;
    // Collecting starts before the page opens, so the search for the password further down covers
    // everything logged since then.
    core::log::setSink(std::function<void(std::string_view)>([&lines](std::string_view l) { lines.emplace_back(l); }));
    env->logIn("alice01", "T-1");
    auto page = open();
    page->oldPassword = ui::create<ui::TextField>();
    page->nePassword = ui::create<ui::TextField>();
    page->nePasswordRe = ui::create<ui::TextField>();
    // The log line is built from the identifier, so the field needs one for the check below to
    // find.
    page->nePassword->setIdentifier("nePassword");
    page->viewMoveOffsetY = 100;
    const ui::Rect home = page->view()->frame();
    // The expected raised frame: the top is 100 higher and the height 100 larger, which leaves the
    // bottom edge where it was.
    const ui::Rect up(home.origin.x, home.origin.y - 100, home.size.width, home.size.height + 100);

    page->textFieldDidBeginEditing(*page->oldPassword);
    EXPECT_EQ(page->view()->frame(), home);
    page->textFieldDidBeginEditing(*page->nePassword);
    // The page is already up when the second new password field begins; without the flag it would
    // rise by 200 in all.
    page->textFieldDidBeginEditing(*page->nePasswordRe);
    EXPECT_EQ(page->view()->frame(), up);  // once, at once
    EXPECT_TRUE(page->isViewMoved);
    // Return in the old password leaves the view up; in a new one it comes down.
    page->textFieldShouldReturn(*page->oldPassword);
    EXPECT_EQ(page->view()->frame(), up);
    page->nePassword->setText("n3wSecret_x");
    page->textFieldShouldReturn(*page->nePassword);
    EXPECT_EQ(page->view()->frame(), home);
    EXPECT_FALSE(page->isViewMoved);
    // Finding no password is not enough, as an empty log would pass too. named proves that the
    // line was written, with the field's identifier in it.
    bool named = false;
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("n3wSecret_x"), std::string::npos) << l;
        named = named || l.find("textfield:nePassword") != std::string::npos;
    }
    EXPECT_TRUE(named);

    // Cancel shows the content again and brings the view down.
    page->setFrameMoveUp();
    // Hidden by hand, so that cancel has something to show again as well as a page to bring down.
    page->viewUserInfo->setHidden(true);
    page->hitCancel();
    EXPECT_FALSE(page->viewUserInfo->isHidden());
    EXPECT_EQ(page->view()->frame(), home);
    // A touch on the page brings it down too.
    page->setFrameMoveUp();
    // An empty touch set will do: the page passes the touches to its base class and does not look
    // at them itself.
    page->touchesBegan({}, ui::Event{});
    EXPECT_EQ(page->view()->frame(), home);

    // Logout removes the name and nothing else: the page stays.
    page->hitLogout();
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent));
    EXPECT_TRUE(page->navigationController()->presentingViewController());
}

}  // namespace
