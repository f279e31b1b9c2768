/*
 * Lets a user set a new password with a code sent by SMS. The send button asks for the code
 * synchronously and starts a waiting period; the confirm button checks the form and hands over to
 * reset(), which calls the portal on a background queue and reports on the main one. Fields are
 * also checked as the user leaves them, but that is only early feedback, and the confirm checks
 * decide. The dialog grows upwards while the lower fields are edited, with isViewMoved recording
 * whether that has happened.
 */
#include "accountui/ZVResetPasswordView.h"

#include "account/ZVAccountUtil.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVRegularExpressionUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using accountui::L;
using accountui::toast;
auto hud() { return ZVProgressHud::sharedSingleton(); }

}  // namespace

std::shared_ptr<ZVResetPasswordView> ZVResetPasswordView::self() {
    return std::static_pointer_cast<ZVResetPasswordView>(shared());
}

void ZVResetPasswordView::init() {
    ZVDialogBaseImageView::init();
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    labTitle->setText(L("重置密码"));
    auto me = std::shared_ptr<ui::TextFieldDelegate>(self(), static_cast<ui::TextFieldDelegate*>(this));
    tfUserName = accountui::addInputRow(*this, 0, kBoxGap, "用户名:", 60, me, "tfUserName");
    // An empty stored name is treated like none, leaving the field as it was created.
    if (auto stored = ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameAutoLogin); stored && !stored->empty())
        tfUserName->setText(*stored);
    tfNewPassword = accountui::addInputRow(*this, 1, kBoxGap, "新密码:", 70, me, "tfNewPassword");
    tfNewPassword->setSecureTextEntry(true);
    tfNewPassword->setPlaceholder(L("6-32字母数字和下划线"));
    tfRepassword = accountui::addInputRow(*this, 2, kBoxGap, "确认密码:", 80, me, "tfRepassword");
    tfRepassword->setSecureTextEntry(true);
    tfTelephoneNumber = accountui::addInputRow(*this, 3, kBoxGap, "手机号码:", 80, me, "tfTelephoneNumber");
    tfTelephoneNumber->traits.keyboardType = ui::KeyboardType::PhonePad;
    tfAuthCode = accountui::addInputRow(*this, 4, kBoxGap, "手机验证码:", 95, me, "tfAuthCode");
    tfAuthCode->traits.keyboardType = ui::KeyboardType::PhonePad;
    tfAuthCode->traits.returnKeyType = ui::ReturnKeyType::Done;
    ui::Rect box5 = accountui::inputBoxFrame(*this, 4, kBoxGap);
    ui::Rect f = tfAuthCode->frame();
    // Ends the code field kSendWidth short of the box's right edge, where the send button goes.
    // With a box from 10 to 290, a send width of 80 and a field starting at 100, the width is 10 +
    // 280 - 80 - 100 = 110.
    f.size.width = box5.origin.x + box5.size.width - accountui::kSendWidth - f.origin.x;
    tfAuthCode->setFrame(f);
    std::weak_ptr<ZVResetPasswordView> weak = self();
    // The handler belongs to a part of this dialog, so it holds the dialog weakly; a strong
    // pointer would form a cycle.
    sms.build(*this, box5, [weak] {
        if (auto s = weak.lock()) s->onHitSendButton();
    });
}

// The button's enabled state doubles as the lock against repeated requests. It is switched off
// before the portal is asked, switched on again after each kind of failure, and left off after a
// success, when the countdown takes over. Input errors return before that and never touch it.
void ZVResetPasswordView::onHitSendButton() {
    const std::string user = tfUserName->text(), phone = tfTelephoneNumber->text();
    if (!accountui::present(user)) return hud()->showErrorWithStatus(L("请输入用户名"), 1.5);
    if (!accountui::present(phone)) return hud()->showErrorWithStatus(L("请输入手机号码"), 1.5);
    if (accountui::length(phone) != 11) return toast(L("手机号输入不正确"));
    hud()->showWithStatus(L("正在请求短信"));
    // The wait is 120 s; the notice keeps its one-minute wording.
    if (!sms.btnSend->isEnabled()) return hud()->showErrorWithStatus(L("一分钟内只能获取一次短信，请等待"), 1.0);
    sms.btnSend->setEnabled(false);
    ZVError error;
    int result = ZVAccountUtil::sharedSingleton()->getToken4Kostrel(phone, user, &error);
    hud()->dismiss();
    if (result == 0) {
        hud()->showSuccessWithStatus(L("短信发送成功"), 1.5);
        sms.startCountDown(self());
    } else if (result == 1) {
        // The portal's own words are preferred for result 1; an empty message would show a blank
        // notice, so it falls back to the fixed text.
        auto message = error.errorMessage();
        hud()->showErrorWithStatus(message && !message->empty() ? *message : L("短信发送失败"), 1.5);
        sms.btnSend->setEnabled(true);
    } else {
        sms.btnSend->setEnabled(true);
        hud()->showErrorWithStatus(L("手机号码与用户名不匹配"), 1.5);
    }
}

// Restores the frame and hides the keyboard first, so every message appears over the dialog in its
// normal position. The checks stop at the first failure, and reset() runs only when all have
// passed.
void ZVResetPasswordView::onHitConfirmButton(ui::Control*) {
    setFrameMoveDown();
    hideKeyboard();
    const std::string user = tfUserName->text(), password = tfNewPassword->text(), again = tfRepassword->text(),
                      phone = tfTelephoneNumber->text(), code = tfAuthCode->text();
    auto len = [](const std::string& s) { return accountui::length(s); };
    if (!accountui::present(user)) return hud()->showErrorWithStatus(L("请输入用户名"), 1.5);
    if (!accountui::present(password)) return toast(L("密码不能为空"));
    if (len(password) < 6) return toast(L("密码长度不能小于6位"));
    if (len(password) > 32) return toast(L("密码过长"));
    if (!accountui::isEnglishOrNumberOr_(password)) return toast(L("密码仅能包含数字字母或下划线"));
    if (!accountui::present(again)) return toast(L("确认密码不能为空"));
    // Compared after the password's own rules, so a bad password is reported as such and not as a
    // mismatch.
    if (again != password) return toast(L("两次输入的密码不一致"));
    if (!accountui::present(phone)) return toast(L("手机号不能为空"));
    if (len(phone) != 11) return toast(L("手机号输入不正确"));
    if (!accountui::present(code)) return toast(L("手机验证码不能为空"));
    reset();
}

void ZVResetPasswordView::reset() {
    const std::string user = tfUserName->text(), password = tfNewPassword->text(), again = tfRepassword->text(),
                      phone = tfTelephoneNumber->text(), code = tfAuthCode->text();
    // The worker gets copies of the texts and a weak pointer: views are left to the main queue,
    // and the user may close the dialog before the portal answers.
    std::weak_ptr<ZVResetPasswordView> weak = self();
    core::dispatch::global().async([weak, user, password, again, phone, code] {
        ZVError error;
        int result = ZVAccountUtil::sharedSingleton()->modifyPassword(user, phone, std::string(), password, again, code,
                                                                      true, &error);
        // Taken out here because error is local to the worker and is gone by the time the main
        // queue runs the next block.
        auto message = error.errorMessage();
        core::dispatch::main().async([weak, result, message, user, password, phone] {
            auto said = [&](const char* fallback) { toast(message && !message->empty() ? *message : L(fallback)); };
            // 53 and 54 have fixed texts whatever the portal said; other failures prefer its
            // message.
            switch (result) {
            case 0: {
                toast(L("修改密码成功"));
                // The automatic-login password lives in the keychain stand-in.
                ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, user);
                ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, password);
                core::NotificationCenter::defaultCenter().post(kNotiModifySuccess, {}, core::UserInfo{{"name", user}});
                auto s = weak.lock();
                if (!s) return;
                // The delegate receives the phone number, whereas the notification carries the
                // user name.
                if (auto d = s->delegateResetPasswordView.lock()) d->modifySuccessInResetPasswordView(phone);
                break;
            }
            case 53: toast(L("验证码不正确")); break;
            case 54: toast(L("密码应该为字母、数字、下划线的组合")); break;
            default: said("重置密码失败,请重试"); break;
            }
        });
    });
}

void ZVResetPasswordView::onHitCancelButton(ui::Control* sender) {
    ZVDialogBaseImageView::onHitCancelButton(sender);
    // The delegate is told after the base class has handled the cancel, and is skipped if it no
    // longer exists.
    if (auto d = delegateResetPasswordView.lock()) d->onHitCancelButtonInResetPasswordView();
}

void ZVResetPasswordView::setFrameMoveUp() {
    // Only a keyboard on the screen needs room.
    if (isViewMoved || !ui::Keyboard::shared().isOnScreen()) return;
    // Moves the top up and adds the same amount to the height, so the bottom edge stays put. With
    // y 100, height 300 and an offset of 60 the frame becomes y 40, height 360, and still ends at
    // 400. The flag keeps a move from one lower field to the other from adding the offset twice.
    ui::Rect f = frame();
    setFrame(ui::Rect(f.origin.x, f.origin.y - viewMoveOffsetY, f.size.width, f.size.height + viewMoveOffsetY));
    isViewMoved = true;
}

// The exact reverse of setFrameMoveUp, so viewMoveOffsetY must not change in between or the old
// frame is not restored. Callers may use it freely, since it does nothing on an unmoved dialog.
void ZVResetPasswordView::setFrameMoveDown() {
    if (!isViewMoved) return;
    ui::Rect f = frame();
    setFrame(ui::Rect(f.origin.x, f.origin.y + viewMoveOffsetY, f.size.width, f.size.height - viewMoveOffsetY));
    isViewMoved = false;
}

void ZVResetPasswordView::hideKeyboard() {
    for (const auto& f : {tfTelephoneNumber, tfNewPassword, tfRepassword, tfAuthCode}) f->resignFirstResponder();
}

void ZVResetPasswordView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    ZVDialogBaseImageView::touchesBegan(touches, event);
    setFrameMoveDown();
    hideKeyboard();
}

void ZVResetPasswordView::textFieldDidBeginEditing(ui::TextField& field) {
    // These two are the lowest rows of the form, the ones the keyboard could cover.
    if (&field == tfAuthCode.get() || &field == tfTelephoneNumber.get()) setFrameMoveUp();
}

bool ZVResetPasswordView::textFieldShouldReturn(ui::TextField& field) {
    if (&field == tfAuthCode.get() || &field == tfRepassword.get()) setFrameMoveDown();
    field.resignFirstResponder();
    return true;
}

void ZVResetPasswordView::textFieldDidEndEditing(ui::TextField& field) {
    auto digitsOnly = [](const std::string& p) { return ZVRegularExpressionUtil::validateNumber(p); };
    auto badLength = [](const std::string& p) {
        long long n = accountui::length(p);
        return n < 6 || n > 32;
    };
    // The new password is emptied only when it consists of digits: "123456" goes, while "abc12"
    // brings the length notice and stays to be completed.
    if (&field == tfNewPassword.get()) {
        if (digitsOnly(field.text())) {
            hud()->showErrorWithStatus(L("密码应该为字母、数字、下划线的组合"), 1.0);
            field.setText("");
        } else if (badLength(field.text())) {
            hud()->showErrorWithStatus(L("密码长度应为6-32"), 1.0);
        }
        return;
    }
    if (&field != tfRepassword.get()) return;
    if (!accountui::present(field.text())) return hud()->showErrorWithStatus(L("确认密码不能为空"), 1.0);
    // The first reason that applies is shown, so "123456" is called digits only even if it also
    // differs from the new password. The comparison comes last and means something only for a text
    // that is valid in itself.
    const char* why = digitsOnly(field.text())                ? "密码应该为字母、数字、下划线的组合"
                      : badLength(field.text())               ? "密码长度应为6-32"
                      : field.text() != tfNewPassword->text() ? "密码输入不一致"
                                                              : nullptr;
    if (why) {
        hud()->showErrorWithStatus(L(why), 1.0);
        // Any fault in the repeat empties it, since hidden characters are easier to retype than to
        // correct.
        field.setText("");
    }
}
