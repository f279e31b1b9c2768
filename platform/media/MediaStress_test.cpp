// Random open / seek / play / re-target / stop sequences: nothing leaks, no
// report arrives from what was stopped, and nothing hangs.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/media/LivePlayer.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/testing/MediaTestSupport.h"

namespace media::testing {
namespace {

class Stress : public BackendTest {};

const char* const kNames[] = {kMPMoviePlayerLoadStateDidChangeNotification, kMPMoviePlayerPlaybackDidFinishNotification,
                              kMPMediaPlaybackIsPreparedToPlayDidChangeNotification,
                              kMPMoviePlayerPlaybackStateDidChangeNotification};

// Each controller and live player takes a random walk and is then stopped or dropped in whatever
// state the steps left it. The checks run once, after all 200 sequences.
TEST_P(Stress, RandomSequencesLeaveNothingBehind) {
    auto& nc = core::NotificationCenter::defaultCenter();
    // Counted before the test adds its own observers, so the same numbers must come back once
    // those are removed.
    std::vector<size_t> baseline;
    for (const char* n : kNames) baseline.push_back(nc.observerCount(n));

    const std::vector<std::string> urls = {harness->vodHls(), harness->mp4(), harness->live(), harness->missing(),
                                           harness->event()};
    // The fixed seed repeats the same draws on each run, so the sequence number in a failure trace
    // leads back to the same steps.
    std::mt19937 rng(20261227);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::set<const MoviePlayerController*> stopped;
    std::vector<std::shared_ptr<MoviePlayerController>> keep;
    int lateReports = 0;
    for (const char* n : kNames) {
        nc.addObserver(this, n, [&](const core::Notification& note) {
            // The controller posts itself as a MoviePlayerController*, and any_cast matches that
            // exact type only; another kind of object gives null and is not counted.
            auto* obj = std::any_cast<MoviePlayerController*>(&note.object);
            if (obj && stopped.count(*obj)) ++lateReports;
        });
    }

    for (int sequence = 0; sequence < 200; ++sequence) {
        SCOPED_TRACE(sequence);
        auto movie = std::make_shared<MoviePlayerController>(urls[pick(urls.size())]);
        movie->setShouldAutoplay(pick(2) == 0);
        auto item = PlayerItem::create(urls[pick(urls.size())]);
        auto obs = item->observe("status", [](PlayerItem&, const std::string&) {});
        auto player = LivePlayer::create(item);
        movie->prepareToPlay();
        int steps = 2 + pick(5);
        for (int s = 0; s < steps; ++s) {
            switch (pick(7)) {
            // From 0.00 to 11.99: draws of 7 and 25 seek to 7.25.
            case 0: movie->setCurrentPlaybackTime(pick(12) + pick(100) / 100.0); break;
            case 1: movie->setContentURL(urls[pick(urls.size())]); break;
            case 2: pick(2) ? movie->play() : movie->pause(); break;
            case 3: player->replaceCurrentItemWithPlayerItem(PlayerItem::create(urls[pick(urls.size())])); break;
            case 4: player->seekToTime(pick(4)); break;
            case 5: pick(2) ? player->play() : player->pause(); break;
            default: core::RunLoop::main().runFor(pick(20) / 10.0); break;
            }
            core::RunLoop::main().runUntilIdle();
        }
        movie->stop();
        // Entered after stop() has returned, so notifications delivered during stop() itself do
        // not count as late.
        stopped.insert(movie.get());
        // Kept, so no later controller shares its address.
        keep.push_back(movie);
        if (pick(2)) player->replaceCurrentItemWithPlayerItem(nullptr);
        // The live player and its items are dropped here, some while their
        // reports are still on the way.
        if (pick(2)) core::RunLoop::main().runUntilIdle();
    }
    settle();
    // The observers stay registered through settle(), so a report that arrives there is still
    // counted.
    EXPECT_EQ(lateReports, 0);
    nc.removeObserver(this);
    for (size_t i = 0; i < baseline.size(); ++i) EXPECT_EQ(nc.observerCount(kNames[i]), baseline[i]) << kNames[i];
    // The session count exists on FakeBackend only; with another backend the cast gives null. The
    // controllers in keep are still alive here, so zero means that stop() released their sessions,
    // not their destructors.
    if (auto fake = std::dynamic_pointer_cast<FakeBackend>(harness->backend())) {
        EXPECT_EQ(fake->liveSessions(), 0u);
    }
}

// The generator names the cases after the backend, as in RandomSequencesLeaveNothingBehind/fake.
INSTANTIATE_TEST_SUITE_P(Backends, Stress, ::testing::Values("fake", "ffmpeg"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace media::testing
