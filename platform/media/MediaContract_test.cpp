// One table of behaviours, run against the scripted fake and the FFmpeg core
// over the loopback origin, so the fake keeps pace with the real thing.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Json.h"
#include "platform/media/LivePlayer.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/testing/MediaTestSupport.h"

namespace media::testing {
namespace {

// Collects the notifications of one controller, in order, for a test to compare. The callbacks
// capture `this`, so a Recorder has to stay where it was built until its destructor has removed
// them. It must be built on the main thread, because offMain is measured against the thread that
// constructed it.
struct Recorder {
    std::vector<std::string> events;
    std::vector<int> finishReasons;
    bool offMain = false;
    std::thread::id main = std::this_thread::get_id();
    std::vector<core::NotificationCenter::Token> tokens;
    // Used for comparing addresses and never dereferenced.
    MoviePlayerController* only = nullptr;

    void listen(MoviePlayerController* c) {
        only = c;
        auto& nc = core::NotificationCenter::defaultCenter();
        for (const char* name :
             {kMPMoviePlayerLoadStateDidChangeNotification, kMPMoviePlayerPlaybackDidFinishNotification,
              kMPMediaPlaybackIsPreparedToPlayDidChangeNotification,
              kMPMoviePlayerPlaybackStateDidChangeNotification}) {
            tokens.push_back(nc.addObserver(this, name, [this, name](const core::Notification& n) {
                // The pointer form of any_cast gives null for another type instead of throwing, so
                // foreign senders are passed over. The center is shared, and a test may have two
                // movies alive at once, each with its own Recorder.
                auto* obj = std::any_cast<MoviePlayerController*>(&n.object);
                if (!obj || *obj != only) return;
                if (std::this_thread::get_id() != main) offMain = true;
                events.push_back(name);
                if (std::string(name) == kMPMoviePlayerPlaybackDidFinishNotification) {
                    auto* r = core::infoGet<int>(n.userInfo, kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
                    // A finish without a reason is recorded as -1, so it fails the comparison
                    // instead of going unseen.
                    finishReasons.push_back(r ? *r : -1);
                }
            }));
        }
    }
    ~Recorder() { core::NotificationCenter::defaultCenter().removeObserver(this); }
};

// The tests run once per backend name listed at the end. The fixture is new for each run, but
// within one test its movies share a single probe, so picture counts continue from one movie to
// the next unless the probe is cleared.
class Contract : public BackendTest {
protected:
    std::shared_ptr<MoviePlayerController> movie(const std::string& url) {
        auto c = std::make_shared<MoviePlayerController>(url);
        c->setMovieSourceType(MovieSourceTypeStreaming);
        // Set before anything is opened, so the very first picture is recorded too.
        c->setProbe(probe);
        return c;
    }

    std::shared_ptr<ProbeVideoSink> probe = std::make_shared<ProbeVideoSink>();
};

TEST_P(Contract, ItemReportsNotLikelyDuringObserveThenReadyWithItsSeekableRange) {
    struct Case {
        const char* name;
        std::string url;
        double start, duration;
    };
    const Case cases[] = {
        {"vod", harness->vodHls(), 0, kClipSeconds},
        {"event", harness->event(), 0, 4},
        {"sliding window", harness->live(), 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = PlayerItem::create(c.url);
        // Declared before the tokens, so it outlives the observers that write to it.
        std::vector<std::string> seen;
        auto likely = item->observe("playbackLikelyToKeepUp", [&](PlayerItem& i, const std::string& k) {
            seen.push_back(k + "=" + (i.playbackLikelyToKeepUp() ? "YES" : "NO"));
        });
        auto empty = item->observe("playbackBufferEmpty", [&](PlayerItem& i, const std::string& k) {
            seen.push_back(k + "=" + (i.playbackBufferEmpty() ? "YES" : "NO"));
        });
        auto status = item->observe("status", [&](PlayerItem& i, const std::string& k) {
            seen.push_back(k + "=" + std::to_string(i.status()));
        });
        // observe calls back at once, and no session exists yet. That gives one entry per
        // observer, in order of registration, with the values of an item that has never been
        // opened.
        ASSERT_EQ(seen, (std::vector<std::string>{"playbackLikelyToKeepUp=NO", "playbackBufferEmpty=YES", "status=0"}));
        auto player = LivePlayer::create(item);
        player->play();
        ASSERT_TRUE(waitFor([&] { return item->status() == PlayerItem::StatusReadyToPlay; }));
        ASSERT_TRUE(waitFor([&] { return item->playbackLikelyToKeepUp(); }));
        auto ranges = item->seekableTimeRanges();
        ASSERT_EQ(ranges.size(), 1u);
        // The sliding window is expected at 0 as well, because its time line begins with the first
        // playlist loaded and not with the first segment ever published.
        EXPECT_NEAR(ranges[0].start, c.start, 0.05);
        EXPECT_NEAR(ranges[0].duration, c.duration, 0.1);
        EXPECT_FALSE(item->playbackBufferEmpty());
    }
}

TEST_P(Contract, SlidingWindowMovesForwardAsItSlides) {
    auto item = PlayerItem::create(harness->live());
    int changes = 0;
    auto obs = item->observe("seekableTimeRanges", [&](PlayerItem&, const std::string&) { ++changes; });
    auto player = LivePlayer::create(item);
    ASSERT_TRUE(waitFor([&] { return item->status() == PlayerItem::StatusReadyToPlay; }));
    double start = item->seekableTimeRanges().at(0).start;
    harness->slide();
    ASSERT_TRUE(waitFor([&] {
        auto r = item->seekableTimeRanges();
        // Ranges are polled from the running session and may be empty, hence the check before
        // indexing. One slide has to move the start by about a second; the unchanged duration
        // checked below shows that the end moved with it.
        return !r.empty() && r[0].start >= start + 0.9;
    }));
    EXPECT_NEAR(item->seekableTimeRanges()[0].duration, 4, 0.1);
}

// The same broken URL goes through both interfaces: the item must turn to StatusFailed with some
// error text, and the controller must finish with a playback error.
TEST_P(Contract, FailuresReportStatusTwoOrFinishReasonOne) {
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"404 playlist", harness->missing()}, {"truncated file", harness->truncated()}, {"empty url", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = PlayerItem::create(c.url);
        auto player = LivePlayer::create(item);
        ASSERT_TRUE(waitFor([&] { return item->status() == PlayerItem::StatusFailed; }));
        EXPECT_FALSE(item->error().empty());

        auto m = movie(c.url);
        Recorder rec;
        rec.listen(m.get());
        m->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return !rec.finishReasons.empty(); }));
        // Comparing the whole list also catches a finish that was reported twice.
        EXPECT_EQ(rec.finishReasons, std::vector<int>{MovieFinishReasonPlaybackError});
        EXPECT_FALSE(m->surface()->hasFrame());
        EXPECT_FALSE(rec.offMain);
    }
}

TEST_P(Contract, EndFinishesWithReasonZeroAndStopWithReasonTwo) {
    auto m = movie(harness->mp4());
    Recorder rec;
    rec.listen(m.get());
    m->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return m->loadState() & MovieLoadStatePlayable; }));
    EXPECT_EQ(m->playbackState(), MoviePlaybackStatePlaying);  // automatic start
    EXPECT_NEAR(m->duration(), kClipSeconds, 0.1);
    // The clock starts with the first picture.
    ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
    // One second more than the clip, so the clock passes the end of the media and not merely the
    // last picture.
    core::RunLoop::main().runFor(kClipSeconds + 1);
    ASSERT_TRUE(waitFor([&] { return !rec.finishReasons.empty(); }));
    EXPECT_EQ(rec.finishReasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
    EXPECT_EQ(m->playbackState(), MoviePlaybackStateStopped);
    // Pictures are 0.04 s apart, so the last one begins that much before the end.
    EXPECT_NEAR(probe->last().position, kClipSeconds - 0.04, 0.05);

    auto other = movie(harness->vodHls());
    Recorder rec2;
    rec2.listen(other.get());
    other->play();
    ASSERT_TRUE(waitFor([&] { return other->loadState() & MovieLoadStatePlayable; }));
    other->stop();
    // There is no wait here: stop() has to report before it returns.
    EXPECT_EQ(rec2.finishReasons, std::vector<int>{MovieFinishReasonUserExited});
    size_t after = rec2.events.size();
    size_t frames = probe->count();
    // Gives late events and pictures a chance to turn up before the counts are compared with those
    // taken right after stop.
    core::RunLoop::main().runFor(3);
    settle();
    EXPECT_EQ(rec2.events.size(), after) << "nothing is reported after stop";
    EXPECT_EQ(probe->count(), frames) << "nothing is presented after stop";
    EXPECT_FALSE(rec.offMain || rec2.offMain);
}

// Stopped at the end, the movie waits: a seek shows that point without
// running on, play goes on from there, and play at the end starts again.
TEST_P(Contract, AtTheEndASeekWaitsForPlayAndPlayStartsAgainFromTheBeginning) {
    auto m = movie(harness->mp4());
    Recorder rec;
    rec.listen(m.get());
    // Screen time a quarter second at a time, each once a picture has come
    // for the time before (one late for its time would be dropped), until `done`.
    auto playUntil = [&](const std::function<bool()>& done) {
        // 8 steps of 0.25 s for each second of the clip make twice its length, so the loop ends
        // even if `done` never comes true.
        for (int i = 0; i < 8 * kClipSeconds && !done(); ++i) {
            size_t shown = probe->count();
            core::RunLoop::main().runFor(0.25);
            // The result is ignored, since a step may bring no new picture, for instance at the
            // end of the clip.
            waitFor([&] { return done() || probe->count() > shown; }, 5);
        }
        return waitFor(done, 10);
    };
    auto playOut = [&] {
        // Without the clearing, the finish of an earlier run would satisfy the wait at once.
        // Exactly one new finish is accepted.
        rec.finishReasons.clear();
        return playUntil([&] { return !rec.finishReasons.empty(); }) &&
               rec.finishReasons == std::vector<int>{MovieFinishReasonPlaybackEnded};
    };
    m->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
    ASSERT_TRUE(playOut());
    EXPECT_EQ(m->playbackState(), MoviePlaybackStateStopped);

    m->setCurrentPlaybackTime(5);
    // The seek must show its picture although the movie is stopped.
    ASSERT_TRUE(waitFor([&] { return std::abs(probe->last().position - 5) < 0.1; }));
    size_t shown = probe->count();
    core::RunLoop::main().runFor(2);
    settle();
    EXPECT_EQ(probe->count(), shown) << "no picture follows the seek until play";
    EXPECT_EQ(m->playbackState(), MoviePlaybackStateStopped);
    m->play();
    EXPECT_EQ(m->playbackState(), MoviePlaybackStatePlaying);
    // Passing 5.5 without another seek shows that the movie runs on after the picture at 5.
    ASSERT_TRUE(playUntil([&] { return probe->last().position > 5.5; }));

    ASSERT_TRUE(playOut());
    shown = probe->count();
    m->play();
    ASSERT_TRUE(waitFor([&] { return probe->count() > shown; }));
    // Index `shown` is the first picture after play(). Later ones may have arrived by now, so
    // last() could already be past the beginning.
    EXPECT_LT(probe->records().at(shown).position, 0.5);
    EXPECT_FALSE(rec.offMain);
}

TEST_P(Contract, InitialPlaybackTimeAppliesBeforeTheFirstFrameAndAutoplayCanBeOff) {
    auto m = movie(harness->vodHls());
    m->setInitialPlaybackTime(3);
    m->setShouldAutoplay(false);
    Recorder rec;
    rec.listen(m.get());
    m->prepareToPlay();
    // A picture is expected even with autoplay off: preparing shows the starting point and then
    // holds it.
    ASSERT_TRUE(waitFor([&] { return m->isPreparedToPlay() && probe->count() >= 1; }));
    EXPECT_EQ(m->playbackState(), MoviePlaybackStateStopped);
    auto first = probe->records().at(0);
    EXPECT_NEAR(first.position, 3.0, 0.001);
    if (harness->real()) {
        // At 0.04 s a picture, 3 s is picture 75. This is checked on the real backend alone.
        EXPECT_EQ(first.counter, 75);
    }
    // Not playing: time moves, the picture does not.
    core::RunLoop::main().runFor(1);
    // Taken after an idle second, so a picture shown during that second would carry an earlier
    // clock and be caught below.
    const double pressed = core::RunLoop::main().now();
    m->play();
    core::RunLoop::main().runFor(1);
    ASSERT_TRUE(waitFor([&] { return probe->last().position >= 4.0 - 1e-6; }));
    EXPECT_NEAR(m->currentPlaybackTime(), 4.0, 0.05);
    auto records = probe->records();
    // One picture at 3.0 from preparing, then 25 more for the second up to 4.0.
    ASSERT_EQ(records.size(), 26u);
    // Starts at 1 because picture 0 was shown before play was pressed.
    for (size_t i = 1; i < records.size(); ++i) EXPECT_GT(records[i].clock, pressed - 1e-9) << "frame " << i;
}

TEST_P(Contract, NewContentUrlOnAPreparedControllerAndStopNewUrlPlay) {
    auto m = movie(harness->vodHls());
    Recorder rec;
    rec.listen(m.get());
    m->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return m->isPreparedToPlay() && probe->count() >= 1; }));
    // Emptied before the switch, so the count below cannot be met by pictures already shown from
    // the old media.
    probe->clear();
    m->setContentURL(harness->mp4());
    // Checked without running the loop: setContentURL has to drop the prepared state before it
    // returns.
    EXPECT_FALSE(m->isPreparedToPlay()) << "the new media is not prepared yet";
    ASSERT_TRUE(waitFor([&] { return m->isPreparedToPlay() && probe->count() >= 1; }));
    EXPECT_EQ(m->contentURL(), harness->mp4());

    // The second way to change media: stop first, then set the URL, and let play() do the
    // preparing.
    m->stop();
    m->setContentURL(harness->vodHls());
    probe->clear();
    m->play();
    ASSERT_TRUE(waitFor([&] { return m->isPreparedToPlay() && probe->count() >= 1; }));
    core::RunLoop::main().runFor(1);
    ASSERT_TRUE(waitFor([&] { return probe->last().position >= 1.0 - 1e-6; }));
    EXPECT_EQ(m->playbackState(), MoviePlaybackStatePlaying);
}

TEST_P(Contract, StallReportsThenReadyAgainOnRelease) {
    // A stall, not a silent origin: on a loaded machine the held segment may
    // wait longer than the default time-out before the picture runs dry.
    core::settings::set("media.ioTimeoutSeconds", 600);
    auto item = PlayerItem::create(harness->stalling());
    std::vector<std::string> likely;
    auto obs = item->observe("playbackLikelyToKeepUp", [&](PlayerItem& i, const std::string&) {
        likely.push_back(i.playbackLikelyToKeepUp() ? "YES" : "NO");
    });
    auto player = LivePlayer::create(item);
    player->play();
    ASSERT_TRUE(waitFor([&] { return item->playbackLikelyToKeepUp(); }));
    // Longer than the 3 s that can be played before the held segment, so the buffer must run dry.
    core::RunLoop::main().runFor(5);
    ASSERT_TRUE(waitFor([&] { return item->playbackBufferEmpty(); }));
    EXPECT_FALSE(item->playbackLikelyToKeepUp());
    // 5 s of screen time have passed, but the position stays where the media ran out.
    EXPECT_NEAR(item->currentTime(), 3.0, 0.1);
    harness->release();
    ASSERT_TRUE(waitFor([&] { return item->playbackLikelyToKeepUp(); }));
    EXPECT_FALSE(item->playbackBufferEmpty());
    // The first NO is the immediate call from observe; then come loaded, dry and released. Since
    // only changes are reported, a repeated value would mean a flag that flickered.
    EXPECT_EQ(likely, (std::vector<std::string>{"NO", "YES", "NO", "YES"}));
}

TEST_P(Contract, SilentOriginFailsAfterTheTimeOut) {
    core::settings::set("media.ioTimeoutSeconds", 1);
    auto m = movie(harness->silent());
    Recorder rec;
    rec.listen(m.get());
    m->play();
    // The origin delivers enough to prepare, so the failure is one of running playback and not of
    // opening.
    ASSERT_TRUE(waitFor([&] { return m->isPreparedToPlay(); }));
    core::RunLoop::main().runFor(5);
    ASSERT_TRUE(waitFor([&] { return !rec.finishReasons.empty(); }));
    EXPECT_EQ(rec.finishReasons, std::vector<int>{MovieFinishReasonPlaybackError});
}

TEST_P(Contract, ComponentMadeWithoutUrlPlaysFlushesAndIgnoresWorkAfterShutdown) {
    auto c = std::make_shared<MediaComponentController>();
    // A controller made without a URL already carries this option; the comparison covers the whole
    // map, so an added default shows up here.
    EXPECT_EQ(c->formatOptions(), (std::map<std::string, std::string>{{"analyzeduration", "2000000"}}));
    c->setProbe(probe);
    c->prepareToPlay();  // no URL yet: nothing opens
    // Opening is also the state of a controller that has not been given anything to open.
    EXPECT_EQ(c->state(), SessionState::Opening);
    c->setContentURLString("");
    EXPECT_EQ(c->contentURLString(), "");
    c->setContentURLString(harness->vodHls());
    c->prepareToPlay();
    c->play();
    ASSERT_TRUE(waitFor([&] { return c->state() == SessionState::Ready && probe->count() >= 1; }));
    core::RunLoop::main().runFor(1);
    ASSERT_TRUE(waitFor([&] { return probe->last().position >= 1.0 - 1e-6; }));
    EXPECT_TRUE(c->isPlaying());

    c->bufferFlush();
    // Both marks are taken right after the flush with no loop run in between, so records from
    // index `before` on were shown after it.
    size_t before = probe->count();
    double lastBefore = probe->last().position;
    // Whatever is left plays out from where the stream goes on, and nothing
    // from before the flush comes back.
    for (int step = 0; step < 4 * kClipSeconds && c->state() != SessionState::Ended; ++step) {
        size_t seen = probe->count();
        core::RunLoop::main().runFor(0.5);
        waitFor([&] { return c->state() == SessionState::Ended || probe->count() > seen; }, 2);
    }
    ASSERT_TRUE(waitFor([&] { return c->state() == SessionState::Ended; }));
    auto records = probe->records();
    // Strictly greater: showing the last picture again would also count as something from before
    // the flush.
    for (size_t i = before; i < records.size(); ++i) EXPECT_GT(records[i].position, lastBefore);

    // Media is set but not opened when shutdown comes, so the calls after it have something they
    // could wrongly start.
    c->setContentURLString(harness->mp4());
    c->shutdown();
    c->bufferFlush();
    c->play();
    c->prepareToPlay();
    EXPECT_FALSE(c->isPlaying());
    size_t atShutdown = probe->count();
    core::RunLoop::main().runFor(2);
    settle();
    EXPECT_EQ(probe->count(), atShutdown);
}

// The names choose the backend and, through the generator, also become test name suffixes, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, Contract, ::testing::Values("fake", "ffmpeg"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace media::testing
