/*
 * Checks the login dialog by itself, with a recording delegate in place of a presenter. open
 * builds a dialog in the window, and the tests then tap buttons, call the text field callbacks
 * directly or post notifications, and read back the warning HUD, the frame and the recorded calls.
 * Time is moved by hand: half a second is enough for the 0.3-second slide to finish, and until
 * then isViewMoved still holds its old value. Tests about stored values write the preference
 * before open, because the dialog reads it while being built.
 */
#include "accountui/ZVLoginNotifyView.h"

#include <gtest/gtest.h>

#include "accountui/ZVRegisteView.h"
#include "accountui/ZVResetPasswordView.h"
#include "accountui/testing/AccountUiTestFixture.h"
#include "platform/core/NotificationCenter.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

// Writes each callback down as a line of text, in order. Comparing the whole list then shows both
// that the right event arrived and that no other came with it.
class Listener : public ZVLoginNotifyViewDelegate {
public:
    void onHitConfirmButtonInLoginView(const std::string& u, const std::string& p) override {
        calls.push_back("confirm " + u + " " + p);
    }
    void onHItCancelButtonInLoginView() override { calls.push_back("cancel"); }
    void onHitRegisterButtonInLoginView() override { calls.push_back("register"); }
    void onHitForgetPasswordButtonInLoginView() override { calls.push_back("forgot"); }
    std::vector<std::string> calls;
};

class LoginNotifyViewTest : public zvaccountuitest::AccountUiTest {
protected:
    // The dialog holds its delegate weakly, so the listener has to live in the fixture for calls
    // to arrive. Every open makes a new one, which starts the list of calls afresh.
    std::shared_ptr<ZVLoginNotifyView> open(double moveOffset = 0) {
        listener = std::make_shared<Listener>();
        auto dialog = ui::create<ZVLoginNotifyView>();
        dialog->delegateLoginNotify = listener;
        dialog->setCenter(ui::Point(160, 284));
        // Set before anything takes the focus, because the slide uses this value the moment it
        // starts.
        dialog->viewMoveOffsetY = moveOffset;
        window->addSubview(dialog);
        pump();
        return dialog;
    }
    std::shared_ptr<Listener> listener;
};

// The check when the user name is left only warns, in this order of
// precedence; the presenter's stricter rule at confirm is its own.
TEST_F(LoginNotifyViewTest, LeavingTheUserNameWarnsAndNeverChangesIt) {
    struct Case {
        const char* name;
        std::string text;
        std::string hud;  // "" for none
        double shownFor;
    };
    // Rows that break several rules pin down which one wins. The rows with U+4E00 and U+9FFF mark
    // the edges of the Chinese range: neither triggers that warning, both pass the length limits,
    // and so they end at the rule on allowed characters. The lengths 3, 4, 32 and 33 cover both
    // sides of each limit.
    const std::vector<Case> cases = {
        {"Chinese", "张三abc", "用户名不能包含中文", 1.0},
        {"Chinese and too short", "张", "用户名不能包含中文", 1.0},
        {"U+4E00 is not counted as Chinese",
         "\xE4\xB8\x80"
         "abc",
         "用户名只能包含字母、数字、下划线。", 2.0},
        {"U+9FFF is not counted either", "abc\xE9\xBF\xBF", "用户名只能包含字母、数字、下划线。", 2.0},
        {"empty", "", "用户名不能为空", ZVProgressHud::kDefaultDuration},
        {"three characters", "abc", "用户名为4-32位", 2.0},
        {"33 characters", std::string(33, 'a'), "用户名为4-32位", 2.0},
        {"a hyphen", "ab-cd", "用户名只能包含字母、数字、下划线。", 2.0},
        {"four", "ab_1", "", 0},
        {"32 characters, longer than the presenter allows", std::string(32, 'b'), "", 0},
    };
    auto d = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's warning and lets a second pass, so that a row expecting no
        // HUD is not failed by an old one.
        ZVProgressHud::sharedSingleton()->dismiss();
        driver.advance(1);
        d->tfUsername->setText(c.text);
        d->textFieldDidEndEditing(*d->tfUsername);
        EXPECT_EQ(hudText(), c.hud);
        // Whatever the warning says, the user's text must survive it.
        EXPECT_EQ(d->tfUsername->text(), c.text);
        if (c.hud.empty()) continue;
        // Looks 0.1 seconds before the warning is due to go, then a second later. For a 2.0-second
        // warning that is at 1.9, still shown, and at 2.9, gone.
        driver.advance(c.shownFor - 0.1);
        EXPECT_EQ(hudText(), c.hud);
        driver.advance(1.0);
        EXPECT_EQ(hudText(), "");
    }
    // The password field is never examined.
    d->tfPassword->setText("张三");
    d->textFieldDidEndEditing(*d->tfPassword);
    EXPECT_EQ(hudText(), "");
    EXPECT_TRUE(listener->calls.empty());
}

TEST_F(LoginNotifyViewTest, TheAutomaticLoginBoxFollowsTheStoredPreference) {
    // Starts from true so that the ticked state must come from the preference; isChecked is false
    // by default.
    ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, true);
    auto d = open();
    EXPECT_TRUE(d->btAutoLoginCheck->isSelected());
    EXPECT_TRUE(d->isChecked);
    ASSERT_TRUE(driver.tap(d->btAutoLoginCheck));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin));
    EXPECT_FALSE(d->btAutoLoginCheck->isSelected());
    ASSERT_TRUE(driver.tap(d->btAutoLoginCheck));
    EXPECT_TRUE(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin));
    EXPECT_TRUE(d->btAutoLoginCheck->isSelected());

    // Another screen turns it off while the dialog is open: the next tap turns it on again.
    ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, false);
    ASSERT_TRUE(driver.tap(d->btAutoLoginCheck));
    EXPECT_TRUE(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin));
    EXPECT_TRUE(d->btAutoLoginCheck->isSelected());
    EXPECT_TRUE(d->isChecked);
}

TEST_F(LoginNotifyViewTest, EachButtonReportsItsOwnEventAndTheDialogComesBackDown) {
    struct Case {
        const char* name;
        // Finds the button in a given dialog rather than storing a pointer, since each row opens a
        // new one.
        std::function<std::shared_ptr<ui::View>(ZVLoginNotifyView&)> button;
        std::string call;
    };
    const std::vector<Case> cases = {
        {"confirm", [](ZVLoginNotifyView& d) { return d.imgvConfirmCancel->btConfirm; }, "confirm alice01 pa55word"},
        {"register", [](ZVLoginNotifyView& d) { return d.imgvConfirmCancel->btCancel; }, "register"},
        {"password lost", [](ZVLoginNotifyView& d) { return d.btPasswordLost; }, "forgot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = open(60);
        EXPECT_EQ(d->imgvConfirmCancel->btCancel->currentTitle(), "注册");
        d->tfUsername->setText("alice01");
        d->tfPassword->setText("pa55word");
        // Focusing the password raises the dialog. Without this step there would be nothing for
        // the button to bring back down.
        ASSERT_TRUE(d->tfPassword->becomeFirstResponder());
        driver.advance(0.5);
        ASSERT_TRUE(d->isViewMoved);
        // Taken while raised, so the resting position is this value plus the offset of 60.
        double up = d->frame().origin.y;
        ASSERT_TRUE(driver.tap(c.button(*d)));
        driver.advance(0.5);
        EXPECT_EQ(listener->calls, std::vector<std::string>{c.call});
        EXPECT_FALSE(d->isViewMoved);
        EXPECT_DOUBLE_EQ(d->frame().origin.y, up + 60);
        EXPECT_FALSE(d->tfPassword->isFirstResponder());
        // Takes the old dialog out of the window before the next row puts its own at the same
        // place.
        d->removeFromSuperview();
    }
}

TEST_F(LoginNotifyViewTest, ReturnInTheUserNameGoesToThePasswordAndOnlyThePasswordsReturnMovesDown) {
    auto d = open(60);
    // The resting height, against which both the rise of 60 and the full return are measured.
    double rest = d->frame().origin.y;
    ASSERT_TRUE(d->tfUsername->becomeFirstResponder());
    driver.advance(0.5);
    ASSERT_TRUE(d->isViewMoved);
    EXPECT_DOUBLE_EQ(d->frame().origin.y, rest - 60);

    d->tfUsername->setText("alice01");
    // The focus moves from one field to the other while the dialog is already up. Were the offset
    // applied again, y would be rest - 120 instead of rest - 60.
    EXPECT_TRUE(d->textFieldShouldReturn(*d->tfUsername));
    driver.advance(0.5);
    EXPECT_TRUE(d->tfPassword->isFirstResponder());
    EXPECT_TRUE(d->isViewMoved);  // a second begin-editing moves nothing further
    EXPECT_DOUBLE_EQ(d->frame().origin.y, rest - 60);

    EXPECT_TRUE(d->textFieldShouldReturn(*d->tfPassword));
    driver.advance(0.5);
    EXPECT_FALSE(d->tfPassword->isFirstResponder());
    EXPECT_FALSE(d->isViewMoved);
    EXPECT_DOUBLE_EQ(d->frame().origin.y, rest);
    EXPECT_TRUE(listener->calls.empty());
}

TEST_F(LoginNotifyViewTest, ANameRegisteredOrResetElsewhereFillsTheOpenDialog) {
    struct Case {
        const char* notification;
        std::string name;
    };
    const Case cases[] = {
        {ZVRegisteView::kNotiAccountRegisterSuccess, "dave_01"},
        {ZVResetPasswordView::kNotiModifySuccess, "erin_02"},
    };
    // Gives the field a starting text, so the notices are shown to replace a name already there
    // and not merely to fill an empty field.
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "carol_1");
    auto d = open();
    EXPECT_EQ(d->tfUsername->text(), "carol_1");
    // One dialog stays open for both notices, so its name goes from carol_1 to dave_01 to erin_02.
    // The last of these is what the notice without a name must leave in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notification);
        core::NotificationCenter::defaultCenter().post(c.notification, {}, core::UserInfo{{"name", c.name}});
        pump();
        EXPECT_EQ(d->tfUsername->text(), c.name);
    }
    // A notice without a name leaves the field as it is.
    core::NotificationCenter::defaultCenter().post(ZVRegisteView::kNotiAccountRegisterSuccess);
    pump();
    EXPECT_EQ(d->tfUsername->text(), "erin_02");
}

}  // namespace
