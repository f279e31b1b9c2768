/*
 * Shows a sectioned list inside a scroll view while holding cells just for the rows that meet the
 * viewport. computeGeometry asks the data source and delegate for counts and heights and stores
 * absolute positions in sections_. From these, tile works out which rows are in view, returns the
 * cells of rows that left to a pool keyed by reuse identifier, and asks the data source for the
 * new ones, which may take a pooled cell through dequeueReusableCell. Geometry has to be computed
 * before tile does anything, and layoutSubviews sees to that on the first layout. Selection is
 * kept as index paths in the table, apart from the cells, so it survives their recycling.
 */
#include "platform/ui/TableView.h"

#include <cairo.h>
#include <algorithm>

#include <cmath>

#include "platform/core/Log.h"
#include "platform/ui/Window.h"

namespace ui {

std::string toString(const IndexPath& ip) {
    return "[" + std::to_string(ip.section) + "," + std::to_string(ip.row) + "]";
}

// ---- cell -----------------------------------------------------------------------

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseId_(std::move(reuseIdentifier)) {}

// The image view and both labels are created even if the cell won't use them, because setSelected,
// layoutSubviews and describe use them without a null check.
void TableViewCell::init() {
    View::init();
    setBackgroundColor(Color::whiteColor());
    content_ = create<View>(bounds());
    content_->setBackgroundColor(Color::clear());
    content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(content_);
    imageView_ = create<ImageView>();
    textLabel_ = create<Label>();
    detailLabel_ = create<Label>();
    textLabel_->setFont(Font::systemFont(18));
    detailLabel_->setFont(Font::systemFont(style_ == Style::Subtitle ? 12 : 17));
    if (style_ == Style::Value1) detailLabel_->setTextColor(Color::gray());
    content_->addSubview(imageView_);
    content_->addSubview(textLabel_);
    content_->addSubview(detailLabel_);
}

// Passing null just removes the old view. A new layout is needed either way, since the accessory
// takes its width from the content view.
void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Goes to the very bottom. setSelected counts on this when it puts the selection background at
    // index 1, just above it.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    // Runs the current state again, so that a view set on a cell already selected or highlighted
    // appears at once.
    setSelected(selected_);
}

// Selected and highlighted share one look, shown while either is set. With SelectionStyle::None
// the flags are still stored but nothing changes on screen. The selection background is in the
// view tree just while it shows, so its superview tells whether it has to be inserted.
void TableViewCell::setSelected(bool s, bool) {
    selected_ = s;
    bool show = (selected_ || highlighted_) && selectionStyle != SelectionStyle::None;
    if (selectedBackgroundView_) {
        if (show && !selectedBackgroundView_->superview()) {
            insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
            selectedBackgroundView_->setFrame(bounds());
        } else if (!show) {
            selectedBackgroundView_->removeFromSuperview();
        }
    }
    textLabel_->setHighlighted(show);
    detailLabel_->setHighlighted(show);
    imageView_->setHighlighted(show);
}

// Stores the flag and lets setSelected redraw with the selection unchanged, so a selected cell
// keeps its look when the highlight ends.
void TableViewCell::setHighlighted(bool h, bool animated) {
    highlighted_ = h;
    setSelected(selected_, animated);
}

// Works from the right edge inwards: the accessory takes its share, the content view gets the
// rest, and the image and texts divide that between them. In a row 320 wide, an accessory 20 wide
// sits at 285 and leaves the content 285. Without an image, the text then starts at 15 and is 255
// wide.
void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    double accessoryWidth = 0;
    if (accessoryView_) {
        Rect f = accessoryView_->frame();
        accessoryView_->setFrame(
            Rect(b.width() - 15 - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
        accessoryWidth = f.width() + 15;
    } else if (accessoryType != AccessoryType::None) {
        // An accessory type without a view of its own still reserves a strip, which leaves 287 of
        // a 320 wide row for the content.
        accessoryWidth = 33;
    }
    content_->setFrame(Rect(0, 0, b.width() - accessoryWidth, b.height()));
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    Rect c = content_->bounds();
    double x = 15;
    if (auto img = imageView_->image()) {
        imageView_->setFrame(Rect(x, (c.height() - img->height()) / 2, img->width(), img->height()));
        x += img->width() + 15;
    } else {
        imageView_->setFrame(Rect(x, c.height() / 2, 0, 0));
    }
    // In a very narrow row or beside a wide image the remainder would turn negative, so it stops
    // at zero.
    double w = std::max(0.0, c.width() - x - 15);
    bool hasDetail = !detailLabel_->text().empty();
    if (style_ == Style::Subtitle && hasDetail) {
        // The two lines meet at the middle of the row: at a height of 44 the title covers 1 to 22
        // and the detail 22 to 38.
        textLabel_->setFrame(Rect(x, c.height() / 2 - 21, w, 21));
        detailLabel_->setFrame(Rect(x, c.height() / 2, w, 16));
    } else if (style_ == Style::Value1 && hasDetail) {
        // The detail takes what its text needs, up to half the row; the title the rest.
        constexpr double kGap = 10;
        // The width is rounded up so that a fractional measurement does not give the text less
        // room than it needs. With 290 to share and a detail text 200 wide, the detail gets 145
        // and the title 290 - 145 - 10 = 135.
        const double detail = std::min(std::ceil(measureText(detailLabel_->text(), detailLabel_->font()).width), w / 2);
        textLabel_->setFrame(Rect(x, 0, std::max(0.0, w - detail - kGap), c.height()));
        detailLabel_->setFrame(Rect(x + w - detail, 0, detail, c.height()));
        detailLabel_->setTextAlignment(TextAlignment::Right);
    } else if (style_ == Style::Value2 && hasDetail) {
        textLabel_->setFrame(Rect(x, 0, w / 2, c.height()));
        detailLabel_->setFrame(Rect(x + w / 2, 0, w / 2, c.height()));
        detailLabel_->setTextAlignment(TextAlignment::Right);
    } else {
        textLabel_->setFrame(Rect(x, 0, w, c.height()));
        // An empty detail label collapses to zero size, so a reused cell does not keep the frame
        // of an earlier row that had a detail.
        detailLabel_->setFrame(Rect(x, c.height(), 0, 0));
    }
}

// The cell paints its own separator, a strip half a point high along the bottom edge, using the
// table's colour. The table is looked up as the direct superview, so a cell placed anywhere else
// draws none.
void TableViewCell::draw(void* crv, const Rect&) const {
    auto table = std::dynamic_pointer_cast<TableView>(superview());
    if (!table || table->separatorStyle == 0) return;
    auto* cr = static_cast<cairo_t*>(crv);
    const Color& c = table->separatorColor;
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    Rect b = bounds();
    cairo_rectangle(cr, separatorInset.left, b.height() - 0.5, b.width() - separatorInset.left - separatorInset.right,
                    0.5);
    cairo_fill(cr);
}

std::string TableViewCell::describe() const {
    std::string s = "reuse=\"" + reuseId_ + "\"";
    if (!textLabel_->text().empty()) s += " text=\"" + textLabel_->text() + "\"";
    if (selected_) s += " selected";
    return s;
}

// ---- table ------------------------------------------------------------------------

TableView::TableView(Rect frame, Style style) : ScrollView(frame), style_(style) {
    // computeGeometry applies these heights to grouped sections even when they have no title or
    // view, which is what sets the groups apart.
    if (style == Style::Grouped) {
        sectionHeaderHeight = 10;
        sectionFooterHeight = 10;
    }
}

void TableView::init() {
    ScrollView::init();
    setBackgroundColor(style_ == Style::Grouped ? Color::white(0.94) : Color::whiteColor());
    alwaysBounceVertical = true;
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (header_) header_->removeFromSuperview();
    header_ = std::move(v);
    if (header_) addSubview(header_);
    // The header's height shifts all the rows, so the geometry is computed again. Before the first
    // load this can wait, because layoutSubviews will do it.
    if (loaded_) {
        computeGeometry();
        tile();
    }
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footer_) footer_->removeFromSuperview();
    footer_ = std::move(v);
    if (footer_) addSubview(footer_);
    if (loaded_) {
        computeGeometry();
        tile();
    }
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_) insertSubview(backgroundView_, 0);
}

// An unknown section counts as having no rows, so callers can test index paths left over from
// older data without checking the section first.
int TableView::numberOfRows(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[static_cast<size_t>(section)].rowHeights.size());
}

// Walks the whole table once with a running y, asking for the height of each row and not just the
// visible ones. With a table header 50 high and a section with a header of 20 and two rows of 44,
// the section top is 50, the rows start at 70 and 114, and without a footer the section ends at
// 158.
void TableView::computeGeometry() {
    auto ds = dataSource();
    auto d = tableDelegate();
    sections_.clear();
    double y = 0;
    double w = bounds().width();
    if (header_) {
        Rect f = header_->frame();
        header_->setFrame(Rect(0, 0, w, f.height()));
        y = f.height();
    }
    int n = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    for (int s = 0; s < n; ++s) {
        SectionInfo info;
        info.top = y;
        std::optional<double> hh = d ? d->heightForHeader(*this, s) : std::nullopt;
        // A given height needs no header view: building every section's header
        // here would cost as much as the whole list's headers on each layout.
        if (hh) {
            info.headerHeight = std::max(0.0, *hh);
        } else {
            // The view is requested here just to learn whether there is one and is then dropped;
            // makeHeaderFooter asks again when the header scrolls into view. Since || binds
            // tighter than ?:, a grouped section gets the default height even with no content.
            bool hasHeaderContent = (d && d->viewForHeader(*this, s)) || ds->titleForHeader(*this, s).has_value();
            info.headerHeight = hasHeaderContent || style_ == Style::Grouped ? sectionHeaderHeight : 0;
        }
        y += info.headerHeight;
        int rows = std::max(0, ds->numberOfRows(*this, s));
        for (int r = 0; r < rows; ++r) {
            std::optional<double> rh = d ? d->heightForRow(*this, {s, r}) : std::nullopt;
            // No answer from the delegate means the table's rowHeight, and a negative one becomes
            // zero. Such a row keeps its index, but rowsInRect skips it, so it gets no cell.
            double h = rh ? std::max(0.0, *rh) : rowHeight;
            info.rowTops.push_back(y);
            info.rowHeights.push_back(h);
            y += h;
        }
        std::optional<double> fh = d ? d->heightForFooter(*this, s) : std::nullopt;
        bool hasFooterContent = (d && d->viewForFooter(*this, s)) || ds->titleForFooter(*this, s).has_value();
        info.footerHeight =
            fh ? std::max(0.0, *fh) : (hasFooterContent || style_ == Style::Grouped ? sectionFooterHeight : 0);
        y += info.footerHeight;
        info.bottom = y;
        sections_.push_back(std::move(info));
    }
    if (footer_) {
        Rect f = footer_->frame();
        footer_->setFrame(Rect(0, y, w, f.height()));
        y += f.height();
    }
    // The last y is the full content height, from which the scroll range follows. Setting loaded_
    // afterwards is what allows tile to work.
    setContentSize({w, y});
    loaded_ = true;
}

void TableView::clearVisible() {
    // Loops over a copy, because recycle calls the delegate, and a change it makes to the table
    // could alter visible_ during the loop.
    for (auto& [ip, cell] : std::vector<VisibleCells::Entry>(visible_.begin(), visible_.end())) recycle(ip, cell);
    visible_.clear();
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
}

// Clears the cell's selected and highlighted look but leaves the table's selected_ alone, so the
// row is shown selected again when it returns. The delegate is told before the cell enters the
// pool, so a dequeue from that callback cannot hand out this same cell. Cells with an empty
// identifier are not pooled. With detach false the cell stays in the view tree, and the caller has
// to remove it if it isn't reused.
void TableView::recycle(IndexPath ip, const TableViewCellPtr& cell, bool detach) {
    if (detach) cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    if (auto d = tableDelegate()) d->didEndDisplayingCell(*this, *cell, ip);
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

// Visible cells go first, while their index paths still match the rows they were built for; then
// the geometry is read anew. If the content shrank, the offset is pulled back into range: at 4000
// in a view 400 high, a table cut to 880 points goes to 480 when there are no insets. During a
// drag or deceleration the offset is left to that movement.
void TableView::reloadData() {
    clearVisible();
    computeGeometry();
    // Selections of rows that are gone are dropped.
    for (auto it = selected_.begin(); it != selected_.end();)
        it = (it->row < numberOfRows(it->section)) ? std::next(it) : selected_.erase(it);
    Point lo = minimumOffset(), hi = maximumOffset();
    Point o = contentOffset();
    if (!isDragging() && !isDecelerating() && (o.y > hi.y || o.y < lo.y)) {
        Rect b = bounds();
        b.origin.y = std::clamp(o.y, lo.y, hi.y);
        setBounds(b);
    }
    tile();
}

void TableView::boundsSizeChanged(Size old) {
    // Row positions do not depend on the view's height, so just a new width calls for new
    // geometry, as the delegate may give other heights for it. The visible cells keep their rows
    // and are moved to the new rectangles.
    if (loaded_ && old.width != bounds().width()) {
        computeGeometry();
        for (auto& [ip, cell] : visible_) cell->setFrame(rectForRow(ip));
    }
}

void TableView::layoutSubviews() {
    if (!loaded_) computeGeometry();
    tile();
}

// A view from the delegate wins over a title from the data source. With neither, the result is
// null and tile leaves the space empty.
std::shared_ptr<View> TableView::makeHeaderFooter(int section, bool header) {
    auto d = tableDelegate();
    auto ds = dataSource();
    std::shared_ptr<View> v =
        d ? (header ? d->viewForHeader(*this, section) : d->viewForFooter(*this, section)) : nullptr;
    if (v) return v;
    auto title = ds ? (header ? ds->titleForHeader(*this, section) : ds->titleForFooter(*this, section)) : std::nullopt;
    if (!title) return nullptr;
    auto l = create<Label>();
    l->setText("    " + *title);
    l->setFont(Font::boldSystemFont(style_ == Style::Grouped ? 14 : 17));
    // Plain headers stick to the top while rows pass beneath them, so they get a background of
    // their own; grouped ones let the table's show through.
    l->setBackgroundColor(style_ == Style::Plain ? Color::white(0.97) : Color::clear());
    return l;
}

// Brings the views on screen in line with the current offset in four steps: park cells whose rows
// left, fill rows that came in, detach parked cells nobody took, then place headers and footers.
// The delegate and data source are called along the way and may cause another layout. The tiling_
// flag makes such a nested call return at once, which also protects the shared parked_ and fill_
// lists from being overwritten halfway.
void TableView::tile() {
    if (!loaded_ || tiling_) return;
    tiling_ = true;
    auto ds = dataSource();
    auto d = tableDelegate();
    // The origin of the bounds is the content offset, so this is the viewport in the same
    // coordinates as the stored row positions.
    Rect vis = bounds();
    // Cells that left the viewport go back to the pool first, so they can be reused at once.
    // They stay on the table until the new rows are in: one reused in this pass
    // only moves, instead of leaving and re-entering the window with its whole tree.
    auto& parked = parked_;
    parked.clear();
    for (auto it = visible_.begin(); it != visible_.end();) {
        Rect r = rectForRow(it->first);
        if (!r.intersects(vis) || it->first.section >= numberOfSections() ||
            it->first.row >= numberOfRows(it->first.section)) {
            parked.push_back(std::move(*it));
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    // Recycled once all have left: the delegate hears of it and may change the table.
    for (const auto& [ip, cell] : parked) {
        // A row that left the viewport keeps no keyboard, even when its cell comes back at once.
        auto fr = std::dynamic_pointer_cast<View>(Application::shared().firstResponder());
        if (fr && (fr == cell || fr->isDescendantOf(cell.get()))) fr->resignFirstResponder();
        // The cell enters the pool now but stays attached, so the cellForRow calls below can
        // already pick it up.
        recycle(ip, cell, false);
    }
    if (ds) {
        std::vector<IndexPath>& fill = fill_;
        rowsInRect(vis, fill);
        // Rows already on screen are taken out, so prefetchRows hears just of those about to be
        // requested.
        std::erase_if(fill, [&](const IndexPath& ip) { return visible_.count(ip) > 0; });
        if (!fill.empty()) ds->prefetchRows(*this, fill);
        for (auto& ip : fill) {
            if (visible_.count(ip)) continue;
            auto cell = ds->cellForRow(*this, ip);
            if (!cell) {
                core::log::error("table: the data source returned no cell; showing an empty one");
                cell = create<TableViewCell>();
            }
            cell->setFrame(rectForRow(ip));
            // Editing and selection are set from the table's own state: recycle has cleared the
            // cell's selection, and setEditing on the table reaches visible cells but not pooled
            // ones.
            cell->setEditing(editing_);
            cell->setSelected(selected_.count(ip) > 0);
            // A parked cell taken again is still ours, below the headers: it only moves.
            if (cell->superview().get() != this) insertSubview(cell, backgroundView_ ? 1 : 0);
            visible_.set(ip, cell);
            // Laid out before willDisplayCell, so the delegate finds the subviews at their final
            // frames and can adjust them.
            cell->layoutIfNeeded();
            if (d) d->willDisplayCell(*this, *cell, ip);
        }
    }
    for (const auto& entry : parked) {
        const auto& cell = entry.second;
        // Compares by pointer, because a parked cell that was taken again is now in visible_ under
        // another index path. Those that were not taken leave the view tree here, while the pool
        // may still hold them.
        bool reused = std::any_of(visible_.begin(), visible_.end(), [&](const auto& v) { return v.second == cell; });
        if (!reused && cell->superview().get() == this) cell->removeFromSuperview();
    }
    parked.clear();
    // Section headers and footers; plain-style headers stick to the top.
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int pass = 0; pass < 2; ++pass) {
            bool header = pass == 0;
            auto& map = header ? headers_ : footers_;
            Rect r = header ? rectForHeader(s) : rectForFooter(s);
            if (header && style_ == Style::Plain && r.height() > 0) {
                const auto& info = sections_[static_cast<size_t>(s)];
                // The header follows the top of the viewport but stays within its section. For a
                // section from 100 to 320 with a header of 20 and no footer, a viewport at 150
                // puts it at 150, and one at 310 puts it at 300, where the next section pushes it
                // out. The inner max keeps the upper limit from falling below the lower one, which
                // std::clamp requires.
                double y =
                    std::clamp(vis.y(), info.top, std::max(info.top, info.bottom - info.footerHeight - r.height()));
                r.origin.y = y;
            }
            bool show = r.height() > 0 && r.intersects(vis);
            auto it = map.find(s);
            // Headers and footers have no reuse pool: one that leaves the viewport is dropped and
            // built again when it comes back.
            if (!show) {
                if (it != map.end()) {
                    it->second->removeFromSuperview();
                    map.erase(it);
                }
                continue;
            }
            if (it == map.end()) {
                auto v = makeHeaderFooter(s, header);
                if (!v) continue;
                addSubview(v);
                it = map.emplace(s, v).first;
            }
            it->second->setFrame(r);
            // Raised on each pass, so that a sticky header stays above the cells.
            bringSubviewToFront(it->second);
        }
    }
    tiling_ = false;
}

// Hands out the cell recycled last, after prepareForReuse. Null means the pool has none and the
// caller must create one. While tile is running, the cell may still be attached to the table at
// its old place.
TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

size_t TableView::reusePoolSize(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

// An unknown path gives an empty rectangle rather than an error. tile relies on this for visible
// cells whose rows no longer exist, and scrollToRow uses it to recognise a bad path.
Rect TableView::rectForRow(IndexPath ip) const {
    if (ip.section < 0 || ip.section >= numberOfSections()) return {};
    const auto& s = sections_[static_cast<size_t>(ip.section)];
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= s.rowTops.size()) return {};
    return Rect(0, s.rowTops[static_cast<size_t>(ip.row)], bounds().width(), s.rowHeights[static_cast<size_t>(ip.row)]);
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    const auto& s = sections_[static_cast<size_t>(section)];
    return Rect(0, s.top, bounds().width(), s.bottom - s.top);
}

Rect TableView::rectForHeader(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    const auto& s = sections_[static_cast<size_t>(section)];
    return Rect(0, s.top, bounds().width(), s.headerHeight);
}

Rect TableView::rectForFooter(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    const auto& s = sections_[static_cast<size_t>(section)];
    return Rect(0, s.bottom - s.footerHeight, bounds().width(), s.footerHeight);
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& r) const {
    std::vector<IndexPath> out;
    rowsInRect(r, out);
    return out;
}

// Replaces the contents of out with the rows that overlap the rectangle, in table order. Edges are
// exclusive: a row ending exactly at the top of r is left out.
void TableView::rowsInRect(const Rect& r, std::vector<IndexPath>& out) const {
    out.clear();
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& info = sections_[static_cast<size_t>(s)];
        if (info.bottom <= r.minY() || info.top >= r.maxY()) continue;
        // Rows are sorted by top, so a binary search finds the first one.
        auto first = std::upper_bound(info.rowTops.begin(), info.rowTops.end(), r.minY());
        // upper_bound finds the first row that starts below the top edge, so the row before it is
        // the one that may reach into the rectangle. With tops 0, 44 and 88 and an edge at 50 it
        // points to 88, and the scan starts at the row at 44.
        size_t i = first == info.rowTops.begin() ? 0 : static_cast<size_t>(first - info.rowTops.begin()) - 1;
        for (; i < info.rowTops.size() && info.rowTops[i] < r.maxY(); ++i) {
            if (info.rowTops[i] + info.rowHeights[i] <= r.minY() || info.rowHeights[i] <= 0) continue;
            out.push_back({s, static_cast<int>(i)});
        }
    }
}

// Looks up a very thin strip at p.y and then confirms the hit. A point on a header, a footer or
// empty space gives nullopt, as does one beside the table, which is checked first because
// rowsInRect ignores x.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
    for (auto& ip : indexPathsForRowsInRect(Rect(0, p.y, bounds().width(), 0.0001)))
        if (rectForRow(ip).contains({0, p.y})) return ip;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::vector<TableViewCellPtr> TableView::visibleCells() const {
    std::vector<TableViewCellPtr> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

// Looks among the visible cells and builds nothing, so callers must expect null for a row that is
// off screen.
TableViewCellPtr TableView::cellForRow(IndexPath ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

void TableView::scrollToRow(IndexPath ip, ScrollPosition pos, bool animated) {
    if (!loaded_) computeGeometry();
    Rect r = rectForRow(ip);
    // An unknown row comes back with neither width nor height. A real row of zero height still has
    // the table's width and can be scrolled to.
    if (r.height() <= 0 && r.width() <= 0) return;
    Size b = bounds().size;
    double y = contentOffset().y;
    switch (pos) {
    case ScrollPosition::Top: y = r.y(); break;
    case ScrollPosition::Middle: y = r.midY() - b.height / 2; break;
    // A row from 440 to 484 in a view 400 high gives an offset of 84. For the first row the result
    // is negative, and the clamp below brings it back to the minimum.
    case ScrollPosition::Bottom: y = r.maxY() - b.height; break;
    case ScrollPosition::None:
        // Moves no further than needed: a row above the viewport is aligned to its top, one below
        // to its bottom, and a row fully in view causes no movement.
        if (r.y() < y) y = r.y();
        else if (r.maxY() > y + b.height) y = r.maxY() - b.height;
        break;
    }
    y = std::clamp(y, minimumOffset().y, maximumOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// Selection by code: unlike userSelectRow, it does not ask or tell the delegate. No path means
// deselect everything. The loops run over a copy of the set, because deselectRow erases from the
// original.
void TableView::selectRow(std::optional<IndexPath> ip, bool animated, ScrollPosition pos) {
    if (!ip) {
        for (auto& s : std::set<IndexPath>(selected_)) deselectRow(s, animated);
        return;
    }
    // A negative section is rejected too: numberOfRows returns 0 for it, so no row number passes.
    if (ip->section >= numberOfSections() || ip->row >= numberOfRows(ip->section) || ip->row < 0) return;
    if (!allowsMultipleSelection)
        for (auto& s : std::set<IndexPath>(selected_))
            if (s != *ip) deselectRow(s, animated);
    selected_.insert(*ip);
    if (auto c = cellForRow(*ip)) c->setSelected(true, animated);
    if (pos != ScrollPosition::None) scrollToRow(*ip, pos, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
    selected_.erase(ip);
    if (auto c = cellForRow(ip)) c->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // With several rows selected, this is the first in the set's order, not the one tapped last.
    return *selected_.begin();
}

// Selection by touch, with the delegate involved. Its will-methods may return another path to
// redirect the action or none to refuse it. In single selection the order is willSelect, then
// willDeselect and didDeselect for the old row, then didSelect. Tapping the selected row again
// deselects it under multiple selection; otherwise it stays selected and didSelect is sent once
// more.
void TableView::userSelectRow(IndexPath ip) {
    if (!allowsSelection && !(editing_)) return;
    auto d = tableDelegate();
    if (allowsMultipleSelection && selected_.count(ip)) {
        std::optional<IndexPath> target = d ? d->willDeselectRow(*this, ip) : ip;
        if (!target) return;
        deselectRow(*target, false);
        if (d) d->didDeselectRow(*this, *target);
        return;
    }
    std::optional<IndexPath> target = d ? d->willSelectRow(*this, ip) : ip;
    if (!target) return;
    if (!allowsMultipleSelection)
        for (auto& s : std::set<IndexPath>(selected_)) {
            if (s == *target) continue;
            std::optional<IndexPath> des = d ? d->willDeselectRow(*this, s) : s;
            // If the delegate refuses, the old row stays selected next to the new one, even in
            // single selection.
            if (!des) continue;
            deselectRow(*des, false);
            if (d) d->didDeselectRow(*this, *des);
        }
    selected_.insert(*target);
    if (auto c = cellForRow(*target)) c->setSelected(true);
    if (d) d->didSelectRow(*this, *target);
}

void TableView::setEditing(bool e, bool animated) {
    editing_ = e;
    for (auto& [ip, c] : visible_) c->setEditing(e, animated);
}

void TableView::touchesBegan(const TouchSet& t, const Event& e) {
    if (t.size() != 1) return ScrollView::touchesBegan(t, e);
    // Stored before the allowsSelection check, so touchesEnded can still pass the row to
    // userSelectRow, which accepts it while editing.
    touchPath_ = indexPathForRowAtPoint(t.front()->locationInView(this));
    if (!touchPath_ || !allowsSelection) return;
    auto d = tableDelegate();
    if (d && !d->shouldHighlightRow(*this, *touchPath_)) return;
    if (auto c = cellForRow(*touchPath_)) c->setHighlighted(true);
}

// Left empty: moving the finger changes neither the highlight nor the stored row, and the decision
// falls in touchesEnded.
void TableView::touchesMoved(const TouchSet&, const Event&) {}

void TableView::touchesEnded(const TouchSet& t, const Event&) {
    // Copied and cleared first, so the touch is already finished here when the delegate is called
    // and perhaps changes the table.
    auto ip = touchPath_;
    touchPath_.reset();
    if (!ip) return;
    if (auto c = cellForRow(*ip)) c->setHighlighted(false);
    if (t.front()->strayed) return;
    auto now = indexPathForRowAtPoint(t.front()->locationInView(this));
    // The finger has to lift on the row where it went down; sliding to another row selects
    // neither.
    if (now == ip) userSelectRow(*ip);
}

// Comes, for instance, when a scroll takes the touch over. The highlight goes and nothing is
// selected.
void TableView::touchesCancelled(const TouchSet&, const Event&) {
    if (touchPath_)
        if (auto c = cellForRow(*touchPath_)) c->setHighlighted(false);
    touchPath_.reset();
}

void TableView::reloadRows(const std::vector<IndexPath>& paths, RowAnimation a) {
    lastAnimation_ = a;
    // Inside an update block there is nothing to do yet, as the outermost endUpdates reloads the
    // whole table.
    if (updateDepth_ > 0) return;
    computeGeometry();
    for (auto& ip : paths) {
        auto it = visible_.find(ip);
        if (it == visible_.end()) continue;
        // Keeps the cell alive after its entry is erased. With the entry gone, tile treats the row
        // as new and asks the data source for a cell again.
        auto cell = it->second;
        visible_.erase(it);
        recycle(ip, cell);
    }
    tile();
}

// The sections named are not looked at, since the whole table is reloaded. The animation is stored
// in lastAnimation_ but does not affect the reload.
void TableView::reloadSections(const std::vector<int>&, RowAnimation a) {
    lastAnimation_ = a;
    if (updateDepth_ == 0) reloadData();
}

void TableView::insertRows(const std::vector<IndexPath>&, RowAnimation a) {
    lastAnimation_ = a;
    if (updateDepth_ == 0) reloadData();
}

void TableView::deleteRows(const std::vector<IndexPath>& paths, RowAnimation a) {
    lastAnimation_ = a;
    // Done at once, even inside an update block. reloadData drops just the paths past the new end,
    // so after deleting row 2 of 5 the path would stay valid and select the row that moved up into
    // its place.
    for (auto& p : paths) selected_.erase(p);
    if (updateDepth_ == 0) reloadData();
}

void TableView::insertSections(const std::vector<int>&, RowAnimation a) {
    lastAnimation_ = a;
    if (updateDepth_ == 0) reloadData();
}

void TableView::deleteSections(const std::vector<int>&, RowAnimation a) {
    lastAnimation_ = a;
    if (updateDepth_ == 0) reloadData();
}

// Blocks may nest. While the depth is above zero, the insert, delete and reload methods for rows
// and sections put off their reload.
void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    // Reloads when the outermost block closes. The first test keeps the depth from going negative
    // if endUpdates is called without a matching begin.
    if (updateDepth_ > 0 && --updateDepth_ == 0) reloadData();
}

std::string TableView::describe() const {
    return ScrollView::describe() + " sections=" + std::to_string(numberOfSections()) +
           " visible=" + std::to_string(visible_.size());
}

}  // namespace ui
