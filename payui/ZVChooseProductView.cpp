/*
 * Shows the goods of one programme as tappable rows under a balance bar and hands the tapped item
 * to the delegate. reloadProgramInfo empties the page and asks ZVPayServices for the goods on a
 * global queue; the answer comes back to the main queue, where it becomes rows, an error notice or
 * a line saying there is nothing to buy. A row's tag gives its place in goodsList_, so a tag has a
 * meaning only against the list it was built from. init has to run before the other methods, since
 * it creates the views they fill.
 */
#include "payui/ZVChooseProductView.h"

#include "payui/ZVPageParts.h"
#include "payui/ZVPayServices.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"

using namespace zvpay;

void ZVChooseProductView::init() {
    ZVChooseProductPage::init();
    const double W = frame().size.width;
    auto bar = makeTopBar(*this, "选择商品", 44, true);
    btnPrev = bar.back;
    btnCancel = bar.cancel;
    labelTitle = bar.title;
    auto balanceBar = filled({0, 46, W, 40}, "color_bg_2");
    bar.content->addSubview(balanceBar);
    balanceLabel = label({20, 0, W - 100, 40}, "未查询到余额，取消重试", "textcolor_1", 15);
    balanceLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    balanceBar->addSubview(balanceLabel);
    rechargeBtn = ui::Button::withType(ui::Button::Type::Custom);
    rechargeBtn->setFrame({W - 70, 5, 60, 30});
    rechargeBtn->setTitle(core::localized("充值"));
    rechargeBtn->setTitleColor(ui::Color::white(1));
    rechargeBtn->setBackgroundColor(themeColor("othercolor_10"));
    rechargeBtn->setCornerRadius(5);
    balanceBar->addSubview(rechargeBtn);
    const double top = balanceBar->frame().maxY();
    scrollView = ui::create<ui::ScrollView>(ui::Rect(0, top, W, bar.content->frame().size.height - top));
    scrollView->setBackgroundColor(themeColor("bgcolor_1"));
    bar.content->addSubview(scrollView);
}

void ZVChooseProductView::reloadProgramInfo(const std::string& programID) {
    businessID_ = programID;
    if (programID == kBasicGoods) labelTitle->setText(core::localized("基本商品"));
    else btnPrev->setHidden(true);
    // Removing a view changes the scroll view's own list, so the loop walks a copy.
    for (auto v : std::vector<std::shared_ptr<ui::View>>(scrollView->subviews())) v->removeFromSuperview();
    // showGoods places rows from bottom_ on; without this reset a reload would start below the
    // former rows.
    bottom_ = 0;
    scrollView->setContentSize({scrollView->frame().size.width, 0});
    // Only the newest load may fill the page.
    const uint64_t generation = ++generation_;
    std::weak_ptr<ZVChooseProductView> weak = std::static_pointer_cast<ZVChooseProductView>(shared());
    core::dispatch::global().async([weak, programID, generation] {
        // The error object is shared because the main-queue block reads it after this worker block
        // has ended.
        auto error = std::make_shared<ZVError>();
        auto goods = ZVPayServices::shared()->getGoodsList(programID, error.get());
        core::dispatch::main().async([weak, goods = std::move(goods), error, generation] {
            auto self = weak.lock();
            // If P1 is loaded as generation 1 and P2 as 2, a late answer for P1 finds generation_
            // at 2 and is dropped here.
            if (!self || generation != self->generation_) return;
            if (goods && !goods->empty()) {
                self->showGoods(*goods);
                return;
            }
            const auto& message = error->errorMessage();
            // A message from the service wins over an empty list. Null goods without a message
            // leave the page empty and show no notice.
            if (message && !message->empty()) return hud()->showErrorWithStatus(*message, 1.5);
            // An answer with no goods in it: the page says so instead of staying blank.
            if (goods) self->showNoGoods();
        });
    });
}

void ZVChooseProductView::showNoGoods() {
    auto none = label({20, 20, scrollView->frame().size.width - 40, 30}, "没有可购买的商品", "textcolor_4", 15);
    none->setTextAlignment(ui::TextAlignment::Center);
    scrollView->addSubview(none);
}

void ZVChooseProductView::showGoods(const std::vector<ZVGoodsInfoPtr>& goods) {
    goodsList_ = goods;
    const double W = scrollView->frame().size.width;
    std::weak_ptr<ZVChooseProductView> weak = std::static_pointer_cast<ZVChooseProductView>(shared());
    for (size_t i = 0; i < goods.size(); ++i) {
        const ZVGoodsInfoPtr& item = goods[i];
        auto row = ui::Button::withType(ui::Button::Type::Custom);
        // Three goods get tops 0, 90 and 180 and tags 1000 to 1002, which leaves bottom_ at 270.
        row->setFrame({0, bottom_, W, kRowHeight});
        row->setTag(kTagFirstGoods + static_cast<int>(i));
        row->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitBtnProd(c);
            },
            ui::TouchUpInside);
        auto name = label({20, 0, W - 110, 45}, "", "textcolor_1", 15);
        name->setText(item ? item->goodsName.value_or("") : "");
        row->addSubview(name);
        auto price = label({W - 90, 0, 90, 90}, "", "textcolor_8", 30);
        price->setText("\uFFE5" + (item ? item->goodsPrices.value_or("") : ""));
        price->setTextAlignment(ui::TextAlignment::Center);
        price->setAdjustsFontSizeToFitWidth(true);
        price->setMinimumFontSize(20);
        row->addSubview(price);
        const std::string des = item ? item->goodsDes.value_or("") : "";
        auto desLabel = label({20, 45, W - 110, 40}, "", "textcolor_4", 15);
        desLabel->setText(des);
        desLabel->setNumberOfLines(2);
        desLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
        const ui::Size size = ui::measureText(des, desLabel->font(), {W - 110, 0}, ui::LineBreakMode::WordWrap, 2);
        desLabel->setFrame({20, 45, W - 110, size.height});
        row->addSubview(desLabel);
        row->addSubview(rowLine(kRowHeight - 1, W));
        // Touches pass through the texts to the row button, whose tag tells which item it is.
        for (auto& v : row->subviews()) v->setUserInteractionEnabled(false);
        scrollView->addSubview(row);
        bottom_ = row->frame().maxY();
    }
    scrollView->setContentSize({W, bottom_});
}

void ZVChooseProductView::onHitBtnProd(ui::Control& sender) {
    const int index = sender.tag() - kTagFirstGoods;
    // Tag 1001 gives index 1. A tag outside the current list is ignored instead of reading past
    // its end.
    if (index < 0 || static_cast<size_t>(index) >= goodsList_.size()) return;
    if (auto d = delegate.lock()) d->didChooseGoods(goodsList_[static_cast<size_t>(index)]);
}

// A text keeps its digits, so "12.50" stays "12.50", while the number 12.5 is written as "12.5".
// An empty text, null or an object gives nullopt.
std::optional<std::string> ZVChooseProductView::balanceText(const core::Json& balance) {
    if (balance.is_string() && !balance.get<std::string>().empty()) return balance.get<std::string>();
    if (balance.is_number()) return core::json::dump(balance);
    return std::nullopt;
}

void ZVChooseProductView::setBalance(const core::Json& balance) {
    // The raw value is kept even when it cannot be shown, so balance() returns just what was set.
    balance_ = balance;
    if (auto text = balanceText(balance)) balanceLabel->setText(core::localized("账户余额：") + "\uFFE5" + *text);
    else balanceLabel->setText(core::localized("未查询到余额，取消重试"));
}
