// What only real media can show: the frame counter read back from decoded and
// drawn pictures, frame-exact seeks, the appendix on every request, refused
// schemes, the sound path and the pictures of the host view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DeviceFacts.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/media/AudioSink.h"
#include "platform/media/Deinterlacer.h"
#include "platform/media/LivePlayer.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/Reaper.h"
#include "platform/media/UrlRules.h"
#include "platform/media/testing/MediaTestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "testing/streams/TestMedia.h"

namespace media::testing {
namespace {

// Plays generated streams through the real FFmpeg backend and judges the result by the frame
// numbers read back from drawn pictures. Each test makes a movie or a live player, attaches the
// shared probe, moves the main run loop's time with runFor and waits for the workers with waitFor.
// The two are separate: waiting does not advance the playback clock, so a test can hold time still
// while decoding goes on. Probe records pile up until clear() is called, so tests that look at the
// first record clear it right before the step they measure.
class RealMediaTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        harness = std::make_unique<RealHarness>();
        // GTEST_SKIP returns from SetUp, so the backend is not installed and the test body does
        // not run, but TearDown still does; it therefore has to cope with a harness that was made
        // and never used.
        if (!harness->ok()) GTEST_SKIP() << "ffmpeg cannot make the test media";
        Backend::setCurrent(harness->backend());
    }
    void TearDown() override {
        // The harness goes before the base class tears down. The log sink is reset because some
        // tests install a lambda that refers to their own locals, and it must not carry over into
        // the next test.
        harness.reset();
        core::log::resetSink();
        MediaTest::TearDown();
    }

    // Builds a streaming movie with the probe already attached, so no picture can be drawn before
    // the probe listens. Nothing starts here: the caller calls play() or prepareToPlay(). With
    // autoplay false the movie prepares and shows its first picture, which suits tests that seek
    // or inspect without running the clock.
    std::shared_ptr<MoviePlayerController> movie(const std::string& url, bool autoplay = true) {
        auto c = std::make_shared<MoviePlayerController>(url);
        c->setMovieSourceType(MovieSourceTypeStreaming);
        c->setShouldAutoplay(autoplay);
        c->setProbe(probe);
        return c;
    }

    // Waits for the first picture, then plays to the end by moving time.
    bool playToEnd(const std::shared_ptr<MoviePlayerController>& m, std::vector<int>& reasons) {
        // The observer is registered before play(), so a finish that comes at once is still
        // recorded. Reasons are appended rather than overwritten, which lets callers compare with
        // a one-element vector and so also catch a second finish notification.
        auto& nc = core::NotificationCenter::defaultCenter();
        nc.addObserver(this, kMPMoviePlayerPlaybackDidFinishNotification,
                       [&, raw = m.get()](const core::Notification& n) {
                           // Notifications of other players are ignored by comparing the sender's
                           // address; a notification without a movie as its object is dropped as
                           // well.
                           auto* obj = std::any_cast<MoviePlayerController*>(&n.object);
                           if (!obj || *obj != raw) return;
                           auto* r = core::infoGet<int>(n.userInfo, kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
                           // A finish without a reason is stored as -1, so it fails the callers'
                           // comparison instead of passing for a normal end.
                           reasons.push_back(r ? *r : -1);
                       });
        m->play();
        // Time starts moving after the first picture, so slow opening does not eat into the
        // programme. An early finish also ends the wait, which keeps a failing stream from running
        // into the timeout.
        bool ok = waitFor([&] { return probe->count() >= 1 || !reasons.empty(); });
        // One second more than the clip lasts, so the clock passes the last picture. The finish
        // itself may still be on its way from the workers, hence the second wait with its longer
        // limit.
        core::RunLoop::main().runFor(kClipSeconds + 1);
        ok = ok && waitFor([&] { return !reasons.empty(); }, 60);
        // The handler refers to the caller's vector, so it has to be gone before this method
        // returns, whether playback succeeded or not.
        nc.removeObserver(this);
        return ok;
    }

    std::unique_ptr<RealHarness> harness;
    // Shared with the players, so records can still be read after a test has dropped its movie.
    std::shared_ptr<ProbeVideoSink> probe = std::make_shared<ProbeVideoSink>();
};

TEST_F(RealMediaTest, EveryFrameCarriesItsNumberThroughTheEncoderAndBack) {
    std::vector<int> reasons;
    auto m = movie(harness->mp4());
    ASSERT_TRUE(playToEnd(m, reasons));
    EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
    auto records = probe->records();
    // At 25 frames a second record i has to carry counter i and position i / 25, so record 50 sits
    // at 2.0 s. The exact count together with the running number rules out a dropped, repeated or
    // swapped picture.
    ASSERT_EQ(records.size(), static_cast<size_t>(kClipSeconds * 25));
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].counter, static_cast<int>(i)) << "frame " << i;
        ASSERT_NEAR(records[i].position, i / 25.0, 1e-6);
    }
}

// Pictures are decoded on as many threads as the setting allows (by default
// one for a picture this small), and still come whole and in order.
TEST_F(RealMediaTest, DecoderThreadsFollowTheSettingAndKeepEveryFrameInOrder) {
    std::vector<std::string> logged;
    std::mutex m;
    core::log::setSink([&](std::string_view line) {
        // The sink may be called from another thread than the one that reads the lines, so both
        // sides take this mutex.
        std::lock_guard<std::mutex> lock(m);
        logged.emplace_back(line);
    });
    struct Case {
        double setting;  // 0: unset
        // Threads expected in the log: an unset value gives 1, as does an explicit 1, and 3 gives
        // 3.
        int threads;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // Drops the value of the previous round. The setting has to be in place before the player
        // below is made, since the decoder is opened during its playback.
        core::settings::reset();
        if (c.setting > 0) core::settings::set("media.decoderThreads", c.setting);
        {
            std::lock_guard<std::mutex> lock(m);
            logged.clear();
        }
        probe->clear();
        auto item = PlayerItem::create(harness->vodHls());
        auto player = LivePlayer::create(item);
        player->setProbe(probe);
        player->play();
        ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
        core::RunLoop::main().runFor(2.0);
        // Two seconds at 25 frames a second show frames 0 to 50, which is 51 pictures and not 50,
        // because the frame at exactly 2.0 s is due too.
        ASSERT_TRUE(waitFor([&] { return probe->count() >= 51; }));
        auto records = probe->records();
        for (size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i].counter, static_cast<int>(i));
        std::lock_guard<std::mutex> lock(m);
        // The whole line has to match, so a decoder that reports another thread count fails here
        // even when its pictures are in order.
        EXPECT_NE(
            std::find(logged.begin(), logged.end(), "media: h264 decoded on " + std::to_string(c.threads) + " threads"),
            logged.end());
    }
}

TEST_F(RealMediaTest, VirtualClockPresentsExactlyTheFramesWhoseTimeHasCome) {
    // Points at the sink the backend asks for. Ownership leaves with the unique_ptr, so this
    // pointer is good only while the movie that plays through the sink is alive.
    AudioSink* sink = nullptr;
    FfmpegBackend::Options o;
    o.audioSinkFactory = [&] {
        auto s = std::make_unique<SilentAudioSink>();
        sink = s.get();
        return std::unique_ptr<AudioSink>(std::move(s));
    };
    // Replaces the backend from SetUp before the movie is made, so that playback asks this factory
    // for its sound.
    Backend::setCurrent(std::make_shared<FfmpegBackend>(o));
    auto m = movie(harness->mp4());
    m->play();
    ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
    core::RunLoop::main().runFor(2.0);
    // 2.0 s times 25 is frame 50, the latest one due.
    ASSERT_TRUE(waitFor([&] { return probe->last().counter == 50; }));
    // Nothing later comes while time stands still, however long the workers run.
    ASSERT_TRUE(waitFor([&] { return m->loadState() & MovieLoadStatePlaythroughOK; }));
    // By now the stream is buffered far enough to play through, so later frames could be shown if
    // the clock were not obeyed. The count of 51 adds that none of frames 0 to 50 was skipped or
    // shown twice.
    EXPECT_EQ(probe->last().counter, 50);
    EXPECT_EQ(probe->count(), 51u);
    ASSERT_NE(sink, nullptr);
    // Two seconds of 48 kHz sound, within one buffer of it.
    ASSERT_TRUE(waitFor([&] { return sink->playedFrames() >= 96000 - 1024; }));
    // 2 s at 48000 frames a second are 96000. The sound is handed over in blocks, so a distance of
    // up to 1024 frames either way is accepted.
    EXPECT_LE(sink->playedFrames(), 96000 + 1024);
}

TEST_F(RealMediaTest, SeeksAreFrameExact) {
    struct Case {
        const char* name;
        std::string url;
        double target;
        // Chooses the branch below: a movie that seeks to a fraction of a second, or a live player
        // whose seek drops the fraction.
        bool live;  // the live player seeks in whole seconds
    };
    const Case cases[] = {
        {"mp4", harness->mp4(), 5.48, false},
        {"vod programme", harness->vodHls(), 7.2, false},
        {"event window", harness->event(), 2.0, true},
        {"sliding window, by reopening", harness->live(), 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe->clear();
        if (!c.live) {
            auto m = movie(c.url, false);
            m->prepareToPlay();
            ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
            // The picture shown on preparing is discarded, so that record 0 below is the first
            // picture after the seek.
            probe->clear();
            m->setCurrentPlaybackTime(c.target);
            // Read before the run loop gets a turn, while the seek is still under way. A position
            // that kept its old value until the new picture came would make a slider jump back.
            EXPECT_NEAR(m->currentPlaybackTime(), c.target, 1e-9) << "the position reads the target while seeking";
            ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
            // 5.48 * 25 is 137 and 7.2 * 25 is 180, but the products may land a hair below the
            // whole number; adding 0.5 before the cast keeps truncation from giving 136 or 179.
            EXPECT_EQ(probe->records()[0].counter, static_cast<int>(c.target * 25 + 0.5));
            EXPECT_NEAR(m->currentPlaybackTime(), c.target, 0.02);
        } else {
            auto item = PlayerItem::create(c.url);
            auto player = LivePlayer::create(item);
            player->setProbe(probe);
            // play() is not called: a live player brings its first picture by itself, which is
            // enough to seek from.
            ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
            probe->clear();
            // A target of 2.0 is asked for as 2.7 and has to land on second 2, frame 50; 1.0 is
            // asked for as 1.7 and lands on frame 25. Rounding instead of truncating would give
            // frames 75 and 50.
            player->seekToTime(c.target + 0.7);  // truncated to whole seconds
            ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
            EXPECT_EQ(probe->records()[0].counter, static_cast<int>(c.target * 25));
            EXPECT_NEAR(probe->records()[0].position, c.target, 1e-6);
        }
    }
}

// A live window is watched for as long as it moves; once its origin stops
// adding segments the item fails after a few target durations (1 s here)
// instead of reloading the same window for ever.
TEST_F(RealMediaTest, ALiveWindowThatStopsAdvancingFailsAfterAFewTargetDurations) {
    struct Case {
        const char* name;
        std::string url;
    } cases[] = {
        {"sliding window", harness->live()},
        {"event window", harness->event()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round moved the window forward, so each round first takes it back by far
        // more steps than a round makes.
        harness->origin().advance("1", -1000);
        auto item = PlayerItem::create(c.url);
        auto player = LivePlayer::create(item);
        player->play();
        ASSERT_TRUE(waitFor([&] { return item->status() == PlayerItem::StatusReadyToPlay; }));
        // Six seconds of the viewer's time while the window moves: no failure.
        for (int i = 0; i < 4; ++i) {
            // Four rounds of 1.5 s make the six seconds. The window moves after each of them, so
            // the gap between two moves stays below the few target durations that count as a
            // stall.
            core::RunLoop::main().runFor(1.5);
            harness->slide();
        }
        EXPECT_EQ(item->status(), PlayerItem::StatusReadyToPlay);
        // The viewer's time goes on beside the real time the reloads run on:
        // a reload that saw the last move late (a loaded machine) is then
        // still followed by the few target durations on both clocks. Bounded
        // at a minute of the viewer's time.
        bool failed = false;
        for (int i = 0; i < 600 && !failed; ++i) {
            core::RunLoop::main().runFor(0.1);
            // Each turn gives 0.1 s of the viewer's time and then up to 0.1 s of real waiting, so
            // 600 turns bound both clocks at about a minute. The loop ends at the first failure
            // seen.
            failed = waitFor([&] { return item->status() == PlayerItem::StatusFailed; }, 0.1);
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(item->error(), "the live window stopped advancing");
        // The player is let go before settling, so that its work is wound up before the next round
        // moves the same origin's window back.
        player.reset();
        settle();
    }
}

// A cable channel's interlaced MPEG-2 comes to the screen as progressive
// pictures, every frame at its time; with the setting off the woven frames
// (combs on every motion) are shown as decoded.
TEST_F(RealMediaTest, InterlacedPicturesAreDeinterlacedUnlessTurnedOff) {
    const std::string path = harness->media().folder + "/interlaced.ts";
    // The clip is made only if it is not there yet. It lasts two seconds, which is where the 50
    // pictures below come from.
    ASSERT_TRUE(core::files::exists(path) || zvtest::makeInterlacedClip(path, 352, 288, 2));
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "deinterlaced" : "as decoded");
        // Set before the movie is made, so the whole round runs with one value.
        core::settings::set("media.deinterlace", on);
        std::mutex mutex;
        std::vector<double> combs;
        auto m = movie(harness->origin().url("/interlaced.ts"));
        auto surface = m->surface();
        // The hook is stored in the surface, so it holds a plain pointer; a shared one would make
        // the surface keep itself alive. It can run while the test reads the list, hence the
        // mutex.
        surface->setPresentHook([&, raw = surface.get()] {
            auto f = raw->latest();
            // A surface can be presented without a picture; that would add no measurement and must
            // not be counted.
            if (!f.picture) return;
            std::lock_guard lock(mutex);
            combs.push_back(media::testing::combing(f.picture->frame()));
        });
        std::vector<int> reasons;
        probe->clear();
        ASSERT_TRUE(playToEnd(m, reasons));
        EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
        // The movie is gone and its work settled before the measurements are read, so no late
        // picture changes the list while it is being sorted.
        m.reset();
        settle();
        std::lock_guard lock(mutex);
        ASSERT_EQ(combs.size(), 50u) << "every frame once";
        std::sort(combs.begin(), combs.end());
        // After sorting, the last value is the worst, so with the setting on every picture has to
        // stay below 1.0. With it off the middle value, index 25 of 50, is used, because a picture
        // with little motion may show few combs.
        if (on) EXPECT_LT(combs.back(), 1.0) << "the most combed picture";
        else EXPECT_GT(combs[combs.size() / 2], 1.5) << "the median picture";
    }
}

TEST_F(RealMediaTest, RecordingsTrimmedByTimeAndMasterPlaylistsPlayAsProgrammes) {
    struct Case {
        const char* name;
        std::string url;
        double duration;
        // The trimmed recording starts 3000 ms in, and 3 s * 25 is frame 75; its length of 4000 ms
        // gives the duration of 4. The untrimmed forms start at frame 0.
        int firstCounter;
    } cases[] = {
        {"recording, trimmed",
         harness->origin().url("/rec/20260101000000.mp4/playlist.m3u8?wowzaplaystart=3000&wowzaplayduration=4000"), 4,
         75},
        {"recording, whole", harness->origin().url("/rec/20260101000000.mp4/playlist.m3u8"), kClipSeconds, 0},
        {"master playlist with two levels", harness->origin().url("/master.m3u8"), kClipSeconds, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe->clear();
        auto m = movie(c.url, false);
        m->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return m->isPreparedToPlay() && probe->count() >= 1; }));
        EXPECT_NEAR(m->duration(), c.duration, 0.1);
        EXPECT_EQ(probe->records()[0].counter, c.firstCounter);
        // Frame 75 of the recording is at position 0 here: the position counts from the start of
        // the trimmed programme, not of the recording.
        EXPECT_NEAR(probe->records()[0].position, 0, 1e-6) << "a programme's time starts at its first picture";
    }
}

// A downloaded programme is a playlist on disk: it plays by its path to the end,
// and its session closes what it opened (the top playlist is read from memory).
TEST_F(RealMediaTest, ALocalPlaylistPlaysToItsEndAndClosesCleanly) {
    // Built by hand because movie() sets the streaming source type, while a path on disk needs the
    // file type.
    auto m = std::make_shared<MoviePlayerController>(harness->media().counter.folder + "/" +
                                                     harness->media().counter.vodDir + "/playlist.m3u8");
    m->setMovieSourceType(MovieSourceTypeFile);
    m->setShouldAutoplay(true);
    m->setProbe(probe);
    m->prepareToPlay();
    std::vector<int> reasons;
    ASSERT_TRUE(playToEnd(m, reasons));
    EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
    ASSERT_FALSE(probe->records().empty());
    EXPECT_EQ(probe->records().front().counter, 0);
    m->stop();
    m.reset();
    Reaper::shared().drain();
}

// The accelerated clock of long programmes and benchmarks jumps to each frame
// as soon as it is decoded, but never past a stream still decoding: every
// picture is shown at its own time, in step with the sound.
TEST_F(RealMediaTest, AnAcceleratedClockShowsEveryPictureAtItsOwnTime) {
    FfmpegBackend::Options o;
    // Both parts of the backend are replaced: the clock that jumps, and a silent sink so that no
    // sound device sets the pace.
    o.timeSource = TimeSource::accelerated();
    o.audioSinkFactory = [] { return std::unique_ptr<AudioSink>(new SilentAudioSink()); };
    Backend::setCurrent(std::make_shared<FfmpegBackend>(o));
    for (const std::string& url : {harness->vodHls(), harness->mp4()}) {
        SCOPED_TRACE(url);
        probe->clear();
        std::vector<int> reasons;
        auto m = movie(url);
        ASSERT_TRUE(playToEnd(m, reasons));
        EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
        auto records = probe->records();
        ASSERT_EQ(records.size(), static_cast<size_t>(kClipSeconds * 25));
        // The clock does not have to start at zero, so the first record gives the distance between
        // clock and position, and each later one has to keep it. A picture at 3.0 s must be shown
        // exactly 3.0 s of clock after the first; a clock that ran ahead of decoding would widen
        // the distance.
        const double offset = records[0].clock - records[0].position;
        for (const auto& r : records) ASSERT_NEAR(r.clock - r.position, offset, 1e-6) << "frame " << r.counter;
        m->stop();
        m.reset();
        settle();
    }
}

// The appendix is an access token: it must reach every request of its origin,
// and no other origin.
TEST_F(RealMediaTest, TheAppendixReachesEveryRequestOfItsOriginAndNoOther) {
    auto& origin = harness->origin();
    // From here on the origin answers 403 to a request that lacks either item, so reaching the end
    // is itself proof that the segments were asked for with the appendix.
    origin.requireItems({"t=A", "acl=3"});
    const std::string appendix = "?t=A&acl=3";
    {
        std::vector<int> reasons;
        auto m = movie(joinAppendix(harness->vodHls(), appendix));
        // The joined URL covers the top playlist alone; this call hands over the appendix for the
        // requests that follow from it. Both are needed.
        m->setNestedRequestQuery(appendix);
        ASSERT_TRUE(playToEnd(m, reasons))
            << probe->count() << " " << m->loadState() << " " << m->currentPlaybackTime();
        EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded}) << "a request without it got 403";
        EXPECT_EQ(probe->count(), static_cast<size_t>(kClipSeconds * 25));
    }
    {
        // A live window through several reloads.
        origin.clearLog();
        auto item = PlayerItem::create(joinAppendix(harness->live(), appendix));
        item->setNestedRequestQuery(appendix);
        auto player = LivePlayer::create(item);
        player->play();
        ASSERT_TRUE(waitFor([&] { return item->status() == PlayerItem::StatusReadyToPlay; }));
        for (int i = 0; i < 3; ++i) harness->slide();
        ASSERT_TRUE(waitFor([&] {
            auto r = item->seekableTimeRanges();
            // Three moves of one second bring the start of the window to about 3 s; 2.9 leaves
            // room for rounding. The range can only get there through playlists loaded again after
            // the moves.
            return !r.empty() && r[0].start >= 2.9;
        }));
        EXPECT_NE(item->status(), PlayerItem::StatusFailed);
    }
    size_t playlists = 0, segments = 0;
    for (const auto& r : origin.requests()) {
        SCOPED_TRACE(r.path);
        EXPECT_NE(r.query.find("t=A"), std::string::npos);
        EXPECT_NE(r.query.find("acl=3"), std::string::npos);
        playlists += r.path.find(".m3u8") != std::string::npos;
        segments += r.path.find(".ts") != std::string::npos;
    }
    EXPECT_GE(playlists, 4u) << "reloads";
    EXPECT_GE(segments, 4u);

    // A segment on a second origin carries nothing.
    zvtest::StreamOrigin other(harness->media().folder);
    // One relative segment and one absolute URL to the second origin, so a single programme
    // crosses the boundary between them.
    origin.setText("/mixed/playlist.m3u8",
                   "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1.0,\nseg0.ts\n"
                   "#EXTINF:1.0,\n" +
                       other.url("/vod/seg1.ts") + "\n#EXT-X-ENDLIST\n");
    // The relative name resolves beside the playlist, under /mixed/, so the segment is put there
    // too.
    origin.setText("/mixed/seg0.ts", *core::files::readFile(harness->media().folder + "/vod/seg0.ts"));
    std::vector<int> reasons;
    auto m = movie(joinAppendix(origin.url("/mixed/playlist.m3u8"), appendix));
    m->setNestedRequestQuery(appendix);
    probe->clear();
    ASSERT_TRUE(playToEnd(m, reasons)) << probe->count() << " " << m->loadState() << " " << other.requests().size()
                                       << " " << origin.requests().size();
    EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
    auto seen = other.requests();
    // Exactly one request: the segment is neither probed nor asked for a second time, with or
    // without the appendix. The empty query shows that the token was left out.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/vod/seg1.ts");
    EXPECT_EQ(seen[0].query, "");
    // Two segments of one second at 25 frames a second; the second half proves that the segment
    // without the appendix was really played.
    EXPECT_EQ(probe->count(), 50u);
}

// Of a variant's audio renditions only the one a player takes is opened:
// AUTOSELECT in the device's language, else the DEFAULT one. It plays with
// the variant's pictures.
TEST_F(RealMediaTest, TheAudioRenditionOfTheDevicesLanguageIsTheOneOpened) {
    ASSERT_TRUE(zvtest::makeAudioRenditionForm(harness->media().counter));
    struct Case {
        const char* language;
        // The path prefix that must be requested, next to the one that must not. "zh-Hans" finds
        // the zh rendition by language; "fr-FR" matches neither, so the default, en, is taken.
        const char* kept;
        const char* passed;
    } cases[] = {
        {"zh-Hans", "/renditions/zh/", "/renditions/en/"},
        {"fr-FR", "/renditions/en/", "/renditions/zh/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        core::DeviceFacts facts;
        facts.language = c.language;
        core::setDevice(facts);
        harness->origin().clearLog();
        probe->clear();
        auto m = movie(harness->origin().url("/renditions/master.m3u8"), false);
        m->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
        size_t kept = 0;
        for (const auto& r : harness->origin().requests()) {
            // rfind with position 0 tests for a prefix: it yields 0 only when the path starts with
            // the text.
            EXPECT_NE(r.path.rfind(c.passed, 0), 0u) << r.path;
            kept += r.path.rfind(c.kept, 0) == 0;
        }
        EXPECT_GE(kept, 2u) << "its playlist and a segment";
        m->stop();
        m.reset();
        settle();
    }
    // The device facts are global, so the language set here would otherwise reach the tests that
    // follow.
    core::resetDevice();
}

// Of a multi-variant playlist only the variant that plays is opened: the
// highest bandwidth the setting allows, wherever it is listed, and nothing of
// the others is fetched to probe it.
TEST_F(RealMediaTest, OnlyTheChosenVariantOfAMasterPlaylistIsOpened) {
    ASSERT_TRUE(zvtest::makeStreamForms(harness->media().counter));
    auto& origin = harness->origin();
    // The higher bandwidth is listed second, so a player that simply takes the first entry fails
    // the unset case.
    origin.setText("/variants.m3u8",
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\nvod/playlist.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=160x90\nhevc/playlist.m3u8\n");
    struct Case {
        double maxBitrate;  // 0: unset
        const char* plays;
        const char* untouched;
    } cases[] = {{0, "/hevc/", "/vod/"}, {500000, "/vod/", "/hevc/"}, {100000, "/vod/", "/hevc/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBitrate);
        core::settings::reset();
        if (c.maxBitrate > 0) core::settings::set("media.maxBitrate", c.maxBitrate);
        origin.clearLog();
        probe->clear();
        auto m = movie(origin.url("/variants.m3u8"), false);
        m->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return m->isPreparedToPlay() && probe->count() >= 1; }));
        EXPECT_EQ(probe->records()[0].counter, 0);
        size_t played = 0;
        for (const auto& r : origin.requests()) {
            // One request to the other variant is enough to fail, even if its pictures are never
            // shown.
            EXPECT_EQ(r.path.find(c.untouched), std::string::npos) << r.path;
            played += r.path.find(c.plays) != std::string::npos;
        }
        EXPECT_GE(played, 2u);
        m->stop();
        m.reset();
        settle();
    }
}

// Edge nodes are handed out by redirects: relative URIs resolve against where
// the playlist finally came from, on the same host and on another one, and the
// appendix follows the programme to the host it was sent to.
TEST_F(RealMediaTest, RedirectedPlaylistsResolveAgainstTheirTarget) {
    auto& origin = harness->origin();
    // A second loopback address, so a redirect to it changes the host and not just the port.
    zvtest::StreamOrigin edge(harness->media().folder, "127.0.0.2");
    const std::string appendix = "?t=A";
    // The edge refuses requests without the token, so the third case can only reach its end if the
    // appendix is also added to the segments asked for there.
    edge.requireItems({"t=A"});
    origin.setRedirect("/hop/playlist.m3u8", "/vod/playlist.m3u8");
    origin.setRedirect("/hop/master.m3u8", "/master.m3u8", 301);
    origin.setRedirect("/edge/playlist.m3u8", edge.url("/vod/playlist.m3u8"), 302, true);
    // Same server and port under another host name, so the redirect's target differs from the
    // first URL as text alone.
    origin.setRedirect("/named/playlist.m3u8",
                       "http://localhost:" + std::to_string(origin.port()) + "/vod/playlist.m3u8");
    struct Case {
        const char* name;
        std::string url;
        std::string appendix;
    } cases[] = {
        {"same host", origin.url("/hop/playlist.m3u8"), ""},
        {"master, moved for good", origin.url("/hop/master.m3u8"), ""},
        {"another host, token carried", joinAppendix(origin.url("/edge/playlist.m3u8"), appendix), appendix},
        {"the same address by name", origin.url("/named/playlist.m3u8"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe->clear();
        std::vector<int> reasons;
        auto m = movie(c.url);
        if (!c.appendix.empty()) m->setNestedRequestQuery(c.appendix);
        ASSERT_TRUE(playToEnd(m, reasons));
        EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
        EXPECT_EQ(probe->count(), static_cast<size_t>(kClipSeconds * 25));
        m->stop();
        m.reset();
        settle();
    }
    // With segments of one second, at least one request per second of the clip has to arrive here.
    EXPECT_GE(edge.requests().size(), static_cast<size_t>(kClipSeconds)) << "the segments came from the edge";
    // A segment resolved against the URL first asked for, instead of the redirect's target, would
    // show up as /hop/seg.
    for (const auto& r : origin.requests()) EXPECT_EQ(r.path.find("/hop/seg"), std::string::npos) << r.path;
}

// A playlist past the cap is refused with its reason, never cut (a cut VOD
// would lose its end mark and play as a live window); a key that cannot be
// fetched is named as the cause.
TEST_F(RealMediaTest, OverLongPlaylistsAndMissingKeysFailWithTheirReason) {
    // Both caps are lowered to keep the texts small. They have to be set before the items are
    // made.
    core::settings::set("media.maxPlaylistBytes", 64 * 1024);
    core::settings::set("media.maxPlaylistEntries", 500);
    auto& origin = harness->origin();
    std::string longText = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    std::string manyText = longText;
    // Each entry takes 235 bytes, so the text passes 64 KB after about 305 entries, well below the
    // cap of 500: the byte cap alone is hit.
    while (longText.size() < 70 * 1024)
        longText += "#EXTINF:1.0,\n/vod/seg0.ts?padding=" + std::string(200, 'x') + "\n";
    // The opposite case: 600 entries of 26 bytes come to some 15.6 KB, so the entry cap alone is
    // hit.
    for (int i = 0; i < 600; ++i) manyText += "#EXTINF:1.0,\n/vod/seg0.ts\n";
    longText += "#EXT-X-ENDLIST\n";
    manyText += "#EXT-X-ENDLIST\n";
    origin.setText("/long/playlist.m3u8", longText);
    origin.setText("/many/playlist.m3u8", manyText);
    // The key's URI resolves to /locked/keys/k1.key, for which nothing is set up, so the origin
    // answers 404. The segment itself exists, which leaves the key as the one cause of the
    // failure.
    origin.setText("/locked/playlist.m3u8",
                   "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                   "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k1.key\",IV=0x00000000000000000000000000000001\n"
                   "#EXTINF:1.0,\n/vod/seg0.ts\n#EXT-X-ENDLIST\n");
    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"too many bytes", "/long/playlist.m3u8", "the playlist is longer than 65536 bytes"},
        {"too many entries", "/many/playlist.m3u8", "the playlist has more than 500 entries"},
        {"a key answering 404", "/locked/playlist.m3u8", "the key could not be fetched (HTTP 404)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = PlayerItem::create(origin.url(c.path));
        auto player = LivePlayer::create(item);
        player->play();
        ASSERT_TRUE(waitFor([&] { return item->status() == PlayerItem::StatusFailed; }));
        EXPECT_NE(item->error().find(c.reason), std::string::npos) << item->error();
        EXPECT_EQ(probe->count(), 0u);
    }
}

TEST_F(RealMediaTest, PlaylistsNamingOtherSchemesFailWithoutReadingAFile) {
    std::vector<std::string> logged;
    core::log::setSink([&](std::string_view line) { logged.emplace_back(line); });
    // A real segment that decodes well: were it opened, pictures would reach the probe. The zero
    // count below therefore means it was not played, not that it was unplayable.
    const std::string secret = harness->media().folder + "/vod/seg0.ts";
    struct Case {
        const char* name;
        std::string segment;
    } cases[] = {
        {"file", "file://" + secret},
        {"concat", "concat:" + secret + "|" + secret},
        {"data", "data:video/mp2t;base64,AAAA"},
        {"bare path", secret},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("/schemes/") + c.name + ".m3u8";
        harness->origin().setText(path, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:1.0,\n" +
                                            c.segment + "\n#EXT-X-ENDLIST\n");
        std::vector<int> reasons;
        probe->clear();
        auto m = movie(harness->origin().url(path));
        auto& nc = core::NotificationCenter::defaultCenter();
        nc.addObserver(this, kMPMoviePlayerPlaybackDidFinishNotification, [&](const core::Notification& n) {
            auto* r = core::infoGet<int>(n.userInfo, kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
            reasons.push_back(r ? *r : -1);
        });
        m->play();
        // Time is not moved here: the refusal has to arrive from opening the stream, without the
        // clock running.
        ASSERT_TRUE(waitFor([&] { return !reasons.empty(); }));
        nc.removeObserver(this);
        EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackError});
        EXPECT_EQ(probe->count(), 0u) << "nothing of the file was shown";
    }
    // The log must not carry the local path either, so an error message may name the refusal but
    // not the full address.
    for (const auto& line : logged) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(RealMediaTest, DeviceOutputWithoutADeviceFallsBackToSilence) {
    core::settings::set("media.audioOutput", "device");
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The variable names a driver SDL does not have, so opening a device fails. It is read while
    // the sink is made, which is why it is set before and removed right after.
    auto sink = AudioSink::makeDefault();
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(sink, nullptr);
    EXPECT_NE(dynamic_cast<SilentAudioSink*>(sink.get()), nullptr);

    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<int> reasons;
    auto m = movie(harness->mp4());
    // The result is kept in a variable because a failing ASSERT returns at once, and the variable
    // has to be removed first: the environment belongs to the whole process.
    bool ok = playToEnd(m, reasons);
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(ok);
    EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
}

// Pictures of the host view, read back from the rendered pixels.
class PictureTest : public RealMediaTest {
protected:
    std::shared_ptr<ui::Image> render(ui::View& host, const std::string& name) {
        // A scale of 1 makes one point one pixel, so the coordinates the tests use for views and
        // for pixels are the same.
        auto img = ui::Renderer::render(host, 1);
        if (const char* dir = std::getenv("ZV_PNG_DIR")) {
            std::string data = img->pngData();
            std::FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
            // Writing the PNG is an aid for looking at the picture; a file that cannot be opened
            // is passed over and the test goes on with the image in memory.
            if (f) {
                std::fwrite(data.data(), 1, data.size(), f);
                std::fclose(f);
            }
        }
        return img;
    }
    static bool black(const ui::Image& img, int x, int y) {
        auto p = img.pixel(x, y);
        // Nearly black counts as black, with each channel below 16, so small deviations from
        // conversion do not matter.
        return p.r < 16 && p.g < 16 && p.b < 16;
    }
    std::shared_ptr<ui::View> host(int w, int h) {
        auto v = std::make_shared<ui::View>();
        v->setFrame({{0, 0}, {double(w), double(h)}});
        return v;
    }
};

TEST_F(PictureTest, VodAfterSeekShowsTheFrameOfThatTime) {
    auto m = movie(harness->vodHls(), false);
    auto h = host(160, 90);
    // The view covers the host from its corner, so the counter strip of the picture can be read at
    // 0, 0.
    m->view()->setFrame(h->bounds());
    h->addSubview(m->view());
    m->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
    probe->clear();
    m->setCurrentPlaybackTime(12);
    ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
    auto img = render(*h, "player-vod-after-seek.png");
    // 12 s * 25 is frame 300. It is read from the rendered view, so it also shows that the view
    // was given the picture from after the seek and not the one from preparing.
    EXPECT_EQ(media::testing::readFrameCounter(*img, 0, 0), 300);
}

TEST_F(PictureTest, LiveFitHasBarsAndFillHasNone) {
    auto item = PlayerItem::create(harness->live());
    auto player = LivePlayer::create(item);
    player->setProbe(probe);
    ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
    // The host is 30 rows taller than the 160 by 90 picture, which gives bars of 15 rows when the
    // picture is fitted.
    auto h = host(160, 120);
    auto layer = std::make_shared<PlayerLayerView>();
    layer->setFrame(h->bounds());
    layer->setPlayer(player);
    h->addSubview(layer);

    layer->setVideoGravity(PlayerLayerView::kResizeAspect);
    auto fit = render(*h, "player-live-fit.png");
    // Rows 0 and 14 are the ends of the upper bar, 105 and 119 those of the lower; the picture
    // fills rows 15 to 104. Testing both edges catches a picture that is off by one row.
    for (int y : {0, 14, 105, 119}) EXPECT_TRUE(black(*fit, 80, y)) << "bar row " << y;
    EXPECT_FALSE(black(*fit, 5, 15 + 6)) << "the strip's first block starts the picture at row 15";
    EXPECT_EQ(media::testing::readFrameCounter(*fit, 0, 15), probe->last().counter);

    layer->setVideoGravity(PlayerLayerView::kResizeAspectFill);
    EXPECT_EQ(layer->videoGravity(), "AVLayerVideoGravityResizeAspectFill");
    auto fill = render(*h, "player-live-fill.png");
    int blackRows = 0;
    for (int y = 0; y < 120; ++y) {
        bool row = true;
        for (int x = 0; x < 160; x += 8) row = row && black(*fill, x, y);
        // A row counts as black when its 20 samples, one in every 8 pixels, are all black; a dark
        // spot in the picture is therefore not taken for a bar.
        blackRows += row;
    }
    EXPECT_EQ(blackRows, 0);
}

TEST_F(PictureTest, FailedPlaybackIsBlack) {
    auto m = movie(harness->missing());
    auto h = host(160, 90);
    m->view()->setFrame(h->bounds());
    h->addSubview(m->view());
    bool finished = false;
    core::NotificationCenter::defaultCenter().addObserver(this, kMPMoviePlayerPlaybackDidFinishNotification,
                                                          [&](const core::Notification&) { finished = true; });
    m->play();
    // Rendered only after the finish has been reported, so the picture is that of the failed state
    // and not of a player still opening.
    ASSERT_TRUE(waitFor([&] { return finished; }));
    core::NotificationCenter::defaultCenter().removeObserver(this);
    auto img = render(*h, "player-failed.png");
    for (int y = 0; y < 90; y += 10)
        for (int x = 0; x < 160; x += 10) EXPECT_TRUE(black(*img, x, y)) << x << "," << y;
}

}  // namespace
}  // namespace media::testing

namespace media::testing {
namespace {

// SDL's disk driver takes exactly what a device would play, as fast as it comes.
TEST_F(RealMediaTest, DeviceOutputPlaysTheToneAtItsLevelAndLength) {
    const std::string out = harness->media().folder + "/out.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    core::settings::set("media.audioOutput", "device");
    AudioSink* sink = nullptr;
    FfmpegBackend::Options o;
    o.timeSource = TimeSource::accelerated();
    // Takes the sink the settings choose and keeps a plain pointer to it on the way, to read its
    // progress later.
    o.audioSinkFactory = [&] {
        auto s = AudioSink::makeDefault();
        sink = s.get();
        return s;
    };
    Backend::setCurrent(std::make_shared<FfmpegBackend>(o));
    std::vector<int> reasons;
    auto m = movie(harness->mp4());
    bool ended = playToEnd(m, reasons);
    // sink stays null when playback never asked for sound, so it is tested before the cast. A
    // fallback to silence would leave no file to measure and has to be told apart here.
    bool isDevice = sink && dynamic_cast<SdlAudioSink*>(sink);
    // Everything written has been played once the device's queue is empty.
    bool drained =
        isDevice && waitFor([&] { return sink->playedFrames() >= static_cast<int64_t>(kClipSeconds * 48000) - 2048; });
    // Letting the movie go closes the device and with it the file, so this comes before the file
    // is read. The pointer in sink must not be used from here on. The checks wait until the
    // environment is restored, since a failing ASSERT would leave the test early.
    m.reset();
    settle();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIODELAY");
    ASSERT_TRUE(ended);
    ASSERT_TRUE(isDevice) << "the disk driver opens a device";
    ASSERT_TRUE(drained);

    auto raw = core::files::readFile(out);
    ASSERT_TRUE(raw);
    std::remove(out.c_str());
    const auto* samples = reinterpret_cast<const int16_t*>(raw->data());
    // Four bytes a frame: two channels of 16 bits, interleaved. Only the left one, at index 2 * i,
    // is looked at.
    size_t frames = raw->size() / 4;
    // The driver writes silence (zeros) wherever the queue ran short; the tone
    // is what is not silence.
    size_t tone = 0, crossings = 0;
    int peak = 0;
    int previous = 0;
    for (size_t i = 0; i < frames; ++i) {
        int l = samples[2 * i];
        // Skipped zeros leave previous as it was, so a gap of silence does not count as a crossing
        // by itself. A tone sample that happens to be zero is skipped too, which the tolerances
        // below absorb.
        if (l == 0) continue;
        ++tone;
        peak = std::max(peak, std::abs(l));
        if (previous != 0 && (previous < 0) != (l < 0)) ++crossings;
        previous = l;
    }
    double seconds = tone / 48000.0;
    // Counts what is left after the silence, so padding cannot make up for lost sound. Two per
    // cent leaves room for the encoder's edges and skipped zeros.
    EXPECT_NEAR(seconds, kClipSeconds, kClipSeconds * 0.02);
    // The generator's level, an eighth of full scale, through the encoder.
    EXPECT_GT(peak, 3000);
    // An eighth of 32768 is 4096, and the bounds lie around it: half the level, about 2048, or
    // double, about 8192, would both fail.
    EXPECT_LT(peak, 4600);
    // A sine changes sign twice a period, so 1000 periods a second give 2000 crossings. Sound
    // played at the wrong rate, or with pieces missing, shows up here.
    EXPECT_NEAR(crossings / seconds, 2000, 40) << "1 kHz";
}

}  // namespace
}  // namespace media::testing
