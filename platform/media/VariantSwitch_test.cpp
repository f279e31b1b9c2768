// A programme of three variants on the real engine: the throughput the test
// feeds (in place of the one measured on loopback, which says nothing) moves
// the playback up and down the ladder at segment edges, and the pictures,
// their positions and the end run on as if nothing had happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/media/AudioSink.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/LivePlayer.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/VariantChoice.h"
#include "platform/media/testing/MediaTestSupport.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

namespace media::testing {
namespace {

// The ladder: the counter clip coded again at three sizes, the picture kept
// at the top left (so its counter strip reads the same) and padded out, with
// the same sound, one-second segments and one keyframe a second, so that the
// variants carry the same timestamps and segment edges, as operators' do.
struct Ladder {
    const char* dir;
    int width, height;
    long long bandwidth;
};
const Ladder kLadder[] = {{"v90", 160, 90, 200000}, {"v360", 640, 360, 1800000}, {"v180", 320, 180, 600000}};

// One variant, "<folder>/ladder/<dir>/playlist.m3u8", coded from the counter
// clip with these options.
bool makeVariant(const zvtest::CounterMedia& media, const std::string& dir, const std::string& coding) {
    std::string path = media.folder + "/ladder/" + dir;
    if (core::files::exists(path + "/playlist.m3u8")) return true;
    std::string cmd = "mkdir -p '" + path + "' && ffmpeg -nostdin -y -loglevel error -i '" + media.mp4 + "' " + coding +
                      " -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod -hls_segment_filename '" + path +
                      "/seg%d.ts' '" + path + "/playlist.m3u8'";
    return std::system(cmd.c_str()) == 0;
}

std::string picture(int width, int height) {
    return "-vf pad=" + std::to_string(width) + ":" + std::to_string(height) +
           ":0:0 -c:v libx264 -preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p";
}

std::string streamInf(long long bandwidth, int width, int height, const std::string& more = {}) {
    return "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(bandwidth) + ",RESOLUTION=" + std::to_string(width) + "x" +
           std::to_string(height) + more + "\n";
}

// "ladder/master.m3u8": the three variants with their sound in their segments.
bool makeLadder(const zvtest::CounterMedia& media) {
    std::string master = "#EXTM3U\n";
    for (const auto& v : kLadder) {
        if (!makeVariant(media, v.dir, picture(v.width, v.height) + " -c:a copy")) return false;
        master += streamInf(v.bandwidth, v.width, v.height) + v.dir + "/playlist.m3u8\n";
    }
    std::ofstream(media.folder + "/ladder/master.m3u8") << master;
    return core::files::exists(media.folder + "/ladder/master.m3u8");
}

// "ladder/renditions.m3u8": two picture-only variants of one audio group,
// whose English rendition (the DEFAULT one) a device in any other language
// plays; the French one names nothing that exists.
bool makeRenditionLadder(const zvtest::CounterMedia& media) {
    if (!makeVariant(media, "p90", picture(160, 90) + " -an") ||
        !makeVariant(media, "p360", picture(640, 360) + " -an") || !makeVariant(media, "en", "-vn -c:a copy"))
        return false;
    std::ofstream(media.folder + "/ladder/renditions.m3u8")
        << "#EXTM3U\n"
           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,AUTOSELECT=YES,"
           "URI=\"en/playlist.m3u8\"\n"
           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"French\",LANGUAGE=\"fr\",AUTOSELECT=YES,"
           "URI=\"fr/playlist.m3u8\"\n"
        << streamInf(200000, 160, 90, ",AUDIO=\"aud\"") << "p90/playlist.m3u8\n"
        << streamInf(1800000, 640, 360, ",AUDIO=\"aud\"") << "p360/playlist.m3u8\n";
    return core::files::exists(media.folder + "/ladder/renditions.m3u8");
}

class VariantSwitchTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        harness = std::make_unique<RealHarness>();
        if (!harness->ok()) GTEST_SKIP() << "ffmpeg cannot make the test media";
        ASSERT_TRUE(core::files::makeDirs(harness->media().folder + "/ladder"));
        ASSERT_TRUE(makeLadder(harness->media().counter)) << "ffmpeg could not make the ladder";
    }
    void TearDown() override {
        harness.reset();
        core::log::resetSink();
        MediaTest::TearDown();
    }

    // Plays the programme to its end on a backend of these options, with a
    // silent sink counting the sound; false when it did not end by itself.
    bool playToEnd(const std::string& path, FfmpegBackend::Options options, int64_t& soundFrames) {
        AudioSink* sink = nullptr;
        options.audioSinkFactory = [&] {
            auto s = std::make_unique<SilentAudioSink>();
            sink = s.get();
            return std::unique_ptr<AudioSink>(std::move(s));
        };
        Backend::setCurrent(std::make_shared<FfmpegBackend>(options));
        probe->clear();
        auto movie = std::make_shared<MoviePlayerController>(harness->origin().url(path));
        movie->setMovieSourceType(MovieSourceTypeStreaming);
        movie->setProbe(probe);
        std::vector<int> reasons;
        auto& nc = core::NotificationCenter::defaultCenter();
        nc.addObserver(this, kMPMoviePlayerPlaybackDidFinishNotification, [&](const core::Notification& n) {
            auto* r = core::infoGet<int>(n.userInfo, kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
            reasons.push_back(r ? *r : -1);
        });
        movie->play();
        bool ok = waitFor([&] { return probe->count() >= 1 || !reasons.empty(); });
        EXPECT_NEAR(movie->duration(), kClipSeconds, 0.1);
        core::RunLoop::main().runFor(kClipSeconds + 1);
        ok = ok && waitFor([&] { return !reasons.empty(); }, 60);
        nc.removeObserver(this);
        EXPECT_EQ(reasons, std::vector<int>{MovieFinishReasonPlaybackEnded});
        soundFrames = sink ? sink->playedFrames() : -1;
        movie->stop();
        settle();
        return ok;
    }

    std::unique_ptr<RealHarness> harness;
    std::shared_ptr<ProbeVideoSink> probe = std::make_shared<ProbeVideoSink>();
};

// The link the switching tests script in place of the measure: fast until
// the top variant has sent two segments, then slow. It keeps every transfer
// it was shown.
struct ScriptedLink {
    explicit ScriptedLink(std::string top) : top(std::move(top)) {}
    std::function<void(SegmentTransfer&)> feed() {
        return [this](SegmentTransfer& t) {
            std::lock_guard lock(m);
            bool slow = topSegments >= 2;
            if (t.url.find(top) != std::string::npos) ++topSegments;
            t.seconds = t.bytes * 8 / (slow ? 400e3 : 8e6);
            seen.push_back(t.url);
        };
    }
    size_t transfers() {
        std::lock_guard lock(m);
        return seen.size();
    }

    const std::string top;
    std::mutex m;
    int topSegments = 0;
    std::vector<std::string> seen;
};

// What was shown as runs of one picture size, (first frame number, width),
// once every frame is found to have come once, in order, at its own time
// (whatever variant it came from), and every change of size at a segment's
// first frame. Empty on a failure.
using Runs = std::vector<std::pair<int, int>>;
Runs sizeRuns(const std::vector<ProbeVideoSink::Record>& records) {
    Runs runs;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        if (r.counter != records[0].counter + static_cast<int>(i) ||
            std::abs(r.position - records[0].position - i / 25.0) > 1e-3) {
            ADD_FAILURE() << "frame " << i << " shows " << r.counter << " at " << r.position;
            return {};
        }
        if (runs.empty() || runs.back().second != r.width) {
            if (!runs.empty() && r.counter % 25 != 0)
                ADD_FAILURE() << "a switch inside a segment, at frame " << r.counter;
            runs.push_back({r.counter, r.width});
        }
    }
    return runs;
}

std::vector<int> widthsOf(const Runs& runs) {
    std::vector<int> out;
    for (const auto& run : runs) out.push_back(run.second);
    return out;
}

// The segments of each variant the origin was asked for, by number.
std::map<std::string, std::vector<int>> segmentsFetched(const zvtest::StreamOrigin& origin) {
    std::map<std::string, std::vector<int>> out;
    for (const auto& r : origin.requests()) {
        size_t seg = r.path.rfind("/seg");
        if (r.path.rfind("/ladder/", 0) != 0 || seg == std::string::npos) continue;
        std::string dir = r.path.substr(8, seg - 8);
        out[dir].push_back(std::atoi(r.path.c_str() + seg + 4));
    }
    return out;
}

TEST_F(VariantSwitchTest, TheThroughputMovesThePlaybackAlongTheLadderAtSegmentEdges) {
    // Nothing measured yet: the start assumes a link that carries only the lowest.
    core::settings::set("media.startBitrate", 300000);
    ScriptedLink link("/v360/");
    FfmpegBackend::Options options;
    options.transferFeed = link.feed();
    int64_t alone = 0, switched = 0;
    ASSERT_TRUE(playToEnd("/ladder/v90/playlist.m3u8", {}, alone));
    harness->origin().clearLog();
    ASSERT_TRUE(playToEnd("/ladder/master.m3u8", options, switched));

    auto records = probe->records();
    ASSERT_EQ(records.size(), static_cast<size_t>(kClipSeconds * 25));
    EXPECT_EQ(records[0].counter, 0);
    EXPECT_EQ(records[0].position, 0);
    Runs runs = sizeRuns(records);
    // Up from the lowest to the top (the fast link carries it), then down a
    // step at a time as the slow link's transfers come in.
    EXPECT_EQ(widthsOf(runs), (std::vector<int>{160, 640, 320, 160}));
    // The sound, too, once: as long as one variant's played alone.
    EXPECT_EQ(switched, alone);

    // Each segment was fetched once, from the variant that played it: the
    // other variants' segments at the edges were not fetched at all.
    std::map<std::string, std::vector<int>> played;
    size_t segments = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        const char* dir = runs[r].second == 160 ? "v90" : runs[r].second == 320 ? "v180" : "v360";
        int end = r + 1 < runs.size() ? runs[r + 1].first : static_cast<int>(records.size());
        for (int s = runs[r].first / 25; s < end / 25; ++s, ++segments) played[dir].push_back(s);
    }
    EXPECT_EQ(segmentsFetched(harness->origin()), played);
    EXPECT_EQ(link.transfers(), segments) << "every segment transfer is measured, and nothing else";
}

// At the open the variant is the highest the screen, the throughput and the
// bound allow. The throughput is what this backend's earlier programmes
// measured, else the start setting's; and only that variant is opened.
TEST_F(VariantSwitchTest, TheOpenTakesTheVariantTheScreenTheMeasureAndTheBoundAllow) {
    struct Case {
        const char* name;
        double measured;  // bits a second the earlier programmes saw; 0: none
        const char* displaySize;
        double maxBitrate;
        const char* opened;
    } cases[] = {
        {"nothing measured: the start setting's default", 0, "", 0, "v180"},
        {"a fast link measured before", 8e6, "", 0, "v360"},
        {"the screen bounds it", 8e6, "320x180", 0, "v180"},
        {"a screen smaller than every variant", 8e6, "100x50", 0, "v90"},
        {"the bound bounds it", 8e6, "", 300000, "v90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::settings::reset();
        if (*c.displaySize) core::settings::set("media.displaySize", c.displaySize);
        if (c.maxBitrate > 0) core::settings::set("media.maxBitrate", c.maxBitrate);
        FfmpegBackend::Options options;
        // The link goes on as measured, so that nothing moves while it plays.
        const double rate = c.measured > 0 ? c.measured : 1.5e6;
        options.transferFeed = [rate](SegmentTransfer& t) { t.seconds = t.bytes * 8 / rate; };
        auto backend = std::make_shared<FfmpegBackend>(options);
        if (c.measured > 0) backend->throughput()->add(c.measured / 8, 1.0);
        Backend::setCurrent(backend);
        harness->origin().clearLog();
        probe->clear();
        auto movie = std::make_shared<MoviePlayerController>(harness->origin().url("/ladder/master.m3u8"));
        movie->setMovieSourceType(MovieSourceTypeStreaming);
        movie->setProbe(probe);
        movie->prepareToPlay();
        ASSERT_TRUE(waitFor([&] { return probe->count() >= 1; }));
        EXPECT_EQ(probe->records()[0].width, c.opened == std::string("v90")    ? 160
                                             : c.opened == std::string("v180") ? 320
                                                                               : 640);
        for (const auto& r : harness->origin().requests()) {
            if (r.path == "/ladder/master.m3u8") continue;
            EXPECT_EQ(r.path.rfind(std::string("/ladder/") + c.opened + "/", 0), 0u) << r.path;
        }
        movie->stop();
        settle();
    }
}

// A live channel switches the same way: the window playing out to the switch
// ends for the demuxer, and the next variant's window is opened at the
// segment that follows what was played, by sequence number.
TEST_F(VariantSwitchTest, ALiveChannelMovesAlongTheLadderWithItsPicturesInOrder) {
    auto& origin = harness->origin();
    std::string master = "#EXTM3U\n";
    for (const auto& v : kLadder) {
        origin.addLiveChannel(std::string("l") + v.dir, std::string("ladder/") + v.dir,
                              static_cast<size_t>(kClipSeconds), 4);
        master += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(v.bandwidth) +
                  ",RESOLUTION=" + std::to_string(v.width) + "x" + std::to_string(v.height) + "\n/live/l" + v.dir +
                  "/playlist.m3u8\n";
    }
    origin.setText("/ladder/live.m3u8", master);
    core::settings::set("media.startBitrate", 300000);
    ScriptedLink link("/lv360/");
    FfmpegBackend::Options options;
    options.transferFeed = link.feed();
    Backend::setCurrent(std::make_shared<FfmpegBackend>(options));
    auto playlists = [&] {
        size_t n = 0;
        for (const auto& r : origin.requests())
            n += r.path.rfind("/live/", 0) == 0 && r.path.find(".m3u8") != std::string::npos;
        return n;
    };

    auto item = PlayerItem::create(origin.url("/ladder/live.m3u8"));
    auto player = LivePlayer::create(item);
    player->setProbe(probe);
    player->play();
    ASSERT_TRUE(waitFor([&] { return probe->count() >= 1 || item->status() == PlayerItem::StatusFailed; }));
    // The channel goes on a segment at a time; the demuxer reloads on its own
    // timer, in real time, and the viewer's clock moves on with it.
    for (int step = 0; step < 9; ++step) {
        size_t before = playlists();
        for (const auto& v : kLadder) origin.advance(std::string("l") + v.dir, 1);
        core::RunLoop::main().runUntil([&] { return playlists() > before; }, 20);
        core::RunLoop::main().runFor(1.0);
        ASSERT_NE(item->status(), PlayerItem::StatusFailed) << item->error();
    }
    auto records = probe->records();
    ASSERT_GE(records.size(), 200u);
    EXPECT_EQ(widthsOf(sizeRuns(records)), (std::vector<int>{160, 640, 320, 160}));
    player->pause();
    player.reset();
    item.reset();
    settle();
}

// Variants of one audio group keep its rendition across a switch: the same
// English playlist goes on (the French one is never asked for), and the
// sound is as long as with no switch at all.
TEST_F(VariantSwitchTest, VariantsOfOneAudioGroupKeepTheirRenditionAcrossASwitch) {
    ASSERT_TRUE(makeRenditionLadder(harness->media().counter)) << "ffmpeg could not make the renditions";
    core::settings::set("media.startBitrate", 300000);
    int64_t alone = 0, switched = 0;
    // Bound to the lowest, the measure moves nothing.
    core::settings::set("media.maxBitrate", 300000);
    ASSERT_TRUE(playToEnd("/ladder/renditions.m3u8", {}, alone));
    core::settings::set("media.maxBitrate", 0);
    harness->origin().clearLog();
    ScriptedLink link("/p360/");
    FfmpegBackend::Options options;
    options.transferFeed = link.feed();
    ASSERT_TRUE(playToEnd("/ladder/renditions.m3u8", options, switched));
    auto records = probe->records();
    ASSERT_EQ(records.size(), static_cast<size_t>(kClipSeconds * 25));
    EXPECT_EQ(widthsOf(sizeRuns(records)), (std::vector<int>{160, 640, 160}));
    EXPECT_EQ(switched, alone);
    for (const auto& r : harness->origin().requests()) EXPECT_EQ(r.path.find("/fr/"), std::string::npos) << r.path;
    // A switch reads again at most the sound segment it falls in.
    EXPECT_LE(segmentsFetched(harness->origin())["en"].size(), static_cast<size_t>(kClipSeconds) + 2);
}

// A variant that cannot be opened leaves the playback where it was: the one
// playing is opened again at the same edge (nothing shown twice or lost),
// and the broken one is not tried again; the next step up is the one below.
TEST_F(VariantSwitchTest, AVariantThatCannotBeOpenedLeavesTheOnePlaying) {
    harness->origin().setFault("/ladder/v360/playlist.m3u8", {.status = 404});
    core::settings::set("media.startBitrate", 300000);
    // The fast link makes the top the step up, past the middle one.
    ScriptedLink link("/v360/");
    FfmpegBackend::Options options;
    options.transferFeed = link.feed();
    int64_t sound = 0;
    harness->origin().clearLog();
    ASSERT_TRUE(playToEnd("/ladder/master.m3u8", options, sound));
    auto records = probe->records();
    ASSERT_EQ(records.size(), static_cast<size_t>(kClipSeconds * 25));
    EXPECT_EQ(widthsOf(sizeRuns(records)), (std::vector<int>{160, 320}));
    EXPECT_EQ(harness->origin().requestCount("/ladder/v360/playlist.m3u8"), 1u) << "tried once, then left out";
    EXPECT_GT(segmentsFetched(harness->origin())["v180"].size(), 0u);
}

}  // namespace
}  // namespace media::testing
