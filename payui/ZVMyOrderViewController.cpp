/*
 * Shows goods orders on two side-by-side tables and lets the user pay for or cancel one. Loads go
 * through tryToGetOrderInfoListWithTime, whether they start from an appearance, the drop-down, a
 * purchase notice or a successful cancel. It fetches both lists on a worker queue, then fills them
 * and reloads the tables on the main queue. currentTime holds the chosen period between loads, and
 * generation_ drops replies that a newer load has overtaken. A tap on a row button stores its
 * order in orderWhitchOnHit_ before the alert opens, because the alert's answer brings back only a
 * button index.
 */
#include "payui/ZVMyOrderViewController.h"

#include <cmath>

#include "foundation/ZVBackButton.h"
#include "foundation/ZVTimeUtil.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "payui/ZVPageParts.h"
#include "payui/ZVPayServices.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "shell/ZVPreferenceUtil.h"

using namespace zvpay;

// Seconds for a drop-down row, at 86400 a day: row 1 gives 90 * 86400 = 7776000 and row 2 gives
// 180 * 86400 = 15552000. Row 0 and unknown values fall to the default of 30 days.
double ZVMyOrderViewController::periodSeconds(int64_t index) {
    switch (index) {
    case 1: return 7776000;
    case 2: return 15552000;
    default: return 2592000;
    }
}

// The notification centre knows this object by its raw address, so the registration has to end
// before the memory goes. The timer holds only a weak pointer; invalidating it just stops a
// pointless wake-up.
ZVMyOrderViewController::~ZVMyOrderViewController() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    if (reloadTimer_) reloadTimer_->invalidate();
}

// Needs a shared_ptr that already owns the object, so it can't be called from the constructor or
// the destructor.
std::shared_ptr<ZVMyOrderViewController> ZVMyOrderViewController::self() {
    return std::static_pointer_cast<ZVMyOrderViewController>(shared_from_this());
}

void ZVMyOrderViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    std::weak_ptr<ZVMyOrderViewController> weak = self();
    const double W = view()->bounds().size.width, H = view()->bounds().size.height;
    view()->setBackgroundColor(themeColor("bgcolor_1"));
    installBackButton(*this);

    // Title order is page order: index 0 is the waiting page at x = 0, index 1 the completed page
    // at x = W. The scroll callbacks convert between index and offset on that basis.
    orderIndicaterView = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::vector<std::string>{core::localized("待付款"), core::localized("已完成")}, W, 37, self());
    orderIndicaterView->imgvBgAll->setBackgroundColor(themeColor("bgcolor_7"));
    orderIndicaterView->imgvSelected->setBackgroundColor(themeColor("textcolor_8"));
    view()->addSubview(orderIndicaterView);

    auto caption = label({20, 37, 100, 45}, "查询时间：", "textcolor_1", 18);
    view()->addSubview(caption);
    // Row order must match periodSeconds, because the chosen row number is stored in currentTime
    // and passed there unchanged.
    const std::vector<std::string> periods{core::localized("最近一个月"), core::localized("最近三个月"),
                                           core::localized("最近六个月")};
    dropDown = ui::create<ZVDropDownView>(ui::Rect(caption->frame().maxX() + 50, 42, 130, 35));
    dropDown->setTableArray(periods);
    dropDown->button->setTitle(dropDown->tableArray().front());
    dropDown->setDelegate(self());
    auto line = ui::create<ui::ImageView>(ui::Rect(0, caption->frame().maxY(), W, 1));
    line->setImage(themeImage("common_split_line_deep_horizontal.png"));
    view()->addSubview(line);

    const double top = line->frame().maxY() + 2;
    // The 37 and 48 cover what lies above the pages: the strip ends at 37, the caption at 37 + 45
    // = 82, and the 1-point line plus a gap of 2 bring top to 85.
    const double pagedHeight = H - 37 - 48 - 44 - 20;
    orderIndicaterScrollView = ui::create<ui::ScrollView>(ui::Rect(0, top, W, pagedHeight));
    orderIndicaterScrollView->pagingEnabled = true;
    orderIndicaterScrollView->showsHorizontalScrollIndicator = false;
    orderIndicaterScrollView->delegate = self();
    orderIndicaterScrollView->setContentSize({2 * W, pagedHeight});
    view()->addSubview(orderIndicaterScrollView);
    // Builds one page. The tag is what listFor later uses to pick the table's orders, so a table
    // with another tag would stay empty.
    auto table = [&](int page, int tag) {
        auto t = ui::create<ui::TableView>(ui::Rect(page * W, 0, W, pagedHeight));
        t->setTag(tag);
        t->setBackgroundColor(themeColor("bgcolor_1"));
        t->separatorStyle = 0;
        t->setDataSource(self());
        t->setDelegate(self());
        orderIndicaterScrollView->addSubview(t);
        return t;
    };
    waitingTable = table(0, kWaitingTableTag);
    completedTable = table(1, kCompletedTableTag);
    // The drop-down opens over the pages, so it comes last.
    view()->addSubview(dropDown);

    // A paid order moves from one page to the other.
    core::NotificationCenter::defaultCenter().addObserver(this, kNoticePurcharseSuccess,
                                                          [weak](const core::Notification&) {
                                                              // Captures a weak pointer so that the registration
                                                              // doesn't keep the screen alive after it is
                                                              // dismissed.
                                                              if (auto s = weak.lock()) s->purchaseSuccess();
                                                          });
}

// Without a current user no request goes out and the tables keep the rows they have. currentTime
// starts at 0, so the first load covers 30 days.
void ZVMyOrderViewController::viewWillAppear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillAppear(animated);
    // The period on show is the one asked for again.
    if (ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent)) tryToGetOrderInfoListWithTime(currentTime);
}

// A screen inside a navigation controller is dismissed through it, so the whole stack closes;
// otherwise the screen dismisses itself.
void ZVMyOrderViewController::backAction() {
    if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
    else dismissViewControllerAnimated(true);
}

void ZVMyOrderViewController::tryToGetOrderInfoListWithTime(int64_t period) {
    // Both ends of the range come from one reading of the clock, so they lie exactly one period
    // apart.
    const double now = core::nowWall();
    const std::string end = ZVTimeUtil::formatFullDateFromDate(now);
    const std::string start = ZVTimeUtil::formatFullDateFromDate(now - periodSeconds(period));
    // Each load takes its own number here, before the work is queued. If load 4 is still running
    // when the drop-down starts load 5, reply 4 finds generation_ at 5 and is dropped.
    const uint64_t generation = ++generation_;
    std::weak_ptr<ZVMyOrderViewController> weak = self();
    core::dispatch::global().async([weak, start, end, generation] {
        auto services = ZVPayServices::shared();
        ZVError completedError, waitingError;
        // Status "1" selects completed orders and "2" waiting ones. The two calls run one after
        // the other, and the tables change only when both have returned.
        auto completed = services->getOrderList4Kostrel(start, end, "1", "1", &completedError);
        auto waiting = services->getOrderList4Kostrel(start, end, "2", "1", &waitingError);
        // The lists and generation_ are used on the main queue only, so they need no lock.
        core::dispatch::main().async([weak, completed, waiting, generation] {
            auto s = weak.lock();
            if (!s || generation != s->generation_) return;
            // A call that returned no list counts as an empty one, so that page loses its earlier
            // rows.
            s->arrOrderListCompletePay = completed.value_or(std::vector<ZVOrderInfoPtr>());
            s->arrOrderListWaitingPay = waiting.value_or(std::vector<ZVOrderInfoPtr>());
            s->reloadAllOrderTables();
        });
    });
}

// Finds the tables among the pages by type, so other subviews of the scroll view are passed over.
void ZVMyOrderViewController::reloadAllOrderTables() {
    for (auto& v : orderIndicaterScrollView->subviews())
        if (auto t = std::dynamic_pointer_cast<ui::TableView>(v)) t->reloadData();
}

// Restarts the wait on each notice: two purchases 0.5 s apart lead to one load, 1 s after the
// second. The period is read when the timer fires, so a change made during the wait counts.
void ZVMyOrderViewController::purchaseSuccess() {
    if (reloadTimer_) reloadTimer_->invalidate();
    std::weak_ptr<ZVMyOrderViewController> weak = self();
    reloadTimer_ = core::RunLoop::main().schedule(kReloadAfterPurchase, false, [weak](core::Timer&) {
        if (auto s = weak.lock()) s->tryToGetOrderInfoListWithTime(s->currentTime);
    });
}

// Returns null for a table with an unknown tag; the callers turn that into zero rows or a blank
// cell.
const std::vector<ZVOrderInfoPtr>* ZVMyOrderViewController::listFor(const ui::TableView& table) const {
    if (table.tag() == kWaitingTableTag) return &arrOrderListWaitingPay;
    if (table.tag() == kCompletedTableTag) return &arrOrderListCompletePay;
    return nullptr;
}

int ZVMyOrderViewController::numberOfRows(ui::TableView& table, int) {
    auto list = listFor(table);
    return list ? static_cast<int>(list->size()) : 0;
}

ui::TableViewCellPtr ZVMyOrderViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto list = listFor(table);
    // The negative test comes before the cast, since -1 as size_t would become a huge number. A
    // row beyond the list gets a blank cell.
    if (!list || ip.row < 0 || static_cast<size_t>(ip.row) >= list->size()) return ui::create<ui::TableViewCell>();
    auto cell = ZVOrderTableViewCell::initWithCellHeight(kCellViewHeight, (*list)[static_cast<size_t>(ip.row)],
                                                         table.bounds().size.width);
    // Sends the cell's pay and cancel taps to onHitPayButton and onHitCancleButton here.
    cell->delegate = self();
    return cell;
}

void ZVMyOrderViewController::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&, int index) {
    orderIndicaterScrollView->setContentOffset({index * view()->bounds().size.width, 0}, true);
}

// Matches the strip to the page after a swipe: at width 320, offset 320 gives 320 / 320 = 1, the
// completed page. The width test prevents a division by zero.
void ZVMyOrderViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView != orderIndicaterScrollView.get()) return;
    const double width = view()->bounds().size.width;
    if (width > 0)
        orderIndicaterView->setNameButtonSelectWithIndex(
            static_cast<int>(std::floor(scrollView.contentOffset().x / width)));
}

// A row outside 0 to 2 leaves the period alone but still loads again.
void ZVMyOrderViewController::onHitCellIndex(int index) {
    if (index >= 0 && index <= 2) currentTime = index;
    tryToGetOrderInfoListWithTime(currentTime);
}

void ZVMyOrderViewController::onHitPayButton(const ZVOrderInfoPtr& order) {
    if (!order) return;
    // An order without an ID is looked up under the empty string.
    if (ZVOrderPayRecord::isLocked(order->orderID.value_or(""))) {
        showError("订单正在处理，请稍后付款", 2);
        return;
    }
    orderWhitchOnHit_ = order;
    auto alert = ui::create<ui::AlertView>("", core::localized("是否确定购买"), self(), core::localized("取消"),
                                           std::vector<std::string>{core::localized("确定")});
    // Both alerts answer in clickedButtonAtIndex, where the tag tells paying from cancelling.
    alert->setTag(kPayAlertTag);
    alert->show();
}

void ZVMyOrderViewController::onHitCancleButton(const ZVOrderInfoPtr& order) {
    if (!order) return;
    if (ZVOrderPayRecord::isLocked(order->orderID.value_or(""))) {
        showError("订单正在处理，暂时不能取消", 2);
        return;
    }
    orderWhitchOnHit_ = order;
    auto alert = ui::create<ui::AlertView>("", core::localized("是否确定取消"), self(), core::localized("取消"),
                                           std::vector<std::string>{core::localized("确定")});
    alert->setTag(kCancelAlertTag);
    alert->show();
}

// Index 1 is the confirming button. On the pay alert another index shows a notice that payment was
// called off; on the cancel alert it does nothing.
void ZVMyOrderViewController::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (!orderWhitchOnHit_) return;
    if (alert.tag() == kPayAlertTag) {
        if (index == 1) ZVPayServices::shared()->presentPurchaseSheetForOrder(orderWhitchOnHit_, self());
        else hud()->showSuccessWithStatus(core::localized("您已经取消付款"), 1.5);
        return;
    }
    if (alert.tag() != kCancelAlertTag || index != 1) return;
    // The ID is copied before the work is queued, so a later tap that changes orderWhitchOnHit_
    // can't redirect this cancellation.
    const std::string orderID = orderWhitchOnHit_->orderID.value_or("");
    std::weak_ptr<ZVMyOrderViewController> weak = self();
    core::dispatch::global().async([weak, orderID] {
        const int64_t result = ZVPayServices::shared()->cancellationOfOrder(orderID, nullptr);
        core::dispatch::main().async([weak, result] {
            auto s = weak.lock();
            if (!s) return;
            // Zero means the order was cancelled, and a reload brings the lists up to date. Other
            // results show an error and leave the lists as they are.
            if (result == 0) {
                hud()->showSuccessWithStatus(core::localized("成功取消"), 1.5);
                s->tryToGetOrderInfoListWithTime(s->currentTime);
            } else {
                showError("取消失败", 1.5);
            }
        });
    });
}
