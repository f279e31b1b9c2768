/*
 * Builds one order row in code, fills it from an order and passes taps on its two buttons to a
 * delegate. The factory creates the cell, stores height and order, lays out the views and then
 * sets the texts, an order the later steps depend on. Vertical positions derive from the cell
 * height, while the buttons are placed from the right edge. The row changes nothing itself: a tap
 * hands the stored order to the delegate, which decides what happens.
 */
#include "payui/ZVOrderTableViewCell.h"

#include "pay/ZVMoney.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }

std::shared_ptr<ui::Label> label(ui::Rect frame, double size, const char* color) {
    auto l = ui::create<ui::Label>(frame);
    l->setFont(ui::Font::systemFont(size));
    l->setTextColor(themeColor(color));
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

}  // namespace

// The height must be stored before build, which reads it, and the labels must exist before the
// texts are set. A null order gives a laid-out row with empty values and both buttons visible.
std::shared_ptr<ZVOrderTableViewCell> ZVOrderTableViewCell::initWithCellHeight(double cellHeight,
                                                                               const ZVOrderInfoPtr& order,
                                                                               double width) {
    auto cell = ui::create<ZVOrderTableViewCell>();
    cell->cellHeight_ = cellHeight;
    cell->orderInfo_ = order;
    cell->build(width);
    if (order) cell->setTextInView();
    return cell;
}

void ZVOrderTableViewCell::build(double width) {
    // At a height of 140 the top band is 35 high, the name starts at 45, the count line at 73.5
    // and the time line at 93.5.
    const double h = cellHeight_, band = h * 0.25;
    setFrame({0, 0, width, h});
    setBackgroundColor(ui::Color::clear());
    selectionStyle = SelectionStyle::None;

    auto top = ui::create<ui::View>(ui::Rect(0, 0, width, band));
    top->setBackgroundColor(themeColor("bgcolor_3"));
    addSubview(top);
    orderID = label({20, 0, width - 20, band}, 16, "textcolor_4");
    top->addSubview(orderID);

    leftOrderPrice = label({0, band + 20, 70, h * 0.25 + 15}, 18, "textcolor_8");
    leftOrderPrice->setTextAlignment(ui::TextAlignment::Center);
    leftOrderPrice->setAdjustsFontSizeToFitWidth(true);
    addSubview(leftOrderPrice);

    orderName = label({70, band + 10, 150, 28.5}, 18, "textcolor_1");
    addSubview(orderName);
    const double countTop = band + 10 + 28.5;
    auto countCaption = label({70, countTop, 62, 20}, 14, "textcolor_4");
    countCaption->setText("商品数量:");
    addSubview(countCaption);
    orderPrice = label({132, countTop, 138, 20}, 14, "textcolor_4");
    addSubview(orderPrice);
    auto timeCaption = label({70, countTop + 20, 62, 20}, 14, "textcolor_4");
    timeCaption->setText("下单时间:");
    addSubview(timeCaption);
    orderTime = label({132, countTop + 20, 138, 20}, 14, "textcolor_4");
    addSubview(orderTime);

    // The button handlers hold the cell weakly, because the cell owns the buttons and a strong
    // capture would form a cycle that never frees it. Taking this pointer needs a cell already
    // owned by a shared_ptr, so build can't run from the constructor.
    std::weak_ptr<ZVOrderTableViewCell> weak = std::static_pointer_cast<ZVOrderTableViewCell>(shared());
    auto button = [&](double y, const char* title, const char* color, const char* image) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame({width - 6 - 45, y, 45, 28});
        b->setTitle(title);
        b->setTitleColor(themeColor(color));
        b->titleLabel()->setFont(ui::Font::systemFont(14));
        b->setBackgroundImage(UIImage_ZVThemeManager::ZVimageNamed(image));
        addSubview(b);
        return b;
    };
    payButton = button(band + 17, "付款", "textcolor_7", "commen_button_play_wordless.png");
    payButton->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto c = weak.lock()) c->onHitPayButtonInView();
        },
        ui::TouchUpInside);
    // Measured from the bottom: at height 140 it spans 95 to 123, which mirrors the 17 points
    // between the band and the pay button.
    cancleButton = button(h - 17 - 28, "取消", "textcolor_4", "btn_cancel.png");
    cancleButton->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto c = weak.lock()) c->onHitCancleButtonInView();
        },
        ui::TouchUpInside);

    auto line = ui::create<ui::ImageView>(ui::Rect(0, h - 1, width, 1));
    line->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_split_line_deep_horizontal.png"));
    addSubview(line);
}

// Checks only for exactly 14 digits, not for a valid date, so a month of 13 would be formatted
// too.
std::string ZVOrderTableViewCell::displayTime(const std::string& t) {
    if (t.size() != 14) return t;
    for (char c : t)
        if (c < '0' || c > '9') return t;
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(8, 2) + ":" + t.substr(10, 2) +
           ":" + t.substr(12, 2);
}

// A missing total and one that ZVMoney can't parse look the same to the user, and neither is shown
// as zero.
std::string ZVOrderTableViewCell::displayPrice(const std::optional<std::string>& totalPrice) {
    auto money = totalPrice ? ZVMoney::parse(*totalPrice) : std::nullopt;
    return money ? "￥" + money->text() : "￥--";
}

void ZVOrderTableViewCell::setTextInView() {
    if (!orderInfo_) return;
    const ZVOrderInfo& o = *orderInfo_;
    orderID->setText("订单号:" + o.orderID.value_or("(null)"));
    leftOrderPrice->setText(displayPrice(o.totalPrice));
    orderPrice->setText(o.goodsAmount.value_or("(null)"));
    orderName->setText(o.goodsName.value_or("(null)"));
    orderTime->setText(displayTime(o.orderDate.value_or("")));
    // Status "2" shows both buttons and "1" hides both. For any other or missing status they keep
    // their present state, which in a newly built row is visible.
    if (o.orderStatus == "2" || o.orderStatus == "1") {
        bool waiting = o.orderStatus == "2";
        payButton->setHidden(!waiting);
        cancleButton->setHidden(!waiting);
    }
}

void ZVOrderTableViewCell::onHitPayButtonInView() {
    // The delegate is held weakly, so a tap after it is gone does nothing. The order passed on is
    // null if the row was made without one.
    if (auto d = delegate.lock()) d->onHitPayButton(orderInfo_);
}

void ZVOrderTableViewCell::onHitCancleButtonInView() {
    if (auto d = delegate.lock()) d->onHitCancleButton(orderInfo_);
}
