/*
 * Declares a scrolling table that keeps cells for the rows on screen and recycles the rest. A data
 * source supplies counts and cells, and a delegate may override heights and steer selection. Both
 * are held weakly, so their owner has to keep them alive. A change of content offset goes straight
 * to tile(), which brings the sorted list of visible cells in line with the viewport. Selection is
 * stored as index paths in the table, apart from the cells that show it. After changing the source
 * object or its data, the caller has to ask for a reload or a row update.
 */
#pragma once
// Table views: sections, rows with their heights, header and footer views,
// cell reuse, selection, visible rows from the viewport, row updates.
#include <algorithm>
#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace ui {

// The defaulted comparison goes member by member in declaration order, so {0, 29} sorts before {1,
// 0}. The selection set and the binary search over visible cells both depend on section being
// declared ahead of row.
struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};
std::string toString(const IndexPath&);

class TableView;

class TableViewCell : public View {
public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
    enum class SelectionStyle { None, Blue, Gray, Default };

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});
    void init() override;
    std::string className() const override { return "TableViewCell"; }

    // This is the key under which a cell is pooled, and it can't be changed through this interface
    // after construction. Create the cell with the same string that is later passed to
    // dequeueReusableCell().
    const std::string& reuseIdentifier() const { return reuseId_; }
    Style style() const { return style_; }
    std::shared_ptr<View> contentView() const { return content_; }
    std::shared_ptr<Label> textLabel() const { return textLabel_; }
    std::shared_ptr<Label> detailTextLabel() const { return detailLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    AccessoryType accessoryType = AccessoryType::None;
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    SelectionStyle selectionStyle = SelectionStyle::Default;
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);

    bool isSelected() const { return selected_; }
    // The flag behind isSelected() is private, so a subclass that overrides this has to call the
    // base version to keep isSelected() in step. The same goes for setHighlighted() and
    // setEditing().
    virtual void setSelected(bool s, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h, bool animated = false);
    bool isEditing() const { return editing_; }
    // The base version stores the flag and ignores `animated`; a subclass that wants a transition
    // has to provide it.
    virtual void setEditing(bool e, bool animated = false) {
        (void)animated;
        editing_ = e;
    }

    // Called when the table hands the cell out again.
    virtual void prepareForReuse() {}
    void layoutSubviews() override;
    void draw(void* cr, const Rect& rect) const override;
    // Where the line under the row starts.
    EdgeInsets separatorInset{0, 15, 0, 0};
    std::string describe() const override;

private:
    Style style_;
    std::string reuseId_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> textLabel_, detailLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> accessoryView_, backgroundView_, selectedBackgroundView_;
    bool selected_ = false, highlighted_ = false, editing_ = false;
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

// A source has to supply the row count and the cells. The other calls have defaults that amount to
// one section, no titles, no editing and no use of the prefetch notice.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    // An implementation normally tries dequeueReusableCell() first and creates a cell when that
    // returns nullptr. A reused cell still carries what its former row set on it, so whatever
    // differs between rows has to be set again here.
    virtual TableViewCellPtr cellForRow(TableView&, IndexPath) = 0;
    // The rows a layout pass is about to fill, in order, before the first of
    // them is asked for: a source whose models are scattered in memory can
    // touch them all at once here, so their loads overlap instead of each
    // row waiting for its own.
    virtual void prefetchRows(TableView&, const std::vector<IndexPath>& /*rows*/) {}
    virtual std::optional<std::string> titleForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int /*section*/) { return std::nullopt; }
    virtual bool canEditRow(TableView&, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView&, int /*style*/, IndexPath) {}
};

// Deriving from ScrollViewDelegate lets one object answer for scrolling and for rows, which is why
// setDelegate() can put the same pointer in both slots.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // nullopt = not answered; the table's own height is used.
    virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int /*section*/) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) {}
    virtual bool shouldHighlightRow(TableView&, IndexPath) { return true; }
    // Return another path to select that one, or nullopt to select nothing.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath ip) { return ip; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual std::optional<IndexPath> willDeselectRow(TableView&, IndexPath ip) { return ip; }
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual void accessoryButtonTapped(TableView&, IndexPath) {}
};

// Scrolling and the content offset come from ScrollView; this class adds the row geometry, the
// cells on screen and the selection.
class TableView : public ScrollView {
public:
    enum class Style { Plain, Grouped };
    enum class RowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
    enum class ScrollPosition { None, Top, Middle, Bottom };

    explicit TableView(Rect frame = {}, Style style = Style::Plain);
    void init() override;
    std::string className() const override { return "TableView"; }
    Style style() const { return style_; }

    // This stores the pointer and loads nothing. Call reloadData() afterwards, or the table goes
    // on showing what it took from the previous source.
    void setDataSource(const std::shared_ptr<TableViewDataSource>& ds) { dataSource_ = ds; }
    // The object is kept twice: tableDelegate_ serves the calls about rows, and the inherited
    // `delegate` serves those about scrolling. Assigning the inherited member alone would leave
    // the row calls going to the former object.
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
        tableDelegate_ = d;
        delegate = d;
    }
    // Yields nullptr once the owner has let the source go, so test the result. Holding the
    // returned pointer keeps the source alive for the length of a call.
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }

    // Used for a row whose height the delegate leaves unanswered: 30 such rows make a content
    // height of 30 * 44 = 1320.
    double rowHeight = 44;
    double sectionHeaderHeight = 22;
    double sectionFooterHeight = 22;
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    int separatorStyle = 1;
    Color separatorColor = Color::white(0.8);
    std::shared_ptr<View> tableHeaderView() const { return header_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return footer_; }
    void setTableFooterView(std::shared_ptr<View> v);
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);

    void reloadData();
    void reloadRows(const std::vector<IndexPath>& paths, RowAnimation a);
    void reloadSections(const std::vector<int>& sections, RowAnimation a);
    // Change the source's data before calling this, because the table asks it again. The tests
    // first set the source to 31 rows and then insert {0, 30}.
    void insertRows(const std::vector<IndexPath>& paths, RowAnimation a);
    void deleteRows(const std::vector<IndexPath>& paths, RowAnimation a);
    void insertSections(const std::vector<int>& sections, RowAnimation a);
    void deleteSections(const std::vector<int>& sections, RowAnimation a);
    // Holds row changes back until the matching endUpdates(). Until then numberOfRows() and the
    // geometry answer for the old data, even though the source may already hold the new.
    void beginUpdates();
    void endUpdates();
    std::optional<RowAnimation> lastRowAnimation() const { return lastAnimation_; }

    // Returns nullptr when the pool has no cell for the identifier, and the caller then has to
    // create one.
    TableViewCellPtr dequeueReusableCell(const std::string& identifier);
    size_t reusePoolSize(const std::string& identifier) const;

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRows(int section) const;
    Rect rectForRow(IndexPath ip) const;
    Rect rectForSection(int section) const;
    Rect rectForHeader(int section) const;
    Rect rectForFooter(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& r) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::vector<TableViewCellPtr> visibleCells() const;
    // Only a cell on screen; nullptr otherwise.
    TableViewCellPtr cellForRow(IndexPath ip) const;
    std::shared_ptr<View> headerViewForSection(int section) const;
    void scrollToRow(IndexPath ip, ScrollPosition pos, bool animated);

    // Programmatic selection: no delegate calls.
    void selectRow(std::optional<IndexPath> ip, bool animated, ScrollPosition pos = ScrollPosition::None);
    void deselectRow(IndexPath ip, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    // The list is copied from an ordered set, so it comes in path order, not in the order of the
    // taps.
    std::vector<IndexPath> indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }
    // A user's tap on a row: the delegate hears will/did select (and deselect).
    void userSelectRow(IndexPath ip);

    bool isEditing() const { return editing_; }
    void setEditing(bool e, bool animated = false);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& t, const Event& e) override;
    void touchesMoved(const TouchSet& t, const Event& e) override;
    void touchesEnded(const TouchSet& t, const Event& e) override;
    void touchesCancelled(const TouchSet& t, const Event& e) override;
    std::string describe() const override;

protected:
    // Tiling runs within the offset change itself and does not wait for the next layout pass.
    void contentOffsetChanged() override { tile(); }
    void boundsSizeChanged(Size old) override;

private:
    // One section's measurements. The table holds one of these per section in sections_, whose
    // size is also what numberOfSections() reports.
    struct SectionInfo {
        double top = 0, headerHeight = 0, footerHeight = 0;
        std::vector<double> rowTops, rowHeights;
        double bottom = 0;
    };
    // The rows on screen with their cells, in row order. A flat list: a layout
    // pass swaps a few entries, and its kept storage makes that allocate nothing.
    class VisibleCells {
    public:
        using Entry = std::pair<IndexPath, TableViewCellPtr>;
        using iterator = std::vector<Entry>::iterator;
        using const_iterator = std::vector<Entry>::const_iterator;
        // These iterators expose the path as well as the cell. Changing a path in place could
        // break the ordering that lowerBound() needs; go through erase() and set() instead.
        iterator begin() { return entries_.begin(); }
        iterator end() { return entries_.end(); }
        const_iterator begin() const { return entries_.begin(); }
        const_iterator end() const { return entries_.end(); }
        size_t size() const { return entries_.size(); }
        // Drops the entries and their cell references but keeps the vector's capacity for the next
        // pass.
        void clear() { entries_.clear(); }
        iterator find(IndexPath ip) {
            // The search stops at the first entry not below `ip`, which may be a different row.
            // With rows 5 and 7 held, looking for 6 lands on 7, so the equality test is what turns
            // that into end().
            auto it = lowerBound(ip);
            return it != entries_.end() && it->first == ip ? it : entries_.end();
        }
        // The cast lets both versions share one search; it is harmless because find() changes
        // nothing.
        const_iterator find(IndexPath ip) const { return const_cast<VisibleCells*>(this)->find(ip); }
        size_t count(IndexPath ip) const { return find(ip) != end() ? 1 : 0; }
        // Later entries move down by one, so a loop that erases has to go on from the returned
        // iterator.
        iterator erase(iterator it) { return entries_.erase(it); }
        // Replaces the cell of a path already held, or inserts at the sorted position: 6 goes
        // between 5 and 7. Replacing merely drops this list's reference; it neither takes the old
        // cell off the table nor puts it in the pool.
        void set(IndexPath ip, TableViewCellPtr cell) {
            auto it = lowerBound(ip);
            if (it != entries_.end() && it->first == ip) it->second = std::move(cell);
            else entries_.emplace(it, ip, std::move(cell));
        }

    private:
        iterator lowerBound(IndexPath ip) {
            return std::lower_bound(entries_.begin(), entries_.end(), ip,
                                    [](const Entry& e, const IndexPath& p) { return e.first < p; });
        }
        // Kept ascending by path with no path twice, which set() ensures by inserting at the
        // position lowerBound() finds.
        std::vector<Entry> entries_;
    };

    void computeGeometry();
    void tile();
    void rowsInRect(const Rect& r, std::vector<IndexPath>& out) const;
    // `detach` false leaves the cell on the table for the caller to take off
    // (tiling parks it, so a cell reused in the same pass never leaves the window).
    void recycle(IndexPath ip, const TableViewCellPtr& cell, bool detach = true);
    std::shared_ptr<View> makeHeaderFooter(int section, bool header);
    void clearVisible();

    Style style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    std::shared_ptr<View> header_, footer_, backgroundView_;
    std::vector<SectionInfo> sections_;
    bool loaded_ = false;
    VisibleCells visible_;
    // Scratch lists of a layout pass, kept so that scrolling allocates nothing.
    std::vector<IndexPath> fill_;
    std::vector<VisibleCells::Entry> parked_;
    std::map<int, std::shared_ptr<View>> headers_, footers_;
    std::map<std::string, std::vector<TableViewCellPtr>> pool_;
    // Paths, not cells, because a selected row's cell may be serving another row by the time the
    // selected one scrolls back.
    std::set<IndexPath> selected_;
    std::optional<IndexPath> touchPath_;
    std::optional<RowAnimation> lastAnimation_;
    int updateDepth_ = 0;
    bool editing_ = false;
    bool tiling_ = false;
};

}  // namespace ui
