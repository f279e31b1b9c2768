/*
 * Declares a screen that is its own table data source, table delegate and drop-down listener, with
 * all three roles working on the same record list and chosen period. It hands itself out through
 * self(), so an instance must be owned by a shared_ptr before viewDidLoad() runs.
 */
#pragma once
// "充值记录" of the personal centre: the user's successful recharges of a
// chosen period, one row each with its date and amount.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVDropDownView.h"
#include "pay/ZVOrderInfo.h"
#include "platform/ui/TableView.h"
#include "shell/ZVLogoAndRemoteViewController.h"

class ZVRechargeRecordViewController : public ZVLogoAndRemoteViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ZVDropDownViewDelegate {
public:
    // Used both as the row height and to place the separator in cellForRow().
    static constexpr double kCellViewHeight = 44;

    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    void viewDidLoad() override;

    void backAction();
    void tryToGetRechargeInfoListWithTime(int64_t period);
    void reloadRechargeTables();
    void onHitCellIndex(int index) override;

    // The count is read live from the vector, so whoever replaces the vector must reload the
    // table.
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(arrRechargeRecord.size()); }
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return kCellViewHeight; }

    // "yyyyMMddHHmmss" as "yyyy-MM-dd-HH-mm-ss"; any other text unchanged.
    static std::string displayDate(const std::optional<std::string>& orderDate);

    int64_t currentTime = 0;
    std::vector<ZVOrderInfoPtr> arrRechargeRecord;
    std::shared_ptr<ZVDropDownView> dropDown;
    std::shared_ptr<ui::TableView> tableView;

private:
    std::shared_ptr<ZVRechargeRecordViewController> self();
    // Raised by each query; a reply carrying an older number is ignored.
    uint64_t generation_ = 0;
};
