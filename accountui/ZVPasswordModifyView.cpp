/*
 * Runs the password change dialog, from its three masked fields to the account call and the
 * message for its result. Passwords are checked twice: when a field loses focus, where a bad entry
 * is cleared, and again on confirm, where the first failing rule shows a toast and stops. Only
 * after every confirm check passes does change call modifyPassword. On success it updates the
 * stored automatic-login password before telling the delegate. Cancelling sets a flag that turns
 * off the first kind of check.
 */
#include "accountui/ZVPasswordModifyView.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountForm.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVRegularExpressionUtil.h"
#include "platform/core/Json.h"
#include "platform/ui/Window.h"
#include "shell/ZVPreferenceUtil.h"

namespace {
using accountui::L;
using accountui::toast;
}  // namespace

void ZVPasswordModifyView::init() {
    ZVDialogBaseImageView::init();
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    labTitle->setText(L("修改密码"));
    auto me = std::shared_ptr<ui::TextFieldDelegate>(std::static_pointer_cast<ZVPasswordModifyView>(shared()),
                                                     static_cast<ui::TextFieldDelegate*>(this));
    tfOldPassword = accountui::addInputRow(*this, 0, kBoxGap, "旧密码:", 60, me, "tfOldPassword");
    tfOldPassword->setPlaceholder(L("请输入旧密码"));
    tfNewPassword = accountui::addInputRow(*this, 1, kBoxGap, "新密码:", 60, me, "tfNewPassword");
    tfNewPassword->setPlaceholder(L("6-32字母数字或下划线"));
    tfRepassword = accountui::addInputRow(*this, 2, kBoxGap, "确认密码:", 75, me, "tfRepassword");
    tfRepassword->setPlaceholder(L("6-32字母数字或下划线"));
    for (const auto& f : {tfOldPassword, tfNewPassword, tfRepassword}) {
        f->setSecureTextEntry(true);
        f->traits.returnKeyType = ui::ReturnKeyType::Done;
    }
}

// The rules run from empty through length and allowed characters to equality with the repeated
// entry. Six and 32 characters are both accepted, while "abc" stops at the minimum length. The old
// password is not examined here; change passes it on as typed.
void ZVPasswordModifyView::onHitConfirmButton(ui::Control*) {
    setFrameMoveDown();
    hideKeyboard();
    // Read after the keyboard is dismissed, because ending the edit may have cleared the field.
    const std::string password = tfNewPassword->text();
    long long n = accountui::length(password);
    if (!accountui::present(password)) return toast(L("密码不能为空"));
    if (n < 6) return toast(L("密码长度不能小于6位"));
    if (n > 32) return toast(L("密码过长"));
    if (!accountui::isEnglishOrNumberOr_(password)) return toast(L("密码仅能包含数字字母或下划线"));
    if (tfRepassword->text() != password) return toast(L("两次输入的密码不一致"));
    change();
}

// Expects the checks in onHitConfirmButton to have passed, since it reads the fields again without
// testing them. A result of 0 means success; other codes leave the stored password as it was.
void ZVPasswordModifyView::change() {
    const std::string password = tfNewPassword->text();
    ZVError error;
    int result =
        ZVAccountUtil::sharedSingleton()->modifyPassword(std::string(), std::string(), tfOldPassword->text(), password,
                                                         tfRepassword->text(), std::string(), false, &error);
    auto message = error.errorMessage();
    switch (result) {
    case 0: {
        toast(L("修改密码成功"));
        // The next automatic login of this user must use the new password.
        std::string user = ZVPreferenceUtil::currentUser();
        // The stored automatic login may belong to a different user, whose password must not be
        // overwritten. An empty current user never matches.
        if (!user.empty() && ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameAutoLogin) == user)
            ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, password);
        if (auto d = delegatePasswordModifyView.lock()) d->modifySuccessInPasswordModifyView();
        break;
    }
    case 53: toast(L("验证码不正确")); break;
    case 54: toast(L("密码应该为字母、数字、下划线的组合")); break;
    case 1: toast(L("修改密码失败,请重试")); break;
    // Codes without a text of their own show the message carried by the error, or the general
    // failure text when that is absent or empty.
    default: toast(message && !message->empty() ? *message : L("修改密码失败,请重试")); break;
    }
}

void ZVPasswordModifyView::onHitCancelButton(ui::Control*) {
    // Leaving: the field being edited ends without its password judged.
    cancelling_ = true;
    hideKeyboard();
    if (auto d = delegatePasswordModifyView.lock()) d->onHItCancelButtonInPasswordModifyView();
}

// Slides the dialog by dy, negative being up. The flag follows once the animation has completed,
// and a dialog destroyed in the meantime is skipped.
void ZVPasswordModifyView::moveBy(double dy, bool moved) {
    std::weak_ptr<ZVPasswordModifyView> weak = std::static_pointer_cast<ZVPasswordModifyView>(shared());
    ui::View::animate(
        0.3,
        [this, dy] {
            ui::Rect f = frame();
            setFrame(ui::Rect(f.origin.x, f.origin.y + dy, f.size.width, f.size.height));
        },
        [weak, moved](bool) {
            if (auto s = weak.lock()) s->isViewMoved = moved;
        });
}

void ZVPasswordModifyView::setFrameMoveUp() {
    // Only a keyboard on the screen needs room.
    if (!isViewMoved && ui::Keyboard::shared().isOnScreen()) moveBy(-viewMoveOffsetY, true);
}

void ZVPasswordModifyView::setFrameMoveDown() {
    if (isViewMoved) moveBy(viewMoveOffsetY, false);
}

void ZVPasswordModifyView::hideKeyboard() {
    for (const auto& f : {tfOldPassword, tfNewPassword, tfRepassword}) f->resignFirstResponder();
}

void ZVPasswordModifyView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    ZVDialogBaseImageView::touchesBegan(touches, event);
    setFrameMoveDown();
    hideKeyboard();
}

// The old password is the top row and does not raise the dialog; the two rows below it do.
void ZVPasswordModifyView::textFieldDidBeginEditing(ui::TextField& field) {
    if (&field == tfNewPassword.get() || &field == tfRepassword.get()) setFrameMoveUp();
}

bool ZVPasswordModifyView::textFieldShouldReturn(ui::TextField& field) {
    setFrameMoveDown();
    field.resignFirstResponder();
    return true;
}

// Unlike the checks on confirm, this one empties the field. Three characters bring the length
// message and a cleared field; an entry in the repeat field that passes the other rules but
// differs from the new password is cleared as a mismatch. The old password is left alone.
void ZVPasswordModifyView::textFieldDidEndEditing(ui::TextField& field) {
    if (cancelling_ || (&field != tfNewPassword.get() && &field != tfRepassword.get())) return;
    const std::string text = field.text();
    long long n = accountui::length(text);
    const char* why = nullptr;
    if (ZVRegularExpressionUtil::validateNumber(text)) why = "密码应该为字母、数字、下划线的组合";
    else if (n < 6 || n > 32) why = "密码长度应为6-32";
    else if (&field == tfRepassword.get() && text != tfNewPassword->text()) why = "密码输入不一致";
    if (!why) return;
    ZVProgressHud::sharedSingleton()->showErrorWithStatus(L(why), 1.0);
    field.setText("");
}
