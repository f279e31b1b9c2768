/*
 * Runs a drop-down as one view that changes height: closed it is as tall as its button, open it
 * also covers the table below. Source feeds the table from rows_ and turns a tapped row into
 * chooseRow, which sets the title, closes the list and may tell the delegate. closedHeight_ is
 * taken from the bounds in init and is the base of later frames, so the view needs its closed size
 * before init, and init must run before rows are set.
 */
#include "foundation/ZVDropDownView.h"

#include <algorithm>

// Serves the table as data source and delegate. Being shared, it can outlive the view, so owner_
// is a plain pointer that the view's destructor clears, and each callback that uses it tests it
// first.
class ZVDropDownView::Source : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit Source(ZVDropDownView* owner) : owner_(owner) {}
    int numberOfRows(ui::TableView&, int) override { return owner_ ? static_cast<int>(owner_->rows_.size()) : 0; }
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath ip) override {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, "row");
        cell->textLabel()->setFont(ui::Font::systemFont(14));
        if (owner_ && ip.row >= 0 && static_cast<size_t>(ip.row) < owner_->rows_.size())
            cell->textLabel()->setText(owner_->rows_[static_cast<size_t>(ip.row)]);
        return cell;
    }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, ui::IndexPath ip) override {
        table.deselectRow(ip, false);
        if (owner_) owner_->chooseRow(ip.row);
    }
    ZVDropDownView* owner_;
};

ZVDropDownView::~ZVDropDownView() {
    if (source_) source_->owner_ = nullptr;
}

void ZVDropDownView::init() {
    View::init();
    closedHeight_ = bounds().height();
    setClipsToBounds(true);
    button = ui::create<ui::Button>(ui::Rect(0, 0, bounds().width(), closedHeight_));
    button->setAutoresizingMask(ui::FlexibleWidth);
    button->setTitleColor(ui::Color::black());
    button->setBackgroundColor(ui::Color::whiteColor());
    button->setBorderWidth(1);
    button->setBorderColor(ui::Color::lightGray());
    // The button belongs to this view, so a strong pointer in its action would form a cycle and
    // keep the view alive.
    std::weak_ptr<ZVDropDownView> weak = std::static_pointer_cast<ZVDropDownView>(shared());
    button->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto d = weak.lock()) d->isOpen() ? d->close() : d->open();
        },
        ui::TouchUpInside);
    addSubview(button);

    source_ = std::make_shared<Source>(this);
    tableView = ui::create<ui::TableView>(ui::Rect(0, closedHeight_, bounds().width(), 0));
    tableView->setDataSource(source_);
    tableView->setDelegate(source_);
    tableView->setHidden(true);
    tableView->setBorderWidth(1);
    tableView->setBorderColor(ui::Color::lightGray());
    addSubview(tableView);
}

void ZVDropDownView::setTableArray(const std::vector<std::string>& rows) {
    rows_ = rows;
    tableView->reloadData();
    // Opening again fits the height of an open list to the new number of rows.
    if (open_) open();
}

void ZVDropDownView::open() {
    // Seven rows are cut to five, giving a list of 5 * 30 = 150 and a view of closedHeight_ + 150.
    int visible = std::min(static_cast<int>(rows_.size()), kMaxVisibleRows);
    double listHeight = visible * kRowHeight;
    open_ = true;
    tableView->setFrame({0, closedHeight_, bounds().width(), listHeight});
    tableView->setHidden(false);
    tableView->reloadData();
    ui::Rect f = frame();
    // The view clips its children, so it has to grow itself for the list to show. It then moves to
    // the front so that siblings below the button don't cover the rows.
    setFrame({f.x(), f.y(), f.width(), closedHeight_ + listHeight});
    if (auto s = superview()) s->bringSubviewToFront(shared());
}

void ZVDropDownView::close() {
    open_ = false;
    tableView->setHidden(true);
    ui::Rect f = frame();
    setFrame({f.x(), f.y(), f.width(), closedHeight_});
}

void ZVDropDownView::chooseRow(int index) {
    // An index outside the rows is ignored and leaves title, choice and list as they are.
    if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return;
    button->setTitle(rows_[static_cast<size_t>(index)], ui::StateNormal);
    close();
    // A repeated choice still sets the title and closes the list, but ends here. New rows don't
    // reset chosen_, so the same index counts as a repeat even if its text has changed.
    if (index == chosen_) return;
    // Stored before the call, so the delegate already sees the new value in chosenIndex().
    chosen_ = index;
    if (auto d = delegate_.lock()) d->onHitCellIndex(index);
}
