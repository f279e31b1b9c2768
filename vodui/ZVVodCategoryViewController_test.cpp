// The VOD tab against the fake portal: columns and partner sites in rows of
// three, what a tap opens, the entry points of the other tabs, failures, and
// the tab going back to its root on a skin change.
#include <gtest/gtest.h>

#include "foundation/ZVErrorUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"
#include "vodui/ZVVodCategorySquareCell.h"
#include "vodui/ZVVodCategoryViewController.h"
#include "vodui/ZVVodServiceViewController.h"
#include "vodui/ZVVodViewController.h"
#include "vodui/testing/VodUiTestFixture.h"

namespace {

using namespace ui;
using core::Json;
using zvtest::Answer;
using zvvoduitest::VodUiTest;

// Builds n columns numbered from 1, c1 to cn, without a picture address, so their tiles have to
// fall back on the default logo.
Json columns(int n) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back({{"columnId", "c" + std::to_string(i)}, {"columnName", "栏目" + std::to_string(i)}});
    return list;
}

// Holds the tab as the root of a navigation controller. Each test sets its answers first and then
// calls open, because the answers have to be in place before the load starts.
class VodTabTest : public VodUiTest {
protected:
    void SetUp() override {
        VodUiTest::SetUp();
        // Seven columns are the default because they leave a partial last row: 3, 3 and 1.
        answer(columns(7));
    }
    // Replaces the answers for both requests. The sites are listed as 3, 1, 2 on purpose, so a
    // test can tell sorted output from the order of the answer, and serviceSort comes as text.
    void answer(const Json& list) {
        portal().answer("getColumnInfoList", Answer::ok({{"columns", list}}));
        portal().answer(
            "getVodServicesList",
            Answer::ok(
                {{"services",
                  Json::array(
                      {{{"serviceName", "站三"}, {"serviceURL", "http://s3.example/"}, {"serviceSort", "3"}},
                       {{"serviceName", "站一"}, {"serviceURL", "http://s1.example/"}, {"serviceSort", "1"}},
                       {{"serviceName", "站二"}, {"serviceURL", "http://s2.example/"}, {"serviceSort", "2"}}})}}));
    }
    // The load leaves the main queue and comes back to it, so the clock is advanced and the queues
    // are pumped before a test looks at the lists. The last advance gives the reloaded table time
    // to settle.
    void open() {
        tab = create<ZVVodCategoryViewController>();
        nav = create<ZVUINavigationController>(tab);
        window->setRootViewController(nav);
        driver.advance(0.1);
        pump();
        driver.advance(0.1);
    }
    std::vector<std::string> names(const std::vector<ZVVodColumnPtr>& row) {
        std::vector<std::string> out;
        for (const auto& c : row) out.push_back(c->columnName.value_or(""));
        return out;
    }
    std::shared_ptr<ZVVodCategoryViewController> tab;
    std::shared_ptr<ZVUINavigationController> nav;
};

TEST_F(VodTabTest, ColumnsAndSitesInRowsOfThree) {
    open();
    // 456 is the screen height of 568 less the 112 that viewDidLoad keeps free for the bars.
    EXPECT_EQ(tab->vTableView()->frame(), Rect(0, 0, 320, 456));
    ASSERT_EQ(tab->arrColumnCellArrays.size(), 3u);
    EXPECT_EQ(tab->arrColumnCellArrays[2].size(), 1u);
    ASSERT_EQ(tab->arrServiceCellArrays.size(), 1u);
    std::vector<std::string> sites;
    for (const auto& s : tab->arrServiceCellArrays[0]) sites.push_back(s->serviceName.value_or(""));
    // The names follow serviceSort 1, 2, 3, although the portal sent the third site first.
    EXPECT_EQ(sites, (std::vector<std::string>{"站一", "站二", "站三"}));
    EXPECT_FALSE(tab->isMoreDataOnServer());

    // The partial row keeps its lines; tiles at 0, 106 and 212.
    auto table = tab->vTableView();
    // Row 2 holds only the seventh column. The cell is asked for directly, so the test does not
    // depend on which rows the table has on screen.
    auto partial = std::dynamic_pointer_cast<ZVVodCategorySquareCell>(tab->createDataCell(*table, IndexPath{0, 2}));
    ASSERT_TRUE(partial);
    int lines = 0, tiles = 0;
    for (const auto& v : partial->contentView()->subviews()) {
        // Tiles are tested for first and the remaining image views are counted as lines. A column
        // row has four lines, its top line included, however many tiles it holds.
        if (std::dynamic_pointer_cast<ZVVodCategorySquareView>(v)) ++tiles;
        else if (std::dynamic_pointer_cast<ImageView>(v)) ++lines;
    }
    EXPECT_EQ(tiles, 1);
    EXPECT_EQ(lines, 4);
    auto full = std::dynamic_pointer_cast<ZVVodCategorySquareCell>(tab->createDataCell(*table, IndexPath{0, 0}));
    std::vector<double> xs;
    for (const auto& v : full->contentView()->subviews())
        if (auto t = std::dynamic_pointer_cast<ZVVodCategorySquareView>(v)) xs.push_back(t->frame().origin.x);
    // The tiles are 105 wide and placed 106 apart, which leaves one point between neighbours for
    // the split line.
    EXPECT_EQ(xs, (std::vector<double>{0, 106, 212}));
    driver.writePng(pngPath("vod_tab.png"));
}

// Fills one cell twice, as the table does when it reuses a row. Going from three sites to one
// would leave b and c behind if the second fill did not remove the earlier tiles.
TEST_F(VodTabTest, AReusedSiteRowShowsOnlyItsOwnTiles) {
    auto cell = create<ZVVodServiceViewCell>(107.0, "x");
    auto site = [](const std::string& n) {
        auto s = std::make_shared<ZVVodService>();
        s->serviceName = n;
        return s;
    };
    cell->refreshCellWithServiceList({site("a"), site("b"), site("c")});
    cell->refreshCellWithServiceList({site("d")});
    int tiles = 0, lines = 0;
    for (const auto& v : cell->contentView()->subviews()) {
        if (auto t = std::dynamic_pointer_cast<ZVVodCategorySquareView>(v)) {
            ++tiles;
            EXPECT_EQ(t->labVodCategoryName->text(), "d");
        } else if (std::dynamic_pointer_cast<ImageView>(v)) {
            ++lines;
        }
    }
    EXPECT_EQ(tiles, 1);
    // The count also shows that the lines are drawn afresh and do not pile up: two fills without a
    // reset would give six.
    EXPECT_EQ(lines, 3) << "no top line on site rows";
}

// 25 columns are above the limit of 19, so the server flag turns true, yet the table must still
// offer no further load. The refresh that follows gets an empty list, which counts as success and
// must not wipe the tab.
TEST_F(VodTabTest, ManyColumnsShowOnceAndAnEmptyRefreshKeepsThem) {
    answer(columns(25));
    open();
    EXPECT_EQ(tab->arrVodCategory.size(), 25u);
    EXPECT_TRUE(tab->isMoreVodCategoryOnServer);
    EXPECT_FALSE(tab->isMoreDataOnServer()) << "no load-more that would append the same columns again";
    answer(Json::array());
    tab->refreshNewDataFromServer();
    pump();
    EXPECT_EQ(tab->arrVodCategory.size(), 25u);
    // 25 columns make eight full rows and one row with a single tile, nine in all.
    EXPECT_EQ(tab->arrColumnCellArrays.size(), 9u);
}

TEST_F(VodTabTest, AFailedLoadKeepsWhatIsShownAndAlertsByKind) {
    open();
    // The probe reports a working network, so the failure is put down to the server and the alert
    // shows the server text.
    ZVErrorUtil::setReachabilityProbe([] { return true; });
    portal().stop();
    tab->refreshNewDataFromServer();
    pump();
    driver.advance(1);
    // Both requests fail here, and both lists must keep what the first load brought.
    EXPECT_EQ(tab->arrVodCategory.size(), 7u);
    EXPECT_EQ(tab->arrVodService.size(), 3u);
    ASSERT_TRUE(tab->errorAlert());
    EXPECT_EQ(tab->errorAlert()->message(), "服务器暂时不可用，请稍后下拉“推荐”页面重试");
    // The probe is set through a static call and would outlast this test, so it is taken out
    // again.
    ZVErrorUtil::setReachabilityProbe(nullptr);
}

TEST_F(VodTabTest, TapsAndEntryPointsOpenTheirScreens) {
    open();
    // Columns keep the order of the answer, so index 1 is c2. Its name must arrive as the title of
    // the list.
    tab->onHitCategorySquareInCategoryCell(tab->arrVodCategory[1]);
    driver.advance(1);
    auto list = std::dynamic_pointer_cast<ZVVodViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->curColumnId, "c2");
    EXPECT_EQ(list->titleText, "栏目2");
    // Back to the root after each step, so that topViewController can only be the screen opened by
    // the next one.
    nav->popToRootViewControllerAnimated(false);

    // Index 0 is the site with serviceSort 1, not the first one in the answer.
    tab->onHitServiceSquareInCell(tab->arrVodService[0]);
    driver.advance(1);
    auto browser = std::dynamic_pointer_cast<ZVVodServiceViewController>(nav->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->serURL, "http://s1.example/");
    nav->popToRootViewControllerAnimated(false);

    // One way into a column list and the two origin flags it must leave on the screen. The last
    // two cases go through the two overloads of the same name, which is why their argument types
    // are spelled out; a bare literal would be ambiguous.
    struct Case {
        std::function<void()> open;
        bool home, business;
    };
    for (const Case& c : std::vector<Case>{
             {[&] { tab->pushZVVodViewControllerWithColumnId("c3"); }, false, false},
             {[&] { tab->pushZVVodViewControllerWithColumnIdFromCommandController("c3"); }, true, false},
             {[&] { tab->pushZVVodViewControllerWithColumnIdFromBusinessController(std::string("c3")); }, false, true},
             // As the business hall's route reaches it: a column it may not name.
             {[&] { tab->pushZVVodViewControllerWithColumnIdFromBusinessController(std::optional<std::string>("c3")); },
              false, true}}) {
        c.open();
        driver.advance(1);
        auto pushed = std::dynamic_pointer_cast<ZVVodViewController>(nav->topViewController());
        ASSERT_TRUE(pushed);
        EXPECT_EQ(pushed->curColumnId, "c3");
        EXPECT_EQ(pushed->isCameInFromRecommand, c.home);
        EXPECT_EQ(pushed->isCameInFromBusiness, c.business);
        nav->popToRootViewControllerAnimated(false);
    }

    // A change of skin while a list is open brings the tab back to its root.
    tab->pushZVVodViewControllerWithColumnId("c1");
    driver.advance(1);
    // Root and list make two screens; this makes sure there is something to pop before the skin
    // changes.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    core::NotificationCenter::defaultCenter().post(kNotiThemeChange);
    driver.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(VodTabTest, TileShowsTheFocusWhileTouched) {
    open();
    auto cell =
        std::dynamic_pointer_cast<ZVVodCategorySquareCell>(tab->createDataCell(*tab->vTableView(), IndexPath{0, 0}));
    std::shared_ptr<ZVVodCategorySquareView> tile;
    // Takes the first tile of the row; any of them would do, since they share size and behaviour.
    for (const auto& v : cell->contentView()->subviews())
        if (auto t = std::dynamic_pointer_cast<ZVVodCategorySquareView>(v); t && !tile) tile = t;
    ASSERT_TRUE(tile);
    tile->setBgColorSelect();
    EXPECT_TRUE(tile->backgroundColor().pattern);
    tile->setBgColorNormal();
    EXPECT_FALSE(tile->backgroundColor().pattern);
    // The expected icon place works out as x 32.5, y 21.5 for a tile of 105 by 107.
    EXPECT_EQ(tile->imgvVodCategory->frame(), Rect(105.0 / 2 - 20, 107.0 / 2 - 32, 40, 40));
    EXPECT_TRUE(tile->labNumNewShow->isHidden());
}

TEST_F(VodTabTest, OnATabletThePartnerSiteColumnComesLastAndOpensItsList) {
    core::DeviceFacts facts = core::device();
    facts.idiom = "pad";
    // The device has to be changed before open, since the load started there decides which columns
    // come back.
    core::setDevice(facts);
    open();
    // Seven columns from the portal and one more for the partner sites. The controller does not
    // add it; it arrives with the column list.
    ASSERT_EQ(tab->arrVodCategory.size(), 8u);
    const auto last = tab->arrVodCategory.back();
    EXPECT_EQ(last->columnID, "1000");
    EXPECT_EQ(last->columnName, "视频网站");
    // The eighth column is the second tile of row 2, after c7. The tile is found by its curColumn,
    // so this also checks that the cell stores the entry on its tile.
    auto cell =
        std::dynamic_pointer_cast<ZVVodCategorySquareCell>(tab->createDataCell(*tab->vTableView(), IndexPath{0, 2}));
    std::shared_ptr<ZVVodCategorySquareView> tile;
    for (const auto& v : cell->contentView()->subviews())
        if (auto t = std::dynamic_pointer_cast<ZVVodCategorySquareView>(v); t && t->curColumn == last) tile = t;
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->imgvVodCategory->image(), UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
    tab->onHitCategorySquareInCategoryCell(last);
    driver.advance(1);
    auto list = std::dynamic_pointer_cast<ZVVodViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->curColumnId, "1000");
}

}  // namespace
