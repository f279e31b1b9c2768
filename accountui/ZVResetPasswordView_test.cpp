/*
 * Runs the password reset dialog against a scripted portal and checks what the user sees, what is
 * sent and what is stored. Tests open the dialog in the fixture's window, set field texts
 * directly, then call a handler or tap a button. Messages appear in two separate places, read by
 * hudText() and toastText(), so the tables say which of the two should speak. Successful resets
 * are also followed through the preferences, a notification and the listener's log.
 */
#include "accountui/ZVResetPasswordView.h"

#include <gtest/gtest.h>

#include "accountui/testing/AccountUiTestFixture.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using zvtest::Answer;
using Json = core::Json;
constexpr const char* kMobile = "13800138000";

// Logs both callbacks into one list, so comparing the list also catches a repeated or unexpected
// call.
class ResetListener : public ZVResetPasswordViewDelegate {
public:
    void onHitCancelButtonInResetPasswordView() override { calls.push_back("cancel"); }
    void modifySuccessInResetPasswordView(const std::string& phone) override { calls.push_back("success " + phone); }
    std::vector<std::string> calls;
};

class ResetPasswordTest : public zvaccountuitest::AccountUiTest {
protected:
    // The listener is kept in the fixture because the dialog holds it weakly; a local one would be
    // gone when this returns. A second open() replaces the first dialog's listener.
    std::shared_ptr<ZVResetPasswordView> open() {
        listener = std::make_shared<ResetListener>();
        auto d = ui::create<ZVResetPasswordView>();
        d->delegateResetPasswordView = listener;
        d->setCenter(ui::Point(160, 284));
        window->addSubview(d);
        return d;
    }
    static void fill(ZVResetPasswordView& d, const std::string& user, const std::string& password,
                     const std::string& again, const std::string& phone, const std::string& code) {
        d.tfUserName->setText(user);
        d.tfNewPassword->setText(password);
        d.tfRepassword->setText(again);
        d.tfTelephoneNumber->setText(phone);
        d.tfAuthCode->setText(code);
    }
    // Gives an empty string when no notification is up, which lets a table row write "" for
    // "nothing shown here".
    static std::string toastText() {
        auto hud = ZVHudNotify::sharedSingleton()->currentHud();
        return hud ? hud->labelText() : std::string();
    }
    std::shared_ptr<ResetListener> listener;
};

// The dialog is opened once before the name is stored and once after, so the filled field can be
// put down to the preference alone.
TEST_F(ResetPasswordTest, TheUserNameComesFromTheLastAutomaticLogin) {
    EXPECT_EQ(open()->tfUserName->text(), "");
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, "alice01");
    auto d = open();
    EXPECT_EQ(d->tfUserName->text(), "alice01");
    EXPECT_EQ(d->frame().size, ui::Size(305, 375));
    EXPECT_EQ(d->labTitle->text(), "重置密码");
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("reset_password_dialog.png")));
}

TEST_F(ResetPasswordTest, ConfirmChecksTheFormInOrder) {
    struct Case {
        const char* name;
        std::string user, password, again, phone, code;
        std::string hud, toast;
    };
    const std::string p32(32, 'a'), p33(33, 'a');
    // Each row passes the checks of the rows before it and fails the next one, which pins the
    // order. The limits are tried on both sides: 5 and 33 characters are refused, while 6 and 32
    // get through to the later checks.
    const std::vector<Case> cases = {
        {"no name", "", "abc123", "abc123", kMobile, "1234", "请输入用户名", ""},
        {"no password", "alice01", "", "", kMobile, "1234", "", "密码不能为空"},
        {"short", "alice01", "abc12", "abc12", kMobile, "1234", "", "密码长度不能小于6位"},
        {"33 characters", "alice01", p33, p33, kMobile, "1234", "", "密码过长"},
        {"bad characters", "alice01", "abc 123", "abc 123", kMobile, "1234", "", "密码仅能包含数字字母或下划线"},
        {"no confirmation", "alice01", "abc123", "", kMobile, "1234", "", "确认密码不能为空"},
        {"different", "alice01", "abc123", "abc124", kMobile, "1234", "", "两次输入的密码不一致"},
        {"no mobile", "alice01", p32, p32, "", "1234", "", "手机号不能为空"},
        {"short mobile", "alice01", p32, p32, "1380", "1234", "", "手机号输入不正确"},
        {"no code", "alice01", p32, p32, kMobile, "", "", "手机验证码不能为空"},
    };
    auto d = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds of message are cleared and a second is run, so a text left by the previous
        // row cannot satisfy this one.
        ZVProgressHud::sharedSingleton()->dismiss();
        ZVHudNotify::sharedSingleton()->hideHudNotify();
        driver.advance(1);
        fill(*d, c.user, c.password, c.again, c.phone, c.code);
        d->onHitConfirmButton(nullptr);
        EXPECT_EQ(hudText(), c.hud);
        EXPECT_EQ(toastText(), c.toast);
    }
    // Lets any request already under way reach the portal before counting. One check after the
    // loop covers all the rows, since none of them may send anything.
    pump();
    EXPECT_TRUE(portal().requestsFor("modifyPassword").empty());
}

TEST_F(ResetPasswordTest, ResetResults) {
    struct Case {
        const char* name;
        std::optional<Answer> answer;
        std::string password;
        std::string toast;
        bool ok;
    };
    // Status 1 shows the portal's own message if there is one and a fixed text if it is empty.
    // Status 4 has a text of its own, and 5 falls back to the fixed one. A row without an answer
    // stops the portal instead.
    const std::vector<Case> cases = {
        {"reset", Answer::status(0, ""), "newpass1", "修改密码成功", true},
        {"refused with a message", Answer::status(1, "账号不存在"), "newpass1", "账号不存在", false},
        {"refused silently", Answer::status(1, ""), "newpass1", "重置密码失败,请重试", false},
        {"wrong code", Answer::status(4, ""), "newpass1", "验证码不正确", false},
        {"other status", Answer::status(5, ""), "newpass1", "重置密码失败,请重试", false},
        {"portal down: the service's message", std::nullopt, "newpass1", "修改密码网络超时，请稍后重试", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture by hand, so every row begins from the fixture's starting state and
        // not from what the last row left.
        TearDown();
        SetUp();
        // An old login is stored first: a failed reset must leave both values alone, and a
        // successful one must replace both.
        ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, "old");
        ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, "oldpass1");
        if (c.answer) portal().answer("modifyPassword", *c.answer);
        else portal().stop();
        std::vector<std::string> names;
        core::NotificationCenter::defaultCenter().addObserver(
            this, ZVResetPasswordView::kNotiModifySuccess, [&names](const core::Notification& n) {
                // A notification without a name is recorded as "?", so it fails the comparison
                // below instead of going unnoticed.
                auto name = core::infoGet<std::string>(n.userInfo, "name");
                names.push_back(name ? *name : "?");
            });
        auto d = open();
        fill(*d, "alice01", c.password, c.password, kMobile, "1234");
        d->onHitConfirmButton(nullptr);
        pump();
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameAutoLogin), c.ok ? "alice01" : "old");
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin), c.ok ? c.password : "oldpass1");
        // The two reports differ in content: the notification carries the user name, the listener
        // gets the mobile number. Comparing whole lists demands exactly one of each on success and
        // none on failure.
        EXPECT_EQ(names, c.ok ? std::vector<std::string>{"alice01"} : std::vector<std::string>{});
        EXPECT_EQ(listener->calls,
                  c.ok ? std::vector<std::string>{std::string("success ") + kMobile} : std::vector<std::string>{});
        // A stopped portal has no request to look at. Otherwise the SMS code is expected under
        // "token".
        if (c.answer) {
            auto sent = portal().lastRequest("modifyPassword");
            ASSERT_TRUE(sent);
            EXPECT_EQ(core::json::stringValue(*sent->parameters(), "user"), "alice01");
            EXPECT_EQ(core::json::stringValue(*sent->parameters(), "token"), "1234");
        }
        // The new password never reaches the preference file.
        EXPECT_EQ(core::Preferences::shared().stringForKey(zvpref::kPasswordAutoLogin), std::nullopt);
        // The observer writes into names, which ends with this iteration, so it is removed before
        // the next row.
        core::NotificationCenter::defaultCenter().removeObserver(this);
    }
}

TEST_F(ResetPasswordTest, SmsCodeNeedsTheUsersOwnNumber) {
    struct Case {
        const char* name;
        Answer answer;
        std::string hud;
        bool counting;
    };
    const std::vector<Case> cases = {
        {"sent", Answer::status(0, ""), "短信发送成功", true},
        {"refused", Answer::status(1, ""), "短信发送失败", false},
        {"number of another user", Answer::status(2, ""), "手机号码与用户名不匹配", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is good for one request, so a row cannot live on the answer of the row
        // before.
        portal().answerOnce("getToken", c.answer);
        auto d = open();
        // The password fields stay empty: asking for a code must not depend on them.
        fill(*d, "alice01", "", "", kMobile, "");
        ASSERT_TRUE(driver.tap(d->sms.btnSend));
        EXPECT_EQ(hudText(), c.hud);
        EXPECT_EQ(d->sms.btnSend->isHidden(), c.counting);
        // Here "user" holds the mobile number and "userName" the account. The whole object is
        // compared, so an extra parameter fails too.
        EXPECT_EQ(*portal().lastRequest("getToken")->parameters(), Json({{"user", kMobile}, {"userName", "alice01"}}));
        if (c.counting) {
            // Sets an upper bound on the wait, not its exact length: after 120 seconds the button
            // has to be back.
            driver.advance(120);
            EXPECT_FALSE(d->sms.btnSend->isHidden());
        }
        d->removeFromSuperview();
        ZVProgressHud::sharedSingleton()->dismiss();
        driver.advance(2);
    }
}

TEST_F(ResetPasswordTest, LeavingThePasswordFieldsChecksThem) {
    auto d = open();
    // Six digits have a valid length and valid characters, yet the field is emptied: on leaving
    // it, digits alone are not enough.
    d->tfNewPassword->setText("123456");
    d->textFieldDidEndEditing(*d->tfNewPassword);
    EXPECT_EQ(d->tfNewPassword->text(), "");
    EXPECT_EQ(hudText(), "密码应该为字母、数字、下划线的组合");
    // Too short is shown but kept.
    d->tfNewPassword->setText("ab1");
    d->textFieldDidEndEditing(*d->tfNewPassword);
    EXPECT_EQ(d->tfNewPassword->text(), "ab1");
    EXPECT_EQ(hudText(), "密码长度应为6-32");
    // The new password is valid this time, so the mismatch is the one thing left to report, and
    // the confirmation field is the one emptied.
    d->tfNewPassword->setText("abc123");
    d->tfRepassword->setText("abc124");
    d->textFieldDidEndEditing(*d->tfRepassword);
    EXPECT_EQ(d->tfRepassword->text(), "");
    EXPECT_EQ(hudText(), "密码输入不一致");
}

}  // namespace
