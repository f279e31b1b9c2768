/*
 * Declares a screen that is its own data source and delegate: strip, tables, cells, drop-down and
 * alerts all call back into this one object. The callbacks change the period or remember an order,
 * and the tables read their rows straight from the two order vectors.
 */
#pragma once
// "我的订单" of the personal centre: the goods orders of a chosen period on
// two pages, waiting for payment and completed, with pay (the purchase sheet)
// and cancel for a waiting order, refused for 60 s after its pay record.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVDropDownView.h"
#include "foundation/ZVTopScrollSwitchView.h"
#include "pay/ZVOrderInfo.h"
#include "payui/ZVOrderTableViewCell.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TableView.h"
#include "shell/ZVLogoAndRemoteViewController.h"

// Must be owned by a shared_ptr, because viewDidLoad hands the object out as a delegate through
// self(). The views exist only after viewDidLoad, so methods that touch them can't run earlier.
class ZVMyOrderViewController : public ZVLogoAndRemoteViewController,
                                public ZVTopScrollSwitchDelegate,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ZVOrderTableViewCellDelegate,
                                public ZVDropDownViewDelegate,
                                public ui::AlertViewDelegate {
public:
    static constexpr double kCellViewHeight = 140;
    static constexpr int kWaitingTableTag = 1001, kCompletedTableTag = 1002;
    // Equal to the table tags in value, which is harmless since alerts and tables are compared in
    // separate methods.
    static constexpr int kPayAlertTag = 1001, kCancelAlertTag = 1002;
    // Seconds between a purchase notice and the reload it causes.
    static constexpr double kReloadAfterPurchase = 1;
    // The drop-down's periods: 30, 90 and 180 days back from now.
    static double periodSeconds(int64_t index);

    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    ~ZVMyOrderViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void backAction();
    // Takes a drop-down row from 0 to 2, not a length of time.
    void tryToGetOrderInfoListWithTime(int64_t period);
    void reloadAllOrderTables();
    void purchaseSuccess();

    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return kCellViewHeight; }
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;
    void onHitCellIndex(int index) override;
    void onHitPayButton(const ZVOrderInfoPtr& order) override;
    void onHitCancleButton(const ZVOrderInfoPtr& order) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    // The chosen row, used again by later loads; 0 means 30 days.
    int64_t currentTime = 0;
    // Replaced as a whole by each accepted reply. Code that changes them must call
    // reloadAllOrderTables afterwards.
    std::vector<ZVOrderInfoPtr> arrOrderListWaitingPay, arrOrderListCompletePay;
    std::shared_ptr<ZVTopScrollSwitchView> orderIndicaterView;
    std::shared_ptr<ui::ScrollView> orderIndicaterScrollView;
    std::shared_ptr<ZVDropDownView> dropDown;
    std::shared_ptr<ui::TableView> waitingTable, completedTable;

private:
    // The pointer refers to a member vector, so it is valid only while this object lives.
    const std::vector<ZVOrderInfoPtr>* listFor(const ui::TableView& table) const;
    std::shared_ptr<ZVMyOrderViewController> self();

    // Set by the latest pay or cancel tap that passed the lock check, and kept after the alert
    // closes.
    ZVOrderInfoPtr orderWhitchOnHit_;
    // Only the newest request's reply fills the lists.
    uint64_t generation_ = 0;
    // Null until the first purchase notice; each further notice replaces it.
    core::TimerPtr reloadTimer_;
};
