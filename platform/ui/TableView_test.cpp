/*
 * Exercises the table through its public interface, with a source that counts its work and a
 * delegate that logs its calls. The fixture shows a 320 by 440 table whose rows are 44 high by
 * default, so ten rows fit exactly and the expected numbers follow from that. The tests move the
 * offset, tap, drag or change the source's rows, then compare visible rows, cell counts and call
 * order. A last test, outside the fixture, checks how a value cell divides its width between title
 * and detail.
 */
#include <gmock/gmock.h>

#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;
using ui::testing::CallLog;
using ui::testing::UiTest;

namespace {

struct Source : TableViewDataSource {
    // One entry per section, holding that section's row count; {3, 2} means two sections of three
    // and two rows.
    std::vector<int> rows{30};
    // `asked` counts the requests for a cell and `created` those that found the pool empty, so the
    // difference between them is the number of reuses.
    int created = 0, asked = 0;
    std::optional<std::string> header;
    int numberOfSections(TableView&) override { return static_cast<int>(rows.size()); }
    int numberOfRows(TableView&, int s) override { return rows[static_cast<size_t>(s)]; }
    TableViewCellPtr cellForRow(TableView& t, IndexPath ip) override {
        ++asked;
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            // The identifier has to match the one dequeued above. With a different one the pool
            // would never answer and `created` would grow with each request.
            cell = create<TableViewCell>(TableViewCell::Style::Default, "row");
            ++created;
        }
        // Set for reused cells too, since they arrive with the text of their former row.
        cell->textLabel()->setText("第" + std::to_string(ip.section) + "-" + std::to_string(ip.row) + "行");
        return cell;
    }
    std::optional<std::string> titleForHeader(TableView&, int) override { return header; }
};

struct Delegate : TableViewDelegate {
    CallLog log;
    std::optional<double> tall;  // height for row 0 when set
    bool refuseRow2 = false;
    std::optional<double> heightForRow(TableView&, IndexPath ip) override {
        // Matches row 0 of whichever section is asked about, so with two sections both first rows
        // become tall.
        if (tall && ip.row == 0) return tall;
        return std::nullopt;
    }
    std::optional<IndexPath> willSelectRow(TableView&, IndexPath ip) override {
        // Logged before the refusal below, so a refused tap still leaves its "willSelect" in the
        // log.
        log("willSelect " + toString(ip));
        if (refuseRow2 && ip.row == 2) return std::nullopt;
        return ip;
    }
    void didSelectRow(TableView&, IndexPath ip) override { log("didSelect " + toString(ip)); }
    std::optional<IndexPath> willDeselectRow(TableView&, IndexPath ip) override {
        log("willDeselect " + toString(ip));
        return ip;
    }
    void didDeselectRow(TableView&, IndexPath ip) override { log("didDeselect " + toString(ip)); }
};

class TableTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        table = create<TableView>(Rect(0, 0, 320, 440));
        source = std::make_shared<Source>();
        del = std::make_shared<Delegate>();
        table->setDataSource(source);
        table->setDelegate(del);
        window->addSubview(table);
        // The source and delegate have to be in place by now, since this call is what reads the
        // counts and heights.
        table->reloadData();
    }
    // Drops the section, so it is meant for tests with a single section.
    std::vector<int> visibleRows() const {
        std::vector<int> r;
        for (auto& ip : table->indexPathsForVisibleRows()) r.push_back(ip.row);
        return r;
    }
    std::shared_ptr<TableView> table;
    // The table keeps weak pointers to these two, so the fixture has to hold them for as long as a
    // test runs.
    std::shared_ptr<Source> source;
    std::shared_ptr<Delegate> del;
};

}  // namespace

TEST_F(TableTest, ShowsTheRowsInTheViewportAndReusesCells) {
    EXPECT_EQ(table->contentSize().height, 30 * 44);
    // The viewport covers 0 to 440, and row 10 starts exactly at 440. Touching the edge does not
    // count as visible.
    EXPECT_EQ(visibleRows().size(), 10u);
    EXPECT_EQ(source->created, 10);
    // The viewport is now 230 to 670. Row 5 spans 220 to 264 and row 15 spans 660 to 704, so
    // eleven rows show and one cell more than the first ten is needed.
    table->setContentOffset({0, 44 * 5 + 10});
    EXPECT_EQ(visibleRows().front(), 5);
    EXPECT_EQ(visibleRows().back(), 15);
    EXPECT_EQ(source->created, 11) << "rows that scrolled away were reused";
    EXPECT_EQ(table->cellForRow({0, 0}), nullptr);
    auto cell = table->cellForRow({0, 7});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), "第0-7行");
    EXPECT_EQ(cell->frame(), Rect(0, 7 * 44, 320, 44));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 44 * 12 + 1}), (IndexPath{0, 12}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 44 * 30 + 1}), std::nullopt);
    // A reload hands every visible cell back before asking again.
    source->rows = {3};
    table->reloadData();
    // Three rows are 132 high, less than the viewport, so 0 is the only offset left.
    EXPECT_EQ(table->contentOffset().y, 0) << "offset pulled back inside the shorter content";
    EXPECT_THAT(visibleRows(), ElementsAre(0, 1, 2));
    EXPECT_EQ(source->created, 11);
    // Eleven cells exist and three are on screen, which leaves eight in the pool.
    EXPECT_EQ(table->reusePoolSize("row"), 8u);
}

TEST_F(TableTest, HeightsComeFromTheDelegateOnlyWhenItAnswers) {
    del->tall = 100;
    source->rows = {3, 2};
    source->header = "频道";
    table->reloadData();
    EXPECT_EQ(table->rectForHeader(0), Rect(0, 0, 320, 22));
    EXPECT_EQ(table->rectForRow({0, 0}), Rect(0, 22, 320, 100));
    EXPECT_EQ(table->rectForRow({0, 1}), Rect(0, 122, 320, 44));
    // Section 0 takes 22 for its header, 100 for the tall row and 88 for two plain rows, ending at
    // 210. No footer title is given, so no footer adds to this. The second header then puts the
    // row at 232.
    EXPECT_EQ(table->rectForRow({1, 0}), Rect(0, 22 + 100 + 88 + 22, 320, 100));
    auto header = std::dynamic_pointer_cast<Label>(table->headerViewForSection(0));
    ASSERT_NE(header, nullptr);
    EXPECT_NE(header->text().find("频道"), std::string::npos);
    EXPECT_EQ(table->rectForRow({2, 0}), Rect());
}

TEST_F(TableTest, TapSelectsThroughTheDelegateAndDeselectsTheOldRow) {
    // The table sits at the window's origin with no offset, so these points are also content
    // positions: 64 lies in row 1 and 152 in row 3.
    driver.tapAt({100, 44 * 1 + 20});
    driver.tapAt({100, 44 * 3 + 20});
    // The new row is approved before the old one is let go. That is why a refusal, tested below,
    // leaves the old selection untouched.
    EXPECT_THAT(del->log.calls, ElementsAre("willSelect [0,1]", "didSelect [0,1]", "willSelect [0,3]",
                                            "willDeselect [0,1]", "didDeselect [0,1]", "didSelect [0,3]"));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_TRUE(table->cellForRow({0, 3})->isSelected());
    EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());
    del->log.clear();
    del->refuseRow2 = true;
    driver.tapAt({100, 44 * 2 + 20});
    EXPECT_THAT(del->log.calls, ElementsAre("willSelect [0,2]"));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    // Programmatic selection tells nobody.
    del->log.clear();
    // With single selection this replaces row 3, so deselecting row 5 leaves nothing selected.
    table->selectRow(IndexPath{0, 5}, false);
    table->deselectRow({0, 5}, false);
    EXPECT_TRUE(del->log.calls.empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableTest, ADragOverRowsSelectsNothing) {
    driver.drag(table, {0, -100});
    EXPECT_TRUE(del->log.calls.empty());
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 100);
    // At offset 100 row 1 has ended at 88, and row 2, spanning 88 to 132, is cut by the top edge.
    EXPECT_EQ(visibleRows().front(), 2);
}

TEST_F(TableTest, SelectionSurvivesScrollingAwayAndBack) {
    driver.tapAt({100, 20});
    // The viewport moves to 600 to 1040, which takes row 0 off screen and frees its cell for other
    // rows. The mark on the way back therefore has to come from the table's record; checking row 1
    // catches a mark left on a reused cell.
    table->setContentOffset({0, 600});
    table->setContentOffset({0, 0});
    ASSERT_NE(table->cellForRow({0, 0}), nullptr);
    EXPECT_TRUE(table->cellForRow({0, 0})->isSelected());
    EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());
}

TEST_F(TableTest, RowUpdatesRecordTheirAnimationAndRequery) {
    source->rows = {31};
    table->insertRows({{0, 30}}, TableView::RowAnimation::Fade);
    EXPECT_EQ(table->numberOfRows(0), 31);
    EXPECT_EQ(table->lastRowAnimation(), TableView::RowAnimation::Fade);
    table->beginUpdates();
    source->rows = {29};
    table->deleteRows({{0, 0}, {0, 1}}, TableView::RowAnimation::Left);
    EXPECT_EQ(table->numberOfRows(0), 31) << "nothing changes until the updates end";
    table->endUpdates();
    EXPECT_EQ(table->numberOfRows(0), 29);
    int asked = source->asked;
    // Row 25 starts at 1100, far below the viewport's end at 440, so row 1 alone needs a new cell.
    table->reloadRows({{0, 1}, {0, 25}}, TableView::RowAnimation::None);
    EXPECT_EQ(source->asked, asked + 1) << "only the visible one is asked for again";
}

TEST_F(TableTest, ScrollToRowPlacesIt) {
    table->scrollToRow({0, 20}, TableView::ScrollPosition::Top, false);
    // 880 is also the largest offset, 1320 - 440, so row 20 is the last row that can reach the
    // top.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 20 * 44);
    table->scrollToRow({0, 29}, TableView::ScrollPosition::Top, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 30 * 44 - 440) << "clamped to the end";
    table->scrollToRow({0, 5}, TableView::ScrollPosition::Middle, false);
    // The row's centre is at 242; taking off half the viewport, 220, gives 22.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 5 * 44 + 22 - 220);
}

TEST_F(TableTest, ScrolledAwayCellsLeaveTheTableAndTheirKeyboard) {
    auto field = create<TextField>(Rect(10, 5, 200, 30));
    auto first = table->cellForRow({0, 0});
    ASSERT_TRUE(first);
    first->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The stops show rows 5 to 15, 6 to 15, 19 to 28 and 0 to 9. They cover a partial move, a step
    // that needs one cell fewer, and jumps that share no row with the stop before.
    for (double y : {44.0 * 5 + 10, 44.0 * 6, 44.0 * 19, 0.0}) {
        SCOPED_TRACE(y);
        table->setContentOffset({0, y});
        table->layoutIfNeeded();
        // On the table: exactly the visible cells; the pooled ones are off it.
        size_t onTable = 0;
        // Walks the real subviews instead of asking the table, so a cell left behind after its row
        // was dropped would be noticed. Other kinds of subview fail the cast and are passed over.
        for (const auto& v : table->subviews())
            if (auto c = std::dynamic_pointer_cast<TableViewCell>(v)) {
                ++onTable;
                EXPECT_TRUE(table->indexPathForCell(*c));
            }
        EXPECT_EQ(onTable, table->indexPathsForVisibleRows().size());
        // A created cell has to be either on the table or in the pool; a shortfall would mean one
        // was lost.
        EXPECT_EQ(onTable + table->reusePoolSize("row"), static_cast<size_t>(source->created));
        // Row 0's cell went to another row (or back): it keeps no keyboard.
        EXPECT_FALSE(field->isFirstResponder());
    }
}

namespace {
// Records, in order, which rows a pass announces and which it then asks for.
struct PrefetchingSource : Source {
    CallLog log;
    void prefetchRows(TableView&, const std::vector<IndexPath>& rows) override {
        std::string s = "prefetch";
        for (const auto& ip : rows) s += " " + std::to_string(ip.row);
        log(s);
    }
    TableViewCellPtr cellForRow(TableView& t, IndexPath ip) override {
        log("cell " + std::to_string(ip.row));
        return Source::cellForRow(t, ip);
    }
};
}  // namespace

TEST_F(TableTest, APassAnnouncesTheRowsItIsAboutToFillThenFillsThemInOrder) {
    auto prefetching = std::make_shared<PrefetchingSource>();
    table->setDataSource(prefetching);
    table->reloadData();
    EXPECT_EQ(prefetching->log.calls.front(), "prefetch 0 1 2 3 4 5 6 7 8 9");
    // Offsets are absolute and each step starts from the rows the last one left, so their order
    // matters. At 450, row 10 spans 440 to 484 and is still on screen from the step before, which
    // is why the announcement starts at 11.
    struct Step {
        double y;
        std::vector<std::string> calls;
        std::vector<int> visible;
    };
    // Down by part of a row, down by a whole page, back up over both: only rows
    // that were not on screen are announced and asked for, and the visible rows
    // stay in row order whichever end they join.
    const Step steps[] = {
        {10, {"prefetch 10", "cell 10"}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {20, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {44 * 10 + 10,
         {"prefetch 11 12 13 14 15 16 17 18 19 20", "cell 11", "cell 12", "cell 13", "cell 14", "cell 15", "cell 16",
          "cell 17", "cell 18", "cell 19", "cell 20"},
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {44 * 8, {"prefetch 8 9", "cell 8", "cell 9"}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.y);
        // Without this the earlier steps' calls would remain, and the empty list expected at
        // offset 20 could not show that nothing was asked for.
        prefetching->log.clear();
        table->setContentOffset({0, step.y});
        table->layoutIfNeeded();
        EXPECT_EQ(prefetching->log.calls, step.calls);
        EXPECT_EQ(visibleRows(), step.visible);
        for (int row : step.visible) {
            auto cell = table->cellForRow({0, row});
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text(), "第0-" + std::to_string(row) + "行");
            EXPECT_EQ(table->indexPathForCell(*cell), (IndexPath{0, row}));
        }
    }
}

// A value cell gives its detail the room its text needs (at most half the
// row) and the title the rest, so a long title beside a short detail shows whole.
TEST(TableCell, AValueCellGivesTheTitleWhatTheDetailLeaves) {
    struct Case {
        const char* title;
        const char* detail;
        bool titleWhole;
    };
    const Case cases[] = {
        {"2026-12-08-14-46-08", "\uFFE5:100.00", true},
        {"清除缓存", "12.5 MB", true},
        {"2026-12-08-14-46-08", "一段很长很长很长很长很长很长的说明文字", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto cell = create<TableViewCell>(TableViewCell::Style::Value1, "value");
        cell->setFrame(Rect(0, 0, 320, 60));
        for (auto* label : {cell->textLabel().get(), cell->detailTextLabel().get()})
            label->setFont(Font::systemFont(18));
        cell->textLabel()->setText(c.title);
        cell->detailTextLabel()->setText(c.detail);
        cell->layoutIfNeeded();
        const Rect title = cell->textLabel()->frame(), detail = cell->detailTextLabel()->frame();
        // Measured at run time with the label's own font, so the test does not rely on the widths
        // of one particular font.
        const double titleNeeds = measureText(c.title, cell->textLabel()->font()).width;
        const double detailNeeds = measureText(c.detail, cell->detailTextLabel()->font()).width;
        // Compares two truth values, so the third case also fails if its title unexpectedly fits.
        EXPECT_EQ(title.width() >= titleNeeds, c.titleWhole) << title.width() << " for " << titleNeeds;
        // With 15 taken off each side, 290 remains and half is 145. The detail gets at least the
        // smaller of its need and 145.
        EXPECT_GE(detail.width(), std::min(detailNeeds, (320 - 30) / 2.0));
        EXPECT_LE(title.maxX(), detail.x());
        EXPECT_DOUBLE_EQ(detail.maxX(), 320 - 15);
        // However long the detail, the title keeps at least 135: half of the 290, less 10 of
        // slack.
        EXPECT_GE(title.width(), (320 - 30) / 2.0 - 10);
    }
}
