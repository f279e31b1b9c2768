/*
 * Shows how a payment ended and refills the same page for each later result. The controls are
 * created once, when the view is initialised, with a sample text standing in for a status. After
 * that setSerialNumber stores an outcome and reload puts it on screen, so the two are called in
 * that order for each result. Both the first build and each reload size the status box through
 * layoutBox, which reads the icon's frame, so the icon has to be placed before it runs. The
 * pay-again button starts no payment itself, it posts a notification.
 */
#include "payui/ZVPayResultView.h"

#include "pay/ZVPayNotifications.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
ui::ImagePtr themeImage(const char* name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }
// A missing image counts as 0 by 0, so the layout carries on instead of dereferencing a null
// pointer.
ui::Size sizeOf(const ui::ImagePtr& image) { return image ? image->size() : ui::Size{0, 0}; }

// The text the page's box is first sized for, as long as a typical status.
constexpr const char* kSampleStatus =
    "这是一个测试！！！adsfsaf时发生发勿忘我勿忘我勿忘我勿忘我勿忘我阿阿阿阿阿阿阿阿阿阿阿阿阿啊00000000阿什顿。。。";

// An absent number and an empty one read the same: the label, a colon and a space, as in "订单号: ".
std::string numberLine(const char* label, const std::optional<std::string>& number) {
    return std::string(label) + ": " + number.value_or("");
}

}  // namespace

void ZVPayResultView::init() {
    ui::View::init();
    build();
}

void ZVPayResultView::build() {
    const double W = frame().size.width, H = frame().size.height;
    setBackgroundColor(themeColor("bgcolor_7"));
    // On a 320 by 568 page the container is 320 by 548, and the positions below are worked out
    // from that size.
    container_ = ui::create<ui::View>(ui::Rect(0, 0, W, H - 20));
    container_->setBackgroundColor(themeColor("bgcolor_7"));
    addSubview(container_);
    const double CW = container_->frame().size.width, CH = container_->frame().size.height;

    // The label is wider than a 320-point page and reaches 60 points past either side. Setting the
    // centre afterwards is what keeps the text in the middle for any page width.
    labelTitle = ui::create<ui::Label>(ui::Rect(0, 0, 440, 55));
    labelTitle->setCenter({CW / 2, 27.5});
    labelTitle->setBackgroundColor(ui::Color::clear());
    labelTitle->setTextColor(themeColor("textcolor_2"));
    labelTitle->setTextAlignment(ui::TextAlignment::Center);
    labelTitle->setFont(ui::Font::systemFont(18));
    labelTitle->setText("付款结果");
    container_->addSubview(labelTitle);

    btnCancel = ui::Button::withType(ui::Button::Type::Custom);
    btnCancel->setFrame({CW - 100, 0, 100, 55});
    btnCancel->setTitle("取消");
    btnCancel->setTitleColor(themeColor("textcolor_12"));
    btnCancel->titleLabel()->setFont(ui::Font::systemFont(15));
    // The button gets a tag but no action in this class, so the owner of the page has to add the
    // target.
    btnCancel->setTag(kCancelTag);
    container_->addSubview(btnCancel);

    auto line = ui::create<ui::View>(ui::Rect(0, 55, CW, 2));
    line->setBackgroundColor(themeColor("othercolor_9"));
    container_->addSubview(line);
    auto body = ui::create<ui::View>(ui::Rect(0, 57, CW, CH - 57));
    body->setBackgroundColor(themeColor("bgcolor_1"));
    container_->addSubview(body);

    // This row starts at 55 and overlaps the body, which starts at 57. It has to be added after
    // the body, or the body would be drawn over it.
    labelSerialNumber = ui::create<ui::Label>(ui::Rect(20, 55, CW - 40, 44));
    labelSerialNumber->setTextColor(themeColor("othercolor_7"));
    labelSerialNumber->setBackgroundColor(ui::Color::clear());
    labelSerialNumber->setFont(ui::Font::systemFont(14));
    labelSerialNumber->setTextAlignment(ui::TextAlignment::Left);
    labelSerialNumber->setText(numberLine("流水号", serialNumber_));
    container_->addSubview(labelSerialNumber);

    // The failure icon serves here for its size alone; no image is set before reload(). The frame
    // is not changed later, so the success icon is shown in the same frame.
    ui::Size icon = sizeOf(themeImage("result_icon_fail.png"));
    imgViewStatus = ui::create<ui::ImageView>(ui::Rect(0, 0, icon.width, icon.height));
    imgViewStatus->setCenter({CW / 2, CH / 3});
    container_->addSubview(imgViewStatus);

    ui::Size box = sizeOf(themeImage("result_info_bg.png"));
    // The sample wraps at the width of the box image, and the measured width becomes the label's
    // width. reload() measures later texts against that same width.
    ui::Size text = ui::measureText(kSampleStatus, ui::Font::systemFont(18), {box.width, 2 * CH / 3});
    imgViewResultInfoBg = ui::create<ui::ImageView>();
    container_->addSubview(imgViewResultInfoBg);
    labelResultStatus = ui::create<ui::Label>(ui::Rect(0, 0, text.width, text.height));
    labelResultStatus->setTextColor(themeColor("textcolor_1"));
    labelResultStatus->setTextAlignment(ui::TextAlignment::Center);
    labelResultStatus->setBackgroundColor(ui::Color::clear());
    labelResultStatus->setFont(ui::Font::systemFont(18));
    labelResultStatus->setNumberOfLines(0);
    labelResultStatus->setLineBreakMode(ui::LineBreakMode::WordWrap);
    // The label is a child of the box, so layoutBox() centres it in the box's own coordinates and
    // it moves along with the box.
    imgViewResultInfoBg->addSubview(labelResultStatus);
    // This has to come before the bottom buttons are made, because they copy the x position and
    // width the box gets here.
    layoutBox(text.height);

    // The page owns the button and the button owns its handler, so a strong pointer in the handler
    // would keep the page alive for good.
    std::weak_ptr<ZVPayResultView> weak = std::static_pointer_cast<ZVPayResultView>(shared());
    auto bottomButton = [&](const char* title) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        // Both bottom buttons get this same frame, 55 high with 20 points left below it, so they
        // must not be visible together.
        b->setFrame({imgViewResultInfoBg->frame().origin.x, CH - 75, imgViewResultInfoBg->frame().size.width, 55});
        b->setBackgroundColor(themeColor("othercolor_7"));
        b->setTitle(title);
        b->setTitleColor(themeColor("textcolor_11"));
        b->setCornerRadius(3);
        b->setClipsToBounds(true);
        b->setOpaque(false);
        container_->addSubview(b);
        return b;
    };
    btnRePay = bottomButton("重新支付");
    btnRePay->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto v = weak.lock()) v->onHitbtnRepay();
        },
        ui::TouchUpInside);
    btnPlayNow = bottomButton("立即观看");
    btnPlayNow->setHidden(true);
}

// With an image 120 high, a text of 70 just fits (70 + 50 = 120) and the plain image is used; a
// text of 71 makes the box 121 high with the resizable image. The width stays that of the image in
// both cases.
void ZVPayResultView::layoutBox(double textHeight) {
    const double CW = container_->frame().size.width;
    auto image = themeImage("result_info_bg.png");
    ui::Size size = sizeOf(image);
    if (size.height < textHeight + 50) {
        size.height = textHeight + 50;
        imgViewResultInfoBg->setImage(image ? image->resizable({20, 10, 10, 10}) : nullptr);
    } else {
        imgViewResultInfoBg->setImage(image);
    }
    const ui::Rect icon = imgViewStatus->frame();
    imgViewResultInfoBg->setFrame({CW / 2 - size.width / 2, icon.origin.y + icon.size.height, size.width, size.height});
    // The text sits 20 points above the middle: in a box 120 high its centre is at 40.
    labelResultStatus->setCenter({size.width / 2, size.height / 2 - 20});
}

void ZVPayResultView::setSerialNumber(const std::optional<std::string>& serialNumber, const std::string& status,
                                      bool isSuccess) {
    serialNumber_ = serialNumber;
    status_ = status;
    isSuccess_ = isSuccess;
}

void ZVPayResultView::reload() {
    ui::Size measured =
        ui::measureText(status_, ui::Font::systemFont(15), {labelResultStatus->frame().size.width, 400});
    layoutBox(measured.height);
    labelResultStatus->setText(status_);
    // The prefix changes here for good: build() wrote "流水号", while each reload writes "订单号".
    labelSerialNumber->setText(numberLine("订单号", serialNumber_));
    imgViewStatus->setImage(themeImage(isSuccess_ ? "result_icon_success.png" : "result_icon_fail.png"));
    // Paying again is offered after a failure alone. After a success the other button reads "完成"
    // and no bottom button is left, as the play button stays hidden too.
    btnRePay->setHidden(isSuccess_);
    btnCancel->setTitle(isSuccess_ ? "完成" : "取消");
    btnPlayNow->setHidden(true);
}

// The notification carries no order or number, so its observer has to know which order is meant.
void ZVPayResultView::onHitbtnRepay() { core::NotificationCenter::defaultCenter().post(kNoticeSendeRepayRequest); }
