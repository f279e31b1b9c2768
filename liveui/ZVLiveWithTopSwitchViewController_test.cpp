/*
 * Drives the live tab against a local portal whose replies each test sets, then checks the lists,
 * tables, row texts and requests that result. A test sets its replies first, calls open() to put
 * the tab in a window and let the first loads finish, and then acts on the tab directly or through
 * the driver. A call that starts a request needs pump() before its effects can be checked, and
 * driver.advance() moves time on for animations and programme times. The small builders at the top
 * make the portal's JSON, so a test states only the ids, names and categories it depends on.
 */
#include "liveui/ZVLiveWithTopSwitchViewController.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/ZVErrorUtil.h"
#include "liveui/LiveUiTheme.h"
#include "liveui/ZVLiveEpgViewController.h"
#include "liveui/testing/LiveUiTestFixture.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/Settings.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"

namespace {

using zvtest::Answer;
using Json = core::Json;

// The id also appears in the name, the logo path and the play path, so "c0" gives the name "频道c0"
// and a wrong channel shows up in a comparison of names.
Json channel(const std::string& id, Json types, bool withUrl = true) {
    Json c = {{"channelID", id},
              {"channelName", "频道" + id},
              {"channelType", std::move(types)},
              {"imageUrl", Json::array({{{"1", "http://127.0.0.1:9/logo/" + id + ".png"}}})}};
    // An empty list, not a missing key, is how a channel without a play URL is given here; the tab
    // counts such a channel as loaded but shows it on no page.
    c["channelUrl"] = withUrl ? Json::array({{{"1", "http://127.0.0.1:9/live/" + id + ".m3u8"}}}) : Json::array();
    return c;
}

// Ids run from first to first + count - 1, so channels(5, 100) gives c100 to c104. All are filed
// under category 7, which shows on a page of its own only if the test also answers with that
// category.
Json channels(int count, int first = 0) {
    Json list = Json::array();
    for (int i = first; i < first + count; ++i) list.push_back(channel("c" + std::to_string(i), Json::array({7})));
    return list;
}

Answer channelPage(Json list) { return Answer::ok({{"channelInfos", std::move(list)}}); }

// Lists only the portal's categories. "全部" must not be passed in, because the tab puts it in front
// itself: three entries here make four pages.
Answer categories(std::vector<std::pair<std::string, std::string>> list) {
    Json out = Json::array();
    for (auto& [id, name] : list) out.push_back({{"categoryID", id}, {"categoryName", name}});
    return Answer::ok({{"liveCategoryList", out}});
}

// Carries names without start or end times, so the texts do not depend on the clock. The boundary
// test writes its own objects because it needs the times.
Json current(const std::string& id, const std::string& now, const std::string& next) {
    return {{"channelID", id}, {"currentProgramName", now}, {"nextProgramName", next}};
}

class LiveTabTest : public zvliveuitest::LiveUiTest {
protected:
    // Empty but successful replies are the default, so a test overrides just what it is about. It
    // has to do so before open(), because the first loads take whatever answer is set by then.
    void SetUp() override {
        LiveUiTest::SetUp();
        portal().answer("getLiveCategoryList", categories({}));
        portal().answer("getChannelInfoListCoke", channelPage(Json::array()));
        portal().answer("getCurrentEPGInfo", Answer::ok({{"currentepgs", Json::array()}}));
    }
    // The probes are set through static functions and would outlast the fixture, so they are
    // cleared here for the sake of the tests that follow.
    void TearDown() override {
        ZVErrorUtil::setReachabilityProbe(nullptr);
        ZVErrorUtil::setPortalHostProbe(nullptr);
        LiveUiTest::TearDown();
    }
    // The first settle() brings the tab up with its requests still unanswered, pump() delivers the
    // replies, and the second settle() lets the views catch up with them. A test that has to look
    // between these steps or set the tab up beforehand does the same by hand.
    void open() {
        tab = ui::create<ZVLiveWithTopSwitchViewController>();
        nav = ui::create<ZVUINavigationController>(tab);
        window->setRootViewController(nav);
        driver.settle();
        pump();
        driver.settle();
    }
    // Reads the page's list, not its cells, so channels scrolled out of sight are included. The
    // name is dereferenced unchecked, which holds because channel() always writes one.
    std::vector<std::string> names(int page) {
        std::vector<std::string> out;
        for (const auto& item : tab->getLiveListWithTableTag(page)) out.push_back(*item->liveInfo->channelName);
        return out;
    }
    // Lays the table out first, so the cell reflects the latest reload. The result is null if the
    // table has no such cell or it is of another class, which is why callers assert it before use;
    // the page itself must exist.
    std::shared_ptr<ZVLiveInfoCell> row(int page, int index) {
        auto table = tab->tableAt(page);
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<ZVLiveInfoCell>(table->cellForRow(ui::IndexPath{0, index}));
    }
    // The portal gets its numbers as strings, so callers compare with "0" or "1000". With no
    // request or no parameters the result is empty, and the comparison fails instead of the test
    // crashing.
    std::string lastStart() {
        auto r = portal().lastRequest("getChannelInfoListCoke");
        return r && r->parameters() ? (*r->parameters())["start"].get<std::string>() : "";
    }

    std::shared_ptr<ZVLiveWithTopSwitchViewController> tab;
    std::shared_ptr<ZVUINavigationController> nav;
};

// Follows one tab through a full page, an empty page, a short refresh and a new set of categories.
// The steps build on each other, so their order matters.
TEST_F(LiveTabTest, PagesFileChannelsByCategory) {
    portal().answer("getLiveCategoryList", categories({{"3", "新闻"}, {"5", "体育"}, {"7", "综合"}}));
    // Numbering starts at 2 to leave room for two special channels. c1 is inserted at the front
    // and then c0 before it, giving c0, c1, c2 to c999: exactly 1000, a full page.
    Json first = channels(998, 2);
    first.insert(first.begin(), channel("c1", Json::array({7}), false));
    first.insert(first.begin(), channel("c0", Json::array({3, 5})));
    portal().answer("getChannelInfoListCoke", channelPage(first));
    open();

    EXPECT_EQ(tab->arrLiveAll.size(), 1000u);
    EXPECT_EQ(tab->liveOffset, 1000);
    // Exactly 1000 channels came back for a request of 1000, so there may be more. The refresh
    // with 999 further down is the other side of that limit.
    EXPECT_TRUE(tab->isMoreLivesOnServer);
    ASSERT_EQ(tab->arrLiveCategorys.size(), 4u);
    EXPECT_EQ(tab->viewCategory->titles(), (std::vector<std::string>{"全部", "新闻", "体育", "综合"}));
    ASSERT_EQ(tab->arrLiveTables.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tab->arrLiveTables[i]->tag(), 1000 + i);
        // Pages lie side by side at the screen's width: page 3 starts at x 960, and four pages
        // make the content width of 1280.
        EXPECT_EQ(tab->arrLiveTables[i]->frame(), ui::Rect(320.0 * i, 0, 320, 419));
    }
    EXPECT_EQ(tab->scrvLiveTables->frame(), ui::Rect(0, 37, 320, 419));
    EXPECT_EQ(tab->scrvLiveTables->contentSize().width, 1280);
    // A channel without a play URL is on no page; one of two categories on both.
    EXPECT_EQ(tab->getLiveListWithTableTag(0).size(), 999u);
    EXPECT_EQ(names(1), std::vector<std::string>{"频道c0"});
    EXPECT_EQ(names(2), std::vector<std::string>{"频道c0"});
    // c2 to c999 make 998. c1 is in category 7 too but has no play URL, and c0 belongs to the
    // other two categories.
    EXPECT_EQ(tab->getLiveListWithTableTag(3).size(), 998u);
    // Index 4 is one past the last page, and asking for it must give an empty list.
    EXPECT_TRUE(tab->getLiveListWithTableTag(4).empty());
    auto params = *portal().lastRequest("getChannelInfoListCoke")->parameters();
    // Compares the whole parameter object, so a parameter added to the request fails here as well
    // as a changed one.
    EXPECT_EQ(params, Json::parse(R"({"channelType": "0", "start": "0", "end": "1000", "channelName": "",
                                      "programName": "", "sortType": "2"})"));

    // The next page starts at 1000; an empty one clears the mark and keeps the lists.
    portal().answer("getChannelInfoListCoke", channelPage(Json::array()));
    tab->continueGetDataFromServer();
    pump();
    EXPECT_EQ(lastStart(), "1000");
    EXPECT_FALSE(tab->isMoreLivesOnServer);
    EXPECT_EQ(tab->arrLiveAll.size(), 1000u);
    EXPECT_EQ(tab->liveOffset, 1000);

    // A refresh of 999 replaces everything and asks for no further page.
    portal().answer("getChannelInfoListCoke", channelPage(channels(999)));
    tab->refreshNewDataFromServer();
    pump();
    EXPECT_EQ(lastStart(), "0");
    EXPECT_EQ(tab->arrLiveAll.size(), 999u);
    EXPECT_EQ(tab->liveOffset, 999);
    EXPECT_FALSE(tab->isMoreLivesOnServer);
    // Category 3 held only c0. The refreshed channels are all in category 7, so a list that was
    // added to instead of replaced would still show c0 here.
    EXPECT_TRUE(tab->getLiveListWithTableTag(1).empty());

    // Categories fetched again: still one table per category.
    portal().answer("getLiveCategoryList", categories({{"7", "综合"}}));
    // Goes from three categories to one, which leaves "全部" and one table.
    tab->getLiveCategoryList();
    pump();
    EXPECT_EQ(tab->arrLiveTables.size(), 2u);
    // The count of subviews shows that the former tables left the pager itself and not only the
    // vector.
    EXPECT_EQ(tab->scrvLiveTables->subviews().size(), 2u);
}

// Covers two kinds of failure that are handled differently: a reply with a failure status, and no
// reply at all. The channels already loaded must survive both.
TEST_F(LiveTabTest, FailuresKeepWhatTheTabHad) {
    portal().answer("getChannelInfoListCoke", channelPage(channels(1000)));
    open();
    ASSERT_EQ(tab->arrLiveAll.size(), 1000u);

    // A failure status counts as an empty page: no more pages, lists kept, no alert.
    portal().answer("getChannelInfoListCoke", Answer::status(1, "failed"));
    tab->continueGetDataFromServer();
    pump();
    EXPECT_FALSE(tab->isMoreLivesOnServer);
    EXPECT_EQ(tab->arrLiveAll.size(), 1000u);
    EXPECT_FALSE(tab->errorAlert());

    // A refused connection while online: the server alert; a failed refresh
    // leaves the offset at 0, so the next success starts from the first channel.
    ZVErrorUtil::setReachabilityProbe([] { return true; });
    // With the portal stopped the connection fails, while the probe set just before still reports
    // the network as reachable. That pair leads to the server alert.
    portal().stop();
    tab->refreshNewDataFromServer();
    pump();
    ASSERT_TRUE(tab->errorAlert());
    EXPECT_EQ(tab->errorAlert()->message(), "服务器暂时不可用，请稍后下拉“推荐”页面重试");
    EXPECT_EQ(tab->arrLiveAll.size(), 1000u);
    EXPECT_EQ(tab->liveOffset, 0);
    // The flag has to drop on failure too. A load is refused while it is set, so a flag left
    // standing would block later refreshes.
    EXPECT_FALSE(tab->isLoadingLives);
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("live_tab_alert.png")));
}

// An empty category reply does not count as having the categories. The tab still works with its
// one table, and the next refresh requests the list again.
TEST_F(LiveTabTest, WithoutCategoriesTheNextRefreshAsksAgain) {
    open();
    EXPECT_EQ(tab->arrLiveTables.size(), 1u);
    EXPECT_EQ(tab->viewCategory->titles(), std::vector<std::string>{"全部"});
    size_t asked = portal().requestsFor("getLiveCategoryList").size();
    EXPECT_EQ(asked, 1u);
    tab->refreshNewDataFromServer();
    pump();
    EXPECT_EQ(portal().requestsFor("getLiveCategoryList").size(), 2u);
}

// Both calls happen before pump(), so the second one meets the first still running. It also
// returns true, so only the portal's request count can show that nothing more was sent.
TEST_F(LiveTabTest, ASecondLoadWhileOneRunsStartsNoRequest) {
    open();
    // open() has already loaded once, so the test counts from here and not from zero.
    size_t before = portal().requestsFor("getChannelInfoListCoke").size();
    EXPECT_TRUE(tab->tryToGetLiveAndEpgList(true));
    EXPECT_TRUE(tab->tryToGetLiveAndEpgList(true));
    EXPECT_TRUE(tab->isLoadingLives);
    pump();
    EXPECT_EQ(portal().requestsFor("getChannelInfoListCoke").size(), before + 1);
    EXPECT_FALSE(tab->isLoadingLives);
}

// Uses real drags, so the whole path from the finger to the request is tested. Each case restores
// the 30 channels at its end, so the next one starts from the same lists.
TEST_F(LiveTabTest, PullToRefreshByDraggingTheAllChannelsTable) {
    portal().answer("getLiveCategoryList", categories({{"7", "综合"}}));
    portal().answer("getChannelInfoListCoke", channelPage(channels(30)));
    open();
    ASSERT_EQ(tab->arrLiveTables.size(), 2u);
    // Held across the refreshes below, which relies on a refresh refilling the table and not
    // making a new one.
    auto all = tab->tableAt(0);
    auto requests = [this] { return portal().requestsFor("getChannelInfoListCoke").size(); };
    struct Case {
        const char* name;
        int page;
        double pull;
        bool refreshes;
    };
    const std::vector<Case> cases = {
        {"a short pull springs back", 0, 60, false},
        {"a pull past the header's height", 0, 240, true},
        {"another category's table has no header", 1, 240, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the page on screen first, so that the drag lands on the table under test.
        tab->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*tab->viewCategory, c.page);
        driver.settle();
        // Five channels instead of 30, so the size of arrLiveAll tells whether the refresh's reply
        // was taken in.
        portal().answer("getChannelInfoListCoke", channelPage(channels(5, 100)));
        size_t before = requests();
        driver.drag(tab->tableAt(c.page), ui::Point(0, c.pull), 0.8, 16);
        // The order matters: this lets the released table come to rest, pump() then delivers the
        // reply, and the second advance gives the header time to close.
        driver.advance(1);
        pump();
        driver.advance(1);
        EXPECT_EQ(requests(), before + (c.refreshes ? 1 : 0));
        if (c.refreshes) {
            EXPECT_EQ(lastStart(), "0");
            EXPECT_EQ(tab->arrLiveAll.size(), 5u);
            // The header closes again once the page is in.
            EXPECT_EQ(all->contentOffset().y, 0);
        } else {
            EXPECT_FALSE(tab->isLoadingLives);
        }
        portal().answer("getChannelInfoListCoke", channelPage(channels(30)));
        tab->refreshNewDataFromServer();
        pump();
        driver.advance(1);
    }

    // Two pulls while the first page is still on its way: one request.
    tab->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*tab->viewCategory, 0);
    driver.settle();
    size_t before = requests();
    driver.drag(all, ui::Point(0, 240), 0.8, 16);
    driver.advance(1);
    EXPECT_TRUE(tab->isLoadingLives);
    // The reply has not been pumped yet, so this pull meets isLoadingLives still set and must add
    // no request.
    driver.drag(all, ui::Point(0, 240), 0.8, 16);
    driver.advance(1);
    pump();
    EXPECT_EQ(requests(), before + 1);
    EXPECT_FALSE(tab->isLoadingLives);
}

// The reply covers three situations: c0 has both programmes, c1 is missing altogether, and c2 has
// an empty current name with a known next one. A missing entry and an empty name give the same
// placeholder, and the two lines are decided separately.
TEST_F(LiveTabTest, RowsShowTheProgrammeOnAirAndTheNext) {
    portal().answer("getChannelInfoListCoke", channelPage(channels(3)));
    portal().answer("getCurrentEPGInfo", Answer::ok({{"currentepgs", Json::array({current("c0", "午间新闻", "天气预报"),
                                                                                  current("c2", "", "体育快讯")})}}));
    open();
    struct Case {
        int row;
        std::string playing, next;
    };
    const std::vector<Case> cases = {
        {0, "正在播放：午间新闻", "即将播放：天气预报"},
        {1, "正在播放：暂无相关节目信息", "即将播放：暂无相关节目信息"},
        {2, "正在播放：暂无相关节目信息", "即将播放：体育快讯"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto cell = row(0, c.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->labLiveName->text(), "频道c" + std::to_string(c.row));
        EXPECT_EQ(cell->labPlayingProgram->text(), c.playing);
        EXPECT_EQ(cell->labNextProgram->text(), c.next);
    }
    // The row's item carries the programme it showed.
    EXPECT_EQ(row(0, 0)->curLiveInfoWithCurEpg->currentEpg->currentProgramName, "午间新闻");

    // An empty current-programme reply keeps the texts.
    portal().answer("getCurrentEPGInfo", Answer::ok({{"currentepgs", Json::array()}}));
    // An empty list is a successful reply, yet it must not wipe the programmes already known.
    tab->getAllChannelCurrentEpgWithNeedRefreshCells(true);
    pump();
    EXPECT_EQ(row(0, 0)->labPlayingProgram->text(), "正在播放：午间新闻");
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("live_tab.png")));
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();
}

// At a programme boundary the row shows what is on air by the device clock,
// though the reply (fetched before the change, or answered from an older
// guide) still names the programme that ended; a programme that ended
// without a known successor is not replaced.
TEST_F(LiveTabTest, AtAProgrammeBoundaryTheRowShowsWhatIsOnAirByTheDeviceClock) {
    const double now = core::nowWall();
    // Whole seconds only, so a fraction is cut off. If now ends in .7, the end written is 0.7 s
    // earlier than now + 30: the row is still unchanged at 29 s and has changed by 30 s, as the
    // cases expect.
    auto at = [](double t) { return core::dates::format(t, "yyyyMMddHHmmss"); };
    Json onAir = {{"channelID", "c0"},
                  {"currentProgramName", "早间新闻"},
                  {"currentStartTime", at(now - 600)},
                  {"currentEndTime", at(now + 30)},
                  {"nextProgramName", "健康生活"},
                  {"nextStartTime", at(now + 30)},
                  {"nextEndTime", at(now + 1830)}};
    // Names a next programme but gives no start time for it. After 30 s the tab cannot tell that
    // it is on air, so the row keeps "午夜剧场".
    Json unknownNext = {{"channelID", "c1"},
                        {"currentProgramName", "午夜剧场"},
                        {"currentEndTime", at(now + 30)},
                        {"nextProgramName", "晨间音乐"}};
    portal().answer("getChannelInfoListCoke", channelPage(channels(2)));
    portal().answer("getCurrentEPGInfo", Answer::ok({{"currentepgs", Json::array({onAir, unknownNext})}}));
    open();
    struct Case {
        double advance;
        std::string playing0, next0, playing1;
    };
    // The advances add up: the checks fall at 0, 29, 30 and 90 s. From 30 s the next programme
    // moves up to the playing line, and the next line falls back to the placeholder because the
    // reply knows nothing after it. At 90 s it is still running, as it ends at 1830 s.
    const Case cases[] = {
        {0, "正在播放：早间新闻", "即将播放：健康生活", "正在播放：午夜剧场"},
        {29, "正在播放：早间新闻", "即将播放：健康生活", "正在播放：午夜剧场"},
        {1, "正在播放：健康生活", "即将播放：暂无相关节目信息", "正在播放：午夜剧场"},
        {60, "正在播放：健康生活", "即将播放：暂无相关节目信息", "正在播放：午夜剧场"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advance);
        driver.advance(c.advance);
        // The same reply again, as a guide fetched before the change answers.
        tab->getAllChannelCurrentEpgWithNeedRefreshCells(true);
        pump();
        EXPECT_EQ(row(0, 0)->labPlayingProgram->text(), c.playing0);
        EXPECT_EQ(row(0, 0)->labNextProgram->text(), c.next0);
        EXPECT_EQ(row(0, 1)->labPlayingProgram->text(), c.playing1);
    }
}

// Fixes the frames for a row height of 81. Several follow from it: the logo frame is 81 less 12 at
// top and bottom, 57; the button is centred, (81 - 47) / 2 = 17; the line fills the last point, at
// y 80.
TEST_F(LiveTabTest, RowLayoutForTheTabsHeight) {
    portal().answer("getChannelInfoListCoke", channelPage(channels(1)));
    open();
    auto cell = row(0, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(ZVLiveInfoCell::textX(81), 96);
    EXPECT_EQ(cell->viewLogoFrame->frame(), ui::Rect(12, 12, 57, 57));
    EXPECT_EQ(cell->viewLogoFrame->cornerRadius(), 9);
    EXPECT_EQ(cell->labLiveName->frame(), ui::Rect(96, 10, 180, 14));
    EXPECT_EQ(cell->labPlayingProgram->frame(), ui::Rect(96, 35, 180, 11));
    EXPECT_EQ(cell->labNextProgram->frame(), ui::Rect(96, 57, 180, 11));
    EXPECT_EQ(cell->btEpgInfo->frame(), ui::Rect(267, 17, 53, 47));
    EXPECT_EQ(cell->imgvBottomLine->frame(), ui::Rect(0, 80, 320, 1));
    EXPECT_EQ(cell->labPlayingProgram->textColor(), liveui::color("textcolor_8"));
    // The table must give rows the same height the cell was laid out for, or the bottom line would
    // not sit on the row's edge.
    EXPECT_EQ(tab->vTableView()->rectForRow({0, 0}).size.height, 81);
    // The logo waits on the default image.
    EXPECT_EQ(cell->imgvLogo->image(), liveui::image("common_default_channel_logo.png"));
}

// A reused cell may have asked for one logo and then another before the first arrives. The test
// calls the download callback by hand to get that order: the late reply for a.png is dropped and
// the default image stays until b.png comes.
TEST_F(LiveTabTest, LogosShowOnlyTheImageOfTheURLAskedFor) {
    auto cell = ui::create<ZVLiveInfoCell>(81.0);
    cell->setImageWithLiveImageUrl("http://127.0.0.1:9/a.png");
    auto older = ui::Image::solid(4, 4, ui::Pixel{0, 0, 0, 255});
    auto newer = ui::Image::solid(4, 4, ui::Pixel{255, 255, 255, 255});
    cell->setImageWithLiveImageUrl("http://127.0.0.1:9/b.png");
    cell->didDownLoadImage("http://127.0.0.1:9/a.png", older);
    EXPECT_EQ(cell->imgvLogo->image(), liveui::image("common_default_channel_logo.png"));
    cell->didDownLoadImage("http://127.0.0.1:9/b.png", newer);
    EXPECT_EQ(cell->imgvLogo->image(), newer);
}

// Uses two different rows, so the channel that arrives shows which cell was hit: c1 for the player
// and c2 for the guide.
TEST_F(LiveTabTest, ATapPlaysLiveAndTheEpgButtonOpensTheGuide) {
    portal().answer("getChannelInfoListCoke", channelPage(channels(3)));
    open();
    ASSERT_TRUE(driver.tap(row(0, 1)));
    ASSERT_EQ(recorder->player.size(), 1u);
    EXPECT_EQ(recorder->player[0].call, "live");
    EXPECT_EQ(recorder->player[0].seconds, 0);
    EXPECT_EQ(*recorder->player[0].live->liveInfo->channelID, "c1");
    EXPECT_EQ(recorder->player[0].presenting, tab);
    EXPECT_EQ(nav->presentedViewController(), recorder->player[0].screen);
    // The player has to go first, since it is presented over the tab and the next tap is meant for
    // a row beneath it.
    nav->dismissViewControllerAnimated(false);
    driver.settle();

    ASSERT_TRUE(driver.tap(row(0, 2)->btEpgInfo));
    // The guide is pushed with a transition, so the stack is read only after its duration has
    // passed.
    driver.advance(ui::kTransitionDuration);
    auto epg = std::dynamic_pointer_cast<ZVLiveEpgViewController>(nav->topViewController());
    ASSERT_TRUE(epg);
    EXPECT_EQ(*epg->curLiveInfoWithEpg->liveInfo->channelID, "c2");

    // A theme change takes the tab back to its root.
    core::NotificationCenter::defaultCenter().post(kNotiThemeChange);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The programmes on air show on every category page, also when they arrive
// after the pages were filled (the fetches answer in any order): a category
// page once kept "暂无相关节目信息" while the all-channels page showed them.
TEST_F(LiveTabTest, ProgrammesArrivingAfterThePagesShowOnEveryPage) {
    portal().answer("getLiveCategoryList", categories({{"3", "新闻"}}));
    portal().answer("getChannelInfoListCoke", channelPage(Json::array({channel("a", Json::array({3}))})));
    open();
    ASSERT_TRUE(row(1, 0));
    EXPECT_EQ(row(1, 0)->labPlayingProgram->text(), "正在播放：暂无相关节目信息");
    portal().answer("getCurrentEPGInfo",
                    Answer::ok({{"currentepgs", Json::array({current("a", "午间新闻", "天气预报")})}}));
    tab->getAllChannelCurrentEpgWithNeedRefreshCells(true);
    pump();
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(row(page, 0));
        EXPECT_EQ(row(page, 0)->labPlayingProgram->text(), "正在播放：午间新闻");
        EXPECT_EQ(row(page, 0)->labNextProgram->text(), "即将播放：天气预报");
    }
}

// A tap on the strip and a swipe both change the page, but only the swipe changes the table the
// base treats as current.
TEST_F(LiveTabTest, StripTapsMoveThePagerSwipesAlsoTheCurrentTable) {
    portal().answer("getLiveCategoryList", categories({{"3", "新闻"}, {"5", "体育"}}));
    Json list = Json::array({channel("a", Json::array({3})), channel("b", Json::array({5}))});
    portal().answer("getChannelInfoListCoke", channelPage(list));
    open();
    auto all = tab->vTableView();
    ASSERT_TRUE(driver.tap(tab->viewCategory->buttonAt(2)));
    // Waits a little longer than the strip's animation, so the offset is read at rest: page 2 at
    // 320 a page is 640.
    driver.advance(ZVTopScrollSwitchView::kSelectDuration + 0.1);
    EXPECT_EQ(tab->scrvLiveTables->contentOffset().x, 640);
    EXPECT_EQ(tab->categorySelectedIndex, 2);
    EXPECT_EQ(tab->vTableView(), all);

    // A swipe that rests on page 1.
    tab->scrvLiveTables->setContentOffset(ui::Point(320, 0));
    // Setting the offset only places the pager, so the end of the swipe is reported by hand. The
    // page follows from the offset: 320 / 320 = 1.
    tab->scrollViewDidEndDecelerating(*tab->scrvLiveTables);
    EXPECT_EQ(tab->categorySelectedIndex, 1);
    EXPECT_EQ(tab->vTableView(), tab->tableAt(1));
    EXPECT_EQ(tab->viewCategory->selectedIndex(), 1);
    // A table's own scroll is not a page change.
    tab->scrollViewDidEndDecelerating(*tab->tableAt(2));
    EXPECT_EQ(tab->categorySelectedIndex, 1);
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("live_tab_category.png")));
}

// Builds the tab by hand instead of with open(), because the mark must be set before the tab is
// shown and is checked between the settle and the pump. With "全部", "新闻" and "体育" the last page is
// 2.
TEST_F(LiveTabTest, TheHomeScreensMarkOpensTheLastCategoryOnce) {
    portal().answer("getLiveCategoryList", categories({{"3", "新闻"}, {"5", "体育"}}));
    tab = ui::create<ZVLiveWithTopSwitchViewController>();
    tab->initWithVCS();
    nav = ui::create<ZVUINavigationController>(tab);
    window->setRootViewController(nav);
    driver.settle();
    EXPECT_TRUE(tab->isVCSCatagory);  // only "全部" known yet
    pump();
    EXPECT_FALSE(tab->isVCSCatagory);
    EXPECT_EQ(tab->categorySelectedIndex, 2);
    EXPECT_EQ(tab->scrvLiveTables->contentOffset().x, 640);
    tab->refreshLiveListShowAllTableView(0);
    // Reloads after going back to page 0. The mark has been spent, so the reload must not jump to
    // the last category again.
    tab->reloadAllLiveTables();
    EXPECT_EQ(tab->categorySelectedIndex, 0);
}

}  // namespace

// Scrolls through 40 channels and compares every visible row with texts worked out from its index
// alone. Channel 4 has a long name and no programme, channel 5 is "c5" with "新闻" and no next one,
// and channel 6 has long texts in all three lines.
TEST_F(LiveTabTest, ScrollingALongListRefillsEveryReusedRowWithItsOwnChannel) {
    // Names and programmes of different lengths, and channels without a programme,
    // so a reused row that kept anything of its last channel shows it.
    Json list = Json::array();
    Json programmes = Json::array();
    auto longName = [](int i) { return i % 2 ? "c" + std::to_string(i) : "一个名字很长的频道c" + std::to_string(i); };
    for (int i = 0; i < 40; ++i) {
        Json c = channel("c" + std::to_string(i), Json::array({7}));
        c["channelName"] = longName(i);
        list.push_back(c);
        // The channel is already in the list at this point, so it gets a row but no entry in the
        // programme reply.
        if (i % 3 == 1) continue;
        programmes.push_back(current("c" + std::to_string(i), i % 2 ? "新闻" : "一部很长的电视剧第二十三集",
                                     i % 3 == 2 ? "" : "天气预报" + std::to_string(i)));
    }
    portal().answer("getChannelInfoListCoke", channelPage(list));
    portal().answer("getCurrentEPGInfo", Answer::ok({{"currentepgs", programmes}}));
    open();
    auto table = tab->tableAt(0);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRows(0), 40);
    double h = table->bounds().size.height;
    double end = table->contentSize().height - h;
    std::vector<double> offsets;
    // Steps of one table height change nearly all rows at once, which forces reuse. The end is
    // added separately, as it need not be a multiple of h; the strict comparison keeps it from
    // appearing twice.
    for (double y = 0; y < end; y += h) offsets.push_back(y);
    offsets.push_back(end);
    // Then back up, a third of a page off the way down, so rows join at the top too.
    std::vector<double> down = offsets;
    // Walks a copy, because adding to the vector being walked would invalidate its iterators. The
    // step above the first offset would be negative and is held at 0.
    for (auto it = down.rbegin(); it != down.rend(); ++it) offsets.push_back(std::max(0.0, *it - h / 3));
    const std::string none = "暂无相关节目信息";
    for (double y : offsets) {
        SCOPED_TRACE(y);
        table->setContentOffset(ui::Point(0, y));
        table->layoutIfNeeded();
        auto rows = table->indexPathsForVisibleRows();
        // Without this, a table showing no rows would skip the loop below and pass.
        ASSERT_FALSE(rows.empty());
        for (const auto& ip : rows) {
            int i = ip.row;
            SCOPED_TRACE(i);
            auto cell = std::dynamic_pointer_cast<ZVLiveInfoCell>(table->cellForRow(ip));
            ASSERT_TRUE(cell);
            ASSERT_TRUE(cell->curLiveInfoWithCurEpg);
            EXPECT_EQ(cell->curLiveInfoWithCurEpg->liveInfo->channelID, "c" + std::to_string(i));
            EXPECT_EQ(cell->labLiveName->text(), longName(i));
            std::string playing = i % 3 == 1 ? none : i % 2 ? "新闻" : "一部很长的电视剧第二十三集";
            // Remainder 1 has no entry at all and remainder 2 has an empty next name; both must
            // show the placeholder, not the text of the row's former channel.
            std::string next = i % 3 == 1 || i % 3 == 2 ? none : "天气预报" + std::to_string(i);
            EXPECT_EQ(cell->labPlayingProgram->text(), "正在播放：" + playing);
            EXPECT_EQ(cell->labNextProgram->text(), "即将播放：" + next);
        }
    }
    // Limits how many cells exist, shown or waiting for reuse. Some six rows of 81 fit the table's
    // height of 419, so about eight cells must serve all 40 channels; a table that made a new cell
    // for each row would go over.
    EXPECT_LE(table->visibleCells().size() + table->reusePoolSize(ZVLiveWithTopSwitchViewController::kCellIdentifier),
              table->indexPathsForRowsInRect(table->bounds()).size() + 2);
}
