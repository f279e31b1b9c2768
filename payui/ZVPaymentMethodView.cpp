/*
 * Shows the ways to pay one order online and turns a tap on a row into a delegate call. init
 * builds the order strip, the scroll area and the two rows; setPrice then fills in the price and
 * order number and decides whether the card row shows. init has to run first, because setPrice
 * works on the labels and buttons it creates. A tap starts no payment here and does nothing when
 * no delegate is alive.
 */
#include "payui/ZVPaymentMethodView.h"

#include "pay/ZVMoney.h"
#include "payui/ZVPageParts.h"

using namespace zvpay;

void ZVPaymentMethodView::init() {
    ZVPaymentMethodPage::init();
    const double W = frame().size.width;
    auto bar = makeTopBar(*this, "支付方式", 44, true, "textcolor_10");
    btnPrev = bar.back;
    btnCancel = bar.cancel;
    auto strip = ui::create<ui::View>(ui::Rect(0, 46, W, 45));
    bar.content->addSubview(strip);
    labGoodPrice = label({10, 0, 80, 45}, "", "textcolor_8", 18);
    strip->addSubview(labGoodPrice);
    labOrderID = label({110, 0, 220, 45}, "", "textcolor_4", 15);
    strip->addSubview(labOrderID);
    const double top = strip->frame().maxY();
    scrollView = ui::create<ui::ScrollView>(ui::Rect(0, top, W, bar.content->frame().size.height - top));
    scrollView->setBackgroundColor(themeColor("bgcolor_1"));
    bar.content->addSubview(scrollView);

    // The tap handlers hold the page weakly: the page owns the buttons, so a shared pointer in
    // them would form a cycle and keep the page alive.
    std::weak_ptr<ZVPaymentMethodView> weak = std::static_pointer_cast<ZVPaymentMethodView>(shared());
    auto row = [&](int index, int tag, const char* icon, const std::string& text, void (ZVPaymentMethodView::*fn)()) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame({0, index * kRowHeight, W, kRowHeight});
        b->setTag(tag);
        b->addSubview(rowLine(kRowHeight - 1, W));
        auto image = ui::create<ui::ImageView>(ui::Rect(20, 22, 75, 30));
        image->setImage(themeImage(icon));
        b->addSubview(image);
        auto l =
            label({image->frame().maxX() + 20, 0, W - image->frame().maxX() - 20, kRowHeight}, text, "textcolor_1", 18);
        b->addSubview(l);
        // The line, icon and label give up their touches, so a tap on them still counts as a tap
        // on the button.
        for (auto& v : b->subviews()) v->setUserInteractionEnabled(false);
        b->addTarget(
            this,
            [weak, fn](ui::Control&) {
                if (auto s = weak.lock()) ((*s).*fn)();
            },
            ui::TouchUpInside);
        scrollView->addSubview(b);
        return b;
    };
    btnTrossel = row(0, kTagTrossel, "icon_trossel.png", "Trossel支付", &ZVPaymentMethodView::onHitBtnTrossel);
    btnAliPay = row(1, kTagAliPay, "icon_zhifubao.png", "支付宝支付", &ZVPaymentMethodView::onHitBtnAliPay);
}

void ZVPaymentMethodView::setPrice(const std::string& price, const std::string& orderID) {
    // A text that is not an amount counts as nothing to pay by card.
    const auto amount = ZVMoney::parse(price);
    // 100 fen are one yuan: "0.99" gives 99 and hides the card row, "1" gives 100 and shows it.
    const bool cardAllowed = amount && amount->fen() >= 100;
    btnTrossel->setHidden(!cardAllowed);
    ui::Rect f = btnTrossel->frame();
    // The second row is placed from the card row's fixed frame, at y 74 below it or at 0 in its
    // place, so repeated calls don't add up.
    if (cardAllowed) f.origin.y = f.maxY();
    btnAliPay->setFrame(f);
    labGoodPrice->setText("\uFFE5" + price);
    labOrderID->setText(core::localized("订单号") + ":" + orderID);
}

void ZVPaymentMethodView::onHitBtnTrossel() {
    if (auto d = delegate.lock()) d->didChoosePayByTrossel(*this);
}

void ZVPaymentMethodView::onHitBtnAliPay() {
    if (auto d = delegate.lock()) d->didChoosePayByAliPay(*this);
}
