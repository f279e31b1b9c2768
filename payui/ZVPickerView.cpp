/*
 * Lists texts in a table, marks the current one and writes a tapped one into a button of the form.
 * setDataSource only stores what it is given; the caller then calls reloadTableView so that the
 * table asks for its cells. cellForRow finds the current row by its text and remembers its index,
 * which didSelectRow uses to clear the old mark before it sets the new one, posts a card-type
 * notice and slides the sheet back. The button and the sheet are held weakly and skipped once they
 * are gone.
 */
#include "payui/ZVPickerView.h"

#include "pay/ZVPayNotifications.h"
#include "payui/ZVPageParts.h"
#include "platform/core/NotificationCenter.h"

using namespace zvpay;

namespace {

// The mark is looked up by its tag; a cell without one is left as it is.
void setCheckMark(ui::TableViewCell& cell, bool shown) {
    if (auto mark = cell.viewWithTag(ZVPickerView::kTagCheckMark)) mark->setHidden(!shown);
}

}  // namespace

void ZVPickerView::init() {
    ZVPickerPage::init();
    const double W = frame().size.width;
    auto bar = makeTopBar(*this, "", 44, false);
    btnPrev = bar.back;
    labelTitle = bar.title;
    const double top = 46;
    tableView = ui::create<ui::TableView>(ui::Rect(0, top, W, bar.content->frame().size.height - top));
    tableView->setBackgroundColor(themeColor("bgcolor_1"));
    tableView->separatorStyle = 0;
    auto self = std::static_pointer_cast<ZVPickerView>(shared());
    tableView->setDataSource(self);
    tableView->setDelegate(self);
    bar.content->addSubview(tableView);
}

void ZVPickerView::setDataSource(const std::vector<std::string>& rows, const std::shared_ptr<ui::Button>& receivingView,
                                 const std::string& title, const std::shared_ptr<ui::ScrollView>& sheetScrollView) {
    rows_ = rows;
    view_ = receivingView;
    title_ = title;
    scrollView_ = sheetScrollView;
}

void ZVPickerView::reloadTableView() { tableView->reloadData(); }

int ZVPickerView::numberOfRows(ui::TableView&, int) { return static_cast<int>(rows_.size()); }

ui::TableViewCellPtr ZVPickerView::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("PickerCell");
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, "PickerCell");
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        cell->contentView()->setBackgroundColor(themeColor("bgcolor_1"));
        cell->setBackgroundColor(ui::Color::clear());
        const double W = table.frame().size.width;
        cell->addSubview(rowLine(43, W));
        auto mark = ui::create<ui::ImageView>(ui::Rect(0, 0, 20, 20));
        mark->setImage(themeImage("system_setting_selected.png"));
        // The mark takes its image's own size and stays 20 by 20 if there is no image.
        if (auto img = mark->image()) mark->setFrame({0, 0, img->size().width, img->size().height});
        // In a table 320 wide, a mark 20 wide gets its centre at x 290, which leaves 20 points to
        // the right edge; 22 is half the row height.
        mark->setCenter({W - 20 - mark->frame().size.width / 2, 22});
        mark->setTag(kTagCheckMark);
        mark->setHidden(true);
        cell->addSubview(mark);
    }
    // A reused cell may still show the mark of the row it served before, so it is cleared before
    // the text is compared.
    setCheckMark(*cell, false);
    const std::string& text = rows_.at(static_cast<size_t>(ip.row));
    cell->textLabel()->setText(text);
    cell->textLabel()->setTextColor(ui::Color::white(1));
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    if (text == title_) {
        cell->setSelected(true);
        setCheckMark(*cell, true);
        selectedIndex_ = ip.row;
    } else {
        cell->setSelected(false);
    }
    return cell;
}

void ZVPickerView::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // rows_ is indexed without a check further down, so an index outside the list ends here,
    // before anything changes.
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= rows_.size()) return;
    if (selectedIndex_ != ip.row)
        if (auto old = table.cellForRow({ip.section, selectedIndex_})) {
            old->setSelected(false);
            setCheckMark(*old, false);
        }
    const std::string text = rows_[static_cast<size_t>(ip.row)];
    if (auto button = view_.lock()) button->setTitle(text);
    if (auto cell = table.cellForRow(ip)) setCheckMark(*cell, true);
    // Only the two card types are announced; a bank or an ID type just becomes the button's title.
    if (text == core::localized("储蓄卡")) core::NotificationCenter::defaultCenter().post(kChooseChuzhiCard);
    else if (text == core::localized("信用卡")) core::NotificationCenter::defaultCenter().post(kChooseCreditCard);
    if (auto scroll = scrollView_.lock()) {
        // One page width to the left: with pages 320 wide, an offset of 1600 becomes 1280, where
        // the form is.
        const ui::Point target{scroll->contentOffset().x - frame().size.width, scroll->contentOffset().y};
        ui::View::animate(kMoveSeconds, [scroll, target] { scroll->setContentOffset(target); });
    }
}

void ZVPickerView::didDeselectRow(ui::TableView& table, ui::IndexPath ip) {
    if (auto cell = table.cellForRow(ip)) {
        setCheckMark(*cell, false);
        cell->setBackgroundColor(themeColor("color_bg_1"));
    }
}
