/*
 * Offers orders still to be paid on one page and goods for sale on the other. viewDidLoad starts
 * both loads; each runs on a worker queue and fills its page on the main queue. Paying for an
 * order, after a confirming alert, and tapping a product both end in presentSheet. It sets
 * sheetShown_ so that the next appearance loads the orders again. A purchase notice or a
 * successful cancel also reloads the orders, but not the goods.
 */
#include "payui/ZVNonPayOrderViewController.h"

#include <cmath>

#include "foundation/ZVBackButton.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPayUtil.h"
#include "payui/ZVPurchaseProductsViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }

// Shared by all instances of the screen. While one is empty, the matching sheet comes from
// ZVPurchaseProductsViewController.
ZVNonPayOrderViewController::SheetForOrder gSheetForOrder;
ZVNonPayOrderViewController::SheetForGoods gSheetForGoods;

std::string portalTime(double unixSeconds) { return ZVTimeUtil::formatFullDateFromDate(unixSeconds); }

}  // namespace

// Replaces both makers together; passing an empty function brings back the built-in sheet for that
// case.
void ZVNonPayOrderViewController::setPurchaseSheetMakers(SheetForOrder forOrder, SheetForGoods forGoods) {
    gSheetForOrder = std::move(forOrder);
    gSheetForGoods = std::move(forGoods);
}

// Ends the registration made under this object's raw address, which must not outlive it.
ZVNonPayOrderViewController::~ZVNonPayOrderViewController() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// The table is made here, not in viewDidLoad, so that the base class already has it when its own
// viewDidLoad runs. The frame is provisional and is replaced once the view's size is known.
void ZVNonPayOrderViewController::init() {
    ZVUIViewController::init();
    orderTable = ui::create<ui::TableView>(ui::Rect(0, 0, 320, 400));
    orderTable->setTag(kOrderTableTag);
    setVTableView(orderTable);
}

void ZVNonPayOrderViewController::viewDidLoad() {
    ZVUIViewController::viewDidLoad();
    // The observer below captures this weak pointer, so it doesn't keep a dismissed screen alive.
    auto weak = std::weak_ptr<ZVNonPayOrderViewController>(
        std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this()));
    const double W = view()->bounds().size.width, H = view()->bounds().size.height;

    installBackButton(*this);

    // Index 0 is the page at x = 0 with the orders, index 1 the page at x = W with the goods.
    // Titles and pages have to keep the same order.
    orderIndicaterView = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::vector<std::string>{core::localized("待付款"), core::localized("基本商品")}, W, 37,
        std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this()));
    orderIndicaterView->imgvBgAll->setBackgroundColor(themeColor("bgcolor_7"));
    orderIndicaterView->imgvSelected->setBackgroundColor(themeColor("textcolor_8"));
    view()->addSubview(orderIndicaterView);

    const double pagedHeight = H - 37 - 48 - 44 - 20;
    orderIndicaterScrollView = ui::create<ui::ScrollView>(ui::Rect(0, 37, W, pagedHeight));
    orderIndicaterScrollView->pagingEnabled = true;
    orderIndicaterScrollView->showsHorizontalScrollIndicator = false;
    // Brings the end of a swipe to scrollViewDidEndDecelerating, which then updates the strip.
    orderIndicaterScrollView->delegate = std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this());
    view()->addSubview(orderIndicaterScrollView);

    orderTable->setFrame({0, 0, W, pagedHeight});
    orderTable->setBackgroundColor(themeColor("bgcolor_1"));
    orderTable->separatorStyle = 0;
    orderIndicaterScrollView->addSubview(orderTable);
    // Two page widths, so paging stops at 0 and W.
    orderIndicaterScrollView->setContentSize({2 * W, pagedHeight});

    // Lies one page width to the right. The rows scroll vertically in this inner view while the
    // outer one pages sideways.
    basicProductScrollView = ui::create<ui::ScrollView>(ui::Rect(W, 0, W, H));
    basicProductScrollView->setBackgroundColor(themeColor("bgcolor_1"));
    orderIndicaterScrollView->addSubview(basicProductScrollView);

    view()->setBackgroundColor(themeColor("bgcolor_1"));
    // A paid order leaves the list; the announcement says which.
    core::NotificationCenter::defaultCenter().addObserver(this, kNoticePurcharseSuccess,
                                                          [weak](const core::Notification&) {
                                                              // The handler doesn't read the notification; it
                                                              // fetches the whole order list again.
                                                              if (auto s = weak.lock()) s->requestOrders();
                                                          });
    // Both loads come last because they need the views made above: reloadProgramInfo clears the
    // product view at once, and the replies write into the table and the product view.
    requestOrders();
    reloadProgramInfo(kBusinessID);
}

// On the first appearance sheetShown_ is still false, so the load begun in viewDidLoad isn't
// repeated.
void ZVNonPayOrderViewController::viewWillAppear(bool animated) {
    ZVUIViewController::viewWillAppear(animated);
    // Back from a purchase sheet opened here: what it paid is no longer due.
    if (sheetShown_) {
        sheetShown_ = false;
        requestOrders();
    }
}

// Asks for the orders of the last kOrderWindowSeconds, with both ends taken from one clock
// reading.
void ZVNonPayOrderViewController::requestOrders() {
    const double now = core::nowWall();
    std::string end = portalTime(now), start = portalTime(now - kOrderWindowSeconds);
    auto weak = std::weak_ptr<ZVNonPayOrderViewController>(
        std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this()));
    core::dispatch::global().async([weak, start, end] {
        // No error object is passed, so a failed call gives no message; it just leaves the list
        // empty.
        auto orders = ZVPayUtil::sharedSingleton()->getOrderList(start, end, "2", nullptr);
        core::dispatch::main().async([weak, orders] {
            auto self = weak.lock();
            if (!self) return;
            // Status "2" is checked again on arrival, so only waiting orders get pay and cancel
            // buttons: a reply with statuses 2, 1, 2 gives two rows.
            self->arrOrderListWaitingPay.clear();
            if (orders)
                for (const auto& o : *orders)
                    if (o->orderStatus == "2") self->arrOrderListWaitingPay.push_back(o);
            self->orderTable->reloadData();
        });
    });
}

ui::TableViewCellPtr ZVNonPayOrderViewController::createDataCell(ui::TableView& table, ui::IndexPath indexPath) {
    // dataCount() must not exceed the size of arrOrderListWaitingPay, since a row that passes this
    // test indexes the vector directly.
    if (indexPath.row < 0 || indexPath.row >= dataCount()) return ui::create<ui::TableViewCell>();
    auto cell = ZVOrderTableViewCell::initWithCellHeight(kCellViewHeight, arrOrderListWaitingPay[indexPath.row],
                                                         table.bounds().size.width);
    // Makes this screen the receiver of the cell's pay and cancel taps.
    cell->delegate = std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this());
    return cell;
}

// Only asks for confirmation; the sheet opens from clickedButtonAtIndex. A null order is ignored,
// and a locked one gets a notice instead of an alert.
void ZVNonPayOrderViewController::onHitPayButton(const ZVOrderInfoPtr& order) {
    if (!order) return;
    if (ZVOrderPayRecord::isLocked(order->orderID.value_or(""))) {
        ZVProgressHud::sharedSingleton()->showErrorWithStatus("订单正在处理，请稍后付款", 2.0);
        return;
    }
    // Kept for the alert's answer, which carries only a tag and a button index.
    orderWhitchOnHit_ = order;
    auto alert = ui::create<ui::AlertView>("", core::localized("是否确定购买"),
                                           std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this()),
                                           core::localized("取消"), std::vector<std::string>{core::localized("确定")});
    alert->setTag(kPayAlertTag);
    alert->show();
}

// Follows the same steps as paying, including the lock, so an order whose payment is under way
// can't be cancelled from here. The tag leads the answer to the cancel branch.
void ZVNonPayOrderViewController::onHitCancleButton(const ZVOrderInfoPtr& order) {
    if (!order) return;
    if (ZVOrderPayRecord::isLocked(order->orderID.value_or(""))) {
        ZVProgressHud::sharedSingleton()->showErrorWithStatus("订单正在处理，暂时不能取消", 2.0);
        return;
    }
    orderWhitchOnHit_ = order;
    auto alert = ui::create<ui::AlertView>("", core::localized("是否确定取消"),
                                           std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this()),
                                           core::localized("取消"), std::vector<std::string>{core::localized("确定")});
    alert->setTag(kCancelAlertTag);
    alert->show();
}

// Index 1 confirms; another button closes the alert with no further effect.
void ZVNonPayOrderViewController::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (index != 1 || !orderWhitchOnHit_) return;
    if (alert.tag() == kPayAlertTag) {
        presentSheet(gSheetForOrder ? gSheetForOrder(orderWhitchOnHit_)
                                    : ZVPurchaseProductsViewController::initWithOrder(orderWhitchOnHit_));
    } else if (alert.tag() == kCancelAlertTag) {
        // The worker gets its own copy of the ID, so the cancellation doesn't depend on the screen
        // or on a later tap.
        std::string orderID = orderWhitchOnHit_->orderID.value_or("");
        auto weak = std::weak_ptr<ZVNonPayOrderViewController>(
            std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this()));
        core::dispatch::global().async([weak, orderID] {
            int64_t result = ZVPayUtil::sharedSingleton()->cancellationOfOrder(orderID, nullptr);
            core::dispatch::main().async([weak, result] {
                auto self = weak.lock();
                if (!self) return;
                // Zero means cancelled, and a fresh request then removes the order from the list.
                // A failure leaves the rows in place.
                if (result == 0) {
                    ZVProgressHud::sharedSingleton()->showSuccessWithStatus("成功取消", 1.5);
                    self->requestOrders();
                } else {
                    ZVProgressHud::sharedSingleton()->showErrorWithStatus("取消失败", 1.5);
                }
            });
        });
    }
}

void ZVNonPayOrderViewController::presentSheet(const std::shared_ptr<ui::ViewController>& sheet) {
    // A missing sheet returns before the flag is set, so the next appearance doesn't load for
    // nothing.
    if (!sheet) return;
    // Tells viewWillAppear to fetch the orders again once the sheet has closed.
    sheetShown_ = true;
    auto nav = navigationController();
    if (nav) nav->presentViewController(sheet, true);
    else presentViewController(sheet, true);
}

void ZVNonPayOrderViewController::reloadProgramInfo(const std::string& businessID) {
    // Walks a copy, because removing a view changes the subview list that the loop would otherwise
    // be reading.
    for (auto& sub : std::vector<std::shared_ptr<ui::View>>(basicProductScrollView->subviews()))
        sub->removeFromSuperview();
    businessID_ = businessID;
    auto weak = std::weak_ptr<ZVNonPayOrderViewController>(
        std::static_pointer_cast<ZVNonPayOrderViewController>(shared_from_this()));
    core::dispatch::global().async([weak, businessID] {
        // Shared ownership keeps the error alive from the worker, which fills it, to the
        // main-queue block, which reads it after the worker has finished.
        auto error = std::make_shared<ZVError>();
        auto goods = ZVPayUtil::sharedSingleton()->getGoodsList(businessID, error.get());
        core::dispatch::main().async([weak, goods, error] {
            auto self = weak.lock();
            if (!self) return;
            // A failed call and an empty list end alike: the page stays blank, and a notice
            // appears only if the error has text.
            self->arrGoods = goods.value_or(std::vector<ZVGoodsInfoPtr>());
            if (self->arrGoods.empty()) {
                if (auto message = error->errorMessage(); message && !message->empty())
                    ZVProgressHud::sharedSingleton()->showErrorWithStatus(*message, 1.5);
                return;
            }
            const double W = self->basicProductScrollView->frame().size.width;
            double y = 0;
            for (size_t i = 0; i < self->arrGoods.size(); ++i) {
                const ZVGoodsInfo& g = *self->arrGoods[i];
                auto row = ui::Button::withType(ui::Button::Type::Custom);
                row->setFrame({0, y, W, kGoodsRowHeight});
                row->setBackgroundColor(ui::Color::clear());
                // The tag carries the index into arrGoods, which onHitBtnProd gets back by
                // subtracting the base: the third row has base + 2.
                row->setTag(kGoodsTagBase + static_cast<int>(i));
                // Text starts at 20 and is W - 110 wide, so it ends at W - 90, where the price
                // column begins. With W = 320, text fills 20 to 230 and the price 230 to 320.
                auto name = ui::create<ui::Label>(ui::Rect(20, 0, W - 110, 45));
                name->setTextColor(themeColor("textcolor_1"));
                name->setFont(ui::Font::systemFont(15));
                name->setText(g.goodsName.value_or(""));
                row->addSubview(name);
                auto price = ui::create<ui::Label>(ui::Rect(W - 90, 0, 90, 90));
                price->setTextColor(themeColor("textcolor_8"));
                price->setTextAlignment(ui::TextAlignment::Center);
                price->setFont(ui::Font::systemFont(30));
                // A long price shrinks to fit its 90 points, from size 30 down to no less than 20.
                price->setAdjustsFontSizeToFitWidth(true);
                price->setMinimumFontSize(20);
                price->setText("￥" + g.goodsPrices.value_or(""));
                row->addSubview(price);
                auto des = ui::create<ui::Label>(ui::Rect(20, 45, W - 110, 45));
                des->setNumberOfLines(0);
                des->setLineBreakMode(ui::LineBreakMode::WordWrap);
                des->setFont(ui::Font::systemFont(15));
                des->setTextColor(themeColor("textcolor_4"));
                des->setText(g.goodsDes.value_or(""));
                // Measures the description at the width of the text column, then gives the label
                // that size, so its height follows the wrapped text.
                ui::Size fit = ui::measureText(des->text(), des->font(), {W - 110, 0});
                des->setFrame({20, 45, fit.width, fit.height});
                row->addSubview(des);
                auto line = ui::create<ui::ImageView>(ui::Rect(0, 89, W, 1));
                line->setImage(UIImage_ZVThemeManager::ZVimageNamed("live_line_leftright_1.png"));
                row->addSubview(line);
                // The row belongs to this screen's view tree, so a strong capture would form a
                // cycle and neither would be freed.
                row->addTarget(
                    self.get(),
                    [weak](ui::Control& c) {
                        if (auto s = weak.lock()) s->onHitBtnProd(c);
                    },
                    ui::TouchUpInside);
                self->basicProductScrollView->addSubview(row);
                y += kGoodsRowHeight;
            }
            // After the loop y is the total height: three rows give 3 * kGoodsRowHeight. The width
            // equals the view's own, so this page has no sideways scrolling to compete with the
            // paging.
            self->basicProductScrollView->setContentSize({W, y});
        });
    });
}

// Turns the button's tag back into an index and ignores it if it lies outside the current goods.
// No alert comes first; the sheet opens at once.
void ZVNonPayOrderViewController::onHitBtnProd(ui::Control& button) {
    int index = button.tag() - kGoodsTagBase;
    if (index < 0 || index >= static_cast<int>(arrGoods.size())) return;
    presentSheet(gSheetForGoods ? gSheetForGoods(arrGoods[index])
                                : ZVPurchaseProductsViewController::initWithGoodInfo(arrGoods[index]));
}

// Scrolls to the page of the tapped title: index 1 at width 320 gives x = 320.
void ZVNonPayOrderViewController::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&, int index) {
    orderIndicaterScrollView->setContentOffset({index * view()->bounds().size.width, 0}, true);
}

// Only the paging view moves the strip; other scroll views are passed to the base class. The floor
// of offset / width is the page number, and a zero width is skipped to avoid dividing by it.
void ZVNonPayOrderViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView != orderIndicaterScrollView.get()) {
        ZVUIViewController::scrollViewDidEndDecelerating(scrollView);
        return;
    }
    double width = view()->bounds().size.width;
    if (width > 0)
        orderIndicaterView->setNameButtonSelectWithIndex(
            static_cast<int>(std::floor(scrollView.contentOffset().x / width)));
}

// Observers get kNotiCancleOrderPay before the dismissal begins, while this screen is still
// presented.
void ZVNonPayOrderViewController::backAction() {
    core::NotificationCenter::defaultCenter().post(kNotiCancleOrderPay);
    dismissViewControllerAnimated(true);
}
