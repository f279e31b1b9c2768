#include "download/ZVHLSAnalyse.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "platform/core/FileLocations.h"
#include "platform/core/RunLoop.h"
#include "testing/streams/StreamOrigin.h"

namespace {

struct ScanCase {
    const char* name;
    std::string text;
    std::string playlistUrl;
    std::vector<std::string> urls;
    std::vector<double> durations;
};

const std::string kBase = "http://media.test/vod/ep1/index.m3u8?token=a/b";

TEST(HLSPlaylistScan, ReadsSegmentsWhateverTheLineEndsAndUriForms) {
    const std::vector<ScanCase> cases = {
        {"CRLF",
         "#EXTM3U\r\n#EXT-X-TARGETDURATION:10\r\n#EXTINF:10.000,\r\nseg0.ts\r\n#EXTINF:9.5,title\r\nseg1.ts\r\n#EXT-X-"
         "ENDLIST\r\n",
         kBase,
         {"http://media.test/vod/ep1/seg0.ts", "http://media.test/vod/ep1/seg1.ts"},
         {10.0, 9.5}},
        {"LF",
         "#EXTM3U\n#EXTINF:10.000,\nseg0.ts\n#EXTINF:9.5,title\nseg1.ts\n#EXT-X-ENDLIST\n",
         kBase,
         {"http://media.test/vod/ep1/seg0.ts", "http://media.test/vod/ep1/seg1.ts"},
         {10.0, 9.5}},
        {"CR",
         "#EXTM3U\r#EXTINF:10.000,\rseg0.ts\r#EXTINF:9.5,\rseg1.ts\r#EXT-X-ENDLIST\r",
         kBase,
         {"http://media.test/vod/ep1/seg0.ts", "http://media.test/vod/ep1/seg1.ts"},
         {10.0, 9.5}},
        {"tag between EXTINF and its URI",
         "#EXTM3U\n#EXTINF:4,\n#EXT-X-DISCONTINUITY\n#EXT-X-PROGRAM-DATE-TIME:2026-01-01T00:00:00Z\n\nseg.ts\n",
         kBase,
         {"http://media.test/vod/ep1/seg.ts"},
         {4.0}},
        {"absolute, root-relative, scheme-relative, dot segments, query, blanks",
         "#EXTINF:1,\nhttps://cdn.test/x/a.ts\n#EXTINF:1,\n/root/b.ts\n#EXTINF:1,\n//cdn2.test/c.ts\n"
         "#EXTINF:1,\n../up/d.ts?k=1/2\n#EXTINF:1,\n  se g.ts  \n",
         kBase,
         {"https://cdn.test/x/a.ts", "http://media.test/root/b.ts", "http://cdn2.test/c.ts",
          "http://media.test/vod/up/d.ts?k=1/2", "http://media.test/vod/ep1/seg.ts"},
         {1, 1, 1, 1, 1}},
        {"no EXTINF at all", "#EXTM3U\n#EXT-X-ENDLIST\nstray.ts\n", kBase, {}, {}},
        {"live window without end mark or final newline",
         "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:1234\n#EXTINF:2.0,\nlive1234.ts\n#EXTINF:2.0,\nlive1235.ts",
         kBase,
         {"http://media.test/vod/ep1/live1234.ts", "http://media.test/vod/ep1/live1235.ts"},
         {2, 2}},
        {"durations without a usable number count 0",
         "#EXTINF:abc,\na.ts\n#EXTINF:inf,\nb.ts\n#EXTINF:-3,\nc.ts\n#EXTINF:+2.5e0,\nd.ts\n#EXTINF:\ne.ts\n",
         kBase,
         {"http://media.test/vod/ep1/a.ts", "http://media.test/vod/ep1/b.ts", "http://media.test/vod/ep1/c.ts",
          "http://media.test/vod/ep1/d.ts", "http://media.test/vod/ep1/e.ts"},
         {0, 0, 0, 2.5, 0}},
        {"a BOM-less playlist URL without path",
         "#EXTINF:3,\nz.ts\n",
         "http://media.test",
         {"http://media.test/z.ts"},
         {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZVHLSPlaylistScan scan = ZVHLSAnalyse::scanPlaylistText(c.text, c.playlistUrl);
        ASSERT_EQ(scan.segments.size(), c.urls.size());
        double total = 0;
        for (size_t i = 0; i < c.urls.size(); ++i) {
            EXPECT_EQ(scan.segments[i]->url, c.urls[i]);
            EXPECT_EQ(scan.segments[i]->index, static_cast<int64_t>(i));
            EXPECT_DOUBLE_EQ(scan.segments[i]->duration, c.durations[i]);
            total += c.durations[i];
        }
        EXPECT_DOUBLE_EQ(scan.totalSeconds, total);
        EXPECT_TRUE(scan.variants.empty());
        EXPECT_TRUE(scan.unsupportedTag.empty());
    }
}

TEST(HLSPlaylistScan, DurationIsReadInSinglePrecision) {
    auto scan = ZVHLSAnalyse::scanPlaylistText("#EXTINF:0.1,\na.ts\n", kBase);
    ASSERT_EQ(scan.segments.size(), 1u);
    EXPECT_EQ(scan.segments[0]->duration, static_cast<double>(0.1f));
}

TEST(HLSPlaylistScan, MultiVariantAndUnsupportedTags) {
    auto master = ZVHLSAnalyse::scanPlaylistText(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.4d401e,mp4a.40.2\"\nlow/index.m3u8\n"
        "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=2400000\nhttp://other.test/hi.m3u8\n",
        kBase);
    EXPECT_TRUE(master.segments.empty());
    ASSERT_EQ(master.variants.size(), 2u);
    EXPECT_EQ(master.variants[0].url, "http://media.test/vod/ep1/low/index.m3u8");
    EXPECT_EQ(master.variants[0].bandwidth, 800000);
    EXPECT_EQ(master.variants[1].url, "http://other.test/hi.m3u8");
    EXPECT_EQ(master.variants[1].bandwidth, 2400000);

    // AES-128 keys and whole initialisation sections are kept beside the
    // segments; what a plain copy cannot keep is refused by name.
    struct Tag {
        std::string tag, refused, keyUrl, keyIV, mapUrl;
    };
    // Byte ranges have a table of their own below.
    const std::vector<Tag> tags = {
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n#EXT-X-MEDIA-SEQUENCE:9\n", "",
         "http://media.test/vod/ep1/key.bin", "00000000000000000000000000000009", ""},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"/k/1\",IV=0X00000000000000000000000000ABCDEF\n", "", "http://media.test/k/1",
         "00000000000000000000000000abcdef", ""},
        {"#EXT-X-MAP:URI=\"init.mp4\"\n", "", "", "", "http://media.test/vod/ep1/init.mp4"},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-KEY:METHOD=NONE\n", "", "", "", ""},
        {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"key.bin\"\n", "#EXT-X-KEY METHOD=SAMPLE-AES", "", "", ""},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x12\n", "#EXT-X-KEY with an unreadable IV", "", "", ""},
        {"#EXT-X-MAP:BYTERANGE=\"700@0\"\n", "#EXT-X-MAP", "", "", ""},
        {"#EXT-X-KEY:METHOD=NONE\n", "", "", "", ""},
    };
    for (const auto& t : tags) {
        auto scan = ZVHLSAnalyse::scanPlaylistText("#EXTM3U\n" + t.tag + "#EXTINF:1,\na.ts\n", kBase);
        EXPECT_EQ(scan.unsupportedTag, t.refused) << t.tag;
        ASSERT_EQ(scan.segments.size(), 1u);
        if (!t.refused.empty()) continue;
        EXPECT_EQ(scan.segments[0]->keyUrl, t.keyUrl) << t.tag;
        EXPECT_EQ(scan.segments[0]->keyIV, t.keyIV) << t.tag;
        EXPECT_EQ(scan.segments[0]->mapUrl, t.mapUrl) << t.tag;
    }
}

// A programme kept in one file: each segment names its window of it (the
// offset, when left out, goes on where the last range of the same URI
// ended), and its initialisation section may be a window too. What cannot be
// read, or has nothing to go on from, refuses the programme by name.
TEST(HLSPlaylistScan, ByteRangesNameEachSegmentsWindowOfItsFile) {
    using W = net::ByteWindow;
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::optional<W>> ranges;  // per segment, when accepted
        std::optional<W> mapRange;             // of every segment
        std::string refused;
    } cases[] = {
        {"offsets given, the tag after EXTINF",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\nall.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:50@100\nall.ts\n",
         {W{0, 100}, W{100, 50}},
         {},
         ""},
        {"the tag before EXTINF, offsets going on",
         "#EXT-X-BYTERANGE:100@10\n#EXTINF:1,\nall.ts\n#EXT-X-BYTERANGE:50\n#EXTINF:1,\nall.ts\n#EXTINF:1,\n#EXT-X-"
         "BYTERANGE: 7 \nall.ts\n",
         {W{10, 100}, W{110, 50}, W{160, 7}},
         {},
         ""},
        {"going on from the last range of the same URI",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:30@0\nb.ts\n#EXTINF:1,\n#EXT-X-"
         "BYTERANGE:20\na.ts\n",
         {W{0, 100}, W{0, 30}, W{100, 20}},
         {},
         ""},
        {"a range is its own segment's only",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\na.ts\n#EXTINF:1,\na.ts\n",
         {W{0, 100}, std::nullopt},
         {},
         ""},
        {"a range before a variant's URI is no segment's",
         "#EXT-X-BYTERANGE:5@0\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXTINF:1,\na.ts\n",
         {std::nullopt},
         {},
         ""},
        {"the section a window of the same file",
         "#EXT-X-MAP:URI=\"f.mp4\",BYTERANGE=\"700@0\"\n#EXTINF:1,\n#EXT-X-BYTERANGE:300@700\nf.mp4\n#EXTINF:1,\n#EXT-"
         "X-"
         "BYTERANGE:200\nf.mp4\n",
         {W{700, 300}, W{1000, 200}},
         W{0, 700},
         ""},
        {"no offset and no range before",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:100\na.ts\n",
         {},
         {},
         "#EXT-X-BYTERANGE without an offset on the first range of its URI"},
        {"no offset after another URI's range",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:100\nb.ts\n",
         {},
         {},
         "#EXT-X-BYTERANGE without an offset on the first range of its URI"},
        {"an empty range",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:0@5\na.ts\n",
         {},
         {},
         "#EXT-X-BYTERANGE with an unreadable range"},
        {"no number", "#EXTINF:1,\n#EXT-X-BYTERANGE:ab@5\na.ts\n", {}, {}, "#EXT-X-BYTERANGE with an unreadable range"},
        {"a signed offset",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:10@-5\na.ts\n",
         {},
         {},
         "#EXT-X-BYTERANGE with an unreadable range"},
        {"no value", "#EXTINF:1,\n#EXT-X-BYTERANGE\na.ts\n", {}, {}, "#EXT-X-BYTERANGE with an unreadable range"},
        {"beyond any file",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:10@9223372036854775800\na.ts\n",
         {},
         {},
         "#EXT-X-BYTERANGE with an unreadable range"},
        {"going on beyond any file",
         "#EXTINF:1,\n#EXT-X-BYTERANGE:100@9223372036854775000\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:9000\na.ts\n",
         {},
         {},
         "#EXT-X-BYTERANGE with an unreadable range"},
        {"a section without an offset",
         "#EXT-X-MAP:URI=\"f.mp4\",BYTERANGE=\"700\"\n#EXTINF:1,\nf.mp4\n",
         {},
         {},
         "#EXT-X-MAP with a BYTERANGE without an offset"},
        {"an unreadable section range",
         "#EXT-X-MAP:URI=\"f.mp4\",BYTERANGE=\"x@0\"\n#EXTINF:1,\nf.mp4\n",
         {},
         {},
         "#EXT-X-MAP with an unreadable BYTERANGE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = ZVHLSAnalyse::scanPlaylistText("#EXTM3U\n" + c.body, kBase);
        EXPECT_EQ(scan.unsupportedTag, c.refused);
        if (!c.refused.empty()) continue;
        ASSERT_EQ(scan.segments.size(), c.ranges.size());
        std::set<std::string> ids;
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            const auto& seg = *scan.segments[i];
            EXPECT_EQ(seg.range, c.ranges[i]) << i;
            EXPECT_EQ(seg.mapRange, c.mapRange) << i;
            EXPECT_TRUE(ids.insert(fetchIdOf(seg.url, seg.range)).second)
                << "each segment's bytes have a name of their own";
        }
    }
}

TEST(HLSPlaylistScan, ArbitraryTextNeverYieldsARelativeOrForeignUrl) {
    // Pieces of playlists glued at random: whatever a portal sends, the scan
    // stays in bounds and every URL it yields is absolute.
    const std::vector<std::string> pieces = {"#EXTINF:",
                                             "#EXT-X-STREAM-INF:BANDWIDTH=",
                                             "\r",
                                             "\n",
                                             "\r\n",
                                             "/",
                                             "..",
                                             "?",
                                             "#",
                                             " ",
                                             "1.5",
                                             ",",
                                             "a.ts",
                                             "//h",
                                             "http:",
                                             "\"",
                                             "=",
                                             "-9e99",
                                             "#EXT-X-KEY:METHOD=",
                                             std::string(1, '\0'),
                                             "\xFF"};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int n = static_cast<int>(next() % 24);
        for (int i = 0; i < n; ++i) text += pieces[(next() >> 8) % pieces.size()];
        auto scan = ZVHLSAnalyse::scanPlaylistText(text, kBase);
        for (const auto& segment : scan.segments) {
            ASSERT_GE(segment->duration, 0) << text;
            ASSERT_NE(segment->url.find(':'), std::string::npos) << text;
            ASSERT_EQ(segment->url.find_first_of(" \r\n"), std::string::npos) << text;
        }
        ASSERT_GE(scan.totalSeconds, 0);
    }
}

// ---- against a real origin ---------------------------------------------------

class AnalyseSpy : public ZVHLSAnalyseDelegate {
public:
    void HLSAnalyseFinish(ZVHLSAnalyse&) override { ++finished; }
    void HLSAnalyseFail(ZVHLSAnalyse&, const core::ErrorPtr& e) override {
        ++failed;
        error = e;
    }
    int finished = 0, failed = 0;
    core::ErrorPtr error;
};

class HLSAnalyseNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        folder = core::files::makeTempDir("hls-analyse");
        origin = std::make_unique<zvtest::StreamOrigin>(folder);
        spy = std::make_shared<AnalyseSpy>();
        analyse.delegateHLSAnalyse = spy;
        analyse.vid = "v1";
        analyse.typeHLSAnalyse = 1;
    }
    void TearDown() override { core::files::removeFile(folder); }

    std::string folder;
    std::unique_ptr<zvtest::StreamOrigin> origin;
    std::shared_ptr<AnalyseSpy> spy;
    ZVHLSAnalyse analyse;
};

TEST(HLSAnalyse, PlaylistUrlsAreKnownByTheirPathsSuffixInAnyCase) {
    struct Case {
        const char* url;
        bool playlist;
    } cases[] = {
        {"http://h/v/index.m3u8", true},
        {"http://h/v/INDEX.M3U8", true},
        {"http://h/v/Index.M3u8?token=a&b=.mp4", true},
        {"http://h/a.mp4/index.m3u8#t=1", true},
        {"http://h/play?file=a.m3u8", false},
        {"http://h/a.m3u8/segment.ts", false},
        {"http://h/m3u8", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVHLSAnalyse::isPlaylistUrl(c.url), c.playlist) << c.url;
}

TEST_F(HLSAnalyseNetwork, AnUpperCasePlaylistIsFetched) {
    origin->setText("/v/INDEX.M3U8", "#EXTM3U\n#EXTINF:2,\ns0.ts\n#EXT-X-ENDLIST\n");
    analyse.analyseVideoUrl(origin->url("/v/INDEX.M3U8"));
    EXPECT_EQ(spy->finished, 1);
    ASSERT_NE(analyse.segmentList, nullptr);
    EXPECT_EQ(analyse.segmentList->count(), 1u);
}

TEST_F(HLSAnalyseNetwork, FailuresCarryTheirCodeAndTheUrlAsDomain) {
    origin->setText("/list.txt", "#EXTINF:1,\na.ts\n");
    origin->setFault("/gone.m3u8", {404});
    origin->setFault("/broken.m3u8", {500});
    int closedPort;
    {
        zvtest::StreamOrigin closed(folder);
        closedPort = closed.port();
    }
    struct Case {
        std::string url;
        long code;
    };
    const std::vector<Case> cases = {
        {origin->url("/list.txt"), 1},
        {origin->url("/M3U8/list.txt?x=.m3u8"), 1},  // the path decides, not the query
        {origin->url("/gone.m3u8"), 2},
        {origin->url("/broken.m3u8"), 2},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/x.m3u8", 2},
        {"file:///etc/passwd?m3u8", 2},
        {"ftp://127.0.0.1/a.m3u8", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        spy->failed = 0;
        analyse.analyseVideoUrl(c.url);
        ASSERT_EQ(spy->failed, 1);
        EXPECT_EQ(spy->error->code, c.code);
        EXPECT_EQ(spy->error->domain, c.url);
        EXPECT_TRUE(spy->error->userInfo.empty());
        EXPECT_EQ(analyse.segmentList, nullptr);
    }
    EXPECT_EQ(spy->finished, 0);
    // Code 1 is decided before any network access.
    EXPECT_EQ(origin->requestCount("/list.txt"), 0u);
    EXPECT_EQ(origin->requestCount("/M3U8/list.txt"), 0u);
}

TEST_F(HLSAnalyseNetwork, MasterPlaylistFollowsTheHighestBandwidthVariant) {
    origin->setText("/master.m3u8",
                    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000\nlow/index.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1500000\nhi/index.m3u8\n");
    origin->setText("/hi/index.m3u8", "#EXTM3U\n#EXTINF:2.5,\ns0.ts\n#EXTINF:1.5,\ns1.ts\n#EXT-X-ENDLIST\n");
    analyse.analyseVideoUrl(origin->url("/master.m3u8"));
    ASSERT_EQ(spy->finished, 1);
    ASSERT_NE(analyse.segmentList, nullptr);
    ASSERT_EQ(analyse.segmentList->count(), 2u);
    EXPECT_EQ(analyse.segmentList->segments[1]->url, origin->url("/hi/s1.ts"));
    EXPECT_DOUBLE_EQ(analyse.totalSeconds, 4.0);
    EXPECT_EQ(analyse.videoUrl, origin->url("/master.m3u8"));  // the caller re-analyses the same URL
    EXPECT_EQ(analyse.vid, "v1");
    EXPECT_EQ(origin->requestCount("/low/index.m3u8"), 0u);
}

// A download keeps its sound: a variant whose audio is a rendition playlist
// of its own is passed over for one that carries it, or refused by name.
TEST_F(HLSAnalyseNetwork, VariantsWithSeparateAudioAreNeverKeptSilent) {
    const std::string media = "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"de\",DEFAULT=YES,URI=\"a/de.m3u8\"\n";
    origin->setText("/mixed.m3u8", "#EXTM3U\n" + media +
                                       "#EXT-X-STREAM-INF:BANDWIDTH=2000000,AUDIO=\"aud\"\nhi/index.m3u8\n"
                                       "#EXT-X-STREAM-INF:BANDWIDTH=500000\nlow/index.m3u8\n");
    origin->setText("/hi/index.m3u8", "#EXTM3U\n#EXTINF:2,\nv0.ts\n#EXTINF:2,\nv1.ts\n#EXT-X-ENDLIST\n");
    origin->setText("/a/de.m3u8", "#EXTM3U\n#EXTINF:2,\na0.ts\n#EXTINF:2,\na1.ts\n#EXT-X-ENDLIST\n");
    analyse.analyseVideoUrl(origin->url("/mixed.m3u8"));
    ASSERT_EQ(spy->finished, 1);
    // The sound's segments among the pictures', by time, each numbered by its place.
    std::vector<std::string> urls;
    for (const auto& seg : analyse.segmentList->segments) {
        EXPECT_EQ(seg->index, static_cast<int64_t>(urls.size()));
        EXPECT_EQ(seg->audio, seg->url.find("/a/") != std::string::npos) << seg->url;
        urls.push_back(seg->url.substr(seg->url.rfind('/') + 1));
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"v0.ts", "a0.ts", "v1.ts", "a1.ts"}));
    EXPECT_EQ(analyse.totalSeconds, 4);
    EXPECT_EQ(origin->requestCount("/low/index.m3u8"), 0u);

    // A rendition that cannot be kept whole refuses the programme with its reason.
    origin->setText("/a/de.m3u8",
                    "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n#EXTINF:2,\na0.ts\n#EXT-X-ENDLIST\n");
    analyse.analyseVideoUrl(origin->url("/mixed.m3u8"));
    ASSERT_EQ(spy->failed, 1);
    EXPECT_EQ(spy->error->code, ZVHLSAnalyse::Unsupported);
    EXPECT_EQ(spy->error->localizedDescription, "#EXT-X-KEY METHOD=SAMPLE-AES not supported");

    // A live recording copies one window: it takes the variant whose sound is
    // in its own segments, and refuses when there is none.
    analyse.typeHLSAnalyse = 2;
    origin->setText("/low/index.m3u8", "#EXTM3U\n#EXTINF:2,\ns0.ts\n");
    origin->setText("/apart.m3u8",
                    "#EXTM3U\n" + media + "#EXT-X-STREAM-INF:BANDWIDTH=2000000,AUDIO=\"aud\"\nhi/index.m3u8\n");
    analyse.analyseVideoUrl(origin->url("/mixed.m3u8"));
    ASSERT_EQ(spy->finished, 2);
    EXPECT_EQ(analyse.segmentList->segments[0]->url, origin->url("/low/s0.ts"));
    analyse.analyseVideoUrl(origin->url("/apart.m3u8"));
    ASSERT_EQ(spy->failed, 2);
    EXPECT_EQ(spy->error->localizedDescription, "separate audio renditions (#EXT-X-MEDIA) not supported in recordings");
}

TEST_F(HLSAnalyseNetwork, RefusedPlaylistsFail) {
    struct Case {
        const char* path;
        std::string text;
        long code;
    };
    const std::vector<Case> cases = {
        {"/loop.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=1\nloop.m3u8\n", 2},
        {"/local.m3u8", "#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///etc/passwd.m3u8\n", 2},
        {"/fileseg.m3u8", "#EXTINF:1,\nfile:///etc/passwd\n", 2},
        {"/enc.m3u8", "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n#EXTINF:1,\na.ts\n", 3},
        {"/norange.m3u8", "#EXTINF:1,\n#EXT-X-BYTERANGE:10\na.ts\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        origin->setText(c.path, c.text);
        spy->failed = 0;
        analyse.analyseVideoUrl(origin->url(c.path));
        ASSERT_EQ(spy->failed, 1);
        EXPECT_EQ(spy->error->code, c.code);
    }
    EXPECT_EQ(spy->finished, 0);

    // A recording tells new segments by their URLs: one file for all is refused.
    analyse.typeHLSAnalyse = 2;
    origin->setText("/ranged.m3u8", "#EXTINF:1,\n#EXT-X-BYTERANGE:10@0\na.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:10\na.ts\n");
    spy->failed = 0;
    analyse.analyseVideoUrl(origin->url("/ranged.m3u8"));
    ASSERT_EQ(spy->failed, 1);
    EXPECT_EQ(spy->error->code, ZVHLSAnalyse::Unsupported);
    EXPECT_EQ(spy->error->localizedDescription, "#EXT-X-BYTERANGE not supported in recordings");
}

TEST_F(HLSAnalyseNetwork, EmptyMediaPlaylistIsASuccessWithNoSegments) {
    origin->setText("/empty.m3u8", "#EXTM3U\n#EXT-X-ENDLIST\n");
    analyse.analyseVideoUrl(origin->url("/empty.m3u8"));
    ASSERT_EQ(spy->finished, 1);
    ASSERT_NE(analyse.segmentList, nullptr);
    EXPECT_EQ(analyse.segmentList->count(), 0u);
    EXPECT_EQ(analyse.totalSeconds, 0);
}

}  // namespace
