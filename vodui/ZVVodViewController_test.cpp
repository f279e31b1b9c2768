// A column's programme list against the fake portal: pages of 20, the sort
// and category choices and what they send, the header, and the way back.
#include <gtest/gtest.h>

#include "platform/core/JsonUtil.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodViewController.h"
#include "vodui/testing/VodUiTestFixture.h"

namespace {

using namespace ui;
using core::Json;
using zvtest::Answer;
using zvvoduitest::VodUiTest;

// Shows a column's list inside a tab bar and answers it from a fake portal. One of the portal's
// two categories is itself called "全部", the same as the strip's own first entry, to test the
// lookup by name.
class VodListTest : public VodUiTest {
protected:
    void SetUp() override {
        VodUiTest::SetUp();
        // Two full pages and a last one of 5.
        serveProgrammes(45);
        portal().answer("getCategoryInfoList",
                        Answer::ok({{"categorys", Json::array({{{"categoryId", "k1"}, {"categoryName", "动作"}},
                                                               {{"categoryId", "k2"}, {"categoryName", "全部"}}})}}));
    }
    // The screens are released before the base fixture is torn down.
    void TearDown() override {
        tabs.reset();
        nav.reset();
        list.reset();
        VodUiTest::TearDown();
    }
    // A column of `total` programmes, paged by start and end as asked.
    void serveProgrammes(int total) {
        // Programmes are numbered from 0, and end is exclusive. A range that begins at or beyond
        // total gives an empty page, not an error.
        portal().handle("getProgramInfoList", [total](const zvtest::RecordedRequest& r) {
            auto p = r.parameters().value_or(Json::object());
            const long long start = core::json::integerValue(p, "start"), end = core::json::integerValue(p, "end");
            Json programs = Json::array();
            for (long long i = start; i < std::min<long long>(end, total); ++i)
                programs.push_back(
                    {{"programID", "p" + std::to_string(i)}, {"programName", "节目" + std::to_string(i)}});
            return Answer::ok({{"programs", programs}});
        });
    }
    // The list's stack sits at index 2 and is selected, so a switch to tab 0 or 3 on the way back
    // can be told from no switch. On return the first page has been loaded, which the tests rely
    // on.
    void open(std::shared_ptr<ZVVodViewController> screen) {
        list = std::move(screen);
        tabs = create<TabBarController>();
        auto home = create<ViewController>();
        auto root = create<ViewController>();
        nav = create<ZVUINavigationController>(root);
        tabs->setViewControllers({home, create<ViewController>(), nav, create<ViewController>()});
        tabs->setSelectedIndex(2);
        window->setRootViewController(tabs);
        nav->pushViewController(list, false);
        driver.advance(0.1);
        pump();
    }
    // Writes each list request as one line, such as "0/20 sort 3 cat k1". With an empty category
    // id the line ends in "cat " and a space, which the expected strings repeat.
    std::vector<std::string> pages() {
        std::vector<std::string> out;
        for (const auto& r : portal().requestsFor("getProgramInfoList")) {
            auto p = r.parameters().value_or(Json::object());
            out.push_back(core::json::stringValue(p, "start") + "/" + core::json::stringValue(p, "end") + " sort " +
                          core::json::stringValue(p, "sortType") + " cat " + core::json::stringValue(p, "categoryId"));
        }
        return out;
    }
    std::shared_ptr<ZVVodViewController> list;
    std::shared_ptr<ZVUINavigationController> nav;
    std::shared_ptr<TabBarController> tabs;
};

// The first 20 programmes make 7 rows, and all 45 make 15. The third page holds only 5 programmes,
// so it ends the paging without a fourth request.
TEST_F(VodListTest, PagesOfTwentyUntilAShortPage) {
    open(ZVVodViewController::initWithColumnId("c1"));
    EXPECT_EQ(list->vTableView()->frame(), Rect(0, 0, 320, 456));
    EXPECT_EQ(list->dataCount(), 7);
    EXPECT_TRUE(list->isMoreDataOnServer());
    list->continueGetDataFromServer();
    pump();
    list->continueGetDataFromServer();
    pump();
    EXPECT_EQ(pages(), (std::vector<std::string>{"0/20 sort 0 cat ", "20/40 sort 0 cat ", "40/60 sort 0 cat "}));
    EXPECT_EQ(list->dataCount(), 15);
    EXPECT_FALSE(list->isMoreDataOnServer());
    const auto params = portal().lastRequest("getProgramInfoList")->parameters().value();
    EXPECT_EQ(params, Json::parse(R"({"columnId": "c1", "categoryId": "", "start": "40", "end": "60", "programName": "",
                                     "queryValue": "", "sortType": "0", "year": "", "location": "0"})"));
    // The rows are the programmes three by three, in reply order.
    EXPECT_EQ(list->arrVodCellArrays.back().size(), 3u);
    // Row 1 begins at index 3 of the list.
    EXPECT_EQ(list->arrVodCellArrays[1][0]->programID, "p3");
}

// With exactly 20 programmes the first page looks like one of several. The second request returns
// nothing, which clears the flag and keeps the 7 rows.
TEST_F(VodListTest, AFullPageThenAnEmptyOneEndsLoadMore) {
    serveProgrammes(20);
    open(ZVVodViewController::initWithColumnId("c1"));
    EXPECT_TRUE(list->isMoreDataOnServer());
    list->continueGetDataFromServer();
    pump();
    EXPECT_FALSE(list->isMoreDataOnServer());
    EXPECT_EQ(list->dataCount(), 7);
    EXPECT_EQ(list->arrVodInfoShow.size(), 20u);
}

// A stored 0 or 3 selects the first or second button and is sent as it is. A stored 7 matches no
// button, so none is selected and 0 is sent.
TEST_F(VodListTest, SortIsSentStoredPerUserAndRestored) {
    struct Case {
        long long stored;
        std::vector<bool> selected;
        int code;
    };
    for (const Case& c :
         std::vector<Case>{{0, {true, false, false}, 0}, {3, {false, true, false}, 3}, {7, {false, false, false}, 0}}) {
        SCOPED_TRACE(c.stored);
        // Stored before the screen is created, so the new header starts from this value.
        ZVPreferenceUtil::setIntegerKey(ZVVodControllerHeaderView::kSortPreference, c.stored);
        // Without clearing, front() below would still return the first case's request.
        portal().clearRecord();
        open(ZVVodViewController::initWithColumnId("c1"));
        const auto& buttons = list->vodHeaderView->arrSrotTypeButtons;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(buttons[i]->isSelected(), c.selected[i]) << i;
        EXPECT_EQ(pages().front(), "0/20 sort " + std::to_string(c.code) + " cat ");
        EXPECT_TRUE(buttons[2]->isHidden());
        EXPECT_EQ(buttons[0]->frame(), Rect(0, 3.25, 73.5, 31.5));
        EXPECT_EQ(buttons[1]->frame(), Rect(80, 3.25, 73.5, 31.5));
    }
    // The last case left a list with sort 0. Loading its second page moves the offset on, so the
    // 0/20 request after the tap shows that a new sort really starts over.
    list->continueGetDataFromServer();
    pump();
    portal().clearRecord();
    ASSERT_TRUE(driver.tap(list->vodHeaderView->arrSrotTypeButtons[1]));
    pump();
    EXPECT_EQ(pages(), std::vector<std::string>{"0/20 sort 3 cat "}) << "a new sort starts at the first page";
    EXPECT_EQ(ZVPreferenceUtil::getIntegerKey(ZVVodControllerHeaderView::kSortPreference), 3);
}

// Covers the lookup from a strip title to a category id, with and without a category list from the
// portal.
TEST_F(VodListTest, CategoriesByNameAndAFailedCategoryRequest) {
    open(ZVVodViewController::initWithColumnId("c1"));
    auto header = list->vodHeaderView;
    // The header puts its own "全部" in front of the two names from the portal.
    EXPECT_EQ(header->viewSwipeSwitcher->titles(), (std::vector<std::string>{"全部", "动作", "全部"}));
    struct Case {
        int index;
        std::string sent;
    };
    // "全部" first: the empty id; a category literally named "全部" is found by its name.
    for (const Case& c : std::vector<Case>{{1, "k1"}, {0, "k2"}, {2, "k2"}}) {
        portal().clearRecord();
        // Indexes 0 and 2 carry the same title, and the lookup by name finds k2 for both.
        header->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*header->viewSwipeSwitcher, c.index);
        pump();
        EXPECT_EQ(pages(), std::vector<std::string>{"0/20 sort 0 cat " + c.sent}) << c.index;
    }
    // Without a category list, the strip holds "全部" alone and "全部" asks for every category.
    portal().answer("getCategoryInfoList", Answer::soapFault());
    open(ZVVodViewController::initWithColumnId("c2"));
    EXPECT_EQ(list->vodHeaderView->viewSwipeSwitcher->titles(), std::vector<std::string>{"全部"});
    portal().clearRecord();
    // No categories were stored for this screen, so the title matches nothing and the id stays
    // empty.
    list->onHitCategoryButton("全部");
    pump();
    EXPECT_EQ(pages(), std::vector<std::string>{"0/20 sort 0 cat "});
    // The controller passes eight years, and the header holds one entry more.
    EXPECT_EQ(list->vodHeaderView->arrYears.size(), 9u);
    EXPECT_EQ(list->vodHeaderView->arrLocations.front(), "全部");
}

// Two choices made during one load lead to a single further request that carries both, sort 3 and
// category k1. The list ends with 20 programmes, not 40, because the repeated request is for the
// first page.
TEST_F(VodListTest, AChoiceMadeWhileAPageLoadsIsTheOneShown) {
    open(ZVVodViewController::initWithColumnId("c1"));
    portal().clearRecord();
    list->refreshNewDataFromServer();  // a page under way with sort 0
    ASSERT_TRUE(list->isLoadingData());
    ASSERT_TRUE(driver.tap(list->vodHeaderView->arrSrotTypeButtons[1]));
    // Called while the request is still under way, so it only records the new category id and sets
    // the flag.
    list->onHitCategoryButton("动作");
    pump();
    EXPECT_EQ(pages(), (std::vector<std::string>{"0/20 sort 0 cat ", "0/20 sort 3 cat k1"}));
    EXPECT_FALSE(list->isLoadingData());
    EXPECT_EQ(list->arrVodInfoShow.size(), 20u);
}

// The header grows from 37 to 71 points, the difference being the 34-point panel. That panel is
// visible as soon as the header starts to open, and must be hidden again once it has closed.
TEST_F(VodListTest, HeaderExpandsOverThreeTenthsOfASecond) {
    open(ZVVodViewController::initWithColumnId("c1"));
    auto header = list->vodHeaderView;
    EXPECT_EQ(header->frame().size.height, 37);
    EXPECT_EQ(header->btSelect->frame(), Rect(233, 0, 87, 38));
    ASSERT_TRUE(driver.tap(header->btSelect));
    EXPECT_FALSE(header->viewHideen->isHidden());
    driver.advance(0.3);
    EXPECT_EQ(header->frame().size.height, 71);
    EXPECT_EQ(header->viewHideen->frame(), Rect(0, 37, 320, 34));
    ASSERT_TRUE(driver.tap(header->btSelect));
    driver.advance(0.3);
    EXPECT_EQ(header->frame().size.height, 37);
    EXPECT_TRUE(header->viewHideen->isHidden());
}

TEST_F(VodListTest, TileOpensTheDetailAndBackReturnsToTheOpenersTab) {
    open(ZVVodViewController::initWithColumnId("c1"));
    list->onHitVodInfoInCell(list->arrVodInfoShow[4]);
    driver.advance(1);
    auto detail = std::dynamic_pointer_cast<ZVVodDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    // The detail page must hold the very same programme object, not an equal copy.
    EXPECT_EQ(detail->theVodInfo, list->arrVodInfoShow[4]);
    pump();

    struct Case {
        bool home, business;
        int tab;
    };
    // Each round starts on tab 2, so the list opened from the VOD tab is expected to stay there.
    // In all three cases the stack ends with its root alone.
    for (const Case& c : std::vector<Case>{{true, false, 0}, {false, true, 3}, {false, false, 2}}) {
        open(c.home       ? ZVVodViewController::initWithColumnIdInRecommandController("c1")
             : c.business ? ZVVodViewController::initWithColumnIdInBusinessController("c1")
                          : ZVVodViewController::initWithColumnId("c1"));
        ASSERT_TRUE(driver.tap(list->navigationItem().leftBarButtonItem()->customView));
        driver.advance(1);
        EXPECT_EQ(tabs->selectedIndex(), c.tab);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
}

// The icon has not been cached, so the title view must show the bundled picture and send no
// request for it.
TEST_F(VodListTest, TitleIconComesOnlyFromTheCache) {
    open(ZVVodViewController::initWithColumnIdAndTitleAndImageUrl("c1", "电影", "http://127.0.0.1:9/icon.png"));
    pump();
    EXPECT_TRUE(portal().requestsFor("icon.png").empty());
    auto title = list->navigationItem().titleView();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame().size.width, 100);
    // The icon was added first and the label second, and the checks below depend on that order.
    ASSERT_EQ(title->subviews().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<Label>(title->subviews()[1])->text(), "电影");
    EXPECT_EQ(std::static_pointer_cast<ImageView>(title->subviews()[0])->image(),
              UIImage_ZVThemeManager::ZVimageNamed("vod_titleicon_movie.png"));
    driver.writePng(pngPath("vod_list.png"));
}

}  // namespace
