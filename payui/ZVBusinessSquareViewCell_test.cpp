// The business hall's row of squares, driven and drawn.
#include "payui/ZVBusinessSquareViewCell.h"

#include "foundation/ZVImageUtil.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/ui/Theme.h"
#include "platform/ui/testing/TestSupport.h"

namespace {

// Service taps are noted by their ID. An add square that wrongly carried a record would be noted
// differently, so a plain "add" proves that the item was null.
struct RecordingDelegate : ZVBusinessSquareCellDelegate {
    void onHitBusinessSquareInBusinessCell(const ZVBusinessInfoItemPtr& item) override {
        hits.push_back(item ? item->serviceID.value_or("?") : "null");
    }
    void onHitAddBusinessSquareInBusinessCell(const ZVBusinessInfoItemPtr& item) override {
        hits.push_back(item ? "add with a record" : "add");
    }
    std::vector<std::string> hits;
};

// The status is not set, because the cell does not look at it; choosing by status happens in the
// controller's servicesForShow.
ZVBusinessInfoItemPtr service(const std::string& id, const std::string& name) {
    auto item = std::make_shared<ZVBusinessInfoItem>();
    item->serviceID = id;
    item->serviceName = name;
    item->serviceURL = "http://127.0.0.1/" + id;
    item->serviceImageUrl = "";
    return item;
}

class BusinessRowTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The image store is shared by the whole process, so it is reset before and after each
        // test to keep registrations and pictures from passing between them.
        ZVImageUtil::resetForTests();
        delegate = std::make_shared<RecordingDelegate>();
        row = ZVBusinessSquareViewCell::initWithCellHeight(107);
        row->setFrame({0, 100, 320, 107});
        row->delegate = delegate;
        window->addSubview(row);
    }
    void TearDown() override {
        row.reset();
        ZVImageUtil::resetForTests();
        UiTest::TearDown();
    }
    // Reads the left edges in subview order, so the comparison covers both the number of squares
    // and their sequence.
    std::vector<double> squareXs() const {
        std::vector<double> xs;
        for (auto& s : row->squares()) xs.push_back(s->frame().origin.x);
        return xs;
    }
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<ZVBusinessSquareViewCell> row;
};

TEST_F(BusinessRowTest, PlacesUpToThreeSquaresWithTheAddSquareLast) {
    struct Case {
        const char* label;
        std::vector<ZVBusinessInfoItemPtr> list;
        std::vector<double> xs;
    };
    // The cases sit on both sides of the limits: one and three entries are laid out, none and four
    // leave only the rules. A default ZVBusinessInfoItem stands for the add square. The positions
    // come from a width of 105 plus a gap of 1.
    const Case cases[] = {
        {"two and the add square",
         {service("S1", "缴费"), service("S2", "宽带"), std::make_shared<ZVBusinessInfoItem>()},
         {0, 106, 212}},
        {"three", {service("S1", "a"), service("S2", "b"), service("S3", "c")}, {0, 106, 212}},
        {"the add square alone", {std::make_shared<ZVBusinessInfoItem>()}, {0}},
        {"four: rules only", {service("S1", "a"), service("S2", "b"), service("S3", "c"), service("S4", "d")}, {}},
        {"empty: rules only", {}, {}},
    };
    // One row serves all cases, so each also checks that the squares of the case before were
    // removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        row->refreshCellWithBusinessList(c.list);
        EXPECT_EQ(squareXs(), c.xs);
        size_t rules = 0;
        for (auto& sub : row->subviews())
            if (std::dynamic_pointer_cast<ui::ImageView>(sub)) ++rules;
        EXPECT_EQ(rules, 3u);  // a refresh replaces the rules, it does not add to them
        for (auto& s : row->squares()) EXPECT_EQ(s->frame().size, (ui::Size{105, 107}));
    }
}

TEST_F(BusinessRowTest, TapsReachTheDelegateWithTheRecord) {
    row->refreshCellWithBusinessList(
        {service("S1", "缴费"), service("S2", "宽带"), std::make_shared<ZVBusinessInfoItem>()});
    // Fetched after the refresh, since every refresh replaces the squares and older pointers would
    // refer to views no longer in the row.
    auto squares = row->squares();
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[0]->labBusinessName->text(), "缴费");
    for (auto& s : squares) EXPECT_TRUE(s->labNumNewShow->isHidden());
    EXPECT_EQ(squares[0]->labNumNewShow->text(), "512");
    EXPECT_EQ(squares[2]->labBusinessName->text(), "添加业务");
    // The taps go second, third, first, so the recorded order can only match if each square
    // reports its own record and not merely its turn.
    EXPECT_TRUE(driver.tap(squares[1]));
    EXPECT_TRUE(driver.tap(squares[2]));
    EXPECT_TRUE(driver.tap(squares[0]));
    EXPECT_EQ(delegate->hits, (std::vector<std::string>{"S2", "add", "S1"}));
}

TEST_F(BusinessRowTest, ATouchHighlightsUntilTheFingerMoves) {
    row->refreshCellWithBusinessList({service("S1", "缴费")});
    auto square = row->squares().at(0);
    // The driver works in window coordinates, and the row sits 100 down in the window, so the
    // square's own centre would miss.
    ui::Point centre = ui::TestDriver::centerInWindow(*square);
    driver.touchDown({centre});
    EXPECT_TRUE(square->isShowingSelect());
    // One point of movement is enough to end the highlight, and lifting the finger must not bring
    // it back.
    driver.touchMove({{centre.x + 1, centre.y}});
    EXPECT_FALSE(square->isShowingSelect());
    driver.touchUp();
    EXPECT_FALSE(square->isShowingSelect());
}

TEST_F(BusinessRowTest, DrawsTheRow) {
    // The colour has to be set before the refresh, because each name label reads it once while its
    // square is being created. The light text also needs the dark background below, as the cell is
    // created with a clear one.
    ui::theme::setDefaultColor("color_bg_txt_2", ui::Color::rgb255(0xdd, 0xdd, 0xdd));
    row->setBackgroundColor(ui::Color::rgb255(0x1d, 0x1f, 0x24));
    row->refreshCellWithBusinessList(
        {service("S1", "生活缴费"), service("S2", "宽带续费"), std::make_shared<ZVBusinessInfoItem>()});
    EXPECT_TRUE(paytest::drawPicture(*row, "business-row.png"));
}

}  // namespace
