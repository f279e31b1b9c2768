#pragma once
// The purchase sheet's last page: whether a payment went through, the order
// or payment number, the status text in its box, and the buttons to pay
// again or to finish.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class ZVPayResultView : public ui::View {
public:
    static constexpr int kCancelTag = 1005;

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVPayResultView"; }

    // Kept until reload().
    void setSerialNumber(const std::optional<std::string>& serialNumber, const std::string& status, bool isSuccess);
    void reload();
    // Posts "notice_sende_repay_request".
    void onHitbtnRepay();

    std::shared_ptr<ui::Button> btnCancel;
    std::shared_ptr<ui::Label> labelSerialNumber;
    std::shared_ptr<ui::Button> btnPlayNow;
    std::shared_ptr<ui::ImageView> imgViewStatus;
    std::shared_ptr<ui::ImageView> imgViewResultInfoBg;
    std::shared_ptr<ui::Label> labelResultStatus;
    std::shared_ptr<ui::Button> btnRePay;
    std::shared_ptr<ui::Label> labelTitle;

private:
    void build();
    // Sizes the status box for a text of height `textHeight` and puts it
    // directly below the icon.
    void layoutBox(double textHeight);

    std::optional<std::string> serialNumber_;
    std::string status_;
    bool isSuccess_ = false;
    std::shared_ptr<ui::View> container_;
};
