#include "platform/media/VariantChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace media {
namespace {

// A ladder as operators list it, not in order: the choice never depends on
// where a variant stands.
const char* kLadder =
    "#EXTM3U\n"
    "#EXT-X-INDEPENDENT-SEGMENTS\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720,CODECS=\"avc1.64001f,mp4a.40.2\"\n"
    "720/index.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=426x240\n"
    "240/index.m3u8\n"
    "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,RESOLUTION=1280x720,URI=\"iframes.m3u8\"\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080\n"
    "1080/index.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=640x360\n"
    "360/index.m3u8\n";

TEST(VariantChoice, TheLadderIsReadWithItsResolutionsAndTrickPlayLeftOut) {
    auto v = HlsPlaylist::variantsOf(kLadder);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].uri, "720/index.m3u8");
    EXPECT_EQ(v[0].bandwidth, 2500000);
    EXPECT_EQ(v[0].width, 1280);
    EXPECT_EQ(v[0].height, 720);
    EXPECT_EQ(v[2].uri, "1080/index.m3u8");
    // A RESOLUTION that is no size is no size, and a variant without a URI is none.
    auto odd = HlsPlaylist::variantsOf(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=wide\na.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2,RESOLUTION=0x0\nb.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=3\n");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].width, 0);
    EXPECT_EQ(odd[1].height, 0);
    EXPECT_TRUE(HlsPlaylist::variantsOf("#EXTM3U\n#EXTINF:1,\na.ts\n").empty());
}

TEST(VariantChoice, TheScreenTheThroughputAndTheBoundChooseTogether) {
    auto v = HlsPlaylist::variantsOf(kLadder);
    struct Case {
        const char* name;
        VariantLimits limits;
        const char* chosen;
    } cases[] = {
        {"nothing bounds it", {}, "1080/index.m3u8"},
        {"a phone in portrait fits 720p turned", {750, 1334, 0, 0}, "720/index.m3u8"},
        {"the same phone in landscape", {1334, 750, 0, 0}, "720/index.m3u8"},
        {"a screen exactly 360p", {640, 360, 0, 0}, "360/index.m3u8"},
        {"a screen smaller than every variant takes the smallest", {200, 100, 0, 0}, "240/index.m3u8"},
        {"the throughput below 720p's bandwidth", {1920, 1080, 2400000, 0}, "360/index.m3u8"},
        {"the throughput exactly 720p's bandwidth", {1920, 1080, 2500000, 0}, "720/index.m3u8"},
        {"the throughput below every variant takes the lowest", {0, 0, 100000, 0}, "240/index.m3u8"},
        {"the bound below the throughput", {0, 0, 9000000, 1000000}, "360/index.m3u8"},
        {"the bound below every variant takes the lowest", {0, 0, 0, 1000}, "240/index.m3u8"},
        {"the screen below the throughput and the bound", {1280, 720, 9000000, 9000000}, "720/index.m3u8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v[chooseVariant(v, c.limits)].uri, c.chosen);
    }
    // Variants naming no resolution fit any screen; of equal bandwidths the first listed plays.
    auto bare = HlsPlaylist::variantsOf(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800\nfirst.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=800\nsecond.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900,RESOLUTION=3840x2160\nuhd.m3u8\n");
    EXPECT_EQ(bare[chooseVariant(bare, {640, 360, 0, 0})].uri, "first.m3u8");
    EXPECT_EQ(chooseVariant({}, {}), 0u);
}

TEST(VariantChoice, TheReducedPlaylistNamesTheChosenVariantAndItsRenditionOnly) {
    const std::string master =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"lo\",NAME=\"en\",LANGUAGE=\"en\",DEFAULT=YES,URI=\"lo/en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"hi\",NAME=\"en\",LANGUAGE=\"en\",DEFAULT=YES,URI=\"hi/en.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=300000,AUDIO=\"lo\"\nlow.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900000,AUDIO=\"hi\"\nhigh.m3u8\n";
    std::string one = HlsPlaylist::withVariant(master, 1);
    EXPECT_NE(one.find("high.m3u8"), std::string::npos);
    EXPECT_NE(one.find("hi/en.m3u8"), std::string::npos);
    EXPECT_EQ(one.find("low.m3u8"), std::string::npos);
    EXPECT_EQ(one.find("lo/en.m3u8"), std::string::npos);
    EXPECT_EQ(HlsPlaylist::withVariant(master, 2), master);
}

TEST(ThroughputEstimate, SumsFadeAndBigTransfersWeighMore) {
    ThroughputEstimate e;
    EXPECT_FALSE(e.known());
    EXPECT_EQ(e.bitsPerSecond(), 0);
    e.add(125000, 1.0);  // 1 Mbit/s
    EXPECT_DOUBLE_EQ(e.bitsPerSecond(), 1e6);
    // A small fast transfer (a key, a short sound segment) barely moves it.
    e.add(1000, 0.0001);
    EXPECT_NEAR(e.bitsPerSecond(), 1e6, 0.02e6);
    // Nothing that is no transfer counts.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [bytes, seconds] : std::vector<std::pair<double, double>>{{0, 1}, {-5, 1}, {100, -1}, {100, nan}})
        e.add(bytes, seconds);
    EXPECT_EQ(e.samples(), 2);
    // After a change of link the estimate follows within a few transfers.
    for (int i = 0; i < 8; ++i) e.add(500000, 1.0);  // 4 Mbit/s
    EXPECT_NEAR(e.bitsPerSecond(), 4e6, 0.05e6);
}

// A scripted series of transfers over the ladder: each step is one segment's
// bytes and seconds, and what the switcher answers after it.
TEST(ThroughputEstimate, TheSwitcherStepsDownAtOnceAndUpOnlyAfterAFewClearTransfers) {
    auto ladder = HlsPlaylist::variantsOf(kLadder);
    const size_t k240 = 1, k720 = 0, k1080 = 2, k360 = 3;
    ThroughputEstimate e;
    VariantSwitcher s(ladder, {}, k360);
    struct Step {
        double megabits;  // a second, for
        double seconds;
        size_t plays;
        const char* why;
    } steps[] = {
        {2, 1, k360, "360p is within the safe share of 2 Mbit/s, 720p not clearly below it"},
        {2, 1, k360, "nothing changes"},
        {6, 1, k360, "4 Mbit/s: 720p is not yet clearly below"},
        {6, 1, k360, "clearly above 720p once"},
        {6, 1, k360, "twice"},
        {6, 1, k720, "three times: up, to the highest clearly below"},
        {20, 1, k720, "clear of 1080p once"},
        {20, 1, k720, "twice"},
        {1, 4, k720, "four slow seconds break the run, 720p stays safe"},
        {20, 1, k720, "the run starts again, not yet clear"},
        {20, 1, k720, "once"},
        {20, 1, k720, "twice"},
        {3, 2, k1080, "three times"},
        {3, 2, k720, "below 1080p's safe share: straight down"},
        {0.5, 4, k360, "two steps at once, to what the estimate carries"},
        {0.5, 4, k360, "still carried"},
        {0.2, 4, k240, "the lowest"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        e.add(step.megabits * 125000 * step.seconds, step.seconds);
        EXPECT_EQ(s.next(e.bitsPerSecond()), step.plays) << e.bitsPerSecond();
    }
    // The bound holds whatever the link does, and a fall-back resets the run.
    VariantSwitcher bounded(ladder, {0, 0, 0, 1000000}, k240);
    for (int i = 0; i < 6; ++i) bounded.next(50e6);
    EXPECT_EQ(bounded.current(), k360);
    bounded.setCurrent(k240);
    bounded.next(50e6);
    bounded.next(50e6);
    EXPECT_EQ(bounded.current(), k240);
    // A variant that could not be opened is passed over.
    VariantSwitcher skipping(ladder, {}, k240);
    skipping.setBroken(k720);
    for (int i = 0; i < 3; ++i) skipping.next(5e6);
    EXPECT_EQ(skipping.current(), k360);
}

}  // namespace
}  // namespace media
