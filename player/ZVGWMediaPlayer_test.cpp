/*
 * Drives the gateway player through whole sessions against a scripted portal and compares the
 * exact requests it sent. The fixture points the A7 and M1 addresses at that portal, and each test
 * prepares a player, lets the queued requests and answers run with settle(), then reads sent().
 * Data passes along the chain: the selection's purchase token goes into RequestPlay, and the
 * client session id from its answer goes into Play, Pause and TearDown. Clearing the portal's
 * record between steps keeps each comparison to the requests of one action.
 */
#include <gtest/gtest.h>

#include "player/ZVGWMediaPlayer.h"
#include "player/testing/EngineTestFixture.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/ZVGWEpg.h"
#include "vod/ZVGWVodUtil_A7.h"
#include "vod/ZVGWVodUtil_M1.h"

namespace {

using namespace zvenginetest;

class GatewayPlayerTest : public StartTest {
protected:
    void SetUp() override {
        StartTest::SetUp();
        ZVPreferenceUtil::setGlobalKey("gw_vod_a7_server_url", env->portal().address() + "a7");
        ZVPreferenceUtil::setGlobalKey("gw_vod_m1_server_url", env->portal().address() + "m1");
        ZVPreferenceUtil::setGlobalKey("gw_client_id", "client");
        ZVPreferenceUtil::setGlobalKey("gw_account", "acc");
        xml("/a7/SelectionStart", R"(<StartResponse purchaseToken="pt"/>)");
        xml("/a7/ChannelSelectionStart", R"(<ChannelSelectionStartResponse purchaseToken="cpt"/>)");
        // The play URL here must equal the one scripted on the backend below, or the component
        // would have no scripted media to open once the session is set up.
        xml("/m1/RequestPlay", R"(<RequestPlayResult clientSessionId="cs" playUrl="http://127.0.0.1:9/gw/1.m3u8"/>)");
        for (const char* path : {"/m1/Play", "/m1/Pause", "/m1/TearDown"}) xml(path, "<Ok/>");
        backend->script("http://127.0.0.1:9/gw/1.m3u8", opensAt(0, 5400));
    }
    void xml(const std::string& path, const std::string& body) {
        env->portal().serveHttp(path, Answer::http(200, body, "text/xml"));
    }
    // Runs the gateway requests and their answers, as often as they chain.
    void settle() {
        // A set-up is three requests, SelectionStart, RequestPlay and Play, each needing a value
        // from the answer before it; four rounds leave one to spare.
        for (int i = 0; i < 4; ++i) answerStarts();
    }
    // Gives the gateway requests in the order recorded, each as path, "?query" and " body", with
    // empty parts and their separators left out. Other portal traffic is dropped, so a test can
    // compare the whole vector. The query is compared in its escaped form.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& r : env->portal().requests())
            if (r.path.rfind("/a7/", 0) == 0 || r.path.rfind("/m1/", 0) == 0)
                out.push_back(r.path + (r.query.empty() ? "" : "?" + r.query) + (r.body.empty() ? "" : " " + r.body));
        return out;
    }
    // Builds an engine for one gateway episode. The service id, title asset id and asset id become
    // the selection's query values, and movieLength becomes the end of the Play range. The asset
    // id holds &, < and a quote so that a missing escape shows up in the URL.
    std::shared_ptr<ZVVideoPlayer> gatewayVod() {
        auto item = episode("G1", "1", core::Json::object());
        item->isFromGW = true;
        item->movieLength = 5400;
        item->gwServiceID = "svc";
        item->movieAssetID = "MA";
        auto info = std::make_shared<ZVVodInfo>();
        info->isFromGW = true;
        info->assetID = "a&b<c\"";
        return ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item}, 0, 0, info);
    }
};

const std::string kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST_F(GatewayPlayerTest, AVodSessionFromSelectionToTearDown) {
    auto e = gatewayVod();
    auto p = ZVGWMediaPlayer::initWithZVVideoPlayer(e);
    ASSERT_TRUE(p);
    // The component has no URL yet, because it comes with the answer to RequestPlay.
    EXPECT_EQ(p->contentURLString(), "");
    EXPECT_EQ(p->formatOptions(), (std::map<std::string, std::string>{{"analyzeduration", "2000000"}}));
    p->gwSetMediaPlayerView();
    EXPECT_EQ(p->view()->superview(), e->viewForPlay);

    // The fraction is cut, not rounded: 95.7 must reach the gateway as second 95.
    p->gwPrepareToPlay(95.7);
    EXPECT_TRUE(sent().empty());  // nothing leaves from the main thread
    settle();
    EXPECT_EQ(sent(),
              (std::vector<std::string>{
                  "/a7/SelectionStart?client=client&account=acc&serviceId=svc&titleAssetId=MA&assetId=a%26b%3Cc%22",
                  "/m1/RequestPlay " + kXml + "<RequestPlay purchaseToken=\"pt\" />",
                  "/m1/Play " + kXml + "<Play clientSessionId=\"cs\" range=\"95-5400\" scale=\"1.0\" />"}));
    // The engine's current programme keeps both identifiers, and the later Pause and TearDown
    // bodies are expected to carry these same values.
    EXPECT_EQ(e->playerVodController->curVodInfo->purchaseToken, "pt");
    EXPECT_EQ(e->playerVodController->curVodInfo->clientSessionId, "cs");
    EXPECT_EQ(e->playerVodController->curVodItem->movieUrl["4"], "http://127.0.0.1:9/gw/1.m3u8");
    EXPECT_EQ(p->contentURLString(), "http://127.0.0.1:9/gw/1.m3u8");

    // While it plays, the counter follows the session.
    core::RunLoop::main().runFor(3.0);
    EXPECT_TRUE(p->isPlaying());
    // Play began at second 95, so three seconds later the counter should be near 98; 97 is
    // accepted because the last tick may not have run yet.
    EXPECT_GE(e->gwGetPlaySeconds(), 97);
    EXPECT_LE(e->gwGetPlaySeconds(), 98);

    env->portal().clearRecord();
    // A seek stays inside the open session: one Play with the same session id and the new start,
    // without another selection or RequestPlay.
    p->gwBeginPlayVodForSeek(600);
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"/m1/Play " + kXml +
                                               "<Play clientSessionId=\"cs\" range=\"600-5400\" scale=\"1.0\" />"});

    env->portal().clearRecord();
    p->gwPause();
    // The component stops at once, while the Pause request is still queued and appears after
    // settle().
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(sent().empty());
    settle();
    EXPECT_EQ(sent(), std::vector<std::string>{"/m1/Pause " + kXml + "<Pause clientSessionId=\"cs\" />"});
    // Pausing stores the counter's position, so that a later resume has a place to start from.
    EXPECT_DOUBLE_EQ(p->seekTimeInit, static_cast<double>(e->gwGetPlaySeconds()));

    env->portal().clearRecord();
    p->gwStop();
    settle();
    // TearDown needs both identifiers, unlike Pause, which carries the session id alone.
    EXPECT_EQ(sent(), std::vector<std::string>{"/m1/TearDown " + kXml +
                                               "<TearDown clientSessionId=\"cs\" purchaseToken=\"pt\" />"});
    p->gwShutdown();
    core::RunLoop::main().runFor(0);
    EXPECT_TRUE(p->isShutdown());
    p->bufferFlush();  // nothing to flush any more
}

TEST_F(GatewayPlayerTest, PlayRangesByMediaTypeAndStartPosition) {
    struct Case {
        double start;
        const char* range;
    };
    // A start before the beginning is clamped: -3 gives "0-5400", while 95.7 gives "95-5400".
    const Case cases[] = {{95.7, "95-5400"}, {-3, "0-5400"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        env->portal().clearRecord();
        auto e = gatewayVod();
        auto p = ZVGWMediaPlayer::initWithZVVideoPlayer(e);
        p->gwPrepareToPlay(c.start);
        settle();
        // Guards the back() calls below, which are undefined on an empty vector. Play is the last
        // request of the chain, so back() is the one with the range.
        ASSERT_FALSE(sent().empty());
        EXPECT_NE(sent().back().find(std::string("range=\"") + c.range + "\""), std::string::npos) << sent().back();
        p->gwShutdown();
        core::RunLoop::main().runFor(0);
    }

    // Catch-up: the selection's times keep the gateway's escaped form, and Play has no end.
    auto ch = catchUpChannel();
    ch->from = "2";
    auto epg = std::make_shared<ZVGWEpg>();
    // The compact time 20160501200000 is sent as "2016-05-01 20:00:00", whose space and colons
    // then become %20 and %3A in the query.
    epg->startTime = "20160501200000";
    epg->endTime = "20160501210000";
    epg->assetId = "ASSET";
    env->portal().clearRecord();
    auto e = ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(ch, epg, std::nullopt);
    auto p = ZVGWMediaPlayer::initWithZVVideoPlayer(e);
    p->gwPrepareToPlay(95.7);
    settle();
    auto s = sent();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(
        s[0],
        "/a7/ChannelSelectionStart?client=client&channelId=C3&assetId=ASSET&startDateTime=2016-05-01%2020%3A00%3A00"
        "&endDateTime=2016-05-01%2021%3A00%3A00&account=acc&serviceType=TTV");
    EXPECT_EQ(s[1], "/m1/RequestPlay " + kXml + "<RequestPlay purchaseToken=\"cpt\" />");
    EXPECT_EQ(s[2], "/m1/Play " + kXml + "<Play clientSessionId=\"cs\" range=\"95-0\" scale=\"1.0\" />");
    // Catch-up keeps the session's URL on the programme guide entry, where VOD keeps it on the
    // episode.
    EXPECT_EQ(epg->historyUrl["4"], "http://127.0.0.1:9/gw/1.m3u8");
    p->gwShutdown();
    core::RunLoop::main().runFor(0);

    // Live plays the channel's URL and tells the gateway nothing, not even on resume.
    backend->script("http://127.0.0.1:9/live/gw.m3u8", slowToOpen());
    env->portal().clearRecord();
    auto l =
        ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("L1", {{"4", "http://127.0.0.1:9/live/gw.m3u8"}}), 0);
    auto lp = ZVGWMediaPlayer::initWithZVVideoPlayer(l);
    lp->gwPrepareToPlay(0);
    lp->gwPlay();
    settle();
    EXPECT_EQ(lp->contentURLString(), "http://127.0.0.1:9/live/gw.m3u8");
    EXPECT_TRUE(sent().empty());
    lp->gwShutdown();
    core::RunLoop::main().runFor(0);
}

TEST_F(GatewayPlayerTest, AnswersOfOthersAreIgnoredAndAnEndedSessionRestarts) {
    xml("/a7/SelectionStart", R"(<StartResponse purchaseToken=""/>)");
    auto e = watch(gatewayVod());
    auto p = ZVGWMediaPlayer::initWithZVVideoPlayer(e);
    // Second 30 matters at the end of this test, where a restarted session has to begin there
    // again.
    p->gwPrepareToPlay(30);
    settle();
    // An empty purchase token ends the set-up silently.
    EXPECT_EQ(sent().size(), 1u);

    auto start = std::make_shared<GWSelectionStart>();
    start->purchaseToken = "other";
    // The answer carries a usable purchase token but another player's gateway token. Were it
    // accepted, a RequestPlay would follow and the count of sent requests would rise to 2.
    core::NotificationCenter::defaultCenter().post(
        ZVGWVodUtil_A7::kSelectionStartNotification, {},
        {{"controller", zvplayer::GatewayToken{999999}}, {"StartResponse", start}});
    settle();
    EXPECT_EQ(sent().size(), 1u);

    struct Case {
        const char* code;
        bool restarts;
    };
    // Code 804 leaves the engine's VOD controller in place, while 805 makes the engine start anew,
    // seen as a different controller object. Running 804 first checks it against the controller
    // that the set-up used.
    for (const Case& c : {Case{"804", false}, Case{"805", true}}) {
        SCOPED_TRACE(c.code);
        xml("/m1/RequestPlay", std::string("<ErrorResponse code=\"") + c.code + "\"/>");
        auto before = e->playerVodController;
        // Calling this directly skips the selection, whose scripted answer still has an empty
        // token and would end the chain before RequestPlay.
        p->gwRequestPlay(start);
        settle();
        EXPECT_EQ(e->playerVodController != before, c.restarts);
        if (c.restarts) {
            EXPECT_DOUBLE_EQ(e->playerVodController->initVodBeginTime, 30);
        }
    }
}

// The gateway hears of a pause only for its own sessions; a resume always
// tells it where to play from, and a toggle does one or the other.
TEST_F(GatewayPlayerTest, PauseAndResumeTellTheGatewayOnlyAboutItsOwnSessions) {
    struct Case {
        const char* name;
        bool vod;
        bool gatewaySession;  // VOD: the programme is the gateway's; catch-up: the channel's "from" is "2"
    };
    const Case cases[] = {{"gateway VOD", true, true},
                          {"VOD not from the gateway", true, false},
                          {"catch-up of the gateway", false, true},
                          {"catch-up from elsewhere", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ZVVideoPlayer> e;
        if (c.vod) {
            e = gatewayVod();
            // Changed after the engine is built and before the set-up, so the session still opens
            // and the flag's effect shows at the pause.
            e->playerVodController->curVodInfo->isFromGW = c.gatewaySession;
        } else {
            auto ch = catchUpChannel();
            ch->from = c.gatewaySession ? "2" : "1";
            auto epg = std::make_shared<ZVGWEpg>();
            epg->startTime = "20160501200000";
            epg->endTime = "20160501210000";
            epg->assetId = "ASSET";
            e = ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(ch, epg, std::nullopt);
        }
        auto p = ZVGWMediaPlayer::initWithZVVideoPlayer(e);
        p->gwPrepareToPlay(10);
        settle();
        // Lets the media open and the counter move on from second 10, so that the toggle below
        // finds a playing component and pauses it.
        core::RunLoop::main().runFor(2.0);
        ASSERT_TRUE(p->isPlaying());

        env->portal().clearRecord();
        p->gwPlayAndPause();
        settle();
        EXPECT_FALSE(p->isPlaying());
        EXPECT_DOUBLE_EQ(p->seekTimeInit, static_cast<double>(e->gwGetPlaySeconds()));
        if (c.gatewaySession) {
            EXPECT_EQ(sent(), std::vector<std::string>{"/m1/Pause " + kXml + "<Pause clientSessionId=\"cs\" />"});
        } else {
            EXPECT_TRUE(sent().empty());
        }

        env->portal().clearRecord();
        p->gwPlayAndPause();
        settle();
        EXPECT_TRUE(p->isPlaying());
        // The range is built from the counter because the exact second reached depends on the
        // timer. At second 12 it would be "12-5400" for VOD and "12-0" for catch-up.
        const std::string range = std::to_string(e->gwGetPlaySeconds()) + (c.vod ? "-5400" : "-0");
        EXPECT_EQ(sent(), std::vector<std::string>{"/m1/Play " + kXml + "<Play clientSessionId=\"cs\" range=\"" +
                                                   range + "\" scale=\"1.0\" />"});
        p->gwShutdown();
        core::RunLoop::main().runFor(0);
        env->portal().clearRecord();
    }
}

// A failed selection of this player ends its session at the gateway, and
// after that no answer moves the player any more.
TEST_F(GatewayPlayerTest, AFailedSelectionTearsTheSessionDownAndLaterAnswersAreIgnored) {
    auto e = gatewayVod();
    auto p = ZVGWMediaPlayer::initWithZVVideoPlayer(e);
    p->gwPrepareToPlay(0);
    settle();
    // The session has to be open first, since the TearDown expected below names "cs".
    ASSERT_EQ(e->playerVodController->curVodInfo->clientSessionId, "cs");

    // A play-session answer meant for another player changes nothing here.
    auto other = std::make_shared<GWRequestPlay>();
    other->clientSessionId = "not-mine";
    other->playUrl = "http://127.0.0.1:9/gw/other.m3u8";
    core::NotificationCenter::defaultCenter().post(
        ZVGWVodUtil_M1::kPlayInfoNotification, {},
        {{"controller", zvplayer::GatewayToken{999999}}, {"RequestPlayReult", other}});
    settle();
    EXPECT_EQ(e->playerVodController->curVodInfo->clientSessionId, "cs");
    EXPECT_EQ(p->contentURLString(), "http://127.0.0.1:9/gw/1.m3u8");

    env->portal().clearRecord();
    // An error document in place of StartResponse makes the selection fail. The old session's
    // identifiers are still stored, and the TearDown is built from them.
    xml("/a7/SelectionStart", R"(<NavServerResponse code="500" message="busy"/>)");
    p->gwResetVodSeries(0);
    settle();
    auto s = sent();
    ASSERT_EQ(s.size(), 2u);
    // Only the path is compared here; the first test checks the full query.
    EXPECT_EQ(s[0].rfind("/a7/SelectionStart?", 0), 0u);
    EXPECT_EQ(s[1], "/m1/TearDown " + kXml + "<TearDown clientSessionId=\"cs\" purchaseToken=\"pt\" />");

    // The selection works again, but the stopped player no longer listens.
    env->portal().clearRecord();
    // The new token differs from the stored "pt", so an answer that was still handled would be
    // visible.
    xml("/a7/SelectionStart", R"(<StartResponse purchaseToken="pt2"/>)");
    p->gwResetVodSeries(0);
    settle();
    // The selection request itself still goes out, but its answer has no effect: no RequestPlay
    // follows and the stored token stays "pt".
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(e->playerVodController->curVodInfo->purchaseToken, "pt");
    p->gwShutdown();
    core::RunLoop::main().runFor(0);
}

}  // namespace
