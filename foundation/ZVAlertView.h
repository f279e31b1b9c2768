#pragma once
// The confirmation popup: a title, a message and the confirm/cancel row.
// Callers wrap it in a blurred modal; its buttons go to the alert's delegate.
#include <memory>
#include <string>

#include "foundation/ZVDialogBaseImageView.h"

class ZVAlertViewDelegate {
public:
    virtual ~ZVAlertViewDelegate() = default;
    virtual void onHitConfirmBtn() {}
    virtual void onHitCancelBtn() {}
};

class ZVAlertView : public ZVDialogBaseImageView {
public:
    static constexpr double kMinimumHeight = 170;
    static constexpr double kMessageInset = 15;

    using ZVDialogBaseImageView::ZVDialogBaseImageView;
    void init() override;
    std::string className() const override { return "ZVAlertView"; }

    void setAlertViewDelegate(const std::shared_ptr<ZVAlertViewDelegate>& delegate) { alertDelegate_ = delegate; }
    std::shared_ptr<ZVAlertViewDelegate> alertViewDelegate() const { return alertDelegate_.lock(); }
    // Sets both texts; the dialog grows for a long message, keeping its centre.
    void showNotifyTitle(const std::string& title, const std::string& message);
    void setMessageAlignment(ui::TextAlignment alignment);
    void setMessageFont(const ui::Font& font);

    std::shared_ptr<ui::Label> labMessage;

    void onHitConfirmButton(ui::Control* sender) override;
    void onHitCancelButton(ui::Control* sender) override;

private:
    void fitToMessage();
    std::weak_ptr<ZVAlertViewDelegate> alertDelegate_;
};
