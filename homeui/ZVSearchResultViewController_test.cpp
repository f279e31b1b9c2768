// The results screen against the fake portal, on the virtual clock, with the
// neighbour screens recorded.
#include "homeui/ZVSearchResultViewController.h"

#include <gtest/gtest.h>

#include "foundation/ZVImageUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "platform/core/Dates.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"
#include "store/ZVDBUtil.h"
#include "testing/ScreensRecorder.h"

namespace {

using core::Json;
using zvtest::Answer;

// Builds a list entry from an id: the name is "台" plus the id and the service is 7. The current
// programme stays at its defaults.
ZVLiveInfoWithCurrentEpgPtr channel(const std::string& id) {
    auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    c->liveInfo->channelID = id;
    c->liveInfo->channelName = "台" + id;
    c->liveInfo->serviceID = 7;
    return c;
}

// Fixture whose portal already holds an answer for each of the four requests these tests expect. A
// test that wants another answer must set it before open(), because open() already sends the live
// search.
class SearchResultTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The programme times are plain digits with no zone, so the tests pin one before any time
        // is computed; otherwise 20:00 would depend on the machine. TearDown() undoes it.
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        // The cast gives null unless the main run loop is on a virtual clock, and setWall() below
        // needs it, so the base SetUp() has to come first.
        clock = std::dynamic_pointer_cast<core::VirtualClock>(core::RunLoop::main().clock());
        // Both singletons outlive a test. Without the resets, a booking of "e1" made by one test
        // would still be there when the next one books it.
        ZVDBUtil::resetSharedSingleton();
        ZVProgramBookingUtil::resetSharedSingleton();
        // Start of programme "e1", in seconds. The tests express their moments as offsets from it.
        eight = core::dates::fromComponents(2026, 3, 1, 20, 0, 0);
        // Tests begin at 19:00, an hour before "e1", when it can still be booked.
        clock->setWall(eight - 3600);
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        // "c9" is found by the portal but is not among the channels open() hands to the screen.
        // Tests use it as the hit whose channel cannot be looked up.
        portal().answer("searchLiveChannel", Answer::ok(Json::parse(R"({"liveChannels": [
            {"channelID": "c1", "channelName": "一台", "imageUrl": [{"1": "LOGO"}], "programName": "新闻联播"},
            {"channelID": "c2", "channelName": "二台", "imageUrl": [{"1": "LOGO"}], "programName": "天气"},
            {"channelID": "c9", "channelName": "九台", "programName": "体育"}]})")));
        // The answer is the same whichever channel is asked for: one programme from 20:00 to
        // 21:00, with a catch-up URL stamped 19:59.
        portal().answer("searchLiveDetailByChannel", Answer::ok(Json::parse(R"({"liveDetails": [
            {"channelID": "c1", "channelName": "一台", "programID": "e1", "programName": "新闻",
             "startTime": "20260301200000", "endTime": "20260301210000",
             "historyUrl": [{"1": "http://tv/c1/20260301195900.flv"}]}]})")));
        // Category "m" owns p1 and p3, "x" owns nothing, and p2 sits in column "t", which no
        // category names. Filtering therefore gives 2, 0 or, unfiltered, 3 hits.
        portal().answer("search", Answer::ok(Json::parse(R"({"columnSize": "2", "count": 3,
            "categorys": [{"rootType": 2, "subId": "m", "subName": "电影", "counts": "2"},
                          {"rootType": 2, "subId": "x", "subName": "空", "counts": "0"}],
            "vod": [{"programID": "p1", "programName": "片一", "columnID": "m", "director": "甲", "actors": "乙",
                     "categoryName": "剧情"},
                    {"programID": "p2", "programName": "片二", "columnID": "t"},
                    {"programID": "p3", "programName": "片三", "columnID": "m"}]})")));
        // Both search addresses end in "q=", so the encoded keyword can simply be appended.
        portal().answer("getVodServicesList", Answer::ok(Json::parse(R"({"services": [
            {"serviceId": "v1", "serviceName": "站一", "serviceURL": "http://site/1", "searchURL": "http://site/1/s?q="},
            {"serviceId": "v2", "serviceName": "站二", "serviceURL": "http://site/2", "searchURL": "http://site/2/s?q="}]})")));
    }
    // Undoes SetUp() backwards: the screen and its containers go first, while the services they
    // may use still exist, then the singletons, then the base fixture.
    void TearDown() override {
        screen.reset();
        nav.reset();
        window.reset();
        ZVProgramBookingUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
        ShellTest::TearDown();
        core::dates::resetDeviceTimeZone();
    }
    // Puts the screen on a navigation stack and waits for its first search. The default keyword
    // holds "&", "#" and "?", which have a meaning of their own in a URL, so a missing or doubled
    // encoding shows up.
    void open(const std::string& keyword = "新闻&#?") {
        auto root = ui::create<ui::ViewController>();
        nav = ui::create<ZVUINavigationController>(root);
        nav->navigationBar()->setTranslucent(false);
        window->setRootViewController(nav);
        // Just "c1" and "c2" are known to the screen as playable channels; the third search hit
        // has no entry here.
        screen = ui::create<ZVSearchResultViewController>(
            keyword, std::vector<ZVLiveInfoWithCurrentEpgPtr>{channel("c1"), channel("c2")});
        nav->pushViewController(screen, false);
        settle();
    }
    // Lets an action and the portal's answer to it play out. Call it after anything that asks the
    // portal and before reading the result, since answers do not arrive within the call itself.
    void settle() {
        driver.advance(0);
        pump();
        driver.advance(1);
    }
    // Number of requests since the fixture started, which lets a test prove that an action asked
    // nothing: the number stays as it was.
    size_t sent(const std::string& method) { return portal().requestsFor(method).size(); }
    // Gives a default Json when nothing was sent or the request had no parameters, so a comparison
    // fails with a readable message instead of dereferencing null.
    Json lastParameters(const std::string& method) {
        auto r = portal().lastRequest(method);
        return r && r->parameters() ? *r->parameters() : Json();
    }
    // Collapsed sections have no rows, so with one section open the first visible cell is that
    // section's first programme. Null when no row is visible or the cell is of another class.
    std::shared_ptr<ZVSearchLiveEpgCell> firstProgrammeRow() {
        auto cells = screen->tvSearchChannel()->visibleCells();
        return cells.empty() ? nullptr : std::dynamic_pointer_cast<ZVSearchLiveEpgCell>(cells.front());
    }
    // Pictures go to ZV_PNG_DIR, or to a temporary directory when that is unset or empty. They are
    // for looking at; no test compares them.
    void writePng(const std::string& name) {
        const char* dir = std::getenv("ZV_PNG_DIR");
        driver.writePng(std::string(dir && *dir ? dir : core::files::makeTempDir("search-png")) + "/" + name);
    }

    // Stands in for the neighbouring screens: tests read from it which screen was asked for and
    // with what arguments.
    zvtest::ScreensRecorder neighbours;
    std::shared_ptr<core::VirtualClock> clock;
    double eight = 0;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVSearchResultViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(SearchResultTest, LayoutAndLiveSearch) {
    open();
    EXPECT_EQ(screen->viewLiveOrVodOrVideoWebSiteSwitcher()->frame(), ui::Rect(0, 0, 320, 37));
    EXPECT_EQ(screen->scrvSearchResult()->frame(), ui::Rect(0, 37, 320, 419));
    // Three pages of 320 side by side: live, programmes and sites, hence 960.
    EXPECT_EQ(screen->scrvSearchResult()->contentSize(), ui::Size(960, 419));
    const ui::Rect channels = screen->tvSearchChannel()->frame();
    // The count banner above the table is 100/3, about 33.33 points, high. The table starts there
    // and keeps the remaining 385.67 or so; thirds are not exact in binary, so the checks allow a
    // tiny error.
    EXPECT_NEAR(channels.origin.y, 100.0 / 3, 1e-9);
    EXPECT_NEAR(channels.size.height, 419 - 100.0 / 3, 1e-9);
    // An x of 320 puts the strip on the second page. Below it come the banner and the table, so
    // the table starts at 34 + 33.33 = 67.33.
    EXPECT_EQ(screen->viewVodTopSwitcher()->frame(), ui::Rect(320, 0, 320, 34));
    const ui::Rect programs = screen->tvSearchProgram()->frame();
    EXPECT_NEAR(programs.origin.y, 34 + 100.0 / 3, 1e-9);
    EXPECT_NEAR(programs.size.height, 419 - 100.0 / 3 - 34, 1e-9);
    EXPECT_EQ(screen->viewSrarchVideo()->frame(), ui::Rect(640, 34, 320, 419 - 34));

    // The keyword goes as given; the page asks once.
    EXPECT_EQ(lastParameters("searchLiveChannel"), Json({{"keyword", "新闻&#?"}, {"start", "0"}, {"end", "1000"}}));
    // The programme page has not been shown yet, so its search has not been sent.
    EXPECT_EQ(sent("search"), 0u);
    // All three hits are listed, including "c9", which the screen was not given as a channel.
    ASSERT_EQ(screen->arrChannelShow().size(), 3u);
    EXPECT_FALSE(screen->arrChannelShow()[0]->isExpanded);
    // Matching the closing tag too ties the 3 to the end of a font element, so a 3 elsewhere in
    // the markup does not count.
    EXPECT_NE(screen->liveBannerHtml().find(">3</font>"), std::string::npos);
    EXPECT_NE(driver.findText("九台"), nullptr);
    EXPECT_NE(driver.findText("新闻联播"), nullptr);

    // Tapping the selected tab again asks nothing.
    driver.tap(screen->viewLiveOrVodOrVideoWebSiteSwitcher()->buttonAt(0));
    settle();
    EXPECT_EQ(sent("searchLiveChannel"), 1u);
}

// An empty list is not kept as an answer: opening the tab again repeats the search, whereas with
// hits in hand the same action asks nothing.
TEST_F(SearchResultTest, EmptyLiveSearchAsksAgainOnTheNextOpening) {
    portal().answer("searchLiveChannel", Answer::ok(Json::parse(R"({"liveChannels": []})")));
    open();
    EXPECT_TRUE(screen->arrChannelShow().empty());
    EXPECT_NE(screen->liveBannerHtml().find(">0</font>"), std::string::npos);
    writePng("search_no_result.png");
    // Calls the handler directly; the live tab is already the selected one here.
    screen->onHitLiveButton();
    settle();
    EXPECT_EQ(sent("searchLiveChannel"), 2u);
}

// The count banner is one line high: the count and its words follow the
// category name on that line ("<br>" once pushed them below the banner).
TEST_F(SearchResultTest, TheBannerShowsTheCountBesideTheName) {
    // Even with no hits the banner has something to draw beside the name, namely the 0 and its
    // words.
    portal().answer("searchLiveChannel", Answer::ok(Json::parse(R"({"liveChannels": []})")));
    open();
    auto banner = screen->webvChannelResultCount();
    ASSERT_TRUE(banner);
    // At scale 1 a pixel is a point, so the column limit of 60 in the loop is the same 60 points.
    auto picture = ui::Renderer::render(*banner, 1);
    ASSERT_TRUE(picture);
    // "直播" in the larger size takes well under 60 points; what is drawn right of that is the count.
    int inked = 0;
    // A pixel counts as soon as it has some opacity, so colour and antialiasing do not matter.
    // Columns left of 60, where the name is, are skipped.
    for (int y = 0; y < picture->pixelHeight(); ++y)
        for (int x = 60; x < picture->pixelWidth(); ++x) inked += picture->pixel(x, y).a > 0 ? 1 : 0;
    EXPECT_GT(inked, 0) << "nothing beside the category name";
}

TEST_F(SearchResultTest, BannerEscapesTheNames) {
    // The name holds the five characters that need escaping. The expected text also rules out
    // escaping twice, which would turn "&lt;" into "&amp;lt;". The function is static, so no
    // screen is opened.
    const std::string html = ZVSearchResultViewController::getStrHtmlForResultLabWithCategoryName("<b>&\"'", 12);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;&amp;&quot;&#39;"), std::string::npos);
    EXPECT_NE(html.find("<font size=\"4\" color=\"#fdc43d\">12</font>"), std::string::npos);
    EXPECT_NE(html.find("<font size=\"2\" color=\"#ffffff\">共搜索到</font>"), std::string::npos);
}

// Pins the limits of the three buttons. Booking lasts up to and including the start, playing runs
// from start to end with both ends included, and playback begins after the end. At exactly 20:00
// booking and playing therefore show together, and at exactly 21:00 there is still playing and no
// playback.
TEST_F(SearchResultTest, RowButtonsFollowTheClock) {
    struct Case {
        double at;
        bool playing, playback, booking;
    };
    // 20:00-21:00; the catch-up URL's embedded time is 19:59, before the start.
    for (const Case& c : {Case{eight - 3600, false, false, true}, Case{eight, true, false, true},
                          Case{eight + 1800, true, false, false}, Case{eight + 3600, true, false, false},
                          Case{eight + 5400, false, true, false}}) {
        // The wall clock and the time passed to the cell are set to the same moment, so the result
        // does not depend on which of them is read.
        clock->setWall(c.at);
        auto epg = std::make_shared<ZVSearchLiveDetail>();
        epg->channelID = "c1";
        epg->programID = "e1";
        epg->startTime = "20260301200000";
        epg->endTime = "20260301210000";
        epg->historyUrl = Json({{"1", "http://tv/c1/20260301195900.flv"}});
        auto cell = ui::create<ZVSearchLiveEpgCell>(320);
        cell->refreshWithEpg(epg, c.at, false);
        // On failure the message is the offset from 20:00 in seconds, so 5400 means the 21:30
        // case.
        EXPECT_EQ(!cell->btPlaying->isHidden(), c.playing) << c.at - eight;
        EXPECT_EQ(!cell->btPlayback->isHidden(), c.playback) << c.at - eight;
        EXPECT_EQ(!cell->btBooking->isHidden(), c.booking) << c.at - eight;
        // The button ends at the right edge of a 320-wide cell: 255 + 65 = 320. Its frame is the
        // same in all the cases, hidden or not.
        EXPECT_EQ(cell->btBooking->frame(), ui::Rect(255, 0, 65, 45));
    }
    // Catch-up URLs that do not qualify, after the end.
    for (const std::string url : {"rtsp://tv/c1/20260301195900.flv", "http://tv/c1/20260301200001.flv", "http://x.flv",
                                  "http://tv/c1/2026030119xx00.flv"}) {
        ZVSearchLiveDetail epg;
        epg.startTime = "20260301200000";
        epg.endTime = "20260301210000";
        epg.historyUrl = Json({{"1", url}});
        // In turn: a scheme other than http, a stamp one second after the 20:00 start, no stamp at
        // all, and a stamp with letters in it. An unusable URL gives an empty string, which means
        // no playback.
        EXPECT_EQ(ZVSearchLiveEpgCell::playbackUrlFor(epg, eight + 5400), "") << url;
    }
}

// Follows one section through its life: expand, book, refuse, cancel, play, catch up, collapse.
// The steps build on each other, so their order matters.
TEST_F(SearchResultTest, ExpandPlayBookAndCollapse) {
    open();
    screen->onHitViewChannel(0);
    settle();
    EXPECT_EQ(lastParameters("searchLiveDetailByChannel"),
              Json({{"keyword", "新闻&#?"}, {"channelID", "c1"}, {"start", "0"}, {"end", "1000"}}));
    EXPECT_TRUE(screen->arrChannelShow()[0]->isExpanded);
    EXPECT_EQ(screen->tvSearchChannel()->numberOfRows(0), 1);
    auto row = firstProgrammeRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->labEpgName->text(), "新闻");
    // Searching backwards from position 0 can match just at the start, so this is a prefix test;
    // the format of the time after it is left open.
    EXPECT_EQ(row->labEpgStartTime->text().rfind("播出时间：", 0), 0u);
    ASSERT_FALSE(row->btBooking->isHidden());

    // Booking goes through the real booking service; a refused one stays "预订".
    driver.tap(row->btBooking);
    EXPECT_TRUE(row->btBooking->isSelected());
    EXPECT_TRUE(ZVProgramBookingUtil::sharedSingleton().isAlreadyInBookedWithEpgProgramID("e1"));
    writePng("search_results_live.png");
    // The handler goes by the button's selected state. Unselecting it by hand makes the next call
    // try to book "e1" again while the service still holds the first booking.
    row->btBooking->setSelected(false);
    row->onHitBookingButton();
    EXPECT_FALSE(row->btBooking->isSelected()) << "a second booking of the same programme is refused";
    // Selected means booked, so this call takes the cancelling path and the service forgets "e1".
    row->btBooking->setSelected(true);
    row->onHitBookingButton();
    EXPECT_FALSE(ZVProgramBookingUtil::sharedSingleton().isAlreadyInBookedWithEpgProgramID("e1"));

    // On air: the player for the channel, presented by this screen.
    clock->setWall(eight + 60);
    row->onHitPlayingButton();
    settle();
    ASSERT_FALSE(neighbours.player.empty());
    EXPECT_EQ(neighbours.player.back().call, "live");
    EXPECT_EQ(neighbours.player.back().live->liveInfo->channelID, "c1");
    EXPECT_EQ(neighbours.player.back().seconds, 0);
    EXPECT_EQ(neighbours.player.back().presenting, screen);
    // The player is presented by this screen and has to be gone before the next one is presented.
    screen->dismissViewControllerAnimated(false);
    settle();
    // Called directly at 20:01, when the row would not offer playback: the handler does not depend
    // on the button being visible.
    row->onHitPlaybackButton();
    EXPECT_EQ(neighbours.player.back().call, "playback");
    EXPECT_EQ(neighbours.player.back().channel->channelID, "c1");
    // The date handed over is the programme's start, 20:00 in whole seconds, not the 19:59
    // embedded in the catch-up URL.
    EXPECT_EQ(neighbours.player.back().date, std::optional<double>(static_cast<double>(static_cast<long long>(eight))));
    screen->dismissViewControllerAnimated(false);
    settle();

    // Collapsing asks nothing and drops the rows.
    screen->onHitViewChannel(0);
    settle();
    EXPECT_FALSE(screen->arrChannelShow()[0]->isExpanded);
    EXPECT_EQ(screen->tvSearchChannel()->numberOfRows(0), 0);
    // Still the one request from the first expansion.
    EXPECT_EQ(sent("searchLiveDetailByChannel"), 1u);
}

TEST_F(SearchResultTest, ChannelsOutsideTheListOnlyLogAndEmptyExpansionsCountAsExpanded) {
    portal().answer("searchLiveDetailByChannel", Answer::ok(Json::parse(R"({"liveDetails": [
        {"channelID": "c9", "programID": "e9", "programName": "体育", "startTime": "20260301200000",
         "endTime": "20260301210000"}]})")));
    open();
    std::vector<std::string> logged;
    // Collects the log lines, because for an unknown channel the log is the one visible effect of
    // the three buttons.
    core::log::setSink([&](core::log::Level, std::string_view line) { logged.emplace_back(line); });
    // Section 2 is "c9": it has a row like the others, but its channel is missing from the list
    // the screen was given.
    screen->onHitViewChannel(2);
    settle();
    auto row = firstProgrammeRow();
    ASSERT_TRUE(row);
    // Cleared so that whatever is recorded from here on comes from the three button calls.
    neighbours.calls.clear();
    row->onHitPlayingButton();
    row->onHitPlaybackButton();
    row->onHitBookingButton();
    EXPECT_TRUE(neighbours.calls.empty());
    EXPECT_FALSE(row->btBooking->isSelected());
    for (const char* line : {"onHitPlayingButtonInCell channel is nil", "onHitPlaybackButtonInCell channel is nil",
                             "onHitBookingButtonInCell channel is nil"})
        EXPECT_NE(std::find_if(logged.begin(), logged.end(),
                               [&](const std::string& l) { return l.find(line) != std::string::npos; }),
                  logged.end())
            << line;
    // The sink writes to the local vector by reference, so it is taken down before the vector
    // goes.
    core::log::resetSink();

    portal().answer("searchLiveDetailByChannel", Answer::ok(Json::parse(R"({"liveDetails": []})")));
    screen->onHitViewChannel(1);
    settle();
    // An answer without programmes still opens the section. The next tap therefore collapses it
    // instead of asking again.
    EXPECT_TRUE(screen->arrChannelShow()[1]->isExpanded);
    EXPECT_EQ(screen->tvSearchChannel()->numberOfRows(1), 0);
    screen->onHitViewChannel(1);
    settle();
    EXPECT_FALSE(screen->arrChannelShow()[1]->isExpanded);
    // One request for "c9" and one for "c2"; collapsing added none.
    EXPECT_EQ(sent("searchLiveDetailByChannel"), 2u);
}

// Two channels share one logo address, and the picture has to reach both headers, not just the one
// that asked for it first.
TEST_F(SearchResultTest, ALogoReachesEveryHeaderOfItsUrl) {
    const std::string logo = portal().address() + "logo.png";
    // The picture is 8 points wide, which the checks below use to tell it from whatever a header
    // shows before it arrives.
    portal().serveHttp("/logo.png",
                       Answer::http(200, ui::Image::solid(8, 8, ui::Pixel{200, 20, 20, 255})->pngData(), "image/png"));
    portal().answer(
        "searchLiveChannel",
        Answer::ok(Json({{"liveChannels", Json::array({Json({{"channelID", "c1"},
                                                             {"channelName", "一台"},
                                                             {"imageUrl", Json::array({Json({{"1", logo}})})}}),
                                                       Json({{"channelID", "c2"},
                                                             {"channelName", "二台"},
                                                             {"imageUrl", Json::array({Json({{"1", logo}})})}})})}})));
    open();
    // Looks the header and its image view up anew on each call, so a header replaced in the
    // meantime is not missed. A missing header, view or picture gives false.
    auto solid = [this](int section) {
        auto header = screen->tvSearchChannel()->headerViewForSection(section);
        auto v = header ? std::dynamic_pointer_cast<ui::ImageView>(
                              header->viewWithTag(ZVSearchResultViewController::kHeaderLogoTag))
                        : nullptr;
        return v && v->image() && v->image()->size().width == 8;
    };
    // Background work is held back in the tests, so the condition itself runs it on each round
    // before looking at the headers. The wait ends early once both have the logo.
    EXPECT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            core::dispatch::runHeldGlobalWork();
            return solid(0) && solid(1);
        },
        20));
    // Checks the sections one by one after the wait, so a failure tells which header lacks the
    // logo.
    for (int section : {0, 1}) {
        auto header = screen->tvSearchChannel()->headerViewForSection(section);
        ASSERT_TRUE(header);
        auto v =
            std::dynamic_pointer_cast<ui::ImageView>(header->viewWithTag(ZVSearchResultViewController::kHeaderLogoTag));
        ASSERT_TRUE(v && v->image());
        EXPECT_EQ(v->image()->size().width, 8) << section;
    }
}

TEST_F(SearchResultTest, VodTabCategoriesAndDetail) {
    open();
    screen->onHitVodButton();
    settle();
    // All values go out as strings, numbers included, and Json does not treat "2" and 2 as equal.
    // The empty subId asks for hits of all categories.
    EXPECT_EQ(lastParameters("search"), Json({{"keyword", "新闻&#?"},
                                              {"start", "0"},
                                              {"end", "100"},
                                              {"rootType", "2"},
                                              {"subId", ""},
                                              {"columnSize", ""},
                                              {"type", "0"}}));
    // The screen puts "全部" in front of the portal's two categories, so strip index 1 is the
    // portal's first. A category with a count of 0 keeps its place.
    EXPECT_EQ(screen->viewVodTopSwitcher()->titles(), (std::vector<std::string>{"全部", "电影", "空"}));
    EXPECT_EQ(screen->arrProgramShow().size(), 3u);
    EXPECT_NE(screen->vodBannerHtml().find("点播"), std::string::npos);
    EXPECT_NE(screen->vodBannerHtml().find(">3</font>"), std::string::npos);
    EXPECT_NE(driver.findText("导演：甲"), nullptr);
    EXPECT_NE(driver.findText("主演：乙"), nullptr);
    EXPECT_NE(driver.findText("类型：剧情"), nullptr);
    writePng("search_results_vod.png");

    struct Case {
        int index;
        size_t shown;
        std::string name;
    };
    auto& strip = *screen->viewVodTopSwitcher();
    // Index 1 is "m" and leaves p1 and p3; index 2 is "x" and leaves nothing; 5 lies past the
    // three titles and gives an empty list and name; 0 brings back all three under "点播". Ending on
    // 0 leaves the full list for the row picked below.
    for (const Case& c : {Case{1, 2, "电影"}, Case{2, 0, "空"}, Case{5, 0, ""}, Case{0, 3, "点播"}}) {
        screen->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(strip, c.index);
        EXPECT_EQ(screen->arrProgramShow().size(), c.shown) << c.index;
        // Both searches landing on the same position means that the first large font element holds
        // exactly this name.
        EXPECT_EQ(screen->vodBannerHtml().find("<font size=\"4\" color=\"#fdc43d\">" + c.name + "</font>"),
                  screen->vodBannerHtml().find("<font size=\"4\""))
            << c.index;
    }

    neighbours.calls.clear();
    // With the full list showing, row 1 is p2.
    screen->didSelectRow(*screen->tvSearchProgram(), ui::IndexPath{0, 1});
    settle();
    EXPECT_EQ(neighbours.calls, (std::vector<std::string>{"vodDetail p2"}));

    // Holding categories and hits, the tab does not ask again.
    nav->popToViewController(screen, false);
    screen->onHitVodButton();
    settle();
    EXPECT_EQ(sent("search"), 1u);
}

TEST_F(SearchResultTest, SitesTabOpensTheFirstSiteOnItsEncodedSearchAddress) {
    open();
    // A swipe to page 0 only moves the strip.
    screen->scrvSearchResult()->setContentOffset(ui::Point(0, 0));
    // Setting the offset from code is not a swipe and does not end in deceleration, so the test
    // delivers that event itself.
    screen->scrollViewDidEndDecelerating(*screen->scrvSearchResult());
    EXPECT_EQ(sent("search") + sent("getVodServicesList"), 0u);

    // 640 / 320 = 2, the sites page.
    screen->scrvSearchResult()->setContentOffset(ui::Point(640, 0));
    screen->scrollViewDidEndDecelerating(*screen->scrvSearchResult());
    settle();
    EXPECT_EQ(screen->viewLiveOrVodOrVideoWebSiteSwitcher()->selectedIndex(), 2);
    EXPECT_EQ(screen->arrVideoCategory(), (std::vector<std::string>{"站一", "站二"}));
    ASSERT_TRUE(screen->videoWebView());
    ASSERT_FALSE(screen->videoWebView()->webView->requestedURLs().empty());
    // The first site is opened unasked. The keyword is encoded as UTF-8 bytes, so "新" becomes
    // %E6%96%B0, and "&", "#" and "?" become %26, %23 and %3F; left bare they would cut the query
    // short or split it.
    EXPECT_EQ(screen->videoWebView()->webView->requestedURLs().back(), "http://site/1/s?q=%E6%96%B0%E9%97%BB%26%23%3F");
    writePng("search_results_sites.png");

    screen->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*screen->viewVideoTopSwitcher(), 1);
    EXPECT_EQ(screen->videoWebView()->webView->requestedURLs().back(), "http://site/2/s?q=%E6%96%B0%E9%97%BB%26%23%3F");
    // Switching sites must not pile up browsers on the page: one is left after two sites.
    size_t browsers = 0;
    for (const auto& v : screen->viewSrarchVideo()->subviews())
        browsers += std::dynamic_pointer_cast<ZVWebView>(v) != nullptr;
    EXPECT_EQ(browsers, 1u);
    screen->onHitVideoButton();
    settle();
    // The list of sites is already held, so opening the tab again does not fetch it.
    EXPECT_EQ(sent("getVodServicesList"), 1u);
}

}  // namespace
