// The search tab's root against the fake portal, on the virtual clock.
#include "homeui/ZVSearchViewController.h"

#include <gtest/gtest.h>

#include "platform/core/FileLocations.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"
#include "testing/ScreensRecorder.h"
#include "vod/ZVVodInfoCell.h"

namespace {

using core::Json;
using zvtest::Answer;

// Each test drives a real search screen inside a navigation controller and a window, while results
// screens are swapped for plain recorder screens by a factory that writes down what it was given.
// A test changes any portal answers it needs, calls open(), acts on the screen and then reads
// opened. The default answers give two hot words and one channel, so typing "news" is recorded as
// "NEWS (1 channels)".
class SearchScreenTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ZVThemeManager::installUiThemeProvider();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        // The channel count goes into the record beside the keyword, so one string shows that the
        // fetched channel list reached the results screen as well.
        ZVSearchViewController::setResultsFactory(
            [this](const std::string& keyword, const std::vector<ZVLiveInfoWithCurrentEpgPtr>& channels) {
                opened.push_back(keyword + " (" + std::to_string(channels.size()) + " channels)");
                return ui::create<zvtest::ScreensRecorder::Screen>("results " + keyword);
            });
        // The second hot word has no times value, so the screen must also keep an entry that lacks
        // that key.
        portal().answer(
            "getHotSearchInfo",
            Answer::ok(Json::parse(R"({"hotSearchInfo": [{"keyword": "news", "times": 3}, {"keyword": "天气"}]})")));
        portal().answer("getChannelInfoListCoke",
                        Answer::ok(Json::parse(R"({"channelInfos": [{"channelID": "c1", "channelName": "一台"}]})")));
    }
    void TearDown() override {
        // The factory is static and its lambda points at this fixture. Clearing it here keeps a
        // later test from calling into a destroyed object.
        ZVSearchViewController::setResultsFactory({});
        screen.reset();
        nav.reset();
        window.reset();
        ShellTest::TearDown();
    }
    // Opening the screen sends its first requests, so a test that wants other portal answers must
    // set them before this call. The zero advances leave the virtual clock where it was.
    void open() {
        screen = ui::create<ZVSearchViewController>();
        nav = ui::create<ZVUINavigationController>(screen);
        // The screen lays itself out below an opaque bar.
        nav->navigationBar()->setTranslucent(false);
        window->setRootViewController(nav);
        driver.advance(0);
        pump();
        driver.advance(0);
    }
    // Sets the text directly and calls the button's handler, so the field never has to become
    // first responder for a search.
    void typeAndSearch(const std::string& text) {
        screen->tfSearchWord()->setText(text);
        screen->onHitSearchButton();
        driver.advance(1);
    }
    // The picture goes to the directory named by ZV_PNG_DIR, or to a temporary one when that is
    // unset or empty. No test compares it with anything.
    void writePng(const std::string& name) {
        const char* dir = std::getenv("ZV_PNG_DIR");
        driver.writePng(std::string(dir && *dir ? dir : core::files::makeTempDir("search-png")) + "/" + name);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVSearchViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    // One entry for each results screen made, oldest first. Tests that search several times clear
    // it in between.
    std::vector<std::string> opened;
};

TEST_F(SearchScreenTest, LayoutHotWordsAndPlaceholder) {
    open();
    EXPECT_EQ(screen->title(), "搜索");
    EXPECT_EQ(screen->viewSearchPannel()->frame(), ui::Rect(0, 0, 320, 41));
    // The box is centred in the 41 high panel: (41 - 32) / 2 = 4.5.
    EXPECT_EQ(screen->imgvSearch()->frame(), ui::Rect(10, 4.5, 300, 32));
    EXPECT_EQ(screen->btVoice()->frame(), ui::Rect(268, 0, 32, 32));
    // The field starts 32 in and ends where the voice button begins: 32 + 236 = 268.
    EXPECT_EQ(screen->tfSearchWord()->frame(), ui::Rect(32, 0, 236, 32));
    EXPECT_EQ(screen->tvVodSearchResult()->frame(), ui::Rect(0, 41, 320, 435));
    EXPECT_EQ(screen->tvHotWords()->frame(), ui::Rect(0, 41, 320, 415));
    // The tap catcher spans 39 to 474, so it covers the whole hot word table, which spans 41 to
    // 456.
    EXPECT_EQ(screen->contHideKeyboad()->frame(), ui::Rect(0, 39, 320, 435));
    ASSERT_EQ(screen->arrHotWordsForShow().size(), 2u);
    EXPECT_EQ(screen->tfSearchWord()->placeholder(), "试试点击下面的热词吧");
    EXPECT_TRUE(driver.findText("news"));
    // The channels are held before any search has been made, and a single request fetched them.
    EXPECT_EQ(screen->arrLiveInfoAndEpgAll().size(), 1u);
    EXPECT_EQ(portal().requestsFor("getChannelInfoListCoke").size(), 1u);
    writePng("search_hot_words.png");
}

// The placeholder invites a tap on a hot word, so it must stay empty while there are none. An
// empty answer does not count as loaded: the next appearance asks again, and once a list has come
// further appearances send nothing. That makes two requests over three appearances.
TEST_F(SearchScreenTest, NoHotWordsNoPlaceholderAndAskedAgain) {
    portal().answer("getHotSearchInfo", Answer::ok(Json({{"hotSearchInfo", Json::array()}})));
    open();
    EXPECT_EQ(screen->tfSearchWord()->placeholder(), "");
    portal().answer("getHotSearchInfo", Answer::ok(Json::parse(R"({"hotSearchInfo": [{"keyword": "x"}]})")));
    screen->viewWillAppear(false);
    pump();
    EXPECT_EQ(screen->tfSearchWord()->placeholder(), "试试点击下面的热词吧");
    screen->viewWillAppear(false);
    pump();
    EXPECT_EQ(portal().requestsFor("getHotSearchInfo").size(), 2u) << "held once a list came";
}

// Runs each text through the search button and checks both outcomes, the results screen and the
// toast, since a rejected text may be refused with or without a message.
TEST_F(SearchScreenTest, TypedKeywords) {
    open();
    struct Case {
        std::string text;
        std::string opened;  // "" nothing opened
        bool toast;
    };
    // Outer blanks are dropped, the ideographic space U+3000 included, while inner ones stay, and
    // letters are upper-cased with full mapping, so ß becomes SS. The limit of 20 applies before
    // trimming: a space followed by 20 digits counts as 21 and is refused, though the trimmed text
    // would fit. Blank text is ignored without a toast.
    const Case cases[] = {
        {"  news  ", "NEWS", false},
        {"12345678901234567890", "12345678901234567890", false},
        {"123456789012345678901", "", true},
        {" 12345678901234567890", "", true},
        {"   ", "", false},
        {"\u3000\u3000", "", false},
        {"新闻 联播", "新闻 联播", false},
        {"straße", "STRASSE", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        // Starts each case without the previous toast, which findText could otherwise still see
        // and report for the wrong text.
        ZVHudNotify::resetSharedSingleton();
        typeAndSearch(c.text);
        // The suffix is added only when a screen is expected, because an empty expectation stands
        // for nothing opened.
        EXPECT_EQ(opened.empty() ? "" : opened.back(), c.opened.empty() ? "" : c.opened + " (1 channels)") << c.text;
        EXPECT_EQ(static_cast<bool>(driver.findText("您搜索的内容过长")), c.toast) << c.text;
        nav->popToRootViewControllerAnimated(false);
        driver.advance(2);
    }
    // The same keyword twice: two results screens.
    opened.clear();
    // The second search is made with the first results screen still on the stack. A repeated
    // keyword is not merged with the earlier one, so the stack holds the root and two results
    // screens.
    typeAndSearch("news");
    typeAndSearch("news");
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(SearchScreenTest, TooLongToast) {
    open();
    // 21 characters is the shortest length that is refused.
    typeAndSearch(std::string(21, 'a'));
    writePng("search_too_long.png");
    EXPECT_TRUE(opened.empty());
}

// Both other ways into a search treat the keyword differently from typed text: a tapped hot word
// keeps its lower case, and a spoken one loses its inner space and closing full stop.
TEST_F(SearchScreenTest, HotWordTapAndVoice) {
    open();
    ASSERT_TRUE(driver.tapText("news"));
    driver.advance(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "news (1 channels)") << "a hot word goes as received";
    EXPECT_EQ(screen->tfSearchWord()->text(), "news");
    nav->popToRootViewControllerAnimated(false);
    driver.advance(1);

    opened.clear();
    // Two candidates are posted but one search results, from the entry that is both first and
    // highest in value.
    core::NotificationCenter::defaultCenter().post(
        "noti_voice_result_get", {}, {{"voice_result_list", Json::parse(R"([{"你好 世界。": 90}, {"别的": 10}])")}});
    driver.advance(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "你好世界 (1 channels)");
    // An empty result list must open nothing, so the count stays at one.
    core::NotificationCenter::defaultCenter().post("noti_voice_result_get", {}, {{"voice_result_list", Json::array()}});
    EXPECT_EQ(opened.size(), 1u);
}

// While the field is being edited the catcher is shown over the table. A tap there ends editing
// and hides the catcher again, and must not also choose the word beneath it.
TEST_F(SearchScreenTest, WhileEditingATapOnAHotWordOnlyClosesTheKeyboard) {
    open();
    ASSERT_TRUE(screen->tfSearchWord()->becomeFirstResponder());
    EXPECT_FALSE(screen->contHideKeyboad()->isHidden());
    driver.type("typed");
    driver.advance(0.3);
    writePng("search_typing.png");
    // The hot word lies under the tap catcher: the touch lands on the catcher.
    auto word = driver.findText("news");
    ASSERT_TRUE(word);
    // The label's bounds are in its own coordinates, so they are converted before the centre is
    // used as a tap position.
    const ui::Rect r = word->convertRectToView(word->bounds(), nullptr);
    driver.tapAt({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    driver.advance(0.5);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(screen->tfSearchWord()->isEditing());
    EXPECT_TRUE(screen->contHideKeyboad()->isHidden());
}

// The button only has to ask for the voice panel. The recognised text comes back separately,
// through the notification used in the hot word and voice test.
TEST_F(SearchScreenTest, VoiceButton) {
    open();
    zvtest::ScreensRecorder recorder;
    screen->onHitVoiceButton();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"voicePanel"});
}

// Fills the programme table by hand, since no search does, and checks filtering, row grouping,
// cell layout and the tap on a poster.
TEST_F(SearchScreenTest, ProgrammeTableFiltersIntoRowsOfThree) {
    open();
    std::vector<ZVVodInfoPtr> programs;
    for (int i = 1; i <= 7; ++i) {
        auto p = std::make_shared<ZVVodInfo>();
        p->programID = "p" + std::to_string(i);
        p->programName = "片" + std::to_string(i);
        // Odd programmes get column "5" and even ones "6", so the first filter yields four
        // programmes and the second three.
        p->columnID = i % 2 ? "5" : "6";
        programs.push_back(p);
    }
    screen->setArrVodResultAll(programs);
    // Flattens the rows to programme ids so that a whole grouping can be compared at once.
    auto ids = [&] {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : screen->arrVodCellArrays()) {
            rows.emplace_back();
            for (const auto& p : row) rows.back().push_back(*p->programID);
        }
        return rows;
    };
    auto category = [](const std::string& subId) {
        auto c = std::make_shared<ZVSearchCategory>();
        c->subId = subId;
        return c;
    };
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        ZVSearchCategoryPtr category;
        Rows rows;
    };
    // Seven programmes make rows of 3, 3 and 1. The filter cases below add an exact multiple,
    // where three programmes give one row with no empty row after it, and an unknown category,
    // which gives no rows at all.
    const Rows all = {{"p1", "p2", "p3"}, {"p4", "p5", "p6"}, {"p7"}};
    for (const auto& c : std::vector<Case>{{nullptr, all},
                                           {category("0"), all},
                                           {category("5"), {{"p1", "p3", "p5"}, {"p7"}}},
                                           {category("6"), {{"p2", "p4", "p6"}}},
                                           {category("9"), {}}}) {
        screen->onHitCategoryListViewButton(c.category);
        EXPECT_EQ(ids(), c.rows) << (c.category ? c.category->subId : "none");
    }

    // A row of one shows its first tile only, 186 high, tiles at 11, 114, 217.
    screen->onHitCategoryListViewButton(nullptr);
    // The unfiltered list is back in place, so row 2 holds p7 alone and row 1 holds p4, p5 and p6.
    auto table = screen->tvVodSearchResult();
    EXPECT_EQ(screen->heightForRow(*table, {0, 2}), 186.0);
    EXPECT_EQ(screen->heightForHeader(*table, 0), 37.0);
    EXPECT_EQ(screen->viewForHeader(*table, 0)->frame().size, ui::Size(320, 37));
    EXPECT_EQ(screen->viewForHeader(*table, 0), screen->viewVodCategory()) << "made once";
    auto cell = std::dynamic_pointer_cast<ZVVodInfoCell>(screen->cellForRow(*table, {0, 2}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame().size.height, 186);
    for (size_t i = 0; i < 3; ++i) {
        // Tiles are 92 wide with gaps of 11, hence the step of 103. The last ends at 217 + 92 =
        // 309, leaving 11 at the right of a 320 wide screen.
        EXPECT_EQ(cell->tile(i)->frame(), ui::Rect(11 + 103.0 * i, 0, 92, 186));
        EXPECT_EQ(cell->tile(i)->tag(), 100 + static_cast<int>(i));
        EXPECT_EQ(cell->tile(i)->isHidden(), i > 0);
    }
    EXPECT_EQ(cell->tile(0)->labPlayer->text(), "片7");

    // A poster tap opens the programme's detail page on the tab's stack.
    zvtest::ScreensRecorder recorder;
    // Tile 1 is the middle one of the second row, which is p5.
    auto full = std::dynamic_pointer_cast<ZVVodInfoCell>(screen->cellForRow(*table, {0, 1}));
    full->tile(1)->sendActionsForControlEvents(ui::TouchUpInside);
    driver.advance(1);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"vodDetail p5"});
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

}  // namespace

#include "homeui/ZVSearchVodCategoryHeaderView.h"

namespace {

// Notes the subId of each category reported. It reads the pointer unchecked, so it relies on the
// header never passing a null category.
struct RecordingCategoryDelegate : ZVSearchVodCategoryViewDelegate {
    std::vector<std::string> chosen;
    void onHitVodCategoryListViewButton(const ZVSearchCategoryPtr& c) override { chosen.push_back(c->subId); }
};

// Covers the tab strip alone, without the search screen: the added first tab, the geometry, and
// how a tap moves the selection and reaches the delegate.
TEST(SearchCategoryHeader, AllFirstAndTheTappedTabSelected) {
    auto movie = std::make_shared<ZVSearchCategory>();
    movie->subId = "12";
    movie->subName = "电影";
    auto series = std::make_shared<ZVSearchCategory>();
    series->subId = "13";
    series->subName = "电视剧";
    const std::vector<ZVSearchCategoryPtr> categories{movie, series};
    auto header = ZVSearchVodCategoryHeaderView::initWithVodCategoryList(&categories, 320, 37);
    ASSERT_EQ(header->arrCategorys().size(), 3u);
    EXPECT_EQ(header->arrCategorys()[0]->subName, "全部");
    EXPECT_EQ(header->arrCategorys()[0]->subId, "0");
    // An arrow 35 wide on either side leaves 320 - 70 = 250 for the scrolling strip.
    EXPECT_EQ(header->scrvCategory()->frame(), ui::Rect(35, 0, 250, 37));
    const auto& buttons = header->arrButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_TRUE(buttons[0]->isSelected());
    EXPECT_EQ(buttons[0]->frame().y(), 3.25);
    // The height is 37 - 6.5 = 30.5, which leaves 3.25 free above and below.
    EXPECT_EQ(buttons[0]->frame().size.height, 30.5);
    EXPECT_EQ(buttons[1]->frame().x(), buttons[0]->frame().size.width);
    EXPECT_EQ(header->scrvCategory()->contentSize().width,
              buttons[0]->frame().size.width + buttons[1]->frame().size.width + buttons[2]->frame().size.width);

    // The header does not keep its delegate alive, so this local pointer has to last through the
    // tap. The delegate is set after the header was built, which is why the initial selection of
    // the first tab is missing from chosen.
    auto delegate = std::make_shared<RecordingCategoryDelegate>();
    header->delegateVodCategoryView = delegate;
    buttons[2]->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(delegate->chosen, std::vector<std::string>{"13"});
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[2]->isSelected());

    // No categories: only "all".
    auto bare = ZVSearchVodCategoryHeaderView::initWithVodCategoryList(nullptr, 320, 37);
    // A null list is accepted and still yields the first tab.
    EXPECT_EQ(bare->arrButtons().size(), 1u);
}

}  // namespace
