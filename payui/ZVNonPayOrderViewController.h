#pragma once
// "未支付订单": the user's orders of the past year that await payment, with
// pay and cancel, and the basic goods that can be bought. Paying and buying
// open the purchase sheet over the screen.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVTopScrollSwitchView.h"
#include "pay/ZVGoodsInfo.h"
#include "pay/ZVOrderInfo.h"
#include "payui/ZVOrderTableViewCell.h"
#include "platform/ui/ScrollView.h"
#include "shell/ZVUIViewController.h"

class ZVNonPayOrderViewController : public ZVUIViewController,
                                    public ZVTopScrollSwitchDelegate,
                                    public ZVOrderTableViewCellDelegate {
public:
    static constexpr double kCellViewHeight = 140;
    static constexpr int kOrderTableTag = 1001;
    static constexpr int kPayAlertTag = 1001;
    static constexpr int kCancelAlertTag = 1002;
    static constexpr int kGoodsTagBase = 1000;
    static constexpr double kGoodsRowHeight = 90;
    static constexpr double kOrderWindowSeconds = 31536000;  // 365 days
    static constexpr const char* kBusinessID = "000000";

    // Where the purchase sheet comes from (tests); by default the sheet's
    // own entries for an order and for a goods item.
    using SheetForOrder = std::function<std::shared_ptr<ui::ViewController>(const ZVOrderInfoPtr&)>;
    using SheetForGoods = std::function<std::shared_ptr<ui::ViewController>(const ZVGoodsInfoPtr&)>;
    static void setPurchaseSheetMakers(SheetForOrder forOrder, SheetForGoods forGoods);

    using ZVUIViewController::ZVUIViewController;
    ~ZVNonPayOrderViewController() override;
    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ---- the order list ----
    void requestOrders();
    int dataCount() override { return static_cast<int>(arrOrderListWaitingPay.size()); }
    double hightForTableView(ui::TableView&, ui::IndexPath) override { return kCellViewHeight; }
    ui::TableViewCellPtr createDataCell(ui::TableView& table, ui::IndexPath indexPath) override;
    void onHitPayButton(const ZVOrderInfoPtr& order) override;
    void onHitCancleButton(const ZVOrderInfoPtr& order) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    // ---- the basic goods ----
    void reloadProgramInfo(const std::string& businessID);
    void onHitBtnProd(ui::Control& button);

    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    // Posts "noti_cancle_order_pay" and closes the screen.
    void backAction();

    std::shared_ptr<ZVTopScrollSwitchView> orderIndicaterView;
    std::shared_ptr<ui::ScrollView> orderIndicaterScrollView;
    std::shared_ptr<ui::ScrollView> basicProductScrollView;
    std::shared_ptr<ui::TableView> orderTable;
    std::vector<ZVOrderInfoPtr> arrOrderListWaitingPay;
    std::vector<ZVGoodsInfoPtr> arrGoods;

private:
    void presentSheet(const std::shared_ptr<ui::ViewController>& sheet);
    ZVOrderInfoPtr orderWhitchOnHit_;
    std::string businessID_;
    bool sheetShown_ = false;
};
