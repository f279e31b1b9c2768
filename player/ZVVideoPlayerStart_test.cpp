/*
 * Drives a player engine through plays of live, time-shift, VOD and catch-up media and compares
 * what it reports, which address it opens and where it stands. A test scripts the fake media
 * backend for an address, sets the coming play-right answer with answerRight, builds an engine
 * inside watch(), calls prepareZVPlayerToPlay and lets the pending answers in with answerStarts.
 * In the gap between those two calls a test can change, stop or release the engine. The shared log
 * holds the reports in order, so it is cleared before the part under test. Tests of playing media
 * also move the virtual clock.
 */
#include <gtest/gtest.h>

#include "player/testing/EngineTestFixture.h"

namespace {

using namespace zvenginetest;

// Covers three outcomes of a play right at the live edge and two of a start ten minutes back.
// Time-shift needs more than a granted answer: with acl=1 the live edge plays, but the start at
// -600 is turned down and leaves no item. With acl=3 it plays.
TEST_F(StartTest, LiveStartPlaysWhatItsRightAllows) {
    const std::string live = "http://127.0.0.1:9/live/1/playlist.m3u8";
    struct Case {
        const char* name;
        double opening;
        const char* code;
        const char* appendix;
        const char* url;     // the live item's URL, "" for none
        const char* nested;  // the appendix carried to its nested requests
        float rate;
        Log expected;
    };
    // The opening -600 in a window of 14400 s gives (14400 - 600) / 14400 = 0.9583, the value in
    // the progress entry. A time-shift address has the DVR part first and the right's appendix
    // after it, joined with & in place of ?, while nested requests get the appendix alone.
    const Case cases[] = {
        {"live edge, granted",
         0,
         "authResultOk",
         "?t=A&acl=1",
         "?t=A&acl=1",
         "?t=A&acl=1",
         1,
         {"style 1", "start loading", "hideLiveRechargeAlertView", "load list", "start loading", "did play"}},
        {"live edge, preview",
         0,
         "authResultNeedBuyWithPreview",
         "",
         "?pv=1",
         "?pv=1",
         0,
         {"style 1", "start loading", "noti_player_check_right_buy_preview", "hideLiveRechargeAlertView", "load list",
          "stop loading"}},
        {"live edge, refused",
         0,
         "authResultNoRight",
         "",
         "",
         "",
         0,
         {"style 1", "start loading", "need disappear", "noti_player_check_right_buy", "load list", "stop loading"}},
        {"ten minutes back, granted",
         -600,
         "authResultOk",
         "?t=B&acl=3",
         "?DVR&offset=14400&duration=14400&t=B&acl=3",
         "?t=B&acl=3",
         1,
         {"style 1", "start loading", "load list", "start loading", "did play", "progress 0.9583", "did play"}},
        {"ten minutes back, time-shift refused",
         -600,
         "authResultOk",
         "?acl=1",
         "",
         "",
         0,
         {"style 1", "start loading", "noti_player_check_right_error", "stop loading"}},
    };
    backend->script(live, slowToOpen());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        answerRight(c.code, c.appendix);
        auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), c.opening));
        e->prepareZVPlayerToPlay();
        // The one definition offered, hd, is level "3"; the definition tests below use "1" for sd.
        EXPECT_EQ(ZVVideoPlayerTestAccess::strBitriteInUse(*e), "3");
        answerStarts();
        // An empty expected address stands for no item, so the player checks below are skipped
        // rather than reaching through a missing item.
        std::string expectedUrl = *c.url ? live + c.url : "";
        EXPECT_EQ(liveUrl(e), expectedUrl);
        if (!expectedUrl.empty()) {
            auto player = e->playerLiveController->viewLiveAVPlayer->player();
            EXPECT_EQ(player->currentItem()->nestedRequestQuery(), c.nested);
            EXPECT_EQ(player->rate(), c.rate);
            EXPECT_EQ(e->playerLiveController->viewLiveAVPlayer->videoGravity(), "AVLayerVideoGravityResizeAspect");
        }
        // The whole log is compared, so an extra report or a changed order fails just as a missing
        // one does.
        EXPECT_EQ(log, c.expected);
    }
}

// An opening position belongs to one start. If a later start used it again, a change of definition
// would throw the viewer back to ten minutes before now.
TEST_F(StartTest, TheOpeningPositionIsAppliedByTheFirstStartOnly) {
    answerRight("authResultOk", "?acl=3");
    for (const char* u : {"http://127.0.0.1:9/live/1/sd.m3u8", "http://127.0.0.1:9/live/1/hd.m3u8"})
        backend->script(u, slowToOpen());
    auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(
        channel("C1", {{"sd", "http://127.0.0.1:9/live/1/sd.m3u8"}, {"hd", "http://127.0.0.1:9/live/1/hd.m3u8"}}),
        -600));
    e->prepareZVPlayerToPlay();
    answerStarts();
    // 13800 is the 14400 s window less the 600 s by which play lies behind now; that distance
    // itself is kept in timeMoveBetweenNow.
    EXPECT_NEAR(e->playerLiveController->valueTimeshift, 13800.0 / 14400, 1e-9);
    EXPECT_DOUBLE_EQ(e->playerLiveController->timeMoveBetweenNow, 600);
    log.clear();
    // A definition change restarts where play is, not at the opening position.
    e->setupPlayer(std::string("1"), 0);
    answerStarts();
    EXPECT_EQ(ZVVideoPlayerTestAccess::strBitriteInUse(*e), "1");
    EXPECT_EQ(liveUrl(e), "http://127.0.0.1:9/live/1/sd.m3u8?acl=3");
    // Applying an opening position shows up as a progress entry, as in the test above, so none may
    // appear here.
    for (const auto& entry : log) EXPECT_EQ(entry.rfind("progress", 0), std::string::npos) << entry;
}

// An answer may act only on the start that asked for it. The cases change the engine between the
// request and the answer, and afterwards there must be no item and no report.
TEST_F(StartTest, ALiveAnswerForAnOlderChannelOrAfterTheCloseDoesNothing) {
    answerRight("authResultOk", "?acl=1");
    backend->script("http://127.0.0.1:9/live/1.m3u8", slowToOpen());
    auto urls = core::Json{{"hd", "http://127.0.0.1:9/live/1.m3u8"}};
    struct Case {
        const char* name;
        std::function<void(ZVVideoPlayer&)> meanwhile;
    };
    // The second case stays on channel C1, so comparing channel IDs alone would let the old answer
    // through.
    const Case cases[] = {
        {"channel changed",
         [&](ZVVideoPlayer& e) { e.playerLiveController->curLiveInfoWithCurEpg = channel("C2", urls); }},
        {"re-targeted to the same channel", [&](ZVVideoPlayer& e) { e.initChannelWillPlay(channel("C1", urls), 0); }},
        {"closing", [](ZVVideoPlayer& e) { e.isZVPlayerDisappearing = true; }},
        {"stopped", [](ZVVideoPlayer& e) { e.ZVPlayer_StopAndSetNil(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", urls), 0));
        e->prepareZVPlayerToPlay();
        c.meanwhile(*e);
        // Cleared after the change, which may report on its own; what is logged from here on comes
        // from the late answer.
        log.clear();
        answerStarts();
        EXPECT_EQ(liveUrl(e), "");
        // The message is put together only when the check fails, so log.front() is not reached on
        // an empty log.
        EXPECT_TRUE(log.empty()) << log.front();
    }
}

// A start with nothing playable must stop before a right is asked for: the screen gets its style
// and then the error, with no start loading in between. The loop does not reset the request
// record, so the count has to stay 0 over the whole run.
TEST_F(StartTest, NoUsableStreamReportsAnErrorAndAsksNothing) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ZVVideoPlayer>()> make;
    };
    auto ch = std::make_shared<ZVLiveInfo>();
    auto epg = std::make_shared<ZVEpg>();
    epg->startTime = "20260101100000";
    epg->endTime = "20260101110000";
    epg->historyUrl = core::Json{{"hd", "http://127.0.0.1:9/rec/plain"}};  // neither a file nor a query
    const Case cases[] = {
        {"live without URL",
         [] { return ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", core::Json::object()), 0); }},
        {"live with a null URL",
         [] {
             // The key is there but holds null, so looking for the key alone would not be enough.
             return ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", nullptr}}), 0);
         }},
        {"live with an empty URL",
         [] {
             // A URL that is present but empty counts the same as a missing one.
             return ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", ""}}), 0);
         }},
        {"episode index outside the list",
         [] {
             // The list has one episode at index 0, so the play offset 1 lies just past its end.
             return ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
                 {episode("P", "E", {{"hd", "http://127.0.0.1:9/v.mp4"}})}, 1, 0, nullptr);
         }},
        {"catch-up recording that can never play",
         [&] { return ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(ch, epg, std::nullopt); }},
        {"web-live engine through the common start",
         [] { return ZVVideoPlayer::initPlayerWithLiveNetInfo(std::make_shared<ZVLiveNetInfo>()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto e = watch(c.make());
        e->prepareZVPlayerToPlay();
        answerStarts();
        // The style number differs with the media type, so it is taken from the engine instead of
        // being listed in the table.
        EXPECT_EQ(log, (Log{"style " + std::to_string(mediaTypeValue(e->typeMediaPlay())), "playthrough error"}));
        EXPECT_EQ(rightRequests(), 0u);
    }
}

// The start position is the opening if one is given, otherwise the stored position of that same
// episode. P1/E1 opened at 0 resumes at 754 and opened at 120 starts at 120. P1/E9 has no record;
// it must not borrow the position of E1, so it starts at 0.
TEST_F(StartTest, VodResumesFromTheNewestHistoryRecord) {
    auto store = ZVDBUtil::sharedSingleton();
    ASSERT_TRUE(store);
    auto record = [&](const char* programId, const char* episodeId, long long position, const char* stamp) {
        auto h = std::make_shared<ZVVodHistoryInfo>();
        h->programID = programId;
        h->episodeID = episodeId;
        h->lastPosition = position;
        h->localModifyTime = stamp;
        ZVDBUtil_VodHistory::saveVodHistoryInfo(*store, h);
    };
    record("P1", "E1", 754, "1700000000000");
    // A last position of -1 marks an episode watched to its end. It opens at 0 rather than at a
    // negative time, while initVodBeginTime keeps the -1.
    record("P2", "E2", -1, "1700000001000");
    answerRight("authResultOk", "?t=V");
    backend->script("http://127.0.0.1:9/vod/1.m3u8", slowToOpen());
    struct Case {
        const char* programId;
        const char* episodeId;
        double opening;
        double initial;    // the movie player's start position
        double beginTime;  // initVodBeginTime after the start
    };
    const Case cases[] = {
        {"P1", "E1", 0, 754, 754},
        {"P2", "E2", 0, 0, -1},
        {"P1", "E1", 120, 120, 120},
        {"P1", "E9", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.episodeId) + " at " + std::to_string(c.opening));
        auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
            {episode(c.programId, c.episodeId, {{"hd", "http://127.0.0.1:9/vod/1.m3u8"}})}, 0, c.opening, nullptr));
        e->prepareZVPlayerToPlay();
        answerStarts();
        auto& v = *e->playerVodController;
        EXPECT_EQ(v.contentURL(), "http://127.0.0.1:9/vod/1.m3u8?t=V");
        EXPECT_EQ(v.nestedRequestQuery(), "?t=V");
        EXPECT_EQ(v.movieSourceType(), 2);
        EXPECT_FALSE(v.shouldAutoplay());
        EXPECT_DOUBLE_EQ(v.initialPlaybackTime(), c.initial);
        EXPECT_DOUBLE_EQ(v.initVodBeginTime, c.beginTime);
        // Asserted, because the next line reads through the pointer.
        ASSERT_TRUE(ZVVideoPlayerTestAccess::vodAuthErrorInfoForSave(*e));
        EXPECT_EQ(ZVVideoPlayerTestAccess::vodAuthErrorInfoForSave(*e)->errorCode(), "authResultOk");
    }
}

// The code of the answer decides between the full address, a preview and nothing. The answer's
// appendix is ?t=V in all three cases: the granted address carries it, the preview gets pv=1
// without it, and a refusal leaves the address empty.
TEST_F(StartTest, VodAnswersDecideWhatIsPrepared) {
    struct Case {
        const char* name;
        const char* code;
        const char* url;
        Log expected;
    };
    // A refused programme does not ask for its list. That differs from the live table above, where
    // a refused channel still sends load list.
    const Case cases[] = {
        {"granted",
         "authResultOk",
         "http://127.0.0.1:9/v.mp4?t=V",
         {"style 2", "start loading", "load list", "did play"}},
        {"preview",
         "authResultNeedLoginWithPreview",
         "http://127.0.0.1:9/v.mp4?&pv=1",
         {"style 2", "start loading", "noti_player_check_right_login_preview", "load list", "stop loading"}},
        {"refused",
         "authResultNoRight",
         "",
         {"style 2", "start loading", "need disappear", "noti_player_check_right_buy", "stop loading"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        answerRight(c.code, "?t=V");
        backend->script("http://127.0.0.1:9/v.mp4", slowToOpen());
        auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
            {episode("P1", "E1", {{"hd", "http://127.0.0.1:9/v.mp4"}})}, 0, 30, nullptr));
        e->prepareZVPlayerToPlay();
        answerStarts();
        EXPECT_EQ(e->playerVodController->contentURL(), c.url);
        EXPECT_EQ(log, c.expected);
    }
}

// A begin advert that ends before the play right is answered starts nothing:
// there is no address yet. Play starts with the granted address; a refused
// right opens nothing and reports no failure of a stream on top of it.
TEST_F(StartTest, AnAdvertEndingBeforeTheRightOpensNothing) {
    struct Case {
        const char* name;
        const char* code;
        std::vector<std::string> opened;
        bool playthroughError;
    };
    const Case cases[] = {
        {"granted", "authResultOk", {"http://127.0.0.1:9/v.mp4?t=V"}, false},
        {"refused", "authResultNoRight", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A new backend for each case, because requests recorded for the earlier case would
        // otherwise count in this one.
        backend = std::make_shared<media::FakeBackend>();
        media::Backend::setCurrent(backend);
        answerRight(c.code, "?t=V");
        backend->script("http://127.0.0.1:9/v.mp4", slowToOpen());
        auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
            {episode("P1", "E1", {{"hd", "http://127.0.0.1:9/v.mp4"}})}, 0, 30, nullptr));
        e->prepareZVPlayerToPlay();
        e->playForAdFinish();
        // Running for zero seconds carries out what is already due without moving the clock, so a
        // start set off by the advert's end would show in requests().
        core::RunLoop::main().runFor(0);
        EXPECT_TRUE(backend->requests().empty());
        answerStarts();
        std::vector<std::string> opened;
        for (const auto& r : backend->requests()) opened.push_back(r.url);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(std::count(log.begin(), log.end(), "playthrough error"), c.playthroughError ? 1 : 0);
    }
}

// A programme counts as downloaded by its address: the loopback server's port, or an existing file
// in the download folder. It then gets its address with no right asked, while the other addresses
// go through one right request.
TEST_F(StartTest, OnlyDownloadedProgrammesPlayWithoutARight) {
    answerRight("authResultOk", "?t=V");
    const int port = download::configuredLocalHlsPort();
    const std::string loopback = "http://127.0.0.1:" + std::to_string(port) + "/P1/index.m3u8";
    std::filesystem::create_directories(core::files::caches() + "/download");
    const std::string file = core::files::caches() + "/download/P1.mp4";
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // engine looks for it.
    std::ofstream(file) << "x";
    const std::string outside = env->home() + "/P1.mp4";
    std::ofstream(outside) << "x";
    struct Case {
        const char* name;
        std::string url;
        bool local;
        int sourceType;
        std::string content;
    };
    // The addresses that are not local come close to being so: the next port, the loopback text
    // inside a query, a real file elsewhere, a path that begins with the download folder and
    // climbs out of it, and a name with no file behind it. A plain text search or prefix match
    // would take some of them for local.
    const Case cases[] = {
        {"the loopback server's URL", loopback, true, 2, loopback},
        {"a file in the download folder", file, true, 1, "file://" + file},
        {"another port on loopback", "http://127.0.0.1:" + std::to_string(port + 1) + "/x.m3u8", false, 2, ""},
        {"the loopback text in a query", "http://127.0.0.1:9/x.m3u8?u=http://127.0.0.1:" + std::to_string(port), false,
         2, ""},
        {"a file outside the download folders", outside, false, 2, ""},
        {"a path that leaves the folder", core::files::caches() + "/download/../../../P1.mp4", false, 2, ""},
        {"a missing file", core::files::caches() + "/download/none.mp4", false, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Right requests are counted per engine below, so those of the case before have to go.
        env->portal().clearRecord();
        auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
            {episode("P1", "E1", {{"hd", c.url}})}, 0, 0, nullptr));
        EXPECT_EQ(e->isPlayLocationFile(), c.local);
        e->prepareZVPlayerToPlay();
        // Checked before answerStarts on purpose: a local programme has its address as soon as it
        // is prepared, and nothing is added to its nested requests.
        if (c.local) {
            EXPECT_EQ(e->playerVodController->contentURL(), c.content);
            EXPECT_EQ(e->playerVodController->nestedRequestQuery(), "");
        }
        // The file gives 1 and the rest give 2, including the plain paths that are not accepted as
        // downloads.
        EXPECT_EQ(e->playerVodController->movieSourceType(), c.sourceType);
        answerStarts();
        EXPECT_EQ(rightRequests(), c.local ? 0u : 1u);
    }
}

// The place of a programme in its recording follows from the time in the file name. The file
// begins at 09:50:00 and the programme at 10:00:00, so the programme lies from 600 s to 4200 s in
// the file, and play begins at 600.
TEST_F(StartTest, CatchUpPlaysItsRecordingFormAndAsksForTheListOnAPhoneOnly) {
    answerRight("authResultOk", "?t=C");
    backend->script("http://127.0.0.1:9/rec/20260101095000.mp4/playlist.m3u8", slowToOpen());
    auto ch = catchUpChannel();
    auto epg = recordedProgramme();
    struct Case {
        const char* idiom;
        Log expected;
    };
    // The phone is told to load its list and the pad is not; the other reports are the same.
    const Case cases[] = {
        {"phone", {"style 3", "start loading", "load list"}},
        {"pad", {"style 3", "start loading"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idiom);
        auto facts = core::device();
        facts.idiom = c.idiom;
        // Set before the engine is built, so its whole start sees one idiom.
        core::setDevice(facts);
        log.clear();
        env->portal().clearRecord();
        auto e = watch(ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(ch, epg, std::nullopt));
        e->prepareZVPlayerToPlay();
        answerStarts();
        auto& p = *e->playerPlaybackController;
        EXPECT_EQ(p.contentURL(), "http://127.0.0.1:9/rec/20260101095000.mp4/playlist.m3u8?t=C");
        EXPECT_DOUBLE_EQ(p.seeBackBeginTimeBetFileName, 600);
        EXPECT_DOUBLE_EQ(p.seeBackEndTimeBetFileName, 4200);
        // The programme's start inside the file.
        EXPECT_DOUBLE_EQ(p.initialPlaybackTime(), 600);
        EXPECT_EQ(log, c.expected);
        // Without this the loop below could pass by finding no /auth request to look at.
        ASSERT_EQ(rightRequests(), 1u);
        for (const auto& r : env->portal().requests())
            if (r.path == "/auth") {
                EXPECT_NE(r.body.find("&channelid=C3&epgid=E7"), std::string::npos) << r.body;
            }
    }
}

// The answer arrives after the test has given up its reference, so the pending work must cope with
// an engine that is gone. The log is cleared after the release, so whatever it holds at the end
// was caused by the late answer.
TEST_F(StartTest, ReleasingTheEngineBeforeTheAnswerLeavesNothingBehind) {
    answerRight("authResultOk", "?acl=1");
    auto e =
        watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", "http://127.0.0.1:9/l.m3u8"}}), 0));
    e->prepareZVPlayerToPlay();
    e.reset();
    log.clear();
    answerStarts();
    EXPECT_TRUE(log.empty());
}

// ---- transport on started media ----

// Moves the virtual clock in small steps until the condition holds or `seconds` have passed.
bool advanceUntil(const std::function<bool()>& done, double seconds) {
    // The condition is asked before every step, so one that already holds costs no time. It is
    // asked once more after the loop, so one met during the last step still counts. A limit of 5 s
    // means about 50 steps.
    for (double t = 0; t < seconds && !done(); t += 0.1) core::RunLoop::main().runFor(0.1);
    return done();
}

size_t countOf(const Log& log, const std::string& entry) {
    // std::count gives a signed number; the cast lets callers compare it with values such as 1u
    // without mixing signs.
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

// A step is 30 s, but its share depends on the place. At the live edge it is taken from the 14400
// s window: 1 - 30/14400 = 0.9979. In time-shift the item's own range of 3600 s counts: 0.5 -
// 30/3600 = 0.4917. From 0.999 a step forward would pass the edge, so it is held at 1.
TEST_F(StartTest, LiveStepsMoveWithinTheWindow) {
    const std::string live = "http://127.0.0.1:9/live/2/playlist.m3u8";
    struct Case {
        const char* name;
        double opening;  // 0: live edge; otherwise in time-shift
        double value;    // valueTimeshift before the step
        double range;    // seekable range of the item
        bool forward;
        const char* progress;  // nullptr: no move
    };
    const Case cases[] = {
        {"forward at the live edge", 0, 1, 3600, true, nullptr},
        {"backward at the live edge", 0, 1, 3600, false, "progress 0.9979"},
        {"forward just before the edge", -600, 0.999, 3600, true, "progress 1.0000"},
        {"backward inside the window", -600, 0.5, 3600, false, "progress 0.4917"},
        {"backward at the window's start", -600, 0, 3600, false, nullptr},
        {"forward without a range length", -600, 0.5, 0, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = opensAt(0);
        // With no range the 30 s have no length to be divided by, and the step must leave the
        // value alone.
        if (c.range > 0) script.seekable = {{0, c.range}};
        backend->script(live, script);
        answerRight("authResultOk", "?acl=3");
        auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), c.opening));
        e->prepareZVPlayerToPlay();
        answerStarts();
        // The range is known only once the item has opened, so the clock runs until it is there.
        // The case without a range ends the wait at once instead of using up the five seconds.
        advanceUntil(
            [&] {
                return !e->playerLiveController->viewLiveAVPlayer->player()
                            ->currentItem()
                            ->seekableTimeRanges()
                            .empty() ||
                       c.range == 0;
            },
            5);
        // Set by hand after the start, because the start writes a value of its own; the opening
        // -600 would leave 0.9583 here.
        e->playerLiveController->valueTimeshift = c.value;
        log.clear();
        c.forward ? e->forward() : e->backward();
        // Has to stop the test on failure, since front() must not be called on an empty log.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "reset auto hide");
        if (c.progress) {
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[1], c.progress);
        } else {
            // A step that cannot move still restarts the auto-hide time, but it reports no
            // progress and keeps the stored value.
            EXPECT_EQ(log.size(), 1u) << log.back();
            EXPECT_DOUBLE_EQ(e->playerLiveController->valueTimeshift, c.value);
        }
    }
}

// The medium lasts 100 s and opens at 10. A step back of 30 s is held at 0, and the step forward
// after it lands on 30, which is reported as 0.3000.
TEST_F(StartTest, VodStepsAndContinuousSteps) {
    const std::string url = "http://127.0.0.1:9/vod/steps.m3u8";
    backend->script(url, opensAt(0, 100));
    answerRight("authResultOk", "?t=V");
    auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        {episode("P1", "E1", {{"hd", url}})}, 0, 10, nullptr));
    e->prepareZVPlayerToPlay();
    answerStarts();
    auto& v = *e->playerVodController;
    ASSERT_TRUE(advanceUntil([&] { return v.loadState() & 1u; }, 5));
    EXPECT_NEAR(v.currentPlaybackTime(), 10, 1e-6) << "the start position applied once playable";
    // The opening position is used up: once the seek to 10 is done, -1 stands in its place.
    EXPECT_DOUBLE_EQ(v.initVodBeginTime, -1);

    log.clear();
    e->backward();
    EXPECT_EQ(log, (Log{"reset auto hide"})) << "a backward step is not reported to the screen";
    EXPECT_NEAR(v.currentPlaybackTime(), 0, 1e-6);
    log.clear();
    e->forward();
    EXPECT_EQ(log, (Log{"reset auto hide", "progress 0.3000"}));
    EXPECT_NEAR(v.currentPlaybackTime(), 30, 1e-6);

    log.clear();
    // Started twice on purpose, as the second call must not add a second series of steps. Two
    // steps fall within the 1.2 s, and the 2 s after the end add none, so the total stays at 2.
    e->startContinousForward();
    e->startContinousForward();
    core::RunLoop::main().runFor(1.2);
    e->endContinousForward();
    core::RunLoop::main().runFor(2);
    EXPECT_EQ(countOf(log, "reset auto hide"), 2u);
}

// Four episodes of two seconds each are played from the second and from the last. Index 1 goes on
// to 2 and reports progress 0 for the new episode. Index 3 has no successor, so it keeps its index
// and reports the end.
TEST_F(StartTest, TheEndOfAnEpisodeStartsTheNextUntilTheLast) {
    answerRight("authResultOk", "?t=V");
    std::vector<ZVVodItemPtr> items;
    for (int i = 0; i < 4; ++i) {
        std::string url = "http://127.0.0.1:9/vod/ep" + std::to_string(i) + ".m3u8";
        backend->script(url, opensAt(0, 2));
        items.push_back(episode("P1", ("E" + std::to_string(i)).c_str(), {{"hd", url}}));
    }
    struct Case {
        int64_t index;
        int64_t after;
        bool ended;
    };
    const Case cases[] = {{1, 2, false}, {3, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto e =
            watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(items, c.index, 0, nullptr));
        e->prepareZVPlayerToPlay();
        answerStarts();
        e->play();
        // Cleared once play has begun, so the reports counted below belong to the end of the
        // episode and what follows it.
        log.clear();
        // The record of an episode watched to its end says so.
        ASSERT_TRUE(advanceUntil(
            [&] {
                // playRecord() may give nothing, so it is tested before its position is read.
                auto r = e->playRecord();
                return r && r->lastPosition == -1;
            },
            10));
        answerStarts();  // the programme look-up of the next episode
        answerStarts();  // its play right
        EXPECT_EQ(e->curPlayOffset, c.after);
        EXPECT_EQ(countOf(log, "did end"), c.ended ? 1u : 0u);
        EXPECT_EQ(countOf(log, "progress 0.0000"), c.ended ? 0u : 1u);
        if (!c.ended) {
            EXPECT_EQ(e->playerVodController->contentURL(), "http://127.0.0.1:9/vod/ep2.m3u8?t=V");
        }
    }
}

// A programme recorded in three one-minute files is played as a queue. When a file ends, the
// engine changes to a new controller for the next one; after the third file it reports the end.
TEST_F(StartTest, ACatchUpQueueGoesOnSegmentBySegment) {
    answerRight("authResultOk", "?t=C");
    auto ch = std::make_shared<ZVLiveInfo>();
    ch->channelID = "C3";
    auto epg = std::make_shared<ZVEpg>();
    epg->programID = "E7";
    epg->startTime = "20260101100000";
    epg->endTime = "20260101100300";
    core::Json list = core::Json::array();
    for (const char* stamp : {"20260101100000", "20260101100100", "20260101100200"}) {
        std::string seg = std::string("http://127.0.0.1:9/rec/") + stamp + ".mp4";
        list.push_back(seg);
        // The file plays for one second in the fake backend though it stands for a whole minute;
        // the times expected below come from the file names, not from the length played.
        backend->script(seg + "/playlist.m3u8", opensAt(0, 1));
    }
    epg->dicmHistoryUrlQueue = core::Json{{"hd", list}};
    auto start = ZVTimeUtil::fullDateForTimeString("20260101100000");
    auto e = watch(ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(ch, epg, *start));
    // The given start is 10:00:00, which falls into the first file of the queue.
    ASSERT_EQ(e->playerPlaybackController->indexCurPlayInHistoryUrlArr, 0);
    e->prepareZVPlayerToPlay();
    answerStarts();
    e->play();
    // For k = 1 the address check takes 101 without its first digit, 01, which gives the file
    // 20260101100100, and leaves (3 - 1) * 60000 = 120000 ms to play. For k = 2 it is the file of
    // 10:02 with 60000 ms.
    for (int64_t k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        // The copy keeps the old controller alive, so a new one cannot turn up at the same address
        // and the comparison below tells the two apart.
        auto before = e->playerPlaybackController;
        ASSERT_TRUE(advanceUntil([&] { return e->playerPlaybackController != before; }, 10));
        answerStarts();
        auto& p = *e->playerPlaybackController;
        EXPECT_EQ(p.indexCurPlayInHistoryUrlArr, k);
        EXPECT_TRUE(p.shouldAutoplay()) << "the next segment plays by itself";
        EXPECT_DOUBLE_EQ(p.initialPlaybackTime(), 0) << "from the segment's beginning";
        // A segment that starts after the programme plays from the server's fixed start.
        EXPECT_EQ(p.contentURL(), "http://127.0.0.1:9/rec/2026010110" + std::to_string(k + 100).substr(1) + "00" +
                                      ".mp4/playlist.m3u8?wowzaplaystart=10000&wowzaplayduration=" +
                                      std::to_string((3 - k) * 60000) + "&t=C");
    }
    log.clear();
    ASSERT_TRUE(advanceUntil([&] { return countOf(log, "did end") == 1; }, 10));
}

// Going to the background is reported as one pause. When the item is next ready, playthrough ok
// follows, a single time.
TEST_F(StartTest, BackgroundPausesTheReportAndTheNextReadyReportsPlaythroughOnce) {
    const std::string live = "http://127.0.0.1:9/live/3/playlist.m3u8";
    auto script = opensAt(0.5);
    script.seekable = {{0, 60}};
    backend->script(live, script);
    answerRight("authResultOk", "?acl=1");
    auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), 0));
    e->prepareZVPlayerToPlay();
    answerStarts();
    core::NotificationCenter::defaultCenter().post(ui::kApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(countOf(log, "did pause"), 1u);
    ASSERT_TRUE(advanceUntil([&] { return countOf(log, "playthrough ok") == 1; }, 5));
    // The wait above stops at the first report, so the clock has to run on for a second one to
    // show.
    core::RunLoop::main().runFor(2);
    EXPECT_EQ(countOf(log, "playthrough ok"), 1u) << "the return from the background is told once";
    // Searched from the back, because the last of the loading entries decides whether a spinner is
    // still shown.
    auto lastLoading = std::find_if(log.rbegin(), log.rend(),
                                    [](const std::string& l) { return l == "start loading" || l == "stop loading"; });
    // With neither entry in the log there is nothing to read through the iterator, so the test has
    // to stop here.
    ASSERT_NE(lastLoading, log.rend());
    EXPECT_EQ(*lastLoading, "stop loading") << "no spinner is left up";
}

// Dismisses in the middle of a start, with continuous steps running. One report is left, the view
// is empty and the VOD controller is gone, so both the outstanding answer and the stepping must
// fall silent or they would work on a controller that no longer exists.
TEST_F(StartTest, StopAndDismissEndsEverythingAndLaterAnswersFindNothing) {
    answerRight("authResultOk", "?t=V");
    backend->script("http://127.0.0.1:9/vod/d.m3u8", opensAt(0, 100));
    auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        {episode("P1", "E1", {{"hd", "http://127.0.0.1:9/vod/d.m3u8"}})}, 0, 0, nullptr));
    e->prepareZVPlayerToPlay();
    e->startContinousBackward();
    log.clear();
    e->stopAndDismissPlayer();
    EXPECT_EQ(log, (Log{"did disappear"}));
    EXPECT_TRUE(e->isZVPlayerDisappearing);
    EXPECT_FALSE(e->playerVodController);
    EXPECT_EQ(e->viewForPlay->subviews().size(), 0u);
    answerStarts();
    // Long enough for leftover steps to show, since two of them fall within 1.2 s in the stepping
    // test.
    core::RunLoop::main().runFor(2);
    EXPECT_EQ(log, (Log{"did disappear"}));
    // Transport without media does nothing.
    e->play();
    e->pause();
    e->forward();
    e->next();
    // The extra entry comes from forward(), which restarts the auto-hide time even with nothing to
    // step; play(), pause() and next() add nothing.
    EXPECT_EQ(log, (Log{"did disappear", "reset auto hide"}));
}

// Letting the slider go asks for a right of its own, and the item is replaced only when that is
// granted for the kind of play wanted. For time-shift, acl=1 and a preview both fall short, so the
// live item stays with its old appendix.
TEST_F(StartTest, LiveAndTimeShiftSwitchesReplaceTheItemOnlyWhenGranted) {
    const std::string live = "http://127.0.0.1:9/live/4/playlist.m3u8";
    const std::string shift = live + "?DVR&offset=14400&duration=14400";
    struct Case {
        const char* name;
        double opening;
        double value;            // where the slider is let go
        const char* switchCode;  // the answer to the switch's own request
        const char* switchAppendix;
        std::string url;  // the item afterwards
        size_t didPlay;
    };
    const Case cases[] = {
        {"into time-shift, granted", 0, 0.5, "authResultOk", "?acl=3", shift + "&acl=3", 1},
        {"into time-shift, time-shift refused", 0, 0.5, "authResultOk", "?acl=1", live + "?acl=3", 0},
        {"into time-shift, preview", 0, 0.5, "authResultNeedLoginWithPreview", "?acl=3", live + "?acl=3", 0},
        {"back to live, granted", -600, 1, "authResultOk", "?acl=1", live + "?acl=1", 1},
        {"back to live, refused", -600, 1, "authResultNoRight", "", shift + "&acl=3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->script(live, opensAt(0));
        answerRight("authResultOk", "?acl=3");
        auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), c.opening));
        e->prepareZVPlayerToPlay();
        answerStarts();
        // Changed after the start has been answered, so the start gets acl=3 and the switch sees
        // the answer under test.
        answerRight(c.switchCode, c.switchAppendix);
        log.clear();
        e->didProgressChangedValue(c.value);
        // The mark spans the time from letting go to the answer, and a refusal has to clear it
        // just as a grant does.
        EXPECT_TRUE(e->playerLiveController->isSwitching);
        answerStarts();
        EXPECT_FALSE(e->playerLiveController->isSwitching);
        EXPECT_EQ(liveUrl(e), c.url);
        // Only a switch that replaced the item reports play.
        EXPECT_EQ(countOf(log, "did play"), c.didPlay);
        // The distance follows the slider even when the switch is refused: at 0.5 it is 14400 -
        // 7200 = 7200 s, at 1 it is 0.
        EXPECT_DOUBLE_EQ(e->playerLiveController->timeMoveBetweenNow, 14400 - 14400 * c.value);
    }
}

// Two switches in a row leave two answers on their way. Just the later one may act, so did play is
// counted once; after a stop neither may.
TEST_F(StartTest, OnlyTheLatestSwitchActsAndNoneAfterAStop) {
    const std::string live = "http://127.0.0.1:9/live/5/playlist.m3u8";
    backend->script(live, opensAt(0));
    answerRight("authResultOk", "?acl=3");
    struct Case {
        const char* name;
        bool stop;
        size_t didPlay;
    };
    const Case cases[] = {{"two switches", false, 1}, {"stopped meanwhile", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), 0));
        e->prepareZVPlayerToPlay();
        answerStarts();
        e->switchToTimemovePlayWithLivingUrl();
        e->switchToTimemovePlayWithLivingUrl();
        if (c.stop) e->ZVPlayer_StopAndSetNil();
        log.clear();
        answerStarts();
        EXPECT_EQ(countOf(log, "did play"), c.didPlay);
    }
}

// The new item knows nothing of the old one's place, so that is carried over as a share of the
// range: 0.5 of 3600 s puts the sd item at 1800 s, and the live edge leaves it at 0. The address
// keeps its DVR part when play was in time-shift.
TEST_F(StartTest, ADefinitionChangeResumesWherePlayIs) {
    const std::string sd = "http://127.0.0.1:9/live/6/sd.m3u8";
    const std::string hd = "http://127.0.0.1:9/live/6/hd.m3u8";
    struct Case {
        const char* name;
        double opening;
        double value;
        std::string url;  // the item after the change to level "1"
        double position;  // where the new item is sought to
    };
    const Case cases[] = {
        {"at the live edge", 0, 1, sd + "?acl=3", 0},
        {"half-way into the window", -600, 0.5, sd + "?DVR&offset=14400&duration=14400&acl=3", 1800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& u : {sd, hd}) {
            auto script = opensAt(0);
            script.seekable = {{0, 3600}};
            backend->script(u, script);
        }
        answerRight("authResultOk", "?acl=3");
        auto e =
            watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"sd", sd}, {"hd", hd}}), c.opening));
        e->prepareZVPlayerToPlay();
        answerStarts();
        // The place is worked out from the seekable range, so the change has to wait until the
        // first item has one.
        ASSERT_TRUE(advanceUntil(
            [&] {
                return !e->playerLiveController->viewLiveAVPlayer->player()
                            ->currentItem()
                            ->seekableTimeRanges()
                            .empty();
            },
            5));
        // Replaces the value left by the start, 0.9583 for the opening -600, with the one under
        // test.
        e->playerLiveController->valueTimeshift = c.value;
        e->resetPlayerForOtherBitrate(std::string("1"));
        answerStarts();
        EXPECT_EQ(ZVVideoPlayerTestAccess::strBitriteInUse(*e), "1");
        EXPECT_EQ(liveUrl(e), c.url);
        EXPECT_NEAR(e->playerLiveController->viewLiveAVPlayer->player()->currentTime(), c.position, 1e-6);
    }
}

// One engine goes from VOD to a live channel and on to catch-up. A re-target drops the controller
// of the old type and starts the new medium itself, with no further call to prepareZVPlayerToPlay.
TEST_F(StartTest, ReTargetsEndTheMediaAndStartTheNewOneAtItsPosition) {
    // Key 42 is the window length here. The stored configuration and the portal's answer both give
    // 7200, so the result is the same whichever is read.
    core::Preferences::shared().setDictionary("config", core::Json{{"42", 7200}});
    env->portal().answer("getConfig", Answer::ok({{"4", env->portal().address() + "auth"}, {"42", 7200}}));
    answerRight("authResultOk", "?acl=7");
    backend->script("http://127.0.0.1:9/rec/20260101095000.mp4/playlist.m3u8", opensAt(1));
    const std::string live = "http://127.0.0.1:9/live/7/playlist.m3u8";
    backend->script(live, opensAt(0));
    auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        {episode("P1", "E1", {{"hd", "http://127.0.0.1:9/vod/r.m3u8"}})}, 0, 0, nullptr));
    e->prepareZVPlayerToPlay();
    answerStarts();
    // Held past the re-target, so its view can still be asked whether it was taken off the screen.
    auto oldVod = e->playerVodController;

    e->resetPlayerWithChannelPullScreenInfo(channel("C1", {{"hd", live}}), -600);
    EXPECT_EQ(e->typeMediaPlay(), ZVMediaType::live);
    EXPECT_FALSE(e->playerVodController);
    EXPECT_EQ(oldVod->view()->superview(), nullptr);
    EXPECT_FALSE(e->playerLiveController->shouldAutoplay());
    // The opening -600 is counted from the end of the 7200 s window: 7200 - 600 = 6600.
    EXPECT_EQ(e->startPositionForPlay(), 6600);
    answerStarts();
    EXPECT_EQ(liveUrl(e), live + "?DVR&offset=7200&duration=7200&acl=7");

    auto ch = catchUpChannel();
    auto epg = recordedProgramme();
    auto start = ZVTimeUtil::fullDateForTimeString("20260101100000");
    e->resetPlayerWithPlaybackPullScreenInfo(ch, epg, *start + 300);
    EXPECT_EQ(e->typeMediaPlay(), ZVMediaType::catchUp);
    EXPECT_FALSE(e->playerLiveController);
    answerStarts();
    // 300 s into the programme, whose start lies 600 s into the file.
    EXPECT_DOUBLE_EQ(e->playerPlaybackController->initialPlaybackTime(), 900);
}

TEST_F(StartTest, ReTargetsTakeTheControllersOwnObjectsThoughTheControllerIsReleasedFirst) {
    core::Preferences::shared().setDictionary("config", core::Json{{"42", 7200}});
    env->portal().answer("getConfig", Answer::ok({{"4", env->portal().address() + "auth"}, {"42", 7200}}));
    answerRight("authResultOk", "?acl=7");
    backend->script("http://127.0.0.1:9/rec/20260101095000.mp4/playlist.m3u8", opensAt(1));
    const std::string live = "http://127.0.0.1:9/live/7/playlist.m3u8";
    const std::string vod = "http://127.0.0.1:9/vod/r.m3u8";
    backend->script(live, opensAt(0));
    backend->script(vod, opensAt(0));
    // Each controller is the only owner of what it plays, so a reference into
    // it would dangle once the re-target releases it.
    auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), 0));
    e->prepareZVPlayerToPlay();
    answerStarts();
    // The argument is a member of the very controller that this call releases, so the engine needs
    // its own hold on the channel before it lets the controller go.
    e->resetPlayerWithChannelPullScreenInfo(e->playerLiveController->curLiveInfoWithCurEpg, -600);
    answerStarts();
    ASSERT_EQ(e->typeMediaPlay(), ZVMediaType::live);
    EXPECT_EQ(e->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID, "C1");
    EXPECT_EQ(liveUrl(e), live + "?DVR&offset=7200&duration=7200&acl=7");

    e->resetPlayerWithPlaybackPullScreenInfo(catchUpChannel(), recordedProgramme(),
                                             *ZVTimeUtil::fullDateForTimeString("20260101100000") + 300);
    answerStarts();
    // pb serves just to form the arguments of the next call; that call replaces the controller, so
    // pb must not be used afterwards.
    auto* pb = e->playerPlaybackController.get();
    e->resetPlayerWithPlaybackPullScreenInfo(pb->curPlaybackChannel, pb->curPlaybackEpg,
                                             *ZVTimeUtil::fullDateForTimeString("20260101100000") + 60);
    answerStarts();
    ASSERT_EQ(e->typeMediaPlay(), ZVMediaType::catchUp);
    EXPECT_EQ(e->playerPlaybackController->curPlaybackEpg->startTime, "20260101100000");
    // 60 s into the programme plus the 600 s by which the file starts earlier.
    EXPECT_DOUBLE_EQ(e->playerPlaybackController->initialPlaybackTime(), 660);

    e->resetPlayerWithProgramPullScreenInfo({episode("P1", "E1", {{"hd", vod}})}, 0, 0, std::make_shared<ZVVodInfo>());
    answerStarts();
    // The same for VOD, where a whole list is handed back to the engine. If the list went away
    // with the old controller, the size check below would not find its one episode.
    auto* v = e->playerVodController.get();
    e->resetPlayerWithProgramPullScreenInfo(v->arrProgramItems, 0, 5, v->curVodInfo);
    answerStarts();
    ASSERT_EQ(e->typeMediaPlay(), ZVMediaType::vod);
    ASSERT_EQ(e->playerVodController->arrProgramItems.size(), 1u);
    EXPECT_EQ(e->playerVodController->arrProgramItems[0]->programID, "P1");
}

// ---- progress and its texts ----

// The live item has told its player how far back it can seek.
bool liveWindowOpen(const ZVVideoPlayer& e) {
    // An engine of another type has no live controller, and a live one has no item before its
    // right is granted, so each stage is tested before the next is used.
    auto* c = e.playerLiveController.get();
    auto player = c && c->viewLiveAVPlayer ? c->viewLiveAVPlayer->player() : nullptr;
    if (!player || !player->currentItem()) return false;
    auto ranges = player->currentItem()->seekableTimeRanges();
    // A range of zero length does not count as open, since no position can be worked out from it.
    return !ranges.empty() && ranges.front().duration > 0;
}

// Two lengths are at work. The standing texts use the item's own range of 3600 s: at 0.25 that is
// 900 s on the left and 2700 s on the right. The texts while dragging use the 14400 s window: 3600
// s and 10800 s. At 1 both sides show words instead of times.
TEST_F(StartTest, LiveTextsAndSeeksFollowTheWindow) {
    const std::string live = "http://127.0.0.1:9/live/8/playlist.m3u8";
    auto script = opensAt(0);
    // The range starts at 1000 and not at 0, so a text that added the start to its time would show
    // up.
    script.seekable = {{1000, 3600}};
    backend->script(live, script);
    answerRight("authResultOk", "?acl=3");
    auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), 0));
    e->prepareZVPlayerToPlay();
    answerStarts();
    ASSERT_TRUE(advanceUntil([&] { return liveWindowOpen(*e); }, 5));
    struct Text {
        double value;
        const char *left, *right, *dragLeft, *dragRight;
    };
    const Text texts[] = {
        {1, "时移", "正在直播", "时移", "正在直播"},
        {0.25, "15:00", "45:00", "01:00:00", "03:00:00"},
        {1.3, "时移", "正在直播", "时移", "正在直播"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.value);
        // The stored value is kept within 1 here, while the dragging texts are given the raw 1.3
        // and have to limit it themselves.
        e->playerLiveController->valueTimeshift = std::min(t.value, 1.0);
        EXPECT_EQ(e->getProgressLeftText(), t.left);
        EXPECT_EQ(e->getProgressRightText(), t.right);
        EXPECT_EQ(e->getProgressLeftTextInSlippingWithProgressValue(t.value), t.dragLeft);
        EXPECT_EQ(e->getProgressRightTextInSlippingWithProgressValue(t.value), t.dragRight);
    }
    // Let go at 1 on the live URL: only the stored value, the distance and the report change.
    e->playerLiveController->valueTimeshift = 0.3;
    e->didProgressChangedValue(1.3);
    EXPECT_DOUBLE_EQ(e->playerLiveController->valueTimeshift, 1);
    EXPECT_DOUBLE_EQ(e->playerLiveController->timeMoveBetweenNow, 0);
    // The item was on the live address already, so letting go at the edge does not begin a switch.
    EXPECT_EQ(liveUrl(e), live + "?acl=3");
    EXPECT_FALSE(e->playerLiveController->isSwitching);
}

// A position is the start of the range plus a share of its length: 1000 + 0.5 * 3600 = 2800.
// Leaving out the start would give 1800, which also lies in the range but is the wrong place.
TEST_F(StartTest, ASeekInsideATimeShiftStreamLandsInItsRange) {
    const std::string live = "http://127.0.0.1:9/live/9/playlist.m3u8";
    auto script = opensAt(0);
    script.seekable = {{1000, 3600}};
    backend->script(live, script);
    answerRight("authResultOk", "?acl=3");
    auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), -600));
    e->prepareZVPlayerToPlay();
    answerStarts();
    ASSERT_TRUE(advanceUntil([&] { return liveWindowOpen(*e); }, 5));
    e->didProgressChangedValue(0.5);
    EXPECT_NEAR(e->playerLiveController->viewLiveAVPlayer->player()->currentTime(), 2800, 1e-6);
}

// Progress is measured over the programme, not over the file. The file begins at 09:58:00, so the
// programme lies from 120 s to 3720 s in it. Half of the programme is 120 + 1800 = 1920 s in the
// file and is shown as 30:00.
TEST_F(StartTest, CatchUpProgressIsTheProgrammesOwnPartOfTheFile) {
    answerRight("authResultOk", "?acl=7");
    // The file starts two minutes before the programme and runs past its end.
    const std::string recording = "http://127.0.0.1:9/rec/20260101095800.mp4";
    backend->script(recording + "/playlist.m3u8", opensAt(0, 4000));
    auto epg = recordedProgramme();
    // Takes the place of the recording used in the catch-up tests above, which begins ten minutes
    // before the programme.
    epg->historyUrl = core::Json{{"hd", recording}};
    auto e = watch(ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(catchUpChannel(), epg, std::nullopt));
    e->prepareZVPlayerToPlay();
    answerStarts();
    auto& p = *e->playerPlaybackController;
    ASSERT_TRUE(advanceUntil([&] { return p.loadState() & 1u; }, 5));
    EXPECT_DOUBLE_EQ(p.seeBackBeginTimeBetFileName, 120);
    EXPECT_DOUBLE_EQ(p.seeBackEndTimeBetFileName, 3720);
    e->didProgressChangedValue(0.5);
    EXPECT_NEAR(p.currentPlaybackTime(), 1920, 1e-6);
    EXPECT_EQ(e->getProgressRightText(), "01:00:00");
    EXPECT_EQ(e->getProgressLeftText(), "30:00");
    // A quarter of the programme's 3600 s; a quarter of the 4000 s file would read 16:40.
    EXPECT_EQ(e->getProgressLeftTextInSlippingWithProgressValue(0.25), "15:00");
    // Past the programme's end the player stops and the text shows the programme's length.
    p.setCurrentPlaybackTime(3800);
    // 3800 s is 80 s past the programme's end at 3720, but the file runs on to 4000. The medium
    // has not ended by itself, so the engine has to stop it.
    EXPECT_EQ(e->getProgressLeftText(), "01:00:00");
    EXPECT_EQ(p.playbackState(), 0);
}

// Play after the end starts the programme again at its own beginning: for
// catch-up inside the recording, for VOD at its start and not at the resume
// position it was opened at.
TEST_F(StartTest, PlayAfterTheEndStartsAgainAtTheProgrammesBeginning) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ZVVideoPlayer>()> make;
        // Picks the controller of the case's media type and returns it as the common base, so the
        // loop can treat both alike.
        std::function<media::MoviePlayerController*(ZVVideoPlayer&)> movie;
        const char* appendix;
        double duration, start;
    };
    const std::string recording = "http://127.0.0.1:9/rec/20260101095800.mp4";
    const std::string vod = "http://127.0.0.1:9/vod/again.m3u8";
    const Case cases[] = {
        {"catch-up recorded from two minutes before",
         [&] {
             auto epg = recordedProgramme();
             epg->historyUrl = core::Json{{"hd", recording}};
             return ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(catchUpChannel(), epg, std::nullopt);
         },
         [](ZVVideoPlayer& e) -> media::MoviePlayerController* { return e.playerPlaybackController.get(); }, "?acl=7",
         4000, 120},
        {"vod opened at its resume position",
         [&] {
             return ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
                 {episode("P1", "E1", {{"hd", vod}})}, 0, 30, nullptr);
         },
         [](ZVVideoPlayer& e) -> media::MoviePlayerController* { return e.playerVodController.get(); }, "?t=V", 100, 0},
    };
    backend->script(recording + "/playlist.m3u8", opensAt(0, 4000));
    backend->script(vod, opensAt(0, 100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerRight("authResultOk", c.appendix);
        log.clear();
        auto e = watch(c.make());
        e->prepareZVPlayerToPlay();
        answerStarts();
        auto* m = c.movie(*e);
        ASSERT_TRUE(m);
        ASSERT_TRUE(advanceUntil([&] { return m->loadState() & 1u; }, 5));
        e->play();
        // One second before the end of the medium: 99 s for VOD, and 3999 s for catch-up, which is
        // already past the programme's end at 3720.
        m->setCurrentPlaybackTime(c.duration - 1);
        ASSERT_TRUE(advanceUntil([&] { return countOf(log, "did end") == 1; }, 5));
        EXPECT_EQ(m->playbackState(), media::MoviePlaybackStateStopped);
        log.clear();
        e->playOrPause();
        // Progress is 0 in both cases, though catch-up then stands at 120 s in its file, because
        // the value refers to the programme.
        EXPECT_EQ(countOf(log, "progress 0.0000"), 1u);
        EXPECT_NEAR(m->currentPlaybackTime(), c.start, 1e-6);
        EXPECT_EQ(m->playbackState(), media::MoviePlaybackStatePlaying);
        // Once playing again, the button pauses as ever.
        core::RunLoop::main().runFor(1);
        e->playOrPause();
        EXPECT_EQ(m->playbackState(), media::MoviePlaybackStatePaused);
        // One second has been played since the restart, so the pause finds catch-up at about 121 s
        // and VOD at about 1 s.
        EXPECT_NEAR(m->currentPlaybackTime(), c.start + 1, 0.1);
        // Ends this engine before the next case, which shares the log and the clock with it.
        e->stopAndDismissPlayer();
    }
}

// Asking for the left text does more than return it: while the medium plays, it also reports the
// progress, 30 of 100 s as 0.3000. While paused it just returns the text.
TEST_F(StartTest, VodTextsAndTheReportOfTheLeftText) {
    const std::string url = "http://127.0.0.1:9/vod/texts.m3u8";
    backend->script(url, opensAt(0, 100));
    answerRight("authResultOk", "?t=V");
    auto e = watch(ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        {episode("P1", "E1", {{"hd", url}})}, 0, 30, nullptr));
    e->prepareZVPlayerToPlay();
    answerStarts();
    auto& v = *e->playerVodController;
    ASSERT_TRUE(advanceUntil([&] { return v.loadState() & 1u; }, 5));
    log.clear();
    EXPECT_EQ(e->getProgressLeftText(), "00:30");
    EXPECT_EQ(e->getProgressRightText(), "01:40");
    EXPECT_TRUE(log.empty()) << "no report while paused";
    e->play();
    log.clear();
    // Called for the report it sends; the returned text was checked above.
    e->getProgressLeftText();
    EXPECT_EQ(log, (Log{"progress 0.3000"}));
    EXPECT_EQ(e->getProgressLeftTextInSlippingWithProgressValue(0.5), "00:50");
    // A value above 1 is held at 1, which is the end of the medium at 100 s.
    e->didProgressChangedValue(1.3);
    EXPECT_NEAR(v.currentPlaybackTime(), 100, 1e-6);
}

// For this channel a move back leaves the live item and turns the engine to catch-up of the
// programme now on air. That programme has run for 1000 s, so letting go at 0.5 means 500 s into
// it, which is also 500 s before now.
TEST_F(StartTest, AGatewayChannelsPastPlaysAsCatchUpOfTheProgrammeOnAir) {
    answerRight("authResultOk", "?acl=7");
    const std::string live = "http://127.0.0.1:9/live/10/playlist.m3u8";
    backend->script(live, opensAt(1));
    auto ch = channel("C1", {{"hd", live}});
    ch->liveInfo->from = "2";
    auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(ch, 0));
    e->prepareZVPlayerToPlay();
    answerStarts();
    double now = core::nowWall();
    auto airing = std::make_shared<ZVEpg>();
    airing->startTime = ZVTimeUtil::formatFullDateFromDate(now - 1000);
    airing->endTime = ZVTimeUtil::formatFullDateFromDate(now + 1000);
    auto earlier = std::make_shared<ZVEpg>();
    earlier->startTime = ZVTimeUtil::formatFullDateFromDate(now - 3000);
    earlier->endTime = ZVTimeUtil::formatFullDateFromDate(now - 1000);
    // The programme on air is second in the list, so it has to be found by its times; taking the
    // first would play the one before.
    e->playerLiveController->arrPlayEpg = {earlier, airing};
    e->didProgressChangedValue(0.5);
    EXPECT_EQ(e->typeMediaPlay(), ZVMediaType::catchUp);
    EXPECT_EQ(e->gwGetPlaySeconds(), 500);
    ASSERT_TRUE(e->playerPlaybackController);
    EXPECT_EQ(e->playerPlaybackController->curPlaybackEpg, airing);
    ASSERT_TRUE(e->playerPlaybackController->datePlaybackInitAbsoluteTime);
    // The programme's times pass through texts that hold whole seconds, so up to a second may be
    // lost on the way.
    EXPECT_NEAR(*e->playerPlaybackController->datePlaybackInitAbsoluteTime, now - 500, 1);
}

// The count is a request to /channelTs/ch8, sent for the first move into time-shift after a live
// start. The moves on to 0.4 and 0.3 stay in time-shift and add none.
TEST_F(StartTest, TheFirstMoveIntoTimeShiftAfterALiveStartIsCountedOnce) {
    // The address lies on the test portal, so the counting request ends up in its record; the ch8
    // in the address is the name looked for there.
    const std::string live = env->portal().address() + "dvr/ch8/playlist.m3u8";
    auto script = opensAt(0);
    script.seekable = {{0, 3600}};
    backend->script(live, script);
    answerRight("authResultOk", "?acl=3");
    // Goes through everything recorded so far, and nothing is cleared in between, hence 1 first
    // and 2 after the new start.
    auto counts = [&] {
        size_t n = 0;
        for (const auto& r : env->portal().requests())
            if (r.path.rfind("/channelTs/ch8", 0) == 0) ++n;
        return n;
    };
    auto e = watch(ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1", {{"hd", live}}), 0));
    e->prepareZVPlayerToPlay();
    answerStarts();
    for (double value : {0.5, 0.4, 0.3}) {
        e->didProgressChangedValue(value);
        // Two runs after a move leave room for a request that is itself set off by an answer.
        answerStarts();
        answerStarts();
    }
    EXPECT_EQ(counts(), 1u);
    // A new live start counts again.
    e->setupPlayer(std::nullopt, 0);
    answerStarts();
    e->didProgressChangedValue(0.5);
    answerStarts();
    answerStarts();
    EXPECT_EQ(counts(), 2u);
}

}  // namespace
