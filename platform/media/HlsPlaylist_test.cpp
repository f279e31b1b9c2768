/*
 * Checks how HLS text becomes segments and how reloads of a live playlist move a time window. The
 * window tests feed parsed playlists to `update` one after another, so a later expectation builds
 * on the reloads before it. Text generated by `playlist()` keeps sequence numbers, names and
 * durations predictable. The last test covers choosing a rendition by language and cutting a
 * master playlist down to that choice.
 */
#include "platform/media/HlsPlaylist.h"

#include <gtest/gtest.h>

#include <string>

using media::HlsPlaylist;
using media::HlsWindow;

namespace {

// Builds a media playlist whose segments are named after their sequence numbers: playlist(12, 2)
// lists seg12.ts and seg13.ts. `extra` lands between the header and the first segment and must
// bring its own newline; tags that belong after the segments, such as ENDLIST, are appended by the
// caller. The target duration stays 1 even when `each` is 2.0, which lets the window tests tell
// known durations from estimated ones.
std::string playlist(int64_t seq, int count, const char* extra = "", double each = 1.0) {
    std::string s = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(seq) + "\n" + extra;
    for (int i = 0; i < count; ++i)
        s += "#EXTINF:" + std::to_string(each) + ",\nseg" + std::to_string(seq + i) + ".ts\n";
    return s;
}

TEST(HlsPlaylist, ReadsTheFactsTheWindowNeeds) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        bool master;
        int64_t sequence;
        size_t segments;
        double total;
        bool endList;
        const char* type;
    };
    // In the sequence-limit row the first two segments get 9223372036854775806 and
    // 9223372036854775807, the largest int64_t; a third number would overflow, so 2 segments and
    // 2.0 s remain. In the bad-durations row 1e400 is beyond a double's range, and d.ts alone
    // counts. The master row is valid yet has no segments, because its URIs follow STREAM-INF
    // rather than EXTINF.
    const Case cases[] = {
        {"vod", playlist(0, 3, "#EXT-X-PLAYLIST-TYPE:VOD\n") + "#EXT-X-ENDLIST\n", true, false, 0, 3, 3.0, true, "VOD"},
        {"event", playlist(0, 2, "#EXT-X-PLAYLIST-TYPE:EVENT\n"), true, false, 0, 2, 2.0, false, "EVENT"},
        {"sliding, crlf", "#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:7\r\n#EXTINF:2.5,\r\na.ts\r\n#EXTINF:1.5,\r\nb.ts\r\n",
         true, false, 7, 2, 4.0, false, ""},
        {"bom", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,\na.ts\n", true, false, 0, 1, 1.0, false, ""},
        {"not a playlist", "<html>404</html>", false, false, 0, 0, 0, false, ""},
        {"empty", "", false, false, 0, 0, 0, false, ""},
        {"master", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh.m3u8\n", true,
         true, 0, 0, 0, false, ""},
        // Durations that are no finite, non-negative number take their URI with them.
        {"bad durations", "#EXTM3U\n#EXTINF:nan,\na.ts\n#EXTINF:-3,\nb.ts\n#EXTINF:1e400,\nc.ts\n#EXTINF:2,\nd.ts\n",
         true, false, 0, 1, 2.0, false, ""},
        {"uri without extinf is skipped", "#EXTM3U\nstray.ts\n#EXTINF:1,\na.ts\n", true, false, 0, 1, 1.0, false, ""},
        {"segments past the largest sequence number are dropped",
         "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9223372036854775806\n#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n#EXTINF:1,\nc.ts\n",
         true, false, 9223372036854775806, 2, 2.0, false, ""},
        {"negative sequence ignored", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:-4\n#EXTINF:1,\na.ts\n", true, false, 0, 1, 1.0,
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = HlsPlaylist::parse(c.text);
        EXPECT_EQ(p.valid, c.valid);
        EXPECT_EQ(p.isMaster, c.master);
        EXPECT_EQ(p.mediaSequence, c.sequence);
        EXPECT_EQ(p.segments.size(), c.segments);
        EXPECT_DOUBLE_EQ(p.totalDuration(), c.total);
        EXPECT_EQ(p.endList, c.endList);
        EXPECT_EQ(p.playlistType, c.type);
    }
}

TEST(HlsPlaylist, SegmentsCarryTheirSequenceNumbers) {
    // Numbering starts at the media sequence, so index 2 is 41 + 2 = 43.
    auto p = HlsPlaylist::parse(playlist(41, 3));
    ASSERT_EQ(p.segments.size(), 3u);
    EXPECT_EQ(p.segments[0].sequence, 41);
    EXPECT_EQ(p.segments[2].sequence, 43);
    EXPECT_EQ(p.segments[2].uri, "seg43.ts");
}

TEST(HlsWindow, SlidingWindowMovesItsStartAsSegmentsLeave) {
    HlsWindow w;
    // The first accepted playlist sets the zero of the window's time line whatever its sequence
    // number: segment 10 starts at 0, and four segments of 2 s give length 8.
    ASSERT_TRUE(w.update(HlsPlaylist::parse(playlist(10, 4, "", 2.0))));
    EXPECT_DOUBLE_EQ(w.start(), 0);
    EXPECT_DOUBLE_EQ(w.length(), 8);
    EXPECT_FALSE(w.isFixedStart());

    // Two segments of 2 s left.
    ASSERT_TRUE(w.update(HlsPlaylist::parse(playlist(12, 4, "", 2.0))));
    EXPECT_DOUBLE_EQ(w.start(), 4);
    // The length is still 8, so the end moves along with the start: 4 + 8.
    EXPECT_DOUBLE_EQ(w.end(), 12);

    // A jump past segments never seen counts them at the target duration.
    ASSERT_TRUE(w.update(HlsPlaylist::parse(playlist(20, 4, "", 2.0))));
    // Segments 12 to 15 were listed before and count 2 s apiece; 16 to 19 never were and count 1 s
    // apiece: 4 + 8 + 4 = 16.
    EXPECT_DOUBLE_EQ(w.start(), 4 + 4 * 2.0 + 4 * 1.0);

    // Backwards or broken reloads leave it as it was.
    double start = w.start();
    // Sequence 19 is below the current 20, the next input lacks the #EXTM3U header, and the third
    // is a master playlist with no segments to place.
    EXPECT_FALSE(w.update(HlsPlaylist::parse(playlist(19, 4, "", 2.0))));
    EXPECT_FALSE(w.update(HlsPlaylist::parse("garbage")));
    EXPECT_FALSE(w.update(HlsPlaylist::parse("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n")));
    EXPECT_DOUBLE_EQ(w.start(), start);
    EXPECT_EQ(w.firstSequence(), 20);
}

TEST(HlsWindow, EventAndEndedWindowsKeepTheirStart) {
    HlsWindow event;
    ASSERT_TRUE(event.update(HlsPlaylist::parse(playlist(0, 3, "#EXT-X-PLAYLIST-TYPE:EVENT\n"))));
    // Same first sequence with two more segments: the reload is accepted and moves only the end,
    // from 3 to 5.
    ASSERT_TRUE(event.update(HlsPlaylist::parse(playlist(0, 5, "#EXT-X-PLAYLIST-TYPE:EVENT\n"))));
    EXPECT_TRUE(event.isEvent());
    EXPECT_TRUE(event.isFixedStart());
    EXPECT_DOUBLE_EQ(event.start(), 0);
    EXPECT_DOUBLE_EQ(event.length(), 5);

    HlsWindow ended;
    // No playlist type is given here; ENDLIST by itself is enough to fix the start.
    ASSERT_TRUE(ended.update(HlsPlaylist::parse(playlist(0, 3) + "#EXT-X-ENDLIST\n")));
    EXPECT_TRUE(ended.endList());
    EXPECT_TRUE(ended.isFixedStart());
}

TEST(HlsWindow, SegmentForATime) {
    HlsWindow w;
    ASSERT_TRUE(w.update(HlsPlaylist::parse(playlist(5, 4, "", 2.0))));
    ASSERT_TRUE(w.update(HlsPlaylist::parse(playlist(6, 4, "", 2.0))));  // window [2, 10)
    // Segment 5 has left, so segments 6 to 9 start at 2, 4, 6 and 8. A time on a boundary belongs
    // to the segment starting there, so 4 gives index 1. Times outside are clamped: 0 gives the
    // first segment, 50 the last.
    struct Case {
        double t;
        size_t index;
    } cases[] = {{0, 0}, {2, 0}, {3.9, 0}, {4, 1}, {9.99, 3}, {50, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(w.segmentIndexAt(c.t), c.index);
    }
    EXPECT_DOUBLE_EQ(w.segmentStart(0), 2);
    EXPECT_DOUBLE_EQ(w.segmentStart(3), 8);
    // An empty window also answers 0 although it has no segment 0, so the index is usable only
    // when there are segments.
    EXPECT_EQ(HlsWindow().segmentIndexAt(3), 0u);
}

TEST(HlsPlaylist, TheRenditionAPlayerTakes) {
    using R = HlsPlaylist::Rendition;
    // The flags are DEFAULT and AUTOSELECT, in that order.
    const std::vector<R> group = {{"en", true, true}, {"zh-Hans", false, true}, {"de", false, false}};
    struct Case {
        const char* language;
        size_t chosen;
    } cases[] = {
        {"zh", 1},                                   // primary subtags compared
        {"ZH-hant-TW", 1}, {"en-GB", 0}, {"de", 0},  // not AUTOSELECT: the DEFAULT one
        {"fr", 0},         {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(HlsPlaylist::chooseRendition(group, c.language), c.chosen);
    }
    EXPECT_EQ(HlsPlaylist::chooseRendition({{"en", false, false}, {"de", false, false}}, "fr"), 0u)
        << "none DEFAULT: the first";
    EXPECT_EQ(HlsPlaylist::chooseRendition({}, "fr"), 0u);
    // The reduction keeps that one rendition of the group and no other.
    const std::string master =
        "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"e\",LANGUAGE=\"en\",DEFAULT=YES,AUTOSELECT=YES,URI="
        "\"en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"z\",LANGUAGE=\"zh\",AUTOSELECT=YES,URI=\"zh.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nv.m3u8\n";
    for (const char* language : {"zh-CN", "it"}) {
        std::string one = HlsPlaylist::withOneVariant(master, 10, language);
        // "zh-CN" matches the "zh" entry by primary subtag; "it" matches neither and gets the
        // DEFAULT one. Just one of the two URIs may remain in the text.
        bool zh = language[0] == 'z';
        EXPECT_EQ(one.find("zh.m3u8") != std::string::npos, zh) << one;
        EXPECT_EQ(one.find("en.m3u8") != std::string::npos, !zh) << one;
    }
}

}  // namespace
