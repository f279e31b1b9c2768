// The home tab against the fake portal, on the virtual clock.
#include "homeui/ZVRecommandViewController.h"

#include <gtest/gtest.h>

#include "foundation/ZVErrorUtil.h"
#include "home/ZVAdvertiseUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"
#include "testing/FakeAdServer.h"
#include "testing/ScreensRecorder.h"

namespace {

using core::Json;
using zvtest::Answer;

// Ids and names count from 1. The channel whose number equals withoutUrl gets no channelUrl; the
// default of -1 matches none.
Json channelList(int count, int withoutUrl = -1) {
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        Json c = {{"channelID", "c" + std::to_string(i)}, {"channelName", "频道" + std::to_string(i)}};
        if (i != withoutUrl) c["channelUrl"] = Json::array({{{"hd", "http://h/live/" + std::to_string(i) + ".m3u8"}}});
        list.push_back(c);
    }
    return {{"channelInfos", list}};
}

// firstId lets two replies overlap: columns(10, 5) yields col5 to col14. Column i holds a single
// programme, p followed by i, so a row can be traced back to its column.
Json columns(int count, int firstId = 1) {
    Json list = Json::array();
    for (int i = firstId; i < firstId + count; ++i)
        list.push_back({{"id", "col" + std::to_string(i)},
                        {"name", "栏目" + std::to_string(i)},
                        {"programs", Json::array({{{"programId", "p" + std::to_string(i)}, {"imageUrl", "u"}}})}});
    return {{"welcomeList", list}};
}

// Sets up the portal's answers before a screen exists, because opening the screen starts its loads
// at once. A test that needs other data replaces an answer and loads again.
class HomeTabTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ZVThemeManager::installUiThemeProvider();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        // Collects the names and arguments of the screens the tab opens, so taps can be checked as
        // plain strings.
        recorder = std::make_unique<zvtest::ScreensRecorder>();
        // Twelve channels with the third lacking an address cover both limits together: c11 and
        // c12 lie beyond the first ten and c3 cannot be played, which leaves nine.
        portal().answer("getChannelInfoListCoke", Answer::ok(channelList(12, 3)));
        // c3 is in this list although the tab shows no tile for it, so from c4 on the position
        // here differs from the position in the row: index 3 against index 2.
        portal().answer("getCurrentEPGInfo",
                        Answer::ok({{"currentepgs", Json::array({
                                                        {{"channelID", "c1"}, {"currentProgramName", "一"}},
                                                        {{"channelID", "c2"}, {"currentProgramName", "二"}},
                                                        {{"channelID", "c3"}, {"currentProgramName", "三"}},
                                                        {{"channelID", "c4"}, {"currentProgramName", "四"}},
                                                    })}}));
        // One column short of a full page of ten, so the opening load ends with nothing more to
        // fetch.
        portal().answer("getWelcomeListByHot", Answer::ok(columns(9)));
        // Sent in the reverse of serviceSort, so that finding s1 first proves the sorting. The
        // serviceURL of s1 is a parameter list with a columnId instead of an address, which is
        // what sends its tap to the VOD tab.
        portal().answer("getRecommendServicesList", Answer::ok(Json::parse(R"({"services": [
                            {"serviceID": "s2", "serviceName": "缴费", "serviceURL": "http://biz/pay", "serviceSort": 2},
                            {"serviceID": "s1", "serviceName": "教育", "serviceURL": "a=1&columnId=12&columnName=教育", "serviceSort": 1}]})")));
        // Again in reverse order: v1 with sort value 4 has to come before v2 with 5.
        portal().answer("getVodServicesList", Answer::ok(Json::parse(R"({"services": [
                            {"serviceId": "v2", "serviceName": "站二", "serviceURL": "http://site/2", "serviceSort": 5},
                            {"serviceId": "v1", "serviceName": "站一", "serviceURL": "http://site/1", "serviceSort": 4}]})")));
        // The caption under the picture comes from description, not from programName, so the two
        // differ here.
        portal().answer("getWelcomeList", Answer::ok(Json::parse(R"({"welcomeList": [
                            {"programId": "w1", "programName": "一", "description": "第一", "imageUrl": "http://img/w1"},
                            {"programId": "w2", "programName": "二", "description": "第二", "imageUrl": "http://img/w2"},
                            {"programId": "w3", "programName": "三", "description": "第三", "imageUrl": "http://img/w3"}]})")));
    }
    void TearDown() override {
        // The probe is global and one test replaces it; clearing it here keeps that from reaching
        // the next test.
        ZVErrorUtil::setReachabilityProbe(nullptr);
        screen.reset();
        // The live service keeps the full channel list it fetched; the next test starts without it.
        ZVLiveUtil::resetSharedSingleton();
        nav.reset();
        window.reset();
        recorder.reset();
        // The base goes last, mirroring SetUp, where it came first.
        ShellTest::TearDown();
    }
    // Both advances are by zero, so the carousel's four seconds have not begun to run down when a
    // test starts. The first lets the screen appear and start its loads, pump() works through the
    // replies, and the second handles what they changed.
    void open() {
        screen = ui::create<ZVRecommandViewController>();
        nav = ui::create<ZVUINavigationController>(screen);
        nav->navigationBar()->setTranslucent(false);
        window->setRootViewController(nav);
        driver.advance(0);
        pump();
        driver.advance(0);
    }
    // Turns the sections into one list of strings, so that a single comparison covers their
    // number, order and content. The first three are recognised by position and later ones by
    // column id, with "?" for a missing column.
    std::vector<std::string> sectionShape() const {
        std::vector<std::string> out;
        const auto& s = screen->arrRecommandColumn();
        for (size_t i = 0; i < s.size(); ++i) {
            if (i == 0) out.push_back("channels " + std::to_string(s[i].channels.size()));
            else if (i == 1) out.push_back("services " + std::to_string(s[i].services.size()));
            else if (i == 2) out.push_back("sites " + std::to_string(s[i].sites.size()));
            else out.push_back(s[i].column ? s[i].column->columnID : "?");
        }
        return out;
    }
    // Without a target the advert's tap opens nothing, which suits tests that look at order alone.
    static ZVAdvertisementPtr advert(const char* title, long long index, const char* target = "") {
        auto a = std::make_shared<ZVAdvertisement>();
        a->adTitle = title;
        a->adIndex = index;
        a->adTargetUrl = target;
        return a;
    }
    static std::vector<std::string> captions(const std::vector<ZVRecommandViewController::WelcomeEntry>& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(ZVRecommandViewController::captionOf(e));
        return out;
    }
    // The text serves as caption and as programme id, so the same word can be looked for on the
    // carousel and in the recorder.
    static ZVRecommendVodItemPtr welcome(const char* description) {
        auto w = std::make_shared<ZVRecommendVodItem>();
        w->description = description;
        w->programID = description;
        return w;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVRecommandViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::unique_ptr<zvtest::ScreensRecorder> recorder;
};

TEST_F(HomeTabTest, AdvertsAreMergedIntoTheWelcomeItemsByTheirIndex) {
    struct Case {
        std::vector<const char*> welcomes;
        std::vector<std::pair<const char*, long long>> adverts;
        std::vector<std::string> expected;
    };
    // In the second row A goes to position 1, giving W1 A W2, and then B goes to position 1 as
    // well and pushes A back. The third row starts from an empty list, where 5 and -1 both come
    // out as the end.
    const Case cases[] = {
        {{"W1", "W2", "W3"}, {{"A", 0}, {"B", 10}}, {"A", "W1", "W2", "W3", "B"}},
        {{"W1", "W2"}, {{"A", 1}, {"B", 1}}, {"W1", "B", "A", "W2"}},
        {{}, {{"A", 5}, {"B", -1}}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        std::vector<ZVRecommendVodItemPtr> w;
        for (const char* d : c.welcomes) w.push_back(welcome(d));
        std::vector<ZVAdvertisementPtr> a;
        for (const auto& [t, i] : c.adverts) a.push_back(advert(t, i));
        auto merged = ZVRecommandViewController::getWelcomeListWithAdItem(w, a);
        EXPECT_EQ(captions(merged), c.expected);
        // The expected caption's first letter gives the kind away: adverts are named A and B,
        // welcome items start with W, and B does not lead in these cases.
        EXPECT_EQ(ZVRecommandViewController::isAdItem(merged[0]), c.expected[0][0] == 'A');
    }
}

// Follows the sections through four loads: the opening one, a full page that replaces it, an
// overlapping page that extends it, and the same page again.
TEST_F(HomeTabTest, SectionsChannelsServicesSitesAndColumns) {
    open();
    EXPECT_EQ(screen->title(), "首页");
    EXPECT_EQ(screen->vTableView()->frame(), ui::Rect(0, 0, 320, 456));
    // Channel 3 has no play URL, and only the first ten are looked at.
    EXPECT_EQ(sectionShape(), (std::vector<std::string>{"channels 9", "services 2", "sites 2", "col1", "col2", "col3",
                                                        "col4", "col5", "col6", "col7", "col8", "col9"}));
    const auto& s = screen->arrRecommandColumn();
    EXPECT_EQ(s[1].services[0]->serviceID, "s1");
    EXPECT_EQ(s[2].sites[0]->serviceURL, "http://site/1");
    EXPECT_FALSE(screen->isMoreHotProgramsOnServer());
    // The whole list is kept although only nine of the channels got a tile.
    EXPECT_EQ(screen->arrCha().size(), 12u);
    // Three fixed sections and nine columns, with no loader section behind them.
    EXPECT_EQ(screen->vTableView()->numberOfSections(), 12);

    // Channel 4 is paired with the fourth current programme.
    auto row = std::dynamic_pointer_cast<ZVRecommandChannelViewCell>(
        screen->createDataCell(*screen->vTableView(), ui::IndexPath{0, 0}));
    ASSERT_TRUE(row);
    // A loose tile is enough here, because the tap handler takes the channel from the tile it is
    // handed and not from the row.
    ZVChannelInfoView tile;
    tile.setCurChannel(s[0].channels[2]);
    EXPECT_EQ(tile.curChannel()->channelID, "c4");
    screen->onHitRecommandChannel(tile);
    driver.advance(0.5);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"playerScreen", "live"}));
    ASSERT_EQ(recorder->player.size(), 1u);
    EXPECT_EQ(recorder->player[0].live->liveInfo->channelID, "c4");
    EXPECT_EQ(recorder->player[0].seconds, 0);
    EXPECT_EQ(recorder->player[0].presenting, screen);

    // Ten columns: more may follow; a further load adds only what is new.
    portal().answer("getWelcomeListByHot", Answer::ok(columns(10)));
    // A first load replaces the nine columns with ten instead of adding to them.
    screen->tryToGetHotProgramList(true);
    pump();
    EXPECT_TRUE(screen->isMoreHotProgramsOnServer());
    EXPECT_EQ(screen->programOffset(), 10);
    // Of col5 to col14 the first six are already there, so four are added and the total becomes
    // 14.
    portal().answer("getWelcomeListByHot", Answer::ok(columns(10, 5)));
    screen->tryToGetHotProgramList(false);
    pump();
    auto shape = sectionShape();
    ASSERT_EQ(shape.size(), 3u + 14u);
    EXPECT_EQ(shape.back(), "col14");
    EXPECT_TRUE(screen->isMoreHotProgramsOnServer());
    // The answer is unchanged, so this load brings ten columns that are all known.
    screen->tryToGetHotProgramList(false);
    pump();
    EXPECT_EQ(sectionShape().size(), 17u);
    EXPECT_FALSE(screen->isMoreHotProgramsOnServer());  // nothing new: the loader row goes
}

TEST_F(HomeTabTest, ALoadWhileOneRunsStartsNothingAndFailuresKeepTheSections) {
    open();
    ASSERT_EQ(sectionShape().size(), 12u);
    // Opening the screen has already sent requests, so the check below counts from here.
    size_t asked = portal().requestsFor("getWelcomeListByHot").size();
    // No pump() stands between the two calls, so the second one arrives while the first is still
    // waiting for its reply.
    screen->tryToGetHotProgramList(true);
    screen->tryToGetHotProgramList(true);
    pump();
    EXPECT_EQ(portal().requestsFor("getWelcomeListByHot").size(), asked + 1);

    // A reply that succeeds but holds no columns must not empty the page, even on a first load.
    portal().answer("getWelcomeListByHot", Answer::ok({{"welcomeList", Json::array()}}));
    screen->tryToGetHotProgramList(true);
    pump();
    EXPECT_EQ(sectionShape().size(), 12u);

    // A refused connection while online: the sections stay, the server alert shows.
    ZVErrorUtil::setReachabilityProbe([] { return true; });
    // With the portal down the connection is refused, while the probe still reports a network;
    // that combination leads to the server message.
    portal().stop();
    screen->tryToGetHotProgramList(true);
    pump();
    EXPECT_EQ(sectionShape().size(), 12u);
    ASSERT_TRUE(screen->errorAlert());
    EXPECT_EQ(screen->errorAlert()->message(), "服务器暂时不可用，请稍后下拉“推荐”页面重试");
    // Gives the alert half a second of virtual time to appear before the picture is written.
    driver.advance(0.5);
    // The variable may be unset or empty; in both cases the picture goes into a new temporary
    // directory.
    const char* dir = std::getenv("ZV_PNG_DIR");
    driver.writePng(std::string(dir && *dir ? dir : core::files::makeTempDir("home-png")) + "/home_alert.png");
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();
}

TEST_F(HomeTabTest, TheCarouselPagesEveryFourSecondsAndWraps) {
    open();
    auto header = screen->welcomeHeader();
    ASSERT_EQ(screen->arrWelcomes().size(), 3u);
    EXPECT_EQ(screen->vTableView()->tableHeaderView(), header);
    // Three entries and the two copies at the ends.
    EXPECT_EQ(screen->arrWelcomeHeaderCell().size(), 5u);
    EXPECT_EQ(screen->arrWelcomeHeaderCell()[0]->frame(), ui::Rect(0, 0, 320, 140));
    EXPECT_EQ(screen->arrWelcomeHeaderCell()[4]->frame().origin.x, 4 * 320);
    // The leading copy shows the last item, the trailing one the first.
    EXPECT_EQ(screen->arrWelcomeHeaderCell()[0]->tag(), 3);
    // Tags count entries from 1, so a copy carries the tag of the entry it repeats.
    EXPECT_EQ(screen->arrWelcomeHeaderCell()[4]->tag(), 1);
    EXPECT_EQ(header->vScrollView()->contentSize().width, 5 * 320);
    // Page 0 of the scroller is the leading copy, so the first real entry is shown at one page
    // width.
    EXPECT_EQ(header->vScrollView()->contentOffset().x, 320);
    EXPECT_EQ(header->vWelcomText()->text(), "第一");
    EXPECT_EQ(header->vPageControl()->numberOfPages(), 3);

    // 3.99 s stays just below the paging interval and the next 0.02 s crosses it; the half second
    // after that lets the scroll animation finish.
    driver.advance(3.99);
    EXPECT_EQ(header->vPageControl()->currentPage(), 0);
    driver.advance(0.02);
    driver.advance(0.5);
    EXPECT_EQ(header->vPageControl()->currentPage(), 1);
    EXPECT_EQ(header->vWelcomText()->text(), "第二");
    EXPECT_EQ(header->vScrollView()->contentOffset().x, 640);
    // The clock goes from 4.51 s to 13.01 s and passes the ticks at 8 and 12 s. The first shows
    // page 2, the second runs onto the trailing copy at offset 1280, and the end of that animation
    // jumps to 320.
    driver.advance(8.5);
    // From the last page onto the trailing copy, then back to the real first page.
    EXPECT_EQ(header->vPageControl()->currentPage(), 0);
    EXPECT_EQ(header->vWelcomText()->text(), "第一");
    EXPECT_EQ(header->vScrollView()->contentOffset().x, 320);

    // Setting the page and reporting it imitates a tap on the page control. Page 2 lies at (2 + 1)
    // * 320 = 960, since the leading copy takes the first place.
    header->vPageControl()->setCurrentPage(2);
    screen->pageChanged();
    EXPECT_EQ(header->vScrollView()->contentOffset().x, 960);
    EXPECT_EQ(header->vWelcomText()->text(), "第三");

    // A swipe onto the leading copy lands on the real last page.
    header->vScrollView()->setContentOffset({0, 0}, false);
    // The offset was set directly, without a drag, so the end of the swipe has to be reported by
    // hand.
    screen->scrollViewDidEndDecelerating(*header->vScrollView());
    EXPECT_EQ(header->vScrollView()->contentOffset().x, 960);
    EXPECT_EQ(header->vPageControl()->currentPage(), 2);

    // Leaving the screen stops the timer; coming back starts it again.
    screen->viewWillDisappear(false);
    EXPECT_FALSE(screen->isTimerRunning());
    screen->viewWillAppear(false);
    EXPECT_TRUE(screen->isTimerRunning());
}

TEST_F(HomeTabTest, TapsOpenWhatTheTargetNames) {
    open();
    struct Case {
        const char* target;
        std::vector<std::string> calls;
        int tab;  // the tab selected afterwards, -1: unchanged
    };
    // The text before the colon selects the action and is compared with its case, so "Live:" opens
    // nothing. An unknown channel, an unknown prefix and an empty target do nothing either, while
    // "vcs:" works with nothing after the colon.
    const Case cases[] = {
        {"live:c2", {"playerScreen", "live"}, -1},
        {"live:c99", {}, -1},
        {"Live:c2", {}, -1},
        {"service:http://biz/x", {"businessBrowser http://biz/x"}, -1},
        {"website:http://site/x", {"partnerSite http://site/x"}, -1},
        {"vcs:", {"liveVcs "}, 1},
        {"", {}, -1},
        {"other:x", {}, -1},
    };
    for (const auto& c : cases) {
        // Names the target in a failure message, as all cases share the same expectation lines.
        SCOPED_TRACE(c.target);
        // The recorder keeps adding to its list, so it is emptied before each case.
        recorder->calls.clear();
        screen->resetWelcomeHeader({ZVRecommandViewController::WelcomeEntry(advert("A", 0, c.target))});
        // With a single entry there are three cells, copy, entry and copy; index 1 is the entry
        // itself.
        screen->onHitWelcomeCell(*screen->arrWelcomeHeaderCell()[1]);
        driver.advance(0.5);
        auto calls = recorder->calls;
        EXPECT_EQ(calls, c.calls);
        // A presented player or a pushed page would still cover the tab in the next case, so both
        // are taken away before going on.
        if (screen->presentedViewController()) {
            screen->dismissViewControllerAnimated(false);
            driver.advance(0.5);
        }
        nav->popToRootViewControllerAnimated(false);
    }
    // A welcome item opens its programme; a programme tile with no id opens nothing.
    recorder->calls.clear();
    // The empty id between two valid ones must leave no trace, so the recorder ends up with just
    // w9 and p1.
    screen->resetWelcomeHeader({ZVRecommandViewController::WelcomeEntry(welcome("w9"))});
    screen->onHitWelcomeCell(*screen->arrWelcomeHeaderCell()[1]);
    screen->onHitRecommandColumnProgram("");
    screen->onHitRecommandColumnProgram("p1");
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"vodDetail w9", "vodDetail p1"}));

    // A service of the education column opens it in the VOD tab; any other opens its page.
    recorder->calls.clear();
    const auto& services = screen->arrRecommandColumn()[1].services;
    // The services come in sorted order, so the education entry makes the first call and the
    // payment entry the second.
    for (const auto& s : services) {
        ZVBusinessInfoView tile;
        tile.setCurService(s);
        screen->onHitRecommandService(tile);
    }
    auto calls = recorder->calls;
    ASSERT_EQ(calls.size(), 2u);
    // rfind with position 0 tests for a prefix; the call's text may go on after the column id.
    EXPECT_EQ(calls[0].rfind("vodColumn 12", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1], "businessBrowser http://biz/pay");
}

TEST_F(HomeTabTest, AThemeChangeReloadsTheSectionsOnlyAndPopsToTheRoot) {
    open();
    // Puts a second page on the stack, so that returning to the root can be seen.
    nav->pushViewController(ui::create<ui::ViewController>(), false);
    driver.advance(0.5);
    const size_t sections = portal().requestsFor("getWelcomeListByHot").size();
    const size_t welcomes = portal().requestsFor("getWelcomeList").size();
    // Different columns from the opening load, so the new shape proves that the reply was applied
    // and not just requested.
    portal().answer("getWelcomeListByHot", Answer::ok(columns(2, 20)));
    screen->refreshThemeElement();
    pump();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(portal().requestsFor("getWelcomeListByHot").size(), sections + 1);
    EXPECT_EQ(portal().requestsFor("getWelcomeList").size(), welcomes);
    EXPECT_EQ(sectionShape(), (std::vector<std::string>{"channels 9", "services 2", "sites 2", "col20", "col21"}));
    // The carousel still holds its three entries, in line with the unchanged count of welcome
    // requests.
    EXPECT_EQ(screen->arrWelcomes().size(), 3u);
}

TEST_F(HomeTabTest, RowsAndTitlesAreMadeOncePerSectionsLoad) {
    open();
    auto& table = *screen->vTableView();
    // One row of a fixed section, one column row and one title, since the controller keeps these
    // in three separate caches.
    auto channels = screen->createDataCell(table, ui::IndexPath{0, 0});
    auto column = screen->createDataCell(table, ui::IndexPath{3, 0});
    auto title = screen->viewForHeader(table, 1);
    // The carousel's arrival and the base's reloads ask again: the same row and title.
    table.reloadData();
    EXPECT_EQ(screen->createDataCell(table, ui::IndexPath{0, 0}), channels);
    EXPECT_EQ(screen->createDataCell(table, ui::IndexPath{3, 0}), column);
    EXPECT_EQ(screen->viewForHeader(table, 1), title);
    // A new sections load makes them anew, from what it brought.
    portal().answer("getWelcomeListByHot", Answer::ok(columns(2, 20)));
    // The channels in this reply are the same as before, yet their row must be a new object: a
    // load renews the cache whether or not the data differ.
    screen->tryToGetHotProgramList(true);
    pump();
    EXPECT_NE(screen->createDataCell(table, ui::IndexPath{0, 0}), channels);
    EXPECT_NE(screen->viewForHeader(table, 1), title);
    // Section 3 held col1 and now holds col20, so its row must show p20 and not the programme of
    // the cached cell.
    auto fresh = std::dynamic_pointer_cast<ZVRecommandColumnCell>(screen->createDataCell(table, ui::IndexPath{3, 0}));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, column);
    ASSERT_FALSE(fresh->arrPrograms().empty());
    EXPECT_EQ(fresh->arrPrograms()[0]->programID, "p20");
}

TEST_F(HomeTabTest, NoticesAreSortedAndTheStripGoesForGoodOnceLeft) {
    open();
    // Without a notice service nothing is shown.
    EXPECT_TRUE(screen->noticeView()->isHidden());
    EXPECT_EQ(screen->noticeView()->frame(), ui::Rect(0, 0, 320, 30));
    // Leaving the screen takes the strip out of its parent, even when it was hidden all along.
    screen->viewWillDisappear(false);
    EXPECT_FALSE(screen->noticeView()->superview());
}

// With the advert server and the notice service on loopback.
class HomeWithAdvertsTest : public HomeTabTest {
protected:
    void SetUp() override {
        HomeTabTest::SetUp();
        ASSERT_TRUE(ads.start());
        ads.installIntoConfig();
        // The advert service is a shared object; without the reset, what an earlier test fetched
        // could still be in it.
        ZVAdvertiseUtil::sharedSingleton().resetForTests();
        // The reply names no position for the advert, which therefore gets index 0 and leads the
        // carousel.
        ads.answerSlot("4", "32", Json::parse(R"({"creativeType": 1, "adList": [
            {"adId": 7, "content": "广告一", "creativeUrl": "a.png", "gotoUrl": "live:c1", "duration": 5}]})"));
        // The picture has the size of a carousel cell, 320 by 140.
        ads.serveCreative("a.png", Answer::http(200, ui::Image::solid(320, 140, ui::Pixel{40, 90, 200, 255})->pngData(),
                                                "image/png"));
        // Sent as levels 3, 1, 2, so neither the order of arrival nor its reverse gives the
        // expected n1, n2, n3.
        ads.answerNotices(Json::parse(R"([
            {"noticeId": "n3", "noticeTitle": "三", "noticeContent": "第三条通知", "levelId": 3, "showNum": 1},
            {"noticeId": "n1", "noticeTitle": "一", "noticeContent": "第一条通知", "levelId": 1, "showNum": 1},
            {"noticeId": "n2", "noticeTitle": "二", "noticeContent": "第二条通知", "levelId": 2, "showNum": 1}])"));
    }
    // The advert service is reset once its server has stopped, and the base fixture is taken down
    // after both.
    void TearDown() override {
        ads.releaseHeld();
        ads.stop();
        ZVAdvertiseUtil::sharedSingleton().resetForTests();
        HomeTabTest::TearDown();
    }
    zvtest::FakeAdServer ads;
};

TEST_F(HomeWithAdvertsTest, TheCarouselHoldsTheAdvertAndTheStripTheSortedNotices) {
    open();
    std::vector<std::string> shown;
    for (const auto& n : screen->noticeView()->arrNotice()) shown.push_back(n->noticeID);
    EXPECT_EQ(shown, (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_FALSE(screen->noticeView()->isHidden());
    // The advert's index 0 puts it first.
    ASSERT_EQ(screen->arrWelcomes().size(), 4u);
    EXPECT_TRUE(ZVRecommandViewController::isAdItem(screen->arrWelcomes()[0]));
    EXPECT_EQ(screen->welcomeHeader()->vWelcomText()->text(), "广告一");
    // The picture travels over a real loopback connection, which the virtual clock does not drive,
    // so the test waits for the image itself, up to a limit of 10. Cell 1 is the first entry,
    // behind the leading copy.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] { return screen->arrWelcomeHeaderCell()[1]->vImageView()->image() != nullptr; }, 10));
    driver.advance(1);
    const char* dir = std::getenv("ZV_PNG_DIR");
    const std::string out = dir && *dir ? dir : core::files::makeTempDir("home-png");
    driver.writePng(out + "/home.png");
    // Together with the second before the picture this makes 4.5 s: one tick at 4 s and half a
    // second for its animation. The advert gives way to the first welcome item.
    driver.advance(3.5);
    EXPECT_EQ(screen->welcomeHeader()->vWelcomText()->text(), "第一");
    EXPECT_EQ(screen->welcomeHeader()->vPageControl()->currentPage(), 1);
    driver.writePng(out + "/home_carousel_tick.png");

    // Once left, the strip is gone for good.
    screen->viewWillDisappear(false);
    screen->viewWillAppear(false);
    EXPECT_FALSE(screen->noticeView()->superview());
}

}  // namespace
