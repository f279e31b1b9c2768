/*
 * Fills a table with the orders of a chosen recent period and lets a drop-down switch that period.
 * A pick sets currentTime and starts a query on the global queue; the reply comes back on the main
 * queue, replaces arrRechargeRecord and reloads the table, whose cells read that vector. A
 * generation counter ties each reply to its request, so a slow answer for an earlier period can't
 * overwrite the rows of a later one.
 */
#include "payui/ZVRechargeRecordViewController.h"

#include <algorithm>

#include "foundation/ZVBackButton.h"
#include "foundation/ZVTimeUtil.h"
#include "payui/ZVMyOrderViewController.h"
#include "payui/ZVPageParts.h"
#include "payui/ZVPayServices.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "shell/ZVPreferenceUtil.h"

using namespace zvpay;

// shared_from_this() needs the controller to be owned by a shared_ptr already, so this can't be
// called from a constructor.
std::shared_ptr<ZVRechargeRecordViewController> ZVRechargeRecordViewController::self() {
    return std::static_pointer_cast<ZVRechargeRecordViewController>(shared_from_this());
}

void ZVRechargeRecordViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    std::weak_ptr<ZVRechargeRecordViewController> weak = self();
    const double W = view()->bounds().size.width, H = view()->bounds().size.height;
    view()->setBackgroundColor(themeColor("bgcolor_1"));
    installBackButton(*this);

    auto header = ui::create<ui::View>(ui::Rect(0, 0, W, 60));
    view()->addSubview(header);
    auto caption = label({20, 0, 100, 60}, "查询时间：", "textcolor_1", 18);
    header->addSubview(caption);
    auto line = ui::create<ui::ImageView>(ui::Rect(0, 59, W, 1));
    line->setImage(themeImage("common_split_line_deep_horizontal.png"));
    header->addSubview(line);
    tableView = ui::create<ui::TableView>(ui::Rect(0, 60, W, H - 60));
    tableView->setBackgroundColor(themeColor("bgcolor_1"));
    tableView->separatorStyle = 0;
    tableView->setDataSource(self());
    tableView->setDelegate(self());
    view()->addSubview(tableView);
    // The left edge follows the caption, 20 + 100 = 120, and 15 points above and below centre the
    // 30-point control in the 60-point header.
    dropDown = ui::create<ZVDropDownView>(ui::Rect(caption->frame().maxX(), 15, 130, 30));
    // The order matters: the row index is passed on as the period, so row 0 must stay the 30-day
    // span and row 2 the 180-day one.
    dropDown->setTableArray(
        {core::localized("最近一个月"), core::localized("最近三个月"), core::localized("最近六个月")});
    dropDown->button->setTitle(dropDown->tableArray().front());
    dropDown->setDelegate(self());
    view()->addSubview(dropDown);

    // With no current user stored, nothing is asked and the table stays empty.
    if (ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent)) tryToGetRechargeInfoListWithTime(0);
    currentTime = 0;
}

void ZVRechargeRecordViewController::backAction() {
    // Inside a navigation controller it is the whole stack that gets dismissed, not just this
    // screen.
    if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
    else dismissViewControllerAnimated(true);
}

void ZVRechargeRecordViewController::tryToGetRechargeInfoListWithTime(int64_t period) {
    // Both ends come from one clock reading, so the span is exact: period 0 starts 30 * 86400 =
    // 2592000 seconds before the end.
    const double now = core::nowWall();
    const std::string end = ZVTimeUtil::formatFullDateFromDate(now);
    const std::string start = ZVTimeUtil::formatFullDateFromDate(now - ZVMyOrderViewController::periodSeconds(period));
    // Two quick picks may take 4 and 5; when the reply to 4 arrives, generation_ is 5 and the
    // reply is dropped.
    const uint64_t generation = ++generation_;
    // The worker gets copies and a weak pointer, so it reads no member off the main queue and
    // doesn't keep a closed screen alive.
    std::weak_ptr<ZVRechargeRecordViewController> weak = self();
    core::dispatch::global().async([weak, start, end, generation] {
        ZVError error;
        // The two literals go out as orderStatus "1" and orderType "2".
        auto records = ZVPayServices::shared()->getOrderList4Kostrel(start, end, "1", "2", &error);
        core::dispatch::main().async([weak, records, generation] {
            auto s = weak.lock();
            if (!s || generation != s->generation_) return;
            // A failed query has no value and becomes an empty list, so rows of the previous
            // period don't stay under the new title.
            s->arrRechargeRecord = records.value_or(std::vector<ZVOrderInfoPtr>());
            s->reloadRechargeTables();
        });
    });
}

void ZVRechargeRecordViewController::reloadRechargeTables() {
    for (auto& v : view()->subviews())
        if (auto t = std::dynamic_pointer_cast<ui::TableView>(v)) t->reloadData();
}

void ZVRechargeRecordViewController::onHitCellIndex(int index) {
    // An index outside 0 to 2 leaves the chosen period as it was; the query goes out either way.
    if (index >= 0 && index <= 2) currentTime = index;
    tryToGetRechargeInfoListWithTime(currentTime);
}

std::string ZVRechargeRecordViewController::displayDate(const std::optional<std::string>& orderDate) {
    const std::string d = orderDate.value_or("");
    // Only length and digits are tested, not whether the date exists. "20250102030405" becomes
    // "2025-01-02-03-04-05", while "2025" falls through unchanged.
    const bool fourteenDigits =
        d.size() == 14 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!fourteenDigits) return d;
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "-" + d.substr(8, 2) + "-" + d.substr(10, 2) +
           "-" + d.substr(12, 2);
}

ui::TableViewCellPtr ZVRechargeRecordViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("orderCellIdentifier");
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "orderCellIdentifier");
        cell->contentView()->setBackgroundColor(themeColor("bgcolor_1"));
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        cell->textLabel()->setTextColor(themeColor("color_bg_txt_1"));
        cell->detailTextLabel()->setTextColor(themeColor("textcolor_1"));
        cell->detailTextLabel()->setFont(ui::Font::systemFont(18));
        cell->textLabel()->setBackgroundColor(ui::Color::clear());
        cell->detailTextLabel()->setBackgroundColor(ui::Color::clear());
        // The line takes the last point of the row, y = 44 - 1 = 43, and is added once, when the
        // cell is made, so reuse doesn't stack lines.
        auto line = ui::create<ui::ImageView>(ui::Rect(0, kCellViewHeight - 1, table.bounds().size.width, 1));
        line->setImage(themeImage("common_split_line_deep_horizontal.png"));
        cell->addSubview(line);
    }
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= arrRechargeRecord.size()) return cell;
    const ZVOrderInfoPtr& record = arrRechargeRecord[static_cast<size_t>(ip.row)];
    // Both texts are written even when blank, since a reused cell still holds those of its former
    // row.
    cell->textLabel()->setText(record ? displayDate(record->orderDate) : "");
    const std::string price = record ? record->totalPrice.value_or("") : "";
    // An absent or empty price leaves the field blank rather than showing a currency sign with no
    // amount.
    cell->detailTextLabel()->setText(price.empty() ? "" : "\uFFE5:" + price);
    return cell;
}
