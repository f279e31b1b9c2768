/*
 * Holds the reset dialog's five text fields, its SMS button and a weakly held listener. The two
 * actions share those fields: sending a code uses the user name and mobile number, confirming
 * reads the whole form. The outcome goes to the delegate.
 */
#pragma once
// The password reset dialog: a new password for a user who forgot theirs,
// proved by an SMS code sent to the account's mobile number.
#include <memory>
#include <string>

#include "accountui/ZVAccountForm.h"
#include "foundation/ZVDialogBaseImageView.h"
#include "platform/ui/TextField.h"

class ZVResetPasswordViewDelegate {
public:
    virtual ~ZVResetPasswordViewDelegate() = default;
    // Both callbacks have empty bodies, so a listener overrides just the ones it needs.
    virtual void onHitCancelButtonInResetPasswordView() {}
    // The mobile number as typed.
    virtual void modifySuccessInResetPasswordView(const std::string& /*phoneNumber*/) {}
};

class ZVResetPasswordView : public ZVDialogBaseImageView, public ui::TextFieldDelegate {
public:
    static constexpr double kHeight = 375;
    static constexpr double kBoxGap = 14;
    static constexpr const char* kNotiModifySuccess = "modifySuccessInResetPasswordView";

    using ZVDialogBaseImageView::ZVDialogBaseImageView;
    void init() override;
    std::string className() const override { return "ZVResetPasswordView"; }

    void onHitSendButton();
    // Passes one step on to the SMS button; the dialog keeps no countdown value of its own.
    void sendMessageCountDown() { sms.tick(); }
    void onHitConfirmButton(ui::Control* sender) override;
    void onHitCancelButton(ui::Control* sender) override;
    void setFrameMoveUp();
    void setFrameMoveDown();
    void hideKeyboard();

    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    std::shared_ptr<ui::TextField> tfUserName, tfNewPassword, tfRepassword, tfTelephoneNumber, tfAuthCode;
    accountui::SmsCodeButton sms;
    // Weak, so the dialog does not keep its listener alive. Whoever opens the dialog must hold the
    // listener for as long as callbacks are wanted.
    std::weak_ptr<ZVResetPasswordViewDelegate> delegateResetPasswordView;
    double viewMoveOffsetY = 0;
    bool isViewMoved = false;

private:
    std::shared_ptr<ZVResetPasswordView> self();
    void reset();
};
