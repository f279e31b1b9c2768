// The VOD detail page against the fake portal: its two loads, the panels they
// fill, play with the history's choice, favourites on the real database,
// downloads through the real manager, share, comments and the push to the TV
// at a fake box.
#include <gtest/gtest.h>

#include <filesystem>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "boxlink/ZVWifiCheckUtil.h"
#include "download/ZVDownloadManager.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Settings.h"
#include "platform/sdk/ShareSdk.h"
#include "screens/ZVScreens.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "testing/BoxLinkTestSupport.h"
#include "testing/FakeBox.h"
#include "testing/ProsodyServer.h"
#include "testing/XmppTestPeer.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodDiscussViewController.h"
#include "vodui/testing/VodUiTestFixture.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace {

using namespace ui;
using core::Json;
using zvtest::Answer;
using zvvoduitest::VodUiTest;

// One record in the shape getProgramInfo answers with. Its actors text is empty, so a page opened
// by id must show 主演：未知 for it, while the year and category are real values. Pass another column
// to move the programme out of the grouped columns.
Json record(const std::string& column = "c9") {
    return {{"programID", "p1"},      {"programName", "测试电影"}, {"actors", ""},      {"time", "2024"},
            {"categoryName", "动作"}, {"programDes", "一部电影"},  {"columnID", column}};
}
// Episodes are numbered from 1 but their list index runs from 0. With items(3), index 2 is the
// episode with episodeID "3", programItemID "i3", asset "a3" and the address ending in m3.mp4.
// None has a downLoadUrl; the download grid test adds one itself.
Json items(int n) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back({{"programItemID", "i" + std::to_string(i)},
                        {"programID", "p1"},
                        {"episodeID", std::to_string(i)},
                        {"episodeName", "第" + std::to_string(i) + "集"},
                        {"movieAssertID", "a" + std::to_string(i)},
                        {"movieProviderID", "pv" + std::to_string(i)},
                        {"movieUrl", Json::array({{{"1", "http://127.0.0.1:9/m" + std::to_string(i) + ".mp4"}}})}});
    return list;
}

// Holds the page under test and the navigation controller it sits in. A test sets its portal
// answers, calls open(), then pump() to let the loads finish; what it checks between the two is
// the page before its loads have arrived.
class DetailTest : public VodUiTest {
protected:
    // The base comes first because it provides the portal that the answers below are set on. A
    // test that needs other data calls answer() again before open().
    void SetUp() override {
        VodUiTest::SetUp();
        sdk::ShareSdk::shared().resetForTests();
        portal().answer("getServerTime", Answer::ok({{"serverTime", "20260107200000"}}));
        answer(record(), items(3));
    }
    // The navigation controller and the page are let go before the base fixture is torn down, so
    // the members here do not keep them alive past it.
    void TearDown() override {
        nav.reset();
        screen.reset();
        VodUiTest::TearDown();
    }
    // Sets what both of the page's loads return. A null info becomes an empty programinfos array,
    // so the request itself succeeds and simply finds no programme. That is how the tests play a
    // failed record load.
    void answer(const Json& info, const Json& list) {
        portal().answer("getProgramInfo",
                        Answer::ok({{"programinfos", info.is_null() ? Json::array() : Json::array({info})}}));
        portal().answer("getProgramInfoItem", Answer::ok({{"programItems", list}}));
    }
    // Makes the page the root of a new navigation controller and advances 0.1 s so that its view
    // gets built. The portal answers are not delivered here: a page opened by id still has an
    // empty name until pump(). Calling it again replaces the page and controller of the round
    // before.
    void open(std::shared_ptr<ZVVodDetailViewController> page) {
        screen = std::move(page);
        nav = create<ZVUINavigationController>(screen);
        window->setRootViewController(nav);
        driver.advance(0.1);
    }
    // A programme as a list would hand it over. Its name differs from the one in record(), so a
    // check can tell which source a label came from, and actors, year and category are left unset,
    // which the page shows as 未知.
    std::shared_ptr<ZVVodInfo> given() {
        auto p = std::make_shared<ZVVodInfo>();
        p->programID = "p1";
        p->programName = "给定的节目";
        p->columnID = "c9";
        return p;
    }
    std::shared_ptr<ZVVodDetailViewController> screen;
    std::shared_ptr<ZVUINavigationController> nav;
};

// Runs the same checks for a page given a programme and for one given an id. The first shows its
// name before pump() and keeps it when the portal's record arrives with another; the second has an
// empty name until its record is loaded. Play stays disabled in both until the episodes are there.
TEST_F(DetailTest, RecordShowsAtOnceOrOnceLoadedAndPlayWaitsForEpisodes) {
    for (bool byId : {false, true}) {
        SCOPED_TRACE(byId);
        open(byId ? ZVVodDetailViewController::initWithProgrameId("p1")
                  : ZVVodDetailViewController::initWithProgram(given()));
        auto top = screen->detailTopView;
        EXPECT_EQ(top->labVodName->text(), byId ? "" : "给定的节目");
        EXPECT_FALSE(top->btPlay->isEnabled());
        EXPECT_EQ(screen->detailBottomView->frame(), Rect(0, 170, 320, 286));
        pump();
        EXPECT_EQ(top->labVodName->text(), byId ? "测试电影" : "给定的节目");
        EXPECT_EQ(top->labVodPlayer->text(), "主演：未知");
        EXPECT_EQ(top->labVodType->text(), byId ? "类型：动作" : "类型：未知");
        EXPECT_EQ(top->labVodLength->text(), byId ? "年份：2024" : "年份：未知");
        EXPECT_TRUE(top->btPlay->isEnabled());
        EXPECT_EQ(screen->arrCurVodItems.size(), 3u);
        // Opened by id, the page asks for the record itself and the episode load asks once more,
        // which makes two. With a programme in hand just the episode load's request remains.
        EXPECT_EQ(portal().requestsFor("getProgramInfo").size(), byId ? 2u : 1u);
        // The programme is looked up by its id alone, yet the other three parameters are still
        // sent, as empty texts.
        EXPECT_EQ(portal().lastRequest("getProgramInfoItem")->parameters(),
                  Json({{"programId", "p1"}, {"assetID", ""}, {"providerID", ""}, {"episodeID", ""}}));
        // Empties the request log so that the counts in the next round start from zero.
        portal().clearRecord();
    }
    // Opened from the favourites (no tab bar below): the bottom panel is taller.
    open(ZVVodDetailViewController::initWithProgrameIdWithBottomTabbarNotShow("p1"));
    // The origin stays at 170 and the height grows by 48, from 286 to 334.
    EXPECT_EQ(screen->detailBottomView->frame(), Rect(0, 170, 320, 334));
}

// The column that decides comes from the portal's record, not from the programme handed in.
// given() has column c9 in all three cases, yet the grid is grouped just where the loaded record
// says c9; a record with c1, or none, leaves it plain.
TEST_F(DetailTest, GridFormFollowsTheGroupedColumns) {
    ZVPreferenceUtil::setGlobalArrayKey(zvpref::kVodEpisodeGroupColumnId, Json::array({"c9"}));
    struct Case {
        const char* what;
        Json info;
        bool grouped;
    };
    for (const Case& c : std::vector<Case>{{"listed column", record("c9"), true},
                                           {"other column", record("c1"), false},
                                           {"record request failed", nullptr, false}}) {
        SCOPED_TRACE(c.what);
        answer(c.info, items(31));
        open(ZVVodDetailViewController::initWithProgram(given()));
        pump();
        auto bottom = screen->detailBottomView;
        // Grouping does not change how many episode views are built: 31 in both forms.
        EXPECT_EQ(bottom->episodeViews.size(), 31u);
        EXPECT_EQ(!bottom->topSwitchEpisode->isHidden(), c.grouped);
        // The 31 episodes fall into three groups when grouped. In the plain form the switch is
        // hidden and has no titles either.
        EXPECT_EQ(bottom->topSwitchEpisode->titles().size(), c.grouped ? 3u : 0u);
    }
}

// The history stores an episodeID and the player takes a list index, so the page has to translate.
// With three episodes "3" becomes offset 2; "9" matches none and falls back to 0, as does a
// programme without history.
TEST_F(DetailTest, PlayResumesTheHistorysEpisodeAndEpisodesPlayDirectly) {
    struct Case {
        const char* what;
        std::optional<std::string> historyEpisode;
        long long offset;
    };
    for (const Case& c : std::vector<Case>{{"history names episode 3", std::string("3"), 2},
                                           {"history names a missing episode", std::string("9"), 0},
                                           {"no history", std::nullopt, 0}}) {
        SCOPED_TRACE(c.what);
        // Each case starts on a fresh store, so an episode saved by the case before cannot decide
        // this one. It has to happen before the row is saved and the page opened.
        ZVDBUtil::resetSharedSingleton();
        if (c.historyEpisode) {
            auto h = std::make_shared<ZVVodHistoryInfo>();
            h->programID = "p1";
            h->episodeID = c.historyEpisode;
            ZVDBUtil_VodHistory::saveVodHistoryInfo(*ZVDBUtil::sharedSingleton(), h);
        }
        recorder->player.clear();
        open(ZVVodDetailViewController::initWithProgram(given()));
        pump();
        ASSERT_TRUE(driver.tap(screen->detailTopView->btPlay));
        ASSERT_EQ(recorder->player.size(), 1u);
        const auto& e = recorder->player[0];
        EXPECT_EQ(e.call, "vod");
        EXPECT_EQ(e.offset, c.offset);
        // The saved row names an episode but sets no position in it, so playback starts at second
        // 0.
        EXPECT_EQ(e.seconds, 0.0);
        // The player gets the page's own episode list and record, the same pointers, not a rebuilt
        // set.
        EXPECT_EQ(e.items, screen->arrCurVodItems);
        EXPECT_EQ(e.info, screen->theVodInfo);
        EXPECT_EQ(e.presenting, screen);
        driver.advance(0.1);
        EXPECT_EQ(window->rootViewController()->presentedViewController(), e.screen);
        // Takes the player down again before the next round opens a page in the same window.
        window->rootViewController()->dismissViewControllerAnimated(false);
        driver.advance(0.1);
    }
    recorder->player.clear();
    // A tap on an episode passes its index straight on, without asking the history. Index 1 plays
    // the second episode; index 3 equals the size of the list and is ignored, so one call is
    // recorded.
    screen->onHitVodEpisodeInDetailBottomView(1);
    screen->onHitVodEpisodeInDetailBottomView(3);  // past the end: nothing
    ASSERT_EQ(recorder->player.size(), 1u);
    EXPECT_EQ(recorder->player[0].offset, 1);
}

// An empty episode list is a successful answer, not an error. The page keeps Play disabled and
// fills the bottom panel with the record's description in place of episode views.
TEST_F(DetailTest, NoEpisodesLeavesPlayDisabledAndTheDescriptionShown) {
    answer(record(), Json::array());
    open(ZVVodDetailViewController::initWithProgrameId("p1"));
    pump();
    EXPECT_FALSE(screen->detailTopView->btPlay->isEnabled());
    EXPECT_FALSE(screen->detailBottomView->texvDes->isHidden());
    EXPECT_EQ(screen->detailBottomView->texvDes->text(), "一部电影");
    EXPECT_TRUE(screen->detailBottomView->episodeViews.empty());
}

// Order matters here: the empty answer is used up by the page's own record request, so the request
// made with the episode load gets the standing answer from SetUp. Play and favourite are both
// tried because each needs a record in theVodInfo to work on.
TEST_F(DetailTest, OpenedByIdTheEpisodeLoadsRecordFillsThePanelsWhenItsOwnFails) {
    // The record request of its own comes first and finds nothing.
    portal().answerOnce("getProgramInfo", Answer::ok({{"programinfos", Json::array()}}));
    open(ZVVodDetailViewController::initWithProgrameId("p1"));
    pump();
    EXPECT_EQ(screen->detailTopView->labVodName->text(), "测试电影");
    ASSERT_TRUE(driver.tap(screen->detailTopView->btPlay));
    EXPECT_EQ(recorder->player.size(), 1u) << "play works";
    // The player was presented over the page, so it is dismissed before a button on the page is
    // tapped.
    screen->dismissViewControllerAnimated(false);
    ASSERT_TRUE(driver.tap(screen->detailTopView->btFavorite));
    EXPECT_TRUE(screen->detailTopView->btFavorite->isSelected()) << "and so does the favourite";
}

// Follows one favourite through three situations: removed while its add is still pending, removed
// later from another page, and removed when there is nothing to remove. Status 0 marks a live row
// and -1 a deleted one; a removal keeps the row, so the tests look for the mark, not for an
// absence.
TEST_F(DetailTest, FavouriteAddAndRemoveEndStoredAsDeletedWhicheverStampingEndsLast) {
    // The stored row, present or marked deleted.
    auto storedRow = [] {
        auto& store = *ZVDBUtil::sharedSingleton();
        // Both lists are searched because a row marked deleted moves from the first to the second.
        // The live list comes first, so a live row wins, and a null result means that neither has
        // the programme.
        for (const auto& list : {ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(store),
                                 ZVDBUtil_VodFavorite::queryNewDeletedVodFavoriteInfoList(store)})
            for (const auto& f : list)
                if (f->programID == "p1") return f;
        return ZVVodFavoriteInfoPtr();
    };
    // Removed before the cloud util stored the added record: it is the record
    // in hand that gets marked, so the row ends deleted.
    open(ZVVodDetailViewController::initWithProgram(given()));
    auto fav = screen->detailTopView->btFavorite;
    ASSERT_TRUE(driver.tap(fav));
    EXPECT_TRUE(fav->isSelected());
    ASSERT_TRUE(driver.tap(fav));
    EXPECT_FALSE(fav->isSelected());
    // The queued work of both taps runs here for the first time. If the add's late write won over
    // the removal, the row would end with status 0.
    pump();
    auto row = storedRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, -1);

    // Added, stored, then removed from a new page: found in the database.
    ZVDBUtil::resetSharedSingleton();
    open(ZVVodDetailViewController::initWithProgram(given()));
    fav = screen->detailTopView->btFavorite;
    ASSERT_TRUE(driver.tap(fav));
    pump();
    ASSERT_TRUE(storedRow());
    EXPECT_EQ(storedRow()->status, 0);
    // A new page has no record in hand from an earlier tap. The button is checked without a
    // pump(), so the page must have read the stored favourite while it was opening.
    open(ZVVodDetailViewController::initWithProgram(given()));
    fav = screen->detailTopView->btFavorite;
    EXPECT_TRUE(fav->isSelected()) << "the stored favourite shows";
    ASSERT_TRUE(screen->curVodFavoriteInfo);
    ASSERT_TRUE(driver.tap(fav));
    pump();
    EXPECT_FALSE(fav->isSelected());
    EXPECT_EQ(storedRow()->status, -1);
    // The removal's stamp can be written in two forms, depending on which write finishes last, so
    // both are accepted.
    EXPECT_TRUE(storedRow()->serverModifyTime == "0" || storedRow()->serverModifyTime == "0000");
    // Nothing stored and nothing in hand: the button only clears.
    screen->curVodFavoriteInfo.reset();
    // Clears the second place a favourite could be found, after curVodFavoriteInfo, the first. The
    // button is then set to selected by hand so that the call takes the removing path.
    ZVDBUtil::resetSharedSingleton();
    fav->setSelected(true);
    screen->onHItFavoriteButton(*fav);
    EXPECT_FALSE(fav->isSelected());
}

// Calls the handlers directly, since the top panel has no buttons for sharing and comments. The
// episode handlers take a list index: with three episodes, 1 is valid while 7 and -1 lie outside
// on either side and must leave the manager's list untouched.
TEST_F(DetailTest, DownloadsShareAndComments) {
    open(ZVVodDetailViewController::initWithProgram(given()));
    pump();
    screen->onHitVodStartDownloadInDetailBottomView(1);
    screen->onHitVodStartDownloadInDetailBottomView(7);  // out of range
    screen->onHitVodPauseDownloadInDetailBottomView(-1);
    pump();
    auto list = ZVDownloadManager::sharedSingleton()->getVodDownloadList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->programItemID, "i2");
    // Without a downLoadUrl the episode's movieUrl is used, with the sid parameter added to it.
    EXPECT_EQ(list[0]->currentDownloadUrl, "http://127.0.0.1:9/m2.mp4?sid=100862");

    // The key is set before the share call because the sheet is expected to carry the value from
    // the settings.
    core::settings::set("share.appKey", "0123456789abcdef01234567");
    screen->onHitShareButton();
    auto sheets = sdk::ShareSdk::shared().sheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].appKey, "0123456789abcdef01234567");
    EXPECT_EQ(sheets[0].text, ZVVodDetailViewController::kShareText);
    EXPECT_EQ(sheets[0].imageName, "icon.png");
    EXPECT_EQ(sheets[0].platforms, (std::vector<std::string>{"wxtimeline", "sina", "tencent", "renren"}));
    EXPECT_EQ(sheets[0].presenter.lock(), screen);

    screen->onHitDiscussButton();
    // Gives the push time to finish before the top of the navigation stack is read.
    driver.advance(1);
    auto page = std::dynamic_pointer_cast<ZVVodDiscussViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->theVodInfo, screen->theVodInfo);
    // The top panel builds none of the buttons that would open these.
    EXPECT_FALSE(screen->detailTopView->btShare);
    EXPECT_FALSE(screen->detailTopView->btDiscuss);
    EXPECT_FALSE(screen->detailTopView->btPushScreen);
}

// Adds a box on the local machine to the detail page's fixture, together with a portal
// configuration whose entry "1" is the application address a push has to carry. No box is in use
// at the start; a test that wants one sets its address itself.
class DetailPushTest : public DetailTest {
protected:
    void SetUp() override {
        DetailTest::SetUp();
        // The box starts first, on port 0, so the system picks a free port. The link can be
        // pointed at it only once that port is known.
        ASSERT_TRUE(box.start("127.0.0.1", 0));
        zvtest::pointTheLinkAt(box);
        ZVBoxInUse::resetForTests();
        portal().answer("getConfig", Answer::ok({{"1", "box-app://vod"}}));
    }
    // The link and the box in use are reset while the box still runs, then the box is stopped, and
    // the base goes last.
    void TearDown() override {
        ZVUdpUtil::resetSharedSingleton();
        ZVBoxInUse::resetForTests();
        box.stop();
        ZVWifiCheckUtil::resetForTests();
        DetailTest::TearDown();
    }
    testing_peers::FakeBox box;
};

// The same button does two things, depending on whether a box is in use. Without one it sends a
// discovery packet, type 1 with tag 100, and ends there without fetching the configuration. With
// one it sends the push, type 6 with tag 104.
TEST_F(DetailPushTest, NoBoxStartsDiscoveryThenTheNextTapPushesTheFirstEpisode) {
    open(ZVVodDetailViewController::initWithProgram(given()));
    pump();
    screen->onHitPushScreenButton();
    pump();
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].type(), 1);
    EXPECT_EQ(box.received()[0].tag(), 100u);
    EXPECT_EQ(portal().requestsFor("getConfig").size(), 0u) << "nothing else happens";

    // A box is in use now (the remote screen or the coordinator chose it).
    ZVBoxInUse::shared()->setAddress(std::string("127.0.0.1"));
    // Drops the discovery packet, so that received()[0] below is the push.
    box.clear();
    screen->onHitPushScreenButton();
    pump();
    ASSERT_TRUE(box.waitForDatagrams(1));
    const auto& push = box.received()[0];
    EXPECT_EQ(push.type(), 6);
    EXPECT_EQ(push.tag(), 104u);
    auto body = Json::parse(push.body());
    // The address is the portal's configuration entry "1"; the asset and provider come from the
    // first episode, and playback starts at 0.
    EXPECT_EQ(body["appUrl"], "box-app://vod");
    EXPECT_EQ(body["parameters"]["type"], 2);
    EXPECT_EQ(body["parameters"]["assetID"], "a1");
    EXPECT_EQ(body["parameters"]["providerID"], "pv1");
    EXPECT_EQ(body["parameters"]["offset_time"], 0);
}

// A push needs both the application address and an episode. A box is in use in both cases, so the
// one thing held back is the part that the case leaves out.
TEST_F(DetailPushTest, WithoutTheBoxApplicationOrEpisodesNothingIsSent) {
    ZVBoxInUse::shared()->setAddress(std::string("127.0.0.1"));
    struct Case {
        const char* what;
        Json config;
        Json list;
    };
    for (const Case& c : std::vector<Case>{{"no configuration 1", Json::object(), items(2)},
                                           {"no episodes", Json{{"1", "box-app://vod"}}, Json::array()}}) {
        SCOPED_TRACE(c.what);
        // Drops what ZVSystemUtil holds from the round before, so that this round works with the
        // configuration answered below.
        ZVSystemUtil::resetForTests();
        portal().answer("getConfig", Answer::ok(c.config));
        answer(record(), c.list);
        open(ZVVodDetailViewController::initWithProgram(given()));
        pump();
        box.clear();
        screen->onHitPushScreenButton();
        pump();
        // A marker sent after it arrives first if nothing was sent.
        box.sendPacket(1, 1, "", "127.0.0.1", box.port());
        ASSERT_TRUE(box.waitForDatagrams(1));
        EXPECT_EQ(box.received()[0].tag(), 1u) << "only the marker";
    }
}

// This way of pushing differs from the button in two points: it goes to the address set on the
// link, with no box in use, and it is sent although the configuration has no application address.
TEST_F(DetailPushTest, SwitchScreenPushGoesToTheLinksOwnBoxWithoutCheckingTheAddress) {
    portal().answer("getConfig", Answer::ok(Json::object()));
    open(ZVVodDetailViewController::initWithProgram(given()));
    pump();
    ZVUdpUtil::sharedSingleton().setDeviceConnectIP(std::string("127.0.0.1"));
    // Forgets the requests made while the page was loading. The single getProgramInfoItem request
    // counted at the end is then the push's own, made even though the page already holds its
    // episodes.
    portal().clearRecord();
    screen->sendUdpSwitchScreen(core::Notification{});
    pump();
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].type(), 6);
    EXPECT_EQ(box.received()[0].tag(), 104u);
    auto body = Json::parse(box.received()[0].body());
    EXPECT_EQ(body["parameters"]["assetID"], "a1") << "the first episode, fetched again";
    EXPECT_EQ(portal().requestsFor("getProgramInfoItem").size(), 1u);
}

// Over a real XMPP server: the push reaches a family member's tablet with
// the VOD parameters and no application address.
TEST_F(DetailTest, XmppSwitchScreenReachesTheFamilyTablet) {
    // The server is a local of the test, so it outlives the client's use of it as long as the
    // client is reset before the end. When it cannot be started the macro skips the test.
    zvtest::ProsodyServer server;
    zvtest::ProsodyServer::Config config;
    config.tls = zvtest::ProsodyServer::Tls::Required;
    config.accounts = {{"alice", "alice-Secret-4711"}, {"bob", "bob-pw"}};
    config.groups = {{"Family", {"alice", "bob"}}};
    ZV_START_PROSODY_OR_SKIP(server, config);
    core::settings::set("xmpp.port", server.port());
    core::settings::set("xmpp.caFile", server.caFile());
    ZVPreferenceUtil::setGlobalDictKey(zvpref::kConfig, Json{{"203", "example.test"}, {"202", "127.0.0.1"}});
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::string("alice"));
    portal().answer("getGroupInfoList",
                    Answer::ok(Json{{"groupInfo", Json::array({{{"groupID", "g1"}, {"groupName", "家"}}})}}));
    portal().answer("getFriendsByGroupID",
                    Answer::ok(Json{{"friendsList", Json::array({{{"userName", "alice"}}, {{"userName", "bob"}}})}}));
    // The client is reset after the port, certificate file and configuration are in place, so that
    // none of its earlier state is used for this connection.
    ZVXMPPServerUtil::resetForTests();
    zvtest::XmppTestPeer tablet("bob", "bob-pw", "4_" + std::string(32, 'b') + "_", server.port(), server.caFile());
    // The tablet is online before the page sends anything, so there is a connected receiver for
    // its address.
    ASSERT_TRUE(tablet.login()) << server.logTail();
    auto& client = ZVXMPPServerUtil::sharedSingleton();
    ASSERT_TRUE(client.connectWithUserName(std::string("alice"), std::string("alice-Secret-4711")));
    // Waits up to 20 s for the stream. pump() runs in each try because held work would otherwise
    // not get its turn while the loop waits.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            pump();
            return client.xmppStream() && client.xmppStream()->isOnline();
        },
        20))
        << server.logTail();

    open(ZVVodDetailViewController::initWithProgram(given()));
    pump();
    core::Notification note;
    // The receiver is named by the notification, not by the page: the push goes to the address
    // under "jid".
    note.userInfo["jid"] = tablet.jid();
    screen->sendXmppSwitchScreen(note);
    Json body;
    // The episode list is fetched on held global work; the IQ arrives at the tablet's own thread.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            pump();
            // Each wait lasts 0.05 s at most, so the loop keeps returning to pump(). Other packets
            // may arrive too; the type check lets just the push end the wait, and body then holds
            // its content.
            return tablet.waitFor(
                [&](const net::XmppElement& iq) {
                    uint8_t type = 0;
                    return zvtest::XmppTestPeer::readPacket(iq, type, body) && type == REQUEST_COMMAND_PUSH_SCREEN;
                },
                0.05);
        },
        20));
    EXPECT_EQ(body["appUrl"], "");
    EXPECT_EQ(body["parameters"]["type"], 2);
    EXPECT_EQ(body["parameters"]["assetID"], "a1");
    EXPECT_EQ(body["parameters"]["offset_time"], 0);
    // Resets the client while its server is still running.
    ZVXMPPServerUtil::resetForTests();
}

// The detail page's download grid on the real engine: the first tap on an
// episode's download button adds it, the next pause and resume it, and the
// view follows the manager's notifications to the end.
TEST_F(DetailTest, DownloadGridStartsPausesAndResumesTheRealEngine) {
    // The sample film is made with ffmpeg, so the test cannot run without it.
    if (!zvtest::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed; skipped";
    const std::string media = core::files::makeTempDir("vodui-media");
    ASSERT_TRUE(zvtest::makeVodMp4(media));
    auto origin = std::make_unique<zvtest::StreamOrigin>(media);
    const auto size = std::filesystem::file_size(media + "/vod.mp4");
    // The first transfer stops after a third of the file: with 300,000 bytes, after 100,000. That
    // leaves progress to see and a download that cannot finish before the test pauses it. The
    // fault applies once, so the resumed transfer can run through.
    origin->setFault("/vod.mp4", zvtest::OriginFault{.times = 1, .stallAfter = static_cast<long long>(size / 3)});
    Json list = items(2);
    // Gives the second episode a download address on the local origin; this is the one tapped
    // below, at index 1.
    list[1]["downLoadUrl"] = Json::array({{{"1", origin->url("/vod.mp4")}}});
    answer(record(), list);
    // The engine works on real threads and a real connection here, so global work is no longer
    // held for pump(). From here on the test waits with runUntil instead.
    core::dispatch::setHoldGlobalWork(false);
    open(ZVVodDetailViewController::initWithProgram(given()));
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !screen->detailBottomView->downloadViews.empty(); }, 20));
    screen->detailBottomView->onHitButtonDownload();
    auto view = screen->detailBottomView->downloadViews[1];
    auto text = [&] { return view->labDownloadStatus->text(); };
    ASSERT_TRUE(driver.tap(view->btEpisodeItem));
    EXPECT_TRUE(view->btEpisodeItem->isSelected());
    // A width above zero shows that bytes have arrived, so the pause that follows hits a transfer
    // already under way.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return view->imgvProgress->frame().size.width > 0; }, 20));
    EXPECT_EQ(text(), "下载中");
    ASSERT_TRUE(driver.tap(view->btEpisodeItem));
    EXPECT_EQ(text(), "暂停中");
    // Lifts the stall before the tap that resumes, so the rest of the file can be delivered.
    origin->release();
    ASSERT_TRUE(driver.tap(view->btEpisodeItem));
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return text() == "已下载"; }, 30)) << text();
    // The progress image covers the whole button when the download is complete.
    EXPECT_DOUBLE_EQ(view->imgvProgress->frame().size.width, view->btEpisodeItem->frame().size.width);
    // Built again from the table (its delayed and queued writes done), the
    // grid shows the finished episode with its button disabled.
    driver.advance(10);
    ZVDownloadManager::sharedSingleton()->getVodDownloadList();
    screen->refreshBottomEpisodeViewWithItmeList(screen->arrCurVodItems, screen->theVodInfo);
    // The refresh builds the grid anew, so the view is taken from downloadViews again; the earlier
    // variable still refers to the old one.
    EXPECT_FALSE(screen->detailBottomView->downloadViews[1]->btEpisodeItem->isEnabled());
    EXPECT_EQ(screen->detailBottomView->downloadViews[1]->labDownloadStatus->text(), "已下载");
    // The manager goes first, then the origin it loaded from, and last the folder that the origin
    // served.
    ZVDownloadManager::resetSharedSingleton();
    origin.reset();
    core::files::removeFile(media);
}

}  // namespace
