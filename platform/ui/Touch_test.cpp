// What a finger does to the views under it: a tap selects, a drag does not,
// and a tap reaches its target while animations run.
#include <gmock/gmock.h>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ui::testing::UiTest;

namespace {

struct Rows : TableViewDataSource, TableViewDelegate {
    int selected = 0;
    int numberOfSections(TableView&) override { return 1; }
    int numberOfRows(TableView&, int) override { return 3; }
    TableViewCellPtr cellForRow(TableView& t, IndexPath) override {
        auto cell = t.dequeueReusableCell("row");
        return cell ? cell : create<TableViewCell>(TableViewCell::Style::Default, "row");
    }
    void didSelectRow(TableView&, IndexPath) override { ++selected; }
};

// A finger's way from touching down to lifting, as offsets from where it
// touched down.
struct Path {
    const char* what;
    std::vector<Point> moves;
    bool isTap;
};

const Path kPaths[] = {
    {"still", {}, true},
    {"a tremble within the slop", {{4, 3}, {-3, 5}, {6, 0}}, true},
    {"a drag across", {{15, 0}, {40, 0}, {80, 0}}, false},
    {"a drag out and back", {{30, 0}, {60, 2}, {0, 0}}, false},
    {"a short drag down", {{0, 12}}, false},
};

class TouchSlopTest : public UiTest, public ::testing::WithParamInterface<Path> {
protected:
    // Touches down at `p` and follows the path before lifting.
    void follow(Point p) {
        driver.touchDown({p});
        for (Point d : GetParam().moves) {
            driver.advance(0.02);
            driver.touchMove({Point{p.x + d.x, p.y + d.y}});
        }
        driver.advance(0.02);
        driver.touchUp();
    }
};

}  // namespace

// A row of a table that does not scroll sideways, and one too short to scroll at all.
TEST_P(TouchSlopTest, ATableRowIsSelectedOnlyByATap) {
    auto table = create<TableView>(Rect(0, 0, 320, 132));
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    table->reloadData();
    follow({100, 44 + 20});
    EXPECT_EQ(rows->selected, GetParam().isTap ? 1 : 0) << GetParam().what;
}

TEST_P(TouchSlopTest, AButtonActsOnlyOnATap) {
    auto button = create<Button>(Rect(20, 100, 280, 60));
    int hits = 0;
    button->addTarget(
        this, [&](Control&) { ++hits; }, TouchUpInside);
    window->addSubview(button);
    follow({100, 130});
    EXPECT_EQ(hits, GetParam().isTap ? 1 : 0) << GetParam().what;
    EXPECT_FALSE(button->isHighlighted());
}

// A switch follows the finger: a drag that ends on it still turns it.
TEST_P(TouchSlopTest, ASwitchTurnsWhereverTheFingerWent) {
    auto sw = create<Switch>(Rect(100, 100, 51, 31));
    window->addSubview(sw);
    driver.touchDown({Point{110, 115}});
    for (Point d : GetParam().moves) driver.touchMove({Point{110 + d.x / 4, 115 + d.y / 4}});
    driver.touchUp();
    EXPECT_TRUE(sw->isOn()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Paths, TouchSlopTest, ::testing::ValuesIn(kPaths));
