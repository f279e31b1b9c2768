/*
 * The dialog and its delegate interface form one unit: the presenter sets delegateLoginNotify and
 * viewMoveOffsetY after creation, and from then on every outcome reaches it through the delegate.
 * The dialog is also the delegate of its own two text fields, and that is how it learns when to
 * slide for the keyboard.
 */
#pragma once
// The body of the login dialog: user name, password, the automatic-login box,
// the forgotten-password link, the operator-network hint, and the confirm and
// register buttons, each reported to the delegate. It logs nobody in itself.
#include <memory>
#include <string>

#include "foundation/ZVDialogBaseImageView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextField.h"

// The callbacks have empty bodies, so a listener overrides just those it needs.
class ZVLoginNotifyViewDelegate {
public:
    virtual ~ZVLoginNotifyViewDelegate() = default;
    virtual void onHitConfirmButtonInLoginView(const std::string& /*userName*/, const std::string& /*password*/) {}
    virtual void onHItCancelButtonInLoginView() {}
    virtual void onHitRegisterButtonInLoginView() {}
    virtual void onHitForgetPasswordButtonInLoginView() {}
};

class ZVLoginNotifyView : public ZVDialogBaseImageView, public ui::TextFieldDelegate {
public:
    static constexpr double kHeight = 290;
    static constexpr double kBoxGap = 14;

    using ZVDialogBaseImageView::ZVDialogBaseImageView;
    ~ZVLoginNotifyView() override;
    void init() override;
    std::string className() const override { return "ZVLoginNotifyView"; }

    void onHitConfirmButton(ui::Control* sender) override;
    void onHitCancelButton(ui::Control* sender) override;
    void hitBtnPasswordLost();
    void hitCheckBox();
    void setFrameMoveUp();
    void setFrameMoveDown();
    void hideKeyboard();

    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    // Mirrors the stored automatic-login preference; a tap recomputes it from there.
    bool isChecked = false;
    bool isViewMoved = false;
    std::shared_ptr<ui::TextField> tfUsername, tfPassword;
    std::shared_ptr<ui::Button> btAutoLoginCheck, btPasswordLost;
    std::shared_ptr<ui::Label> labHint;
    std::weak_ptr<ZVLoginNotifyViewDelegate> delegateLoginNotify;
    // Points to rise when the keyboard appears. At 0 the dialog stays where it is.
    double viewMoveOffsetY = 0;

private:
    void moveBy(double dy, bool moved);
};
