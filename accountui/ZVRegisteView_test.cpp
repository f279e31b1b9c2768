/*
 * Drives the registration dialog against scripted portal answers and a clock the tests move by
 * hand, then compares what the user would see with what the portal received. The fixture opens a
 * dialog with a chosen access point probe, and the tests act on it through its handlers or through
 * taps. Messages arrive on two separate channels, read by hudText() and toastText(), so a check on
 * the wrong one sees nothing. An answer has to be queued before the action that asks for it, and
 * the outcome of a registration shows only after pump(). Requests, notices and stored preferences
 * outlive one dialog, so tests that reopen it clear them or count from a starting value.
 */
#include "accountui/ZVRegisteView.h"

#include <gtest/gtest.h>

#include "accountui/testing/AccountUiTestFixture.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/JsonUtil.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using zvtest::Answer;
using Json = core::Json;
// Eleven digits, the length the form accepts; the tables shorten it to provoke the length message.
constexpr const char* kMobile = "13800138000";
// Holds both values the dialog needs from the access point; rows that test a missing or malformed
// one pass their own query to open().
constexpr const char* kGoodProbe = "apip=10.9.8.7&apmac=0a-0b-0c-0d-0e-0f";

// Turns delegate calls into strings in the order they arrive. Comparing the whole vector catches a
// missing call as well as an extra one or one with wrong arguments.
class Listener : public ZVRegisteViewDelegate {
public:
    void onHitCancelButtonInRegisteView() override { calls.push_back("cancel"); }
    void registeSuccessInRegisteView(const std::string& u, const std::string& p) override {
        calls.push_back("success " + u + " " + p);
    }
    void didRegisetSuccessForFreeAp(ZVRegisteView&) override { calls.push_back("freeAp"); }
    std::vector<std::string> calls;
};

class RegisteViewTest : public zvaccountuitest::AccountUiTest {
protected:
    // The probe is configured before the dialog is created, and the closing pump() lets pending
    // work run, because tests read apIpGet and apMacGet as soon as this returns. With withProbe
    // false the dialog starts with no probe set up at all, which is a different case from an empty
    // answer.
    std::shared_ptr<ZVRegisteView> open(const std::string& probe = kGoodProbe, bool withProbe = true) {
        configure(probe, withProbe);
        ZVSystemUtil::resetForTests();
        // A new listener for each dialog, so calls recorded in an earlier table row cannot satisfy
        // or spoil a later one.
        listener = std::make_shared<Listener>();
        auto dialog = ui::create<ZVRegisteView>();
        dialog->delegateRegisteView = listener;
        dialog->viewMoveOffsetY = 0;
        // The middle of a 320 by 568 screen. With the dialog's height of 390 the top lies at 284 -
        // 195 = 89, the number the agreement test depends on.
        dialog->setCenter(ui::Point(160, 284));
        window->addSubview(dialog);
        pump();
        return dialog;
    }
    static void fill(ZVRegisteView& d, const std::string& user, const std::string& password, const std::string& again,
                     const std::string& phone, const std::string& code) {
        d.tfUserName->setText(user);
        d.tfPassword->setText(password);
        d.tfRepassword->setText(again);
        d.tfPhoneNumber->setText(phone);
        d.tfAuthCode->setText(code);
    }
    // No toast on the screen reads as an empty string, so a row that expects "" asserts that no
    // toast was shown.
    static std::string toastText() {
        auto hud = ZVHudNotify::sharedSingleton()->currentHud();
        return hud ? hud->labelText() : std::string();
    }
    std::shared_ptr<Listener> listener;
};

TEST_F(RegisteViewTest, TheProbeKeepsTheAccessPointsValues) {
    // The optionals separate two outcomes: an empty string means the probe ran but gave no usable
    // value, while nullopt means there was no probe to ask. A MAC of two pairs instead of six
    // counts as unusable and does not cost the valid IP beside it.
    struct Case {
        const char* name;
        std::string query;
        bool withProbe;
        std::optional<std::string> ip, mac;
    };
    const std::vector<Case> cases = {
        {"both", kGoodProbe, true, "10.9.8.7", "0a-0b-0c-0d-0e-0f"},
        {"only the MAC", "apmac=0a-0b-0c-0d-0e-0f", true, "", "0a-0b-0c-0d-0e-0f"},
        {"malformed MAC", "apip=10.9.8.7&apmac=0a-0b", true, "10.9.8.7", ""},
        {"no probe configured", "", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = open(c.query, c.withProbe);
        EXPECT_EQ(d->apIpGet, c.ip);
        EXPECT_EQ(d->apMacGet, c.mac);
        d->removeFromSuperview();
    }
}

TEST_F(RegisteViewTest, SmsCodeCountsDownOnTheClock) {
    portal().answer("getToken", Answer::status(0, ""));
    auto d = open();
    fill(*d, "alice01", "", "", kMobile, "");
    ASSERT_TRUE(driver.tap(d->btnSend));
    auto sent = portal().lastRequest("getToken");
    ASSERT_TRUE(sent);
    // The portal's "user" parameter carries the mobile number here, not the user name alice01
    // typed in the form.
    EXPECT_EQ(*sent->parameters(), Json({{"user", kMobile}}));
    // Button and countdown label take turns: exactly one of them is visible during the wait and
    // after it.
    EXPECT_TRUE(d->btnSend->isHidden());
    EXPECT_FALSE(d->labelSendMsgCountDown->isHidden());
    EXPECT_EQ(d->labelSendMsgCountDown->text(), "120");
    EXPECT_EQ(hudText(), "短信发送成功");
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("register_dialog_countdown.png")));
    // 1 + 118 = 119 seconds have passed, so the label shows 120 - 119 = 1 and the button is still
    // hidden. One more second ends the wait, which pins the limit at exactly 120.
    driver.advance(118);
    EXPECT_EQ(d->labelSendMsgCountDown->text(), "1");
    EXPECT_TRUE(d->btnSend->isHidden());
    driver.advance(1);
    EXPECT_FALSE(d->btnSend->isHidden());
    EXPECT_TRUE(d->btnSend->isEnabled());
    EXPECT_TRUE(d->labelSendMsgCountDown->isHidden());
    // The countdown itself must not ask the portal again; the single tap accounts for the only
    // request.
    EXPECT_EQ(portal().requestsFor("getToken").size(), 1u);
}

TEST_F(RegisteViewTest, SmsCodeRequestChecksAndFailures) {
    struct Case {
        const char* name;
        std::string query;
        std::string user, phone;
        std::optional<Answer> answer;
        std::string hud, toast;
        bool sent;
    };
    // The first four rows fail in the form, so they queue no answer and expect no request. The
    // others show how the status picks the text: 1 shows the portal's message, or a fixed one if
    // that is empty, and 2 shows a fixed text even though the portal sent "x".
    const std::vector<Case> cases = {
        {"no user name", kGoodProbe, "", kMobile, std::nullopt, "请输入用户名", "", false},
        {"no mobile", kGoodProbe, "alice01", "", std::nullopt, "请输入手机号", "", false},
        {"short mobile", kGoodProbe, "alice01", "1380013800", std::nullopt, "", "手机号输入不正确", false},
        {"no access point MAC", "apip=10.9.8.7", "alice01", kMobile, std::nullopt, ZVRegisteView::kNoOperatorNetwork,
         "", false},
        {"portal refuses", kGoodProbe, "alice01", kMobile, Answer::status(1, "太频繁"), "太频繁", "", true},
        {"portal refuses silently", kGoodProbe, "alice01", kMobile, Answer::status(1, ""), "短信发送失败", "", true},
        {"not a mobile number", kGoodProbe, "alice01", kMobile, Answer::status(2, "x"), "手机号码不匹配", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) portal().answerOnce("getToken", *c.answer);
        // The portal keeps its requests across rows, so the check is on the increase and not on
        // the total.
        size_t before = portal().requestsFor("getToken").size();
        auto d = open(c.query);
        fill(*d, c.user, "", "", c.phone, "");
        d->onHitSendButton();
        EXPECT_EQ(hudText(), c.hud);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(portal().requestsFor("getToken").size(), before + (c.sent ? 1 : 0));
        // A refused or failed request must leave the button usable at once; only a sent code
        // starts the wait.
        EXPECT_TRUE(d->btnSend->isEnabled());
        EXPECT_FALSE(d->btnSend->isHidden());
        d->removeFromSuperview();
        // Both channels are cleared because the next row may expect silence: "no mobile" leaves a
        // HUD text, and "short mobile" right after it expects that text to be empty.
        ZVProgressHud::sharedSingleton()->dismiss();
        ZVHudNotify::sharedSingleton()->hideHudNotify();
        driver.advance(2);
    }
}

TEST_F(RegisteViewTest, ConfirmChecksTheFormInOrder) {
    struct Case {
        const char* name;
        std::string user, password, again, phone, code;
        std::string toast;
    };
    // Each row gets past the checks before its own, so the toast shows the order as well as the
    // rule. In "long password" the repeat "x" is wrong too, yet the length message has to win
    // because the comparison comes later.
    const std::vector<Case> cases = {
        {"no name", "", "abc123", "abc123", kMobile, "1234", "用户名不能为空"},
        {"short name", "abc", "abc123", "abc123", kMobile, "1234", "用户名为4-32位"},
        {"long name", std::string(33, 'a'), "abc123", "abc123", kMobile, "1234", "用户名为4-32位"},
        {"no password", "alice01", "", "", kMobile, "1234", "密码不能为空"},
        {"short password", "alice01", "abc12", "abc12", kMobile, "1234", "密码长度不能小于6位"},
        {"long password", "alice01", std::string(33, 'a'), "x", kMobile, "1234", "密码过长"},
        {"bad characters", "alice01", "abc-123", "abc-123", kMobile, "1234", "密码仅能包含数字字母或下划线"},
        {"confirmation differs", "alice01", "abc123", "abc124", kMobile, "1234", "两次输入的密码不一致"},
        {"no mobile", "alice01", "abc123", "abc123", "", "1234", "手机号不能为空"},
        {"short mobile", "alice01", "abc123", "abc123", "138", "1234", "手机号输入不正确"},
        {"no code", "alice01", "abc123", "abc123", kMobile, "", "验证码不能为空"},
    };
    auto d = open();
    // Without the agreement nothing is checked or sent.
    fill(*d, "alice01", "abc123", "abc123", kMobile, "1234");
    d->onHitConfirmButton(nullptr);
    EXPECT_EQ(hudText(), "请先阅读并同意《注册协议》");
    // Ticked once for the whole table, since all rows share this dialog; a second call inside the
    // loop would act on the box again.
    d->hitAgreeBox();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(*d, c.user, c.password, c.again, c.phone, c.code);
        d->onHitConfirmButton(nullptr);
        EXPECT_EQ(toastText(), c.toast);
    }
    EXPECT_TRUE(portal().requestsFor("registered").empty());
}

TEST_F(RegisteViewTest, RegistrationResults) {
    struct Case {
        const char* name;
        Answer answer;
        std::string toast;
        std::vector<std::string> calls;
    };
    // Status 0 and 4 both count as registered and differ only in the delegate call. The portal's
    // text matters for status 1, where it replaces the fixed message if it isn't empty.
    const std::vector<Case> cases = {
        {"registered", Answer::status(0, "ok"), "注册成功", {"success alice01 abc123"}},
        {"registered on a free access point", Answer::status(4, ""), "注册成功", {"freeAp"}},
        {"refused with a message", Answer::status(1, "名字不行"), "名字不行", {}},
        {"refused silently", Answer::status(1, ""), "注册失败，请重试", {}},
        {"name taken", Answer::status(2, ""), "此名称已注册", {}},
        {"wrong code", Answer::status(3, ""), "验证码错误", {}},
        {"anything else", Answer::status(5, ""), "注册失败，请重试", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful row stores alice01, so the key is removed first; otherwise a refused row
        // would find the name left by an earlier one.
        ZVPreferenceUtil::removeGlobalKey(zvpref::kUsernameInTextFieldShow);
        portal().answerOnce("registered", c.answer);
        std::vector<std::string> names;
        core::NotificationCenter::defaultCenter().addObserver(
            this, ZVRegisteView::kNotiAccountRegisterSuccess, [&names](const core::Notification& n) {
                // A notification without a name is recorded as "?", so it fails the comparison
                // below and doesn't pass as no notification.
                auto name = core::infoGet<std::string>(n.userInfo, "name");
                names.push_back(name ? *name : "?");
            });
        auto d = open();
        d->hitAgreeBox();
        fill(*d, "alice01", "abc123", "abc123", kMobile, "1234");
        d->onHitConfirmButton(nullptr);
        // Read before pump(), while the answer is still outstanding: the busy notice has to be up
        // already, and pump() then replaces it with the result.
        EXPECT_EQ(ZVHudNotify::sharedSingleton()->currentHud()->labelText(), "正在注册");
        pump();
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(listener->calls, c.calls);
        // A row is a success when it expects a delegate call. The free access point therefore has
        // to post the notification and store the name just like an ordinary registration.
        bool ok = !c.calls.empty();
        EXPECT_EQ(names, ok ? std::vector<std::string>{"alice01"} : std::vector<std::string>{});
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameInTextFieldShow).value_or(""), ok ? "alice01" : "");
        auto sent = portal().lastRequest("registered");
        ASSERT_TRUE(sent);
        // The access point's values come from kGoodProbe and not from the form; the SMS code
        // travels under the name "token".
        auto p = *sent->parameters();
        EXPECT_EQ(core::json::stringValue(p, "apIp"), "10.9.8.7");
        EXPECT_EQ(core::json::stringValue(p, "apMac"), "0a-0b-0c-0d-0e-0f");
        EXPECT_EQ(core::json::stringValue(p, "token"), "1234");
        // The observer captures this row's local names vector by reference, so it must go before
        // the iteration ends; leaving it would also make the next row register a second one.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        d->removeFromSuperview();
        ZVHudNotify::sharedSingleton()->hideHudNotify();
        driver.advance(2);
    }
}

TEST_F(RegisteViewTest, WithoutTheOperatorNetworkNothingIsRegistered) {
    auto d = open("", false);
    d->hitAgreeBox();
    fill(*d, "alice01", "abc123", "abc123", kMobile, "1234");
    d->onHitConfirmButton(nullptr);
    EXPECT_EQ(hudText(), ZVRegisteView::kNoOperatorNetwork);
    // Registration requests go out later than the tap, so pending work is run first; without it
    // the empty list would prove nothing.
    pump();
    EXPECT_TRUE(portal().requestsFor("registered").empty());
}

TEST_F(RegisteViewTest, LeavingFieldsChecksThem) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Answer> answer;
        std::string hud;
        bool asked;
    };
    // Only a well-formed name is worth a question to the portal, as the asked column records. In
    // the U+4E00 row the literal is split after \x80, because a hex escape takes every hex digit
    // that follows and would swallow "abc".
    const std::vector<Case> nameCases = {
        {"Chinese", "张三abc", std::nullopt, "用户名不能包含中文", false},
        {"U+4E00 itself is not counted as Chinese",
         "\xE4\xB8\x80"
         "abc",
         std::nullopt, "用户名只能包含字母、数字、下划线。", false},
        {"empty", "", std::nullopt, "用户名不能为空", false},
        {"three characters", "abc", std::nullopt, "用户名为4-32位", false},
        {"33 characters", std::string(33, 'a'), std::nullopt, "用户名为4-32位", false},
        {"bad characters", "ab-cd", std::nullopt, "用户名只能包含字母、数字、下划线。", false},
        {"taken", "alice01", Answer::status(1, ""), "此用户名已存在", true},
        {"free", "alice01", Answer::status(0, ""), "用户名可用", true},
        {"portal message", "alice01", Answer::status(9, "维护中"), "维护中", true},
    };
    auto d = open();
    for (const auto& c : nameCases) {
        SCOPED_TRACE(c.name);
        if (c.answer) portal().answerOnce("checkNameExists", *c.answer);
        size_t before = portal().requestsFor("checkNameExists").size();
        d->tfUserName->setText(c.text);
        // Leaving the field is played by calling the delegate method directly, with the field
        // itself as the argument that tells the dialog which check to run.
        d->textFieldDidEndEditing(*d->tfUserName);
        EXPECT_EQ(hudText(), c.hud);
        EXPECT_EQ(portal().requestsFor("checkNameExists").size(), before + (c.asked ? 1 : 0));
        // A rejected name stays in the field for correction, unlike the passwords below, which are
        // emptied.
        EXPECT_EQ(d->tfUserName->text(), c.text);
    }
    // A password of digits only, and one too short, are emptied.
    for (const char* p : {"123456", "ab1"}) {
        d->tfPassword->setText(p);
        d->textFieldDidEndEditing(*d->tfPassword);
        EXPECT_EQ(d->tfPassword->text(), "") << p;
    }
    // The notice left from the loop belongs to its last value, "ab1", with three characters.
    // "123456" is long enough and is emptied for being digits only.
    EXPECT_EQ(hudText(), "密码长度应为6-32");
    d->tfPassword->setText("abc123");
    d->tfRepassword->setText("abc124");
    d->textFieldDidEndEditing(*d->tfRepassword);
    EXPECT_EQ(hudText(), "密码输入不一致");
    EXPECT_EQ(d->tfRepassword->text(), "");
}

TEST_F(RegisteViewTest, TheAgreementOpensAndCloses) {
    auto d = open();
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("register_dialog.png")));
    ASSERT_TRUE(driver.tap(d->labelUserAgreement));
    ASSERT_TRUE(d->agreementWeb);
    EXPECT_EQ(d->agreementWeb->frame().origin, ui::Point(2, 5));
    EXPECT_EQ(d->agreementWeb->frame().width(), 300);
    EXPECT_LE(d->agreementWeb->frame().height(), 500);
    // The page lies over the words that open it; its own 返回 must be on the
    // screen and close it (the dialog's top is at 89 on the 568-point phone).
    const ui::Rect onScreen = d->agreementWeb->convertRectToView(d->agreementWeb->bounds(), nullptr);
    EXPECT_LE(onScreen.maxY(), window->bounds().maxY()) << "the page's tool bar runs off the screen";
    EXPECT_LE(d->agreementWeb->frame().maxY(), d->bounds().maxY()) << "taps below the dialog reach nothing";
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("register_dialog_agreement.png")));
    ASSERT_TRUE(driver.tap(d->agreementWeb->btNavBack));
    EXPECT_FALSE(d->agreementWeb) << "返回 closes the agreement page";
    // The label works as a switch: the first call opens the page and the next one closes it.
    d->onhitLabelAgreement();
    ASSERT_TRUE(d->agreementWeb);
    d->onhitLabelAgreement();
    EXPECT_FALSE(d->agreementWeb);
    d->onhitLabelAgreement();
    ASSERT_TRUE(d->agreementWeb);
    // Agreeing while the page is open must do both things, close the page and tick the box.
    d->hitAgreeBox();
    EXPECT_FALSE(d->agreementWeb);
    EXPECT_TRUE(d->btnAgree->isSelected());
    EXPECT_EQ(d->frame().size, ui::Size(305, 390));
}

}  // namespace
