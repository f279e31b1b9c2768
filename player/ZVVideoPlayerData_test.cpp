/*
 * These tests drive ZVVideoPlayer through scripted portal answers, scripted playback URLs and
 * posted notifications, then check the guides, titles, play records, screen pushes, gateway
 * decisions and recordings that result. Their usual path is to script the answers, build a player,
 * call prepareZVPlayerToPlay, and let pending requests finish with answerStarts before checking.
 * Where one answer leads to another request, a further answerStarts is needed. The portal record,
 * the preferences, the notice and the shared singletons outlive a single player, so table loops
 * clear what they count or read before the next case. The last test runs on StartTest and sends
 * its push to a fake box on the loopback address instead of recording XMPP.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "boxlink/ZVInteractDataUtil.h"
#include "boxlink/ZVUdpUtil.h"
#include "download/ZVHLSDownloader.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Settings.h"
#include "platform/ui/Alert.h"
#include "player/testing/EngineTestFixture.h"
#include "shell/ZVPreferenceUtil.h"
#include "store/ZVCloudUtil.h"
#include "testing/FakeBox.h"
#include "testing/XmppTestPeer.h"
#include "vod/ZVGWVodUtil_A7.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace {

using namespace zvenginetest;
using core::Json;

// What the engine hands to the XMPP client, read back from the switch-screen
// IQs the client builds (not logged in, so nothing leaves the process).
class RecordingXmppPushes {
public:
    RecordingXmppPushes() {
        // The observer captures a raw this, so the recorder must outlive its registration.
        // Elements that are not an "iq" or whose packet cannot be read are skipped; the rest
        // become one line such as "live url '' to tv@family".
        ZVXMPPServerUtil::sharedSingleton().setSendObserver([this](const net::XmppElement& iq) {
            uint8_t type = 0;
            Json body;
            if (iq.name() != "iq" || !zvtest::XmppTestPeer::readPacket(iq, type, body)) return;
            sent.push_back(describe(body) + " to " + iq.attr("to"));
        });
    }
    // The client is a shared singleton that outlives this recorder, so the observer has to be
    // removed here or a later send would write into a destroyed vector.
    ~RecordingXmppPushes() { ZVXMPPServerUtil::sharedSingleton().setSendObserver(nullptr); }
    std::vector<std::string> sent;

private:
    // A missing key gives an empty string, a string comes back without quotes, and other values
    // are dumped as JSON. The number 0 therefore reads "0", as in "vod offset 0".
    static std::string text(const Json& j, const char* key) {
        auto it = j.find(key);
        return it == j.end() ? "" : it->is_string() ? it->get<std::string>() : it->dump();
    }
    static std::string describe(const Json& body) {
        // The command is tested before the parameters, because a pull is described by its command
        // alone. A body without a command counts as 0 and is treated as a push.
        if (body.value("command", 0) == 2) return "pull";
        const Json p = body.value("parameters", Json::object());
        const std::string url = " url '" + text(body, "appUrl") + "'";
        // A missing type reads as 0 and falls to the default branch, which prints the whole body
        // so that a failed comparison shows what was really sent.
        switch (p.value("type", 0)) {
        case 1: return "live" + url;
        case 2: return "vod offset " + text(p, "offset_time") + url;
        case 3: return "catch-up from " + text(p, "startTime") + " at " + text(p, "absoluteTime") + url;
        case 5: return "shift at " + text(p, "absoluteTime") + url;
        default: return "other " + body.dump();
        }
    }
};

// Turns the guide callbacks into short strings in the order they arrive, so a test can check
// number, content and order with one vector comparison. The log passed to the inherited
// constructor is separate from guides.
class DataDelegate : public StartDelegate {
public:
    using StartDelegate::StartDelegate;
    void ZVPlayer_didGotTodayEpgList(ZVVideoPlayer&, const std::vector<ZVEpgPtr>& list, double window) override {
        // The window is cut to whole seconds, so two programmes and 14400.0 give "today 2 window
        // 14400".
        guides.push_back("today " + std::to_string(list.size()) + " window " +
                         std::to_string(static_cast<long long>(window)));
    }
    void ZVPlayer_didGotTodayEpgList(ZVVideoPlayer&, const std::vector<ZVEpgPtr>& list, const ZVEpgPtr& epg) override {
        // A null programme or one without an ID leaves the end of the text empty, giving "day 1 of
        // " instead of a crash.
        guides.push_back("day " + std::to_string(list.size()) + " of " + (epg ? epg->programID.value_or("") : ""));
    }
    void ZVPlayer_didGotSimilarVodList(ZVVideoPlayer&, const std::vector<std::any>& list) override {
        guides.push_back("similar " + std::to_string(list.size()));
    }
    void resetActionPannelRight(bool right) override { guides.push_back(right ? "panel right" : "panel left"); }
    std::vector<std::string> guides;
};

class DataTest : public StartTest {
protected:
    // The base fixture comes up first, and the notice singleton is reset so that no text from an
    // earlier test is still showing.
    void SetUp() override {
        StartTest::SetUp();
        ZVProgressHud::resetSharedSingleton();
        pushes = std::make_shared<RecordingXmppPushes>();
        // The notices show on the key window.
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The recorder goes first, which takes its observer off the client before the rest is torn
        // down. The base fixture goes last, mirroring SetUp.
        pushes.reset();
        window.reset();
        ui::DialogBase::dismissAllForTests();
        ZVProgressHud::resetSharedSingleton();
        StartTest::TearDown();
    }
    // Gives the player a new delegate and keeps it in data, replacing the previous one.
    // data->guides therefore starts empty and belongs to the player observed last, which is why
    // loops need not clear it.
    std::shared_ptr<ZVVideoPlayer> observe(std::shared_ptr<ZVVideoPlayer> e) {
        data = std::make_shared<DataDelegate>(log);
        e->setDelegateZVVideoPlayer(data);
        return e;
    }
    void beDevice(const char* idiom) {
        // The current facts are copied and one field is changed, so the other device facts stay as
        // the fixture set them.
        auto facts = core::device();
        facts.idiom = idiom;
        core::setDevice(facts);
    }
    void configureAppUrls() {
        // Entry "4" points back at the test portal, so authorisation requests are answered there.
        // Entry "2" is the URL that the catch-up push is later expected to carry.
        env->portal().answer("getConfig", Answer::ok({{"1", "http://app/vod"},
                                                      {"2", "http://app/live"},
                                                      {"4", env->portal().address() + "auth"},
                                                      {"42", 14400}}));
    }
    size_t portalCalls(const std::string& method) { return env->portal().requestsFor(method).size(); }
    // What the downloader was asked to record under the id.
    static std::optional<std::string> recordedUrl(const std::string& vid) {
        return core::Preferences::shared().stringForKey(ZVHLSDownloader::getHLSUrlKeyWithVid(vid));
    }
    // A recording the downloader lists as under way (its analysis needs an origin these tests do not run).
    static void knownToTheDownloader(const std::string& vid) {
        // This replaces the whole list, so after the call the given id is the one entry in it.
        core::Preferences::shared().setArray(kDownloadVidsKey, core::Json::array({vid}));
    }
    std::string hudText() {
        auto hud = ZVProgressHud::sharedSingleton();
        // A hidden notice reads as empty, so text left in a dismissed one is not mistaken for a
        // new notice.
        return hud->isVisible() ? hud->status() : "";
    }

    std::shared_ptr<RecordingXmppPushes> pushes;
    std::shared_ptr<DataDelegate> data;
    std::shared_ptr<ui::Window> window;
};

// A phone sends no guide request at the start, while a tablet sends one. If the player moves to
// another channel before the answer arrives, the request is still counted but the delegate hears
// nothing about it.
TEST_F(DataTest, TheTabletFetchesTheGuideAtTheStartAndAStaleGuideIsDropped) {
    env->portal().answer("getEPGInfoList", Answer::ok({{"epgs", {{{"programID", "p1"}}, {{"programID", "p2"}}}}}));
    answerRight("authResultOk", "?t=A");
    backend->script("http://127.0.0.1:9/live/1.m3u8", slowToOpen());
    struct Case {
        const char* idiom;
        bool retargetBeforeAnswer;
        std::vector<std::string> guides;
        size_t guideRequests;
    };
    // The third case separates asking from reporting: one request went out for C1, yet guides
    // stays empty because C2 is the channel by the time the answer comes.
    const Case cases[] = {
        {"phone", false, {}, 0},
        {"pad", false, {"today 2 window 14400"}, 1},
        {"pad", true, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.idiom) + (c.retargetBeforeAnswer ? " re-targeted" : ""));
        beDevice(c.idiom);
        // Requests are counted per case, so those of the previous case must be cleared or the
        // expected 0 and 1 would add up.
        env->portal().clearRecord();
        log.clear();
        auto e = observe(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(
            channel("C1", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}}), 0));
        e->prepareZVPlayerToPlay();
        // front() on an empty log would be undefined, so the test stops here if nothing was
        // logged. The style entry has to come before the others.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "style 1");
        // This must sit between prepareZVPlayerToPlay, which sends the request for C1, and
        // answerStarts, which lets its answer through. Moved after answerStarts it would no longer
        // test a stale answer.
        if (c.retargetBeforeAnswer)
            e->initChannelWillPlay(channel("C2", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}}), 0);
        answerStarts();
        EXPECT_EQ(data->guides, c.guides);
        EXPECT_EQ(portalCalls("getEPGInfoList"), c.guideRequests);
        // Besides telling the delegate, the player keeps the list in its live controller, so both
        // programmes must be found there too.
        if (!c.guides.empty()) {
            EXPECT_EQ(e->playerLiveController->arrCurChannelEpgList.size(), 2u);
        }
    }
}

// The live guide ends with today and begins at midnight, or earlier while
// the time-shift window (four hours) still reaches into yesterday.
TEST_F(DataTest, TheLiveGuideBeginsWhereTheTimeShiftWindowDoesJustAfterMidnight) {
    env->portal().answer("getEPGInfoList", Answer::ok({{"epgs", {{{"programID", "p1"}}}}}));
    answerRight("authResultOk", "?t=A");
    backend->script("http://127.0.0.1:9/live/1.m3u8", slowToOpen());
    beDevice("pad");
    // The cases move the wall time, which works only with a virtual clock. The assertion ends the
    // test if another kind of clock is installed.
    auto clock = std::dynamic_pointer_cast<core::VirtualClock>(core::currentClock());
    ASSERT_TRUE(clock);
    // Midnight is read once, before the clock is moved, so the three cases and their expected
    // ranges refer to the same day.
    const double midnight = ZVTimeUtil::getBeginOfToday();
    struct Case {
        const char* at;
        double sinceMidnight;
        // The start is the earlier of midnight and now minus 14400 s. At 00:30 that is 1800 -
        // 14400 = -12600 s, or 20:30 the evening before. At 04:00 both are midnight, and at 12:00
        // midnight wins over 08:00.
        double from;
    } cases[] = {
        {"00:30", 1800, midnight + 1800 - 14400},
        {"04:00", 14400, midnight},
        {"12:00", 43200, midnight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // The time is set before the player is built, because the requested range is worked out
        // from the current time during the start.
        clock->setWall(c.sinceMidnight + midnight);
        env->portal().clearRecord();
        auto e = observe(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(
            channel("C1", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}}), 0));
        e->prepareZVPlayerToPlay();
        answerStarts();
        auto asked = env->portal().requestsFor("getEPGInfoList");
        ASSERT_EQ(asked.size(), 1u);
        auto p = asked[0].parameters().value_or(core::Json::object());
        EXPECT_EQ(p["startTime"], ZVTimeUtil::formatFullDateFromDate(c.from));
        // 86399 s after midnight is 23:59:59, so the range ends with the last second of today and
        // does not touch tomorrow.
        EXPECT_EQ(p["endTime"], ZVTimeUtil::formatFullDateFromDate(midnight + 86399));
    }
}

// A catch-up player asks for the guide of the day its programme ran, and a VOD player asks for
// programmes from the same column. Both use the tablet setting, as the live guide does.
TEST_F(DataTest, CatchUpDayGuideAndSimilarProgrammes) {
    beDevice("pad");
    env->portal().answer("getEPGInfoList", Answer::ok({{"epgs", {{{"programID", "p1"}}}}}));
    env->portal().answer("getProgramInfo",
                         Answer::ok({{"programinfos", Json::array({{{"programID", "P1"}, {"columnID", "col"}}})}}));
    env->portal().answer(
        "getProgramInfoList",
        Answer::ok({{"programs", Json::array({{{"programID", "s1"}}, {{"programID", "s2"}}, {{"programID", "s3"}}})}}));
    answerRight("authResultOk", "?t=A");
    backend->script("http://127.0.0.1:9/rec/20260101095000.mp4/playlist.m3u8", slowToOpen());
    backend->script("http://127.0.0.1:9/vod/1.m3u8", slowToOpen());

    auto c = observe(ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(catchUpChannel(), recordedProgramme(),
                                                                                std::nullopt));
    c->prepareZVPlayerToPlay();
    answerStarts();
    EXPECT_EQ(data->guides, std::vector<std::string>{"day 1 of E7"});
    auto dayAsked = env->portal().lastRequest("getEPGInfoList");
    ASSERT_TRUE(dayAsked);
    // The range covers 1 January 2026, the day of the recorded programme, from its first to its
    // last second, whatever day the clock shows.
    EXPECT_EQ(dayAsked->parameters()->value("startTime", ""), "20260101000000");
    EXPECT_EQ(dayAsked->parameters()->value("endTime", ""), "20260101235959");

    // The programme is looked up first when the engine was given none, then its column is listed.
    auto v = observe(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        {episode("P1", "E1", {{"hd", "http://127.0.0.1:9/vod/1.m3u8"}})}, 0, 0, nullptr));
    v->prepareZVPlayerToPlay();
    // The first round brings the programme with its columnID "col". The list request needs that
    // column, so it can go out only afterwards and is answered by the second round.
    answerStarts();
    answerStarts();
    EXPECT_EQ(data->guides, std::vector<std::string>{"similar 3"});
    // The player was built with a null programme, so a value here proves that the looked-up one
    // was kept.
    ASSERT_TRUE(v->playerVodController->curVodInfo);
    auto listed = env->portal().lastRequest("getProgramInfoList");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->parameters()->value("columnId", ""), "col");
    // The request names 20 as the end of the list even though the scripted answer holds three
    // entries, and it goes out as a string.
    EXPECT_EQ(listed->parameters()->value("end", ""), "20");
}

// For a gateway channel the guide comes from an XML request to the gateway server and not from the
// portal's getEPGInfoList. The body is built by a static method, which lets its exact text be
// checked without a player.
TEST_F(DataTest, TheGatewayScheduleIsPostedOffTheMainThreadWithEscapedValues) {
    ZVLiveInfo ch;
    ch.freq = 586000;
    ch.onetID = 1;
    ch.tsID = 2;
    ch.serviceID = 3;
    const std::string body =
        ZVVideoPlayer::gatewayScheduleBody(ch, ZVTimeUtil::getBeginOfDay(0), ZVTimeUtil::getEndOfDay(0));
    // The text is compared in full, so the spacing before the equals sign and the attribute name
    // orginalNetworkID are part of what is kept stable.
    EXPECT_EQ(body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetProgramSchedule beginDate =\"" +
                  ZVTimeUtil::gwFormatTimeString(ZVTimeUtil::getBeginOfDay(0)) + "\" endDate=\"" +
                  ZVTimeUtil::gwFormatTimeString(ZVTimeUtil::getEndOfDay(0)) +
                  "\" count=\"1000\"><serviceLocator frequency=\"586000\" orginalNetworkID=\"1\" transportID=\"2\" "
                  "serviceID=\"3\" /></GetProgramSchedule>");
    // The frequency may be a number or a string. In a string the quote and the angle bracket turn
    // into entities, so 5"86< cannot end the attribute or open a tag.
    ch.freq = "5\"86<";
    EXPECT_NE(ZVVideoPlayer::gatewayScheduleBody(ch, 0, 0).find("frequency=\"5&quot;86&lt;\""), std::string::npos);

    env->portal().serveHttp("/gwepg", Answer::http(200, "<ProgramSchedule/>", "text/xml"));
    ZVPreferenceUtil::setGlobalKey("gw_epg_server_url", env->portal().address() + "gwepg");
    auto gw = channel("G1", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}});
    // This value, together with the server URL in the preferences, sends the guide request to the
    // gateway. The last check confirms that getEPGInfoList was not called as well.
    gw->liveInfo->from = "2";
    gw->liveInfo->freq = 586000;
    auto e = observe(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(gw, 0));
    e->getLiveTodayEpgList();
    EXPECT_TRUE(env->portal().requests().empty());  // nothing on the main thread
    // Background work is held until this call, which is why the record is still empty one line
    // earlier and holds the post one line later.
    core::dispatch::runHeldGlobalWork();
    std::vector<zvtest::RecordedRequest> posted;
    for (const auto& r : env->portal().requests())
        if (r.path == "/gwepg") posted.push_back(r);
    // Exactly one post is required, and stopping here also protects the access to posted[0] below.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].httpMethod, "POST");
    EXPECT_NE(posted[0].body.find("count=\"1000\"><serviceLocator frequency=\"586000\""), std::string::npos);
    EXPECT_EQ(portalCalls("getEPGInfoList"), 0u);
}

// A catch-up title joins channel and programme name, a live title is the channel with the current
// programme as subtitle, and a VOD title is the name of the episode.
TEST_F(DataTest, TitlesByMediaType) {
    auto ch = catchUpChannel();
    auto epg = recordedProgramme();
    struct Case {
        const char* channelName;
        const char* programmeName;
        const char* title;
    };
    // The separator " - " appears only when both names are present. With one name missing the
    // other stands alone, and with both missing the title is empty.
    const Case cases[] = {{"CCTV", "News", "CCTV - News"}, {"", "News", "News"}, {"CCTV", "", "CCTV"}, {"", "", ""}};
    for (const auto& c : cases) {
        ch->channelName = c.channelName;
        epg->programName = c.programmeName;
        auto e = ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(ch, epg, std::nullopt);
        EXPECT_EQ(e->getPlayerTitleName(), c.title);
        EXPECT_EQ(e->getPlayerSubTitleName(), "");
    }
    auto live = channel("C1", {});
    live->liveInfo->channelName = "Sports";
    live->currentEpg->currentProgramName = "Final";
    auto l = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(live, 0);
    EXPECT_EQ(l->getPlayerTitleName(), "Sports");
    EXPECT_EQ(l->getPlayerSubTitleName(), "Final");
    auto item = episode("P1", "E1", {});
    item->titleName = "Episode 1";
    EXPECT_EQ(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item}, 0, 0, nullptr)
                  ->getPlayerTitleName(),
              "Episode 1");
}

// The stored position depends on how far playback got, whether it ended, and whether the title
// comes from the gateway, which uses its own counter in place of the playback position.
TEST_F(DataTest, ThePlayRecordKeepsWhereTheVodStopped) {
    const std::string url = "http://127.0.0.1:9/vod/1.m3u8";
    backend->script(url, opensAt(0, 3600));
    answerRight("authResultOk", "?t=V");
    struct Case {
        const char* name;
        double opening;
        double seekTo;  // after the first picture; < 0: stopped before it
        bool ended;
        bool gateway;
        int64_t gwTime;
        long long position;
    };
    // 615.8 is cut to 615. A finished title stores -1 even though its position is 100. Without a
    // first picture the opening position 300 is kept. A gateway counter of 95 is stored as it is,
    // but 1200 equals the movie length and becomes 0, so the title would open at its beginning
    // again.
    const Case cases[] = {
        {"stopped mid-way", 0, 615.8, false, false, 0, 615},
        {"watched to the end", 0, 100, true, false, 0, -1},
        {"stopped before the first picture", 300, -1, false, false, 0, 300},
        {"gateway counter", 0, -1, false, true, 95, 95},
        {"gateway counter at the end", 0, -1, false, true, 1200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = episode("P1", "E1", {{"hd", url}});
        item->titleName = "Episode 1";
        item->movieLength = 1200;
        auto info = std::make_shared<ZVVodInfo>();
        info->programName = "Programme";
        info->imageUrl = "http://img/1.jpg";
        info->isFromGW = c.gateway;
        auto e =
            watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item}, 0, c.opening, info));
        e->prepareZVPlayerToPlay();
        answerStarts();
        // A negative seekTo skips playing altogether. Otherwise the main loop runs briefly between
        // play and the seek, so the stream can open before the position is set.
        if (c.seekTo >= 0) {
            e->playerVodController->play();
            core::RunLoop::main().runFor(0.1);
            e->playerVodController->setCurrentPlaybackTime(c.seekTo);
        }
        // The end is marked directly through the test access, which spares playing the stream to
        // its end. It is written for each case, as is the gateway counter, which is 0 where it
        // does not apply.
        ZVVideoPlayerTestAccess::vodPlayBackDidEnded(*e) = c.ended;
        e->gwSetPlaySeconds(c.gwTime);
        auto r = e->playRecord();
        // The record is empty for players that keep none, so it has to be checked before its
        // fields are read.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->lastPosition, c.position);
        EXPECT_EQ(r->programID, "P1");
        EXPECT_EQ(r->episodeID, "E1");
        EXPECT_EQ(r->programName, "Programme");
        EXPECT_EQ(r->imageUrl, "http://img/1.jpg");
        EXPECT_EQ(r->serverModifyTime, "0");
        ASSERT_TRUE(r->localModifyTime);
        // The local time is written in milliseconds but has whole-second precision, so its last
        // three digits are zeros.
        EXPECT_EQ(r->localModifyTime->substr(r->localModifyTime->size() - 3), "000");
        e->stopAndDismissPlayer();
        answerStarts();
    }
    // Without a programme the episode's title names it.
    auto bare = ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        {episode("P1", "E1", {{"hd", url}})}, 0, 0, nullptr);
    // The current item already exists after construction, so its title can be changed and the
    // record read without preparing the player.
    bare->playerVodController->curVodItem->titleName = "T";
    EXPECT_EQ(bare->playRecord()->programName, "T");
    EXPECT_EQ(bare->playRecord()->imageUrl, "");
    // Downloaded programmes and other media types leave no record.
    EXPECT_FALSE(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {}), 0)->playRecord());
}

// The record is written when the player stops, and a right answer that demands a login suppresses
// it. The store is read back afterwards to see whether an entry for the programme exists.
TEST_F(DataTest, StoppingStoresTheRecordUnlessTheRightAskedForALogin) {
    auto store = ZVDBUtil::sharedSingleton();
    // The store is dereferenced for the query below, so the test cannot go on without one.
    ASSERT_TRUE(store);
    const std::string url = "http://127.0.0.1:9/vod/1.m3u8";
    backend->script(url, slowToOpen());
    struct Case {
        const char* programId;
        const char* code;
        bool stored;
    };
    // The cases use different programme ids, so the entry stored for P1 cannot be taken for one of
    // P2.
    const Case cases[] = {{"P1", "authResultOk", true}, {"P2", "authResultNeedLogin", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        answerRight(c.code, "?t=V");
        // The opening position of 120 is what the stored record must show, since no seek or
        // further playing takes place before the stop.
        auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
            {episode(c.programId, "E1", {{"hd", url}})}, 0, 120, nullptr));
        e->prepareZVPlayerToPlay();
        answerStarts();
        e->stopAndDismissPlayer();
        answerStarts();
        answerStarts();
        bool found = false;
        for (const auto& h : ZVDBUtil_VodHistory::queryVodHistoryInfoList(*store))
            if (h->programID == c.programId) {
                found = true;
                EXPECT_EQ(h->lastPosition, 120);
            }
        EXPECT_EQ(found, c.stored);
    }
}

// Covers what a push to a box says for live, time-shift, VOD and catch-up, and when no push is
// sent. The recorder turns the outgoing messages into text for comparison.
TEST_F(DataTest, XmppPushesComposeWhatPlays) {
    configureAppUrls();
    const double window = 7200;
    struct Case {
        double v;
        long long secondsBack;  // < 0: a live-edge push; none sent when v is outside 0..1
        bool sent;
    };
    // The seconds back are (1 - v) times the window of 7200: v = 0.75 gives 1800 and v = 0 gives
    // 7200. At v = 1 the push is plain live without a time, and 1.2 and -0.1 lie outside the
    // range, so nothing is sent.
    const Case cases[] = {{1, -1, true}, {0.75, 1800, true}, {0, 7200, true}, {1.2, 0, false}, {-0.1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        pushes->sent.clear();
        auto e = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {}), 0);
        e->playerLiveController->timeMoveTotal = window;
        e->playerLiveController->valueTimeshift = c.v;
        // The player reads the clock itself during the push. Time is therefore taken before and
        // after it, and a match with either is accepted in case a second ticks over in between.
        double before = core::nowWall();
        e->sendXMPPPushScreenCommandsToJID("tv@family");
        if (!c.sent) {
            EXPECT_TRUE(pushes->sent.empty());
            continue;
        }
        ASSERT_EQ(pushes->sent.size(), 1u);
        if (c.secondsBack < 0) {
            EXPECT_EQ(pushes->sent[0], "live url '' to tv@family");
        } else {
            std::string at = ZVTimeUtil::formatFullDateFromDate(before - static_cast<double>(c.secondsBack));
            std::string atLater =
                ZVTimeUtil::formatFullDateFromDate(core::nowWall() - static_cast<double>(c.secondsBack));
            EXPECT_TRUE(pushes->sent[0] == "shift at " + at + " url '' to tv@family" ||
                        pushes->sent[0] == "shift at " + atLater + " url '' to tv@family")
                << pushes->sent[0];
        }
    }

    // VOD: the box identifiers are looked up first; an item still lacking one is not pushed.
    env->portal().answer(
        "getProgramInfoItem",
        Answer::ok({{"programItems",
                     Json::array({{{"programItemID", "i1"}, {"movieAssertID", "A"}, {"movieProviderID", "R"}}})}}));
    auto v = ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({episode("P1", "E1", {})}, 0, 0,
                                                                                    nullptr);
    pushes->sent.clear();
    v->sendXMPPPushScreenCommandsToJID("tv@family");
    // Nothing may go out before the lookup is answered, because the episode was built without box
    // identifiers. The push follows once answerStarts delivers them.
    EXPECT_TRUE(pushes->sent.empty());
    answerStarts();
    EXPECT_EQ(pushes->sent, std::vector<std::string>{"vod offset 0 url '' to tv@family"});
    // The portal's movieAssertID fills the field movieAssetID. The two spellings differ, and the
    // key in the answer has to stay as the portal writes it.
    EXPECT_EQ(v->playerVodController->curVodItem->movieAssetID, "A");
    // An empty list leaves the item without identifiers, so even after the answer the push for P2
    // is not sent.
    env->portal().answer("getProgramInfoItem", Answer::ok({{"programItems", Json::array()}}));
    auto w = ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({episode("P2", "E1", {})}, 0, 0,
                                                                                    nullptr);
    pushes->sent.clear();
    w->sendXMPPPushScreenCommandsToJID("tv@family");
    answerStarts();
    EXPECT_TRUE(pushes->sent.empty());

    // Catch-up carries the programme start and the configured application URL.
    auto p =
        ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(catchUpChannel(), recordedProgramme(), std::nullopt);
    pushes->sent.clear();
    p->sendXMPPPushScreenCommandsToJID("tv@family");
    answerStarts();
    // Both times are 10:00, the programme start, because nothing has been played yet and the
    // watched point has not moved.
    EXPECT_EQ(pushes->sent,
              std::vector<std::string>{"catch-up from 20260101100000 at 20260101100000 url 'http://app/live' to "
                                       "tv@family"});
    p->sendXMPPPullScreenCommandsToJID("tv@family");
    // The pull is recorded at once, with no answer to wait for. The earlier push is still in the
    // list, so the last entry is the one to look at.
    EXPECT_EQ(pushes->sent.back(), "pull to tv@family");
}

// Checks how the position inside a recording file is turned into a time of day, given that the
// file need not begin when the programme does.
TEST_F(DataTest, TheCatchUpTimeAPushNames) {
    struct Case {
        int64_t index;
        double b;
        double c;
        double expected;  // seconds after the programme start
    };
    // The offset b is taken from the position c: 30 - (-120) = 150 and 90 - 60 = 30. Where that
    // would be negative, as in 30 - 60, the position itself is used, so the result does not fall
    // before the programme start.
    const Case cases[] = {
        {2, -120, 30, 150},
        {2, 60, 30, 30},
        {-1, 60, 30, 30},
        {-1, 60, 90, 30},
    };
    backend->script("http://127.0.0.1:9/x.m3u8", opensAt(0, 7200));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " b " + std::to_string(c.b) + " c " + std::to_string(c.c));
        auto e = ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(catchUpChannel(), recordedProgramme(),
                                                                            std::nullopt);
        // The controller's fields are set by hand and it is prepared directly, so the calculation
        // is tested without a portal round choosing the file or the offset.
        auto& p = *e->playerPlaybackController;
        p.indexCurPlayInHistoryUrlArr = c.index;
        p.seeBackBeginTimeBetFileName = c.b;
        p.setContentURL("http://127.0.0.1:9/x.m3u8");
        p.prepareToPlay();
        // The stream needs a turn of the main loop to open before the seek, otherwise c would not
        // be the current position when the time is calculated.
        core::RunLoop::main().runFor(0.1);
        p.setCurrentPlaybackTime(c.c);
        double s = *ZVTimeUtil::fullDateForTimeString("20260101100000");
        EXPECT_DOUBLE_EQ(e->catchUpAbsoluteTime(), s + c.expected);
    }
}

// A pull asks the box what it is showing. The answer arrives as a notification, which the player
// handles by showing a notice and, if the answer can be played, by moving to the box's channel.
TEST_F(DataTest, PullAnswersShowTheirNoticeAndRetargetThePlayer) {
    answerRight("authResultOk", "?t=A");
    backend->script("http://127.0.0.1:9/live/1.m3u8", slowToOpen());
    auto boxChannel = channel("BOX", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}});
    auto tenMinutesAgo = ZVTimeUtil::formatFullDateFromDate(core::nowWall() - 600);
    auto inAnHour = ZVTimeUtil::formatFullDateFromDate(core::nowWall() + 3600);
    struct Case {
        const char* name;
        core::UserInfo info;
        const char* notice;
        const char* playing;  // the channel the engine plays afterwards
        double opening;       // its opening position (seconds back)
        std::vector<std::string> panel;
    };
    // The type may be a string or a number. Only an answer that names a playable channel switches
    // to BOX and moves the panel; the others stay on C1 with a notice for refusal, timeout,
    // nothing playing or failure. Ten minutes back opens at -600, while a time in the future opens
    // at 0, the live edge.
    const std::vector<Case> cases = {
        {"refused", {{"result", std::string("NO")}}, "该节目在移动终端暂时无法播放", "C1", 0, {}},
        {"timed out", {{"result", std::string("TIMEOUT")}}, "拉屏超时", "C1", 0, {}},
        {"box plays nothing", {{"result", std::string("NOPLAY")}}, "机顶盒无播放内容", "C1", 0, {}},
        {"live without channel",
         {{"result", std::string("YES")}, {"type", std::string("1")}},
         "该节目在移动终端暂时无法播放",
         "C1",
         0,
         {}},
        {"live",
         {{"result", std::string("YES")}, {"type", std::string("1")}, {"live", boxChannel}},
         "拉屏成功",
         "BOX",
         0,
         {"panel right"}},
        {"time-shift ten minutes back",
         {{"result", std::string("YES")},
          {"type", 5LL},
          {"live", boxChannel},
          {"absoluteTime", core::Json(tenMinutesAgo)}},
         "拉屏成功",
         "BOX",
         -600,
         {"panel right"}},
        {"time-shift in the future",
         {{"result", std::string("YES")}, {"type", 5LL}, {"live", boxChannel}, {"absoluteTime", core::Json(inAnHour)}},
         "拉屏成功",
         "BOX",
         0,
         {"panel right"}},
        {"unknown type", {{"result", std::string("YES")}, {"type", std::string("4")}}, "拉屏失败", "C1", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The notice is shared between cases, so the last one is dismissed to keep its text from
        // satisfying this case.
        ZVProgressHud::sharedSingleton()->dismiss();
        auto e = observe(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(
            channel("C1", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}}), 0));
        e->prepareZVPlayerToPlay();
        answerStarts();
        core::NotificationCenter::defaultCenter().post(zvbox::kPullScreenResp, {}, c.info);
        // The notice is checked right after the post with no loop turn in between, so the player
        // has to handle the answer within the post itself.
        EXPECT_EQ(hudText(), c.notice);
        EXPECT_EQ(e->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID, c.playing);
        // The time strings carry whole seconds and were made before the loop, so the opening
        // position can be off by a fraction plus the time the earlier cases took.
        EXPECT_NEAR(e->playerLiveController->timeMoveInitBetNow, c.opening, 1.5);
        EXPECT_EQ(data->guides, c.panel);
        e->stopAndDismissPlayer();
        // A stopped engine hears no more answers.
        core::NotificationCenter::defaultCenter().post(zvbox::kPullScreenResp, {}, c.info);
        // Stopping released the controller. It must still be null after the second post, which
        // shows that the late answer did not start a new player.
        EXPECT_FALSE(e->playerLiveController);
    }
}

// A push from the box carries the same fields as a pull answer, but here the box took the first
// step. Success is silent and leaves the panel alone, while content that cannot be played still
// shows a notice.
TEST_F(DataTest, PushesFromTheBoxPlayWithoutANotice) {
    answerRight("authResultOk", "?t=A");
    backend->script("http://127.0.0.1:9/live/1.m3u8", slowToOpen());
    auto boxChannel = channel("BOX", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}});
    struct Case {
        const char* name;
        core::UserInfo info;
        const char* notice;
        const char* playing;
    };
    // Type 4 and a refusal share one notice, unlike the pull, which words these two differently.
    // In both cases the player stays on C1.
    const std::vector<Case> cases = {
        {"live", {{"result", std::string("YES")}, {"type", std::string("1")}, {"live", boxChannel}}, "", "BOX"},
        {"type 4", {{"result", std::string("YES")}, {"type", std::string("4")}}, "当前节目暂不支持OTT平台播放", "C1"},
        {"refused", {{"result", std::string("NO")}, {"type", std::string("1")}}, "当前节目暂不支持OTT平台播放", "C1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZVProgressHud::sharedSingleton()->dismiss();
        auto e = observe(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(
            channel("C1", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}}), 0));
        e->prepareZVPlayerToPlay();
        answerStarts();
        core::NotificationCenter::defaultCenter().post(zvbox::kPushScreenRequ, {}, c.info);
        EXPECT_EQ(hudText(), c.notice);
        EXPECT_EQ(e->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID, c.playing);
        EXPECT_TRUE(data->guides.empty());
        e->stopAndDismissPlayer();
    }
}

TEST_F(DataTest, GatewayRequestsEscapeTheirValues) {
    // Query values are percent-encoded: the space becomes %20, and & and = become %26 and %3D, so
    // a value cannot be read as a further parameter.
    EXPECT_EQ(ZVVideoPlayer::gatewayItemDataUrl("http://gw/a7", "c 1", "acc", "a&b<c\"", "p=1"),
              "http://gw/a7/GetItemData?client=c%201&account=acc&titleAssetId=a%26b%3Cc%22&titleProviderId=p%3D1");
    // The eligibility request sits beside the user part of the address, not below it: the trailing
    // "u1" is dropped, while an address that already ends in "a7" is kept whole.
    EXPECT_EQ(ZVVideoPlayer::gatewayEligibilityUrl("http://gw/a7/u1"), "http://gw/a7/ValidatePlayEligibility");
    EXPECT_EQ(ZVVideoPlayer::gatewayEligibilityUrl("http://gw/a7"), "http://gw/a7/ValidatePlayEligibility");
    ZVVodInfo p;
    p.assetID = "a&b<c\"";
    p.gwServiceID = "s'1";
    p.parentAssetID = "parent";
    // The body is XML, so the same asset id is escaped with entities here and not with percent
    // codes, and the apostrophe in the service id becomes &apos;.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ValidatePlayEligibility client =\"c\" account =\"a\" "
        "assetId =\"a&amp;b&lt;c&quot;\" serviceType =\"1\" programType =\"0\" serviceId =\"s&apos;1\"";
    EXPECT_EQ(ZVVideoPlayer::gatewayEligibilityBody("c", "a", p), head + " />");
    // The parent asset was set from the beginning but is named in the body only once this count is
    // present.
    p.selectableltemCount = "12";
    EXPECT_EQ(ZVVideoPlayer::gatewayEligibilityBody("c", "a", p), head + " titleAssetId=\"parent\" />");
}

// Follows a gateway title from a pull answer through two gateway requests: the item data, then the
// eligibility for the asset found there. The live channel keeps playing until the eligibility
// allows the title.
TEST_F(DataTest, AGatewayTitlePlaysOnlyWhenItsOwnEligibilityAllows) {
    // The address ends in a user part, so the item data is served below /a7/u1/ but the
    // eligibility below /a7/.
    const std::string base = env->portal().address() + "a7/u1";
    ZVPreferenceUtil::setGlobalKey("gw_vod_a7_server_url", base);
    ZVPreferenceUtil::setGlobalKey("gw_client_id", "client");
    ZVPreferenceUtil::setGlobalKey("gw_account", "acc");
    env->portal().serveHttp(
        "/a7/u1/GetItemData",
        Answer::http(
            200,
            R"(<ItemData><SelectableItem id="g1" assetId="GA" providerId="GP" name="Film" runtime="1200" progTimeLength="1200"/><serviceInfo serviceId="svc"/></ItemData>)",
            "text/xml"));
    answerRight("authResultOk", "?t=A");
    backend->script("http://127.0.0.1:9/live/1.m3u8", slowToOpen());
    struct Case {
        const char* name;
        const char* eligibility;
        bool ownAnswer;
        bool plays;
        bool alert;
    };
    // The order flag decides: Y plays with a price of 5 or of 0.00, N stays on live and shows an
    // alert, and another value such as X stays on live without one.
    const Case cases[] = {
        {"bought", R"(<PlayEligibility price="5" orderFlag="Y"/>)", true, true, false},
        {"free", R"(<PlayEligibility price="0.00" orderFlag="Y"/>)", true, true, false},
        {"not bought", R"(<PlayEligibility price="5" orderFlag="N"/>)", true, false, true},
        {"another answer", R"(<PlayEligibility price="5" orderFlag="X"/>)", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check below looks at whatever dialog is visible, so an alert from the case before
        // would count as one of this case.
        ui::DialogBase::dismissAllForTests();
        env->portal().serveHttp("/a7/ValidatePlayEligibility", Answer::http(200, c.eligibility, "text/xml"));
        env->portal().clearRecord();
        auto e = observe(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(
            channel("C1", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}}), 0));
        e->prepareZVPlayerToPlay();
        answerStarts();
        // A pull answer naming a gateway asset: the counter keeps its whole seconds.
        core::NotificationCenter::defaultCenter().post(zvbox::kPullScreenResp, {},
                                                       {{"result", std::string("YES")},
                                                        {"type", std::string("2")},
                                                        {"play_type", std::string("dvb")},
                                                        {"assetId", core::Json("a&b<c\"")},
                                                        {"providerId", core::Json("GP")},
                                                        {"offsetTime", core::Json(95.8)}});
        // The counter is set while the notification is handled, before the gateway has answered,
        // and 95.8 is cut to 95.
        EXPECT_EQ(e->gwGetPlaySeconds(), 95);
        EXPECT_EQ(hudText(), "");
        answerStarts();  // item data
        answerStarts();  // eligibility
        std::vector<zvtest::RecordedRequest> gw;
        for (const auto& r : env->portal().requests())
            if (r.path.rfind("/a7/", 0) == 0) gw.push_back(r);
        // Two requests are needed before gw[0] and gw[1] can be read. Their order matters, as the
        // second depends on the answer to the first.
        ASSERT_GE(gw.size(), 2u);
        EXPECT_EQ(gw[0].query, "client=client&account=acc&titleAssetId=a%26b%3Cc%22&titleProviderId=GP");
        // The eligibility asks for GA, the asset id from the item data, and not for the id that
        // the pull answer named.
        EXPECT_NE(gw[1].body.find("assetId =\"GA\""), std::string::npos) << gw[1].body;
        EXPECT_EQ(e->typeMediaPlay(), c.plays ? ZVMediaType::vod : ZVMediaType::live);
        if (c.plays) {
            const auto& item = *e->playerVodController->curVodItem;
            EXPECT_TRUE(item.isFromGW);
            EXPECT_EQ(item.movieAssetID, "GA");
            EXPECT_EQ(item.episodeID, "1");
            // The film opens at the counter's 95 s, so it goes on from the point the box had
            // reached.
            EXPECT_DOUBLE_EQ(e->playerVodController->initVodBeginTime, 95);
        }
        EXPECT_EQ(!ui::DialogBase::visibleDialogs().empty(), c.alert);
        if (c.alert) {
            // After a refusal the list of waiting items is emptied, so the title that was turned
            // down is not kept for playing.
            EXPECT_TRUE(ZVVideoPlayerTestAccess::arrProgramItems4VodAssociation(*e).empty());
        }
        e->stopAndDismissPlayer();
        answerStarts();
    }

    // Another engine's answer is not taken.
    auto e = observe(
        ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", "http://127.0.0.1:9/live/1.m3u8"}}), 0));
    e->prepareZVPlayerToPlay();
    answerStarts();
    auto eligibility = std::make_shared<GWPlayEligibility>();
    eligibility->orderFlag = "Y";
    eligibility->price = "5";
    // An item is waiting and the answer allows it, so the foreign token is what must keep the
    // player on live. Without the waiting item the check would pass for the wrong reason.
    ZVVideoPlayerTestAccess::arrProgramItems4VodAssociation(*e) = {episode("G", "1", {})};
    core::NotificationCenter::defaultCenter().post(
        ZVGWVodUtil_A7::kPlayEligibilityNotification, {},
        {{"controller", zvplayer::GatewayToken{999999}}, {"PlayEligibility", eligibility}});
    EXPECT_EQ(e->typeMediaPlay(), ZVMediaType::live);
}

// The gateway counter is reported as a share of the movie length. On reaching the end the player
// reports its closing and releases its controller, provided that the delegate answers progress
// moves.
TEST_F(DataTest, GatewayProgressReachesOnlyADelegateThatAnswersIt) {
    auto item = episode("G", "1", {});
    item->movieLength = 1200;
    item->isFromGW = true;
    auto e = observe(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item}, 0, 0, nullptr));
    e->gwSetPlaySeconds(300);
    e->gwChangeProgressViewTextValue();
    // 300 of 1200 seconds is 0.2500.
    EXPECT_EQ(log, Log{"progress 0.2500"});
    e->gwSetPlaySeconds(1200);
    log.clear();
    e->gwChangeProgressViewTextValue();
    // At 1200 of 1200 the final progress comes first and the closing second, so a delegate sees
    // the full bar before the player goes.
    EXPECT_EQ(log, (Log{"progress 1.0000", "did disappear"}));
    EXPECT_FALSE(e->playerVodController);

    // A delegate that does not answer progress moves keeps its player.
    class Silent : public ZVVideoPlayerDelegate {};
    auto silent = std::make_shared<Silent>();
    auto f = ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item}, 0, 0, nullptr);
    f->setDelegateZVVideoPlayer(silent);
    f->gwSetPlaySeconds(1200);
    f->gwChangeProgressViewTextValue();
    EXPECT_TRUE(f->playerVodController);
}

TEST_F(DataTest, CatchUpRecordingUrlKeepsOnlyTheItemsOutsideTheProgrammeWindow) {
    struct Case {
        const char* url;
        const char* base;
    };
    // The items starttime, endtime and epgid are dropped and the rest keep their order. The result
    // ends in "?" or "&", so new items can be appended directly, even when the URL had no query or
    // lost its whole query.
    const Case cases[] = {
        {"http://h/rec.m3u8?id=7&starttime=X&endtime=Y&epgid=9&t=1", "http://h/rec.m3u8?id=7&t=1&"},
        {"http://h/rec.m3u8", "http://h/rec.m3u8?"},
        {"http://h/rec.m3u8?starttime=1", "http://h/rec.m3u8?"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVVideoPlayer::catchUpRecordingBase(c.url), c.base) << c.url;
}

// Recording a catch-up goes through three steps: the server's time gives the offset, a ready
// report switches the player to the local playlist, and stopping the recording returns it to the
// network URL at the point reached.
TEST_F(DataTest, RecordingACatchUpAndComingBackToTheNetwork) {
    // The downloader is shared by the whole process, so it is reset here and again at the end to
    // keep recordings from leaking between tests.
    ZVHLSDownloader::resetSharedForTests();
    const std::string rec = "http://127.0.0.1:9/rec/20260101095000.mp4/playlist.m3u8";
    backend->script(rec, opensAt(0, 7200));
    backend->script("http://127.0.0.1:9/local/C3.m3u8", opensAt(0, 7200));
    answerRight("authResultOk", "?t=C");
    // The server's now is an hour after the programme start (10:00).
    env->portal().answer("getServerTime", Answer::ok({{"serverTime", "20260101110000"}}));
    auto e = observe(ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(catchUpChannel(), recordedProgramme(),
                                                                                std::nullopt));
    e->prepareZVPlayerToPlay();
    answerStarts();
    auto& p = *e->playerPlaybackController;
    p.play();
    core::RunLoop::main().runFor(0.1);
    // Position 600 is 10:10, and the server's 11:00 is 3600 s after the start, so the recording
    // must begin 3600 - 600 = 3000 s back.
    p.setCurrentPlaybackTime(600);
    e->startLiveHLSRec();
    auto downloader = ZVHLSDownloader::sharedHLSDownloadManager();
    // The watched point lies 3000 s behind the server's now: 10:10.
    const std::string vid = ZVHLSDownloader::getLiveHLSVid("C3", *ZVTimeUtil::fullDateForTimeString("20260101101000"));
    EXPECT_FALSE(recordedUrl(vid));  // the server's time is asked first
    answerStarts();
    EXPECT_EQ(recordedUrl(vid), rec + "?t=C&offset=3000");
    // The URL kept for coming back has the token but not the offset, which belongs to the
    // recording alone.
    EXPECT_EQ(ZVVideoPlayerTestAccess::playbackURLForResume(*e), rec + "?t=C");
    const std::vector<std::string> vids = {vid};
    knownToTheDownloader(vid);

    // A ready report of another channel, or without a URL, changes nothing.
    auto ready = [&](const std::string& vid, const std::string& url) {
        core::NotificationCenter::defaultCenter().post(
            kLocalLiveUrlIsReadyNotification, {},
            {{kLocalLiveUrlIsReadyNotificationVidItem, vid}, {kLocalLiveUrlIsReadyNotificationLiveUrlItem, url}});
    };
    // The first report names channel C9 and the second has an empty URL, so the player must still
    // be on the network URL after both.
    ready(ZVHLSDownloader::getLiveHLSVid("C9", 0), "http://127.0.0.1:9/local/C3.m3u8");
    ready(vids[0], "");
    EXPECT_EQ(p.contentURL(), rec + "?t=C");
    ready(vids[0], "http://127.0.0.1:9/local/C3.m3u8");
    EXPECT_EQ(p.contentURL(), "http://127.0.0.1:9/local/C3.m3u8");

    // Two minutes later the network catch-up resumes where the watched point has got to.
    core::RunLoop::main().runFor(120);
    e->stopLiveHLSRec();
    EXPECT_EQ(p.contentURL(), rec + "?t=C");
    // 600 s from the seek and 120 s played since make 720. The small tolerance allows for the time
    // the loop turns take.
    EXPECT_NEAR(p.initPlaybackBeginTime, 720, 0.5);
    e->stopAndDismissPlayer();
    answerStarts();
    ZVHLSDownloader::resetSharedForTests();
}

// Unlike the catch-up, a live recording needs no server time, so its URL is on record directly
// after the start, without a round of answers.
TEST_F(DataTest, RecordingALiveChannelPlaysItsReadyPlaylist) {
    ZVHLSDownloader::resetSharedForTests();
    const std::string live = "http://127.0.0.1:9/live/1.m3u8";
    backend->script(live, slowToOpen());
    backend->script("http://127.0.0.1:9/local/C1.m3u8", slowToOpen());
    answerRight("authResultOk", "?t=A");
    auto e = observe(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), 0));
    e->prepareZVPlayerToPlay();
    answerStarts();
    const std::string vid = ZVHLSDownloader::getLiveHLSVidPlusDate("C1");
    e->startLiveHLSRec();
    EXPECT_EQ(recordedUrl(vid), live + "?t=A");
    const std::vector<std::string> vids = {vid};
    knownToTheDownloader(vid);
    core::NotificationCenter::defaultCenter().post(
        kLocalLiveUrlIsReadyNotification, {},
        {{kLocalLiveUrlIsReadyNotificationVidItem, vids[0]},
         {kLocalLiveUrlIsReadyNotificationLiveUrlItem, std::string("http://127.0.0.1:9/local/C1.m3u8")}});
    answerStarts();
    // The local playlist passes through the right check again, which is why a round of answers is
    // needed first and the token is appended to it.
    EXPECT_EQ(liveUrl(e), "http://127.0.0.1:9/local/C1.m3u8?t=A");
    e->stopLiveHLSRec();
    answerStarts();
    // The token follows the address, so only the beginning is compared to show that the player is
    // back on the network stream.
    EXPECT_EQ(liveUrl(e).rfind(live, 0), 0u) << liveUrl(e);
    e->stopAndDismissPlayer();
    answerStarts();
    ZVHLSDownloader::resetSharedForTests();
}

}  // namespace

namespace {

using namespace zvenginetest;

// Sends a push to a fake box on this machine and reads the datagram it receives, so the real
// message text is checked and not a description of it.
TEST_F(StartTest, ALivePushReachesTheBoxWithTheConfiguredApplication) {
    testing_peers::FakeBox box;
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The chosen port
    // is then read from the box and put in the settings.
    ASSERT_TRUE(box.start("127.0.0.1", 0));
    core::settings::set(ZVUdpUtil::kBoxPortSetting, box.port());
    core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
    // The reset comes after both ports are set, so a singleton made from here on finds them in
    // place.
    ZVUdpUtil::resetSharedSingleton();
    env->portal().answer("getConfig", Answer::ok({{"2", "http://app/live"}, {"4", env->portal().address() + "auth"}}));
    struct Case {
        double v;
        std::vector<std::string> parts;  // what the push body carries
    };
    const Case cases[] = {{1, {"\"appUrl\":\"http://app/live\"", "\"type\":1"}}, {1.2, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        // The check reads the first datagram received, so those of the case before have to be
        // removed.
        box.clear();
        auto e = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {}), 0);
        e->playerLiveController->valueTimeshift = c.v;
        e->sendPushScreenCommands("127.0.0.1");
        answerStarts();
        if (c.parts.empty()) {
            // A datagram that should not exist cannot be waited for, so the loop runs for a moment
            // to let a stray one arrive before the box is checked.
            core::RunLoop::main().runFor(0.1);
            EXPECT_TRUE(box.received().empty());
            continue;
        }
        // Delivery does not finish within the send, so the test waits for one datagram before it
        // reads front().
        ASSERT_TRUE(box.waitForDatagrams(1));
        const std::string body = box.received().front().body();
        for (const auto& part : c.parts) EXPECT_NE(body.find(part), std::string::npos) << body;
    }
    // The singleton is dropped before the box stops, and the settings are restored last, so later
    // tests do not inherit these ports.
    ZVUdpUtil::resetSharedSingleton();
    box.stop();
    core::settings::reset();
}

}  // namespace
