/*
 * Drives the change-password dialog through confirming, leaving a field and cancelling, and checks
 * what the user and the delegate are told. A helper puts a dialog with its own listener in the
 * test window; the tests fill the fields, fire the handler directly or through taps, then read
 * back the message, the listener's calls, the stored automatic login and the request sent.
 */
#include "accountui/ZVPasswordModifyView.h"

#include <gtest/gtest.h>

#include "accountui/testing/AccountUiTestFixture.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/JsonUtil.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using zvtest::Answer;

class ChangeListener : public ZVPasswordModifyViewDelegate {
public:
    void modifySuccessInPasswordModifyView() override { calls.push_back("success"); }
    void onHItCancelButtonInPasswordModifyView() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

class PasswordChangeTest : public zvaccountuitest::AccountUiTest {
protected:
    std::shared_ptr<ZVPasswordModifyView> open() {
        // A new listener per dialog starts with an empty call list, so a test can compare the
        // whole list.
        listener = std::make_shared<ChangeListener>();
        auto d = ui::create<ZVPasswordModifyView>();
        d->delegatePasswordModifyView = listener;
        d->setCenter(ui::Point(160, 284));
        window->addSubview(d);
        return d;
    }
    static std::string toastText() {
        auto hud = ZVHudNotify::sharedSingleton()->currentHud();
        // No HUD and a HUD with an empty label both read as an empty string, which is what the
        // cancel test expects.
        return hud ? hud->labelText() : std::string();
    }
    std::shared_ptr<ChangeListener> listener;
};

TEST_F(PasswordChangeTest, ChecksAndResults) {
    env->logIn("alice01", "T-1");
    struct Case {
        const char* name;
        std::string old, password, again;
        std::optional<Answer> answer;
        std::string toast;
        bool ok;
    };
    const std::string p20(20, 'a');
    // The rows also pin the order of the checks: 33 characters confirmed by x must give the length
    // message, not the mismatch one. Lengths 5 and 33 fail, while the 20 of p20 pass.
    const std::vector<Case> cases = {
        {"no new password", "old123", "", "", std::nullopt, "密码不能为空", false},
        {"short", "old123", "abc12", "abc12", std::nullopt, "密码长度不能小于6位", false},
        {"long", "old123", std::string(33, 'a'), "x", std::nullopt, "密码过长", false},
        {"bad characters", "old123", "abc 123", "abc 123", std::nullopt, "密码仅能包含数字字母或下划线", false},
        {"different", "old123", "abc123", "abc124", std::nullopt, "两次输入的密码不一致", false},
        {"empty old password reaches the service", "", p20, p20, std::nullopt, "修改密码失败,请重试", false},
        {"changed", "old123", p20, p20, Answer::status(0, ""), "修改密码成功", true},
        {"refused", "old123", p20, p20, Answer::status(1, "x"), "修改密码失败,请重试", false},
        {"wrong password", "old123", p20, p20, Answer::status(3, "原密码错误"), "原密码错误", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded on each turn because the successful row replaces the password with p20, and the
        // refused row after it expects old123.
        ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, "alice01");
        ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, "old123");
        if (c.answer) portal().answerOnce("modifyPassword", *c.answer);
        auto d = open();
        d->tfOldPassword->setText(c.old);
        d->tfNewPassword->setText(c.password);
        d->tfRepassword->setText(c.again);
        d->onHitConfirmButton(nullptr);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(listener->calls, c.ok ? std::vector<std::string>{"success"} : std::vector<std::string>{});
        // The automatic login follows the change.
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin), c.ok ? p20 : "old123");
        if (c.answer) {
            auto sent = portal().lastRequest("modifyPassword");
            ASSERT_TRUE(sent);
            EXPECT_EQ(core::json::stringValue(*sent->parameters(), "token"), "");
        }
        // The HUD is shared, so it is hidden and time moved on before the next row, which could
        // otherwise read a leftover label.
        d->removeFromSuperview();
        ZVHudNotify::sharedSingleton()->hideHudNotify();
        driver.advance(2);
    }
    auto d = open();
    d->onHitCancelButton(nullptr);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"cancel"});
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("password_change_dialog.png"), 1));
}

TEST_F(PasswordChangeTest, LeavingAFieldEmptiesABadPassword) {
    auto d = open();
    struct Case {
        std::string text;
        bool confirmation;
        std::string hud;
    };
    for (const Case& c : {Case{"123456", false, "密码应该为字母、数字、下划线的组合"},
                          Case{"ab1", false, "密码长度应为6-32"}, Case{"abc124", true, "密码输入不一致"}}) {
        SCOPED_TRACE(c.text);
        // The confirmation row needs a valid new password first, so that abc124 is judged against
        // abc123.
        d->tfNewPassword->setText(c.confirmation ? "abc123" : c.text);
        auto& field = c.confirmation ? d->tfRepassword : d->tfNewPassword;
        field->setText(c.text);
        d->textFieldDidEndEditing(*field);
        EXPECT_EQ(hudText(), c.hud);
        EXPECT_EQ(field->text(), "");
    }
}

// Cancelling while a field is being edited closes the dialog and judges
// nothing, whichever field holds a password that would not pass.
TEST_F(PasswordChangeTest, CancelShowsNothing) {
    for (const char* field : {"tfNewPassword", "tfRepassword"}) {
        SCOPED_TRACE(field);
        auto d = open();
        auto edited = std::string(field) == "tfNewPassword" ? d->tfNewPassword : d->tfRepassword;
        ASSERT_TRUE(driver.tap(edited));
        ASSERT_TRUE(edited->isFirstResponder());
        // Three characters are too short, so ending the edit in the usual way would bring up a
        // message.
        driver.type("ab1");
        ASSERT_TRUE(driver.tap(d->imgvConfirmCancel->btCancel));
        // The page closes the dialog as it is told: here it leaves the window.
        d->removeFromSuperview();
        // Gives a delayed check time to run before the silence is asserted.
        driver.advance(0.5);
        EXPECT_EQ(listener->calls, std::vector<std::string>{"cancel"});
        EXPECT_EQ(hudText(), "");
        EXPECT_EQ(toastText(), "");
        EXPECT_FALSE(edited->isFirstResponder());
    }
}

}  // namespace
