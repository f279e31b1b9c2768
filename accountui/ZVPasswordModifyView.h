/*
 * Declares the dialog and the delegate that hears of a successful change or a cancel. The dialog
 * validates and submits the change itself, so its owner only sets the delegate and the keyboard
 * offset and reacts to the outcome.
 */
#pragma once
// The password change dialog of the logged-in user: old password, new one twice.
#include <memory>
#include <string>

#include "foundation/ZVDialogBaseImageView.h"
#include "platform/ui/TextField.h"

// A failed change is not reported here; the dialog shows it as a toast and stays available for
// another attempt.
class ZVPasswordModifyViewDelegate {
public:
    virtual ~ZVPasswordModifyViewDelegate() = default;
    virtual void modifySuccessInPasswordModifyView() {}
    virtual void onHItCancelButtonInPasswordModifyView() {}
};

class ZVPasswordModifyView : public ZVDialogBaseImageView, public ui::TextFieldDelegate {
public:
    static constexpr double kHeight = 290;
    static constexpr double kBoxGap = 14;

    using ZVDialogBaseImageView::ZVDialogBaseImageView;
    void init() override;
    std::string className() const override { return "ZVPasswordModifyView"; }

    void onHitConfirmButton(ui::Control* sender) override;
    void onHitCancelButton(ui::Control* sender) override;
    void setFrameMoveUp();
    void setFrameMoveDown();
    void hideKeyboard();

    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    std::shared_ptr<ui::TextField> tfOldPassword, tfNewPassword, tfRepassword;
    // Weak, so the owner must keep the delegate alive to be told the outcome.
    std::weak_ptr<ZVPasswordModifyViewDelegate> delegatePasswordModifyView;
    double viewMoveOffsetY = 0;
    bool isViewMoved = false;

private:
    void change();
    void moveBy(double dy, bool moved);
    // Set on cancel and not cleared afterwards, so it holds for the rest of this dialog's life.
    bool cancelling_ = false;
};
