/*
 * Checks playlist texts, folder names and folder removal by their exact results. The playlist
 * tests build entries in memory and compare strings, so they need neither server nor files; the
 * removal test works on disk under a temporary home. Hostile ids go through both the naming and
 * the removal tests, since the same mapped name serves URLs and paths.
 */
#include "download/HlsLocalFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/core/FileLocations.h"

namespace {

using download::LocalPlaylistEntry;

std::vector<LocalPlaylistEntry> entries(size_t n) {
    std::vector<LocalPlaylistEntry> out;
    // Even entries last 3.333 seconds and odd ones 9.995. The second is chosen because its two
    // roundings differ: the nearest double lies just below 9.995, so two decimals give 9.99, while
    // the whole-second target is 10.
    for (size_t i = 0; i < n; ++i) out.push_back({i % 2 ? 9.995 : 10.0 / 3.0, "id" + std::to_string(i) + ".ts"});
    return out;
}

TEST(HlsLocalPlaylists, MovieText) {
    EXPECT_EQ(download::movieM3U8Text("http://127.0.0.1:54345", "ep1", entries(2)),
              "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-VERSION:3\n"
              "#EXTINF:3.33,\nhttp://127.0.0.1:54345/ep1/id0.ts\n"
              "#EXTINF:9.99,\nhttp://127.0.0.1:54345/ep1/id1.ts\n"
              "#EXT-X-ENDLIST");
    // With no entries the target stays at its floor of 1, and the text is still a complete
    // playlist.
    EXPECT_EQ(download::movieM3U8Text("http://127.0.0.1:54345", "ep1", {}),
              "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-VERSION:3\n#EXT-X-ENDLIST");
}

// The local playlists say what the source said: a target duration the
// longest segment rounds to (a fixed one would make a player reload a live
// window of 2-second segments only every 10 s), and no joint before the first.
TEST(HlsLocalPlaylists, TargetDurationFollowsTheSegments) {
    struct Case {
        std::vector<LocalPlaylistEntry> entries;
        const char* target;
    } cases[] = {
        {{{2.0, "id0.ts"}, {2.0, "id1.ts"}}, "2"},
        {{{1.96, "id0.ts"}, {2.4, "id1.ts"}}, "2"},
        {{{6.0, "id0.ts"}, {2.5, "id1.ts"}}, "6"},
        {{{0.2, "id0.ts"}}, "1"},
        {{{60.0, "id0.ts"}}, "60"},
    };
    // Both builders are tried on each case because they assemble their heads separately. The pair
    // 1.96 and 2.4 tells rounding from rounding up, which would give 3.
    for (const auto& c : cases) {
        std::string want = std::string("#EXT-X-TARGETDURATION:") + c.target + "\n";
        for (const std::string& text : {download::movieM3U8Text("http://b", "v", c.entries),
                                        download::liveM3U8Text("http://b", "v", c.entries)}) {
            EXPECT_NE(text.find(want), std::string::npos) << text;
            EXPECT_EQ(text.find("DISCONTINUITY"), std::string::npos) << text;
        }
    }
}

TEST(HlsLocalPlaylists, LiveTextKeepsTheFiveLatest) {
    const std::string head =
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-VERSION:3\n#EXT-X-MEDIA-SEQUENCE:";  // 9.995 rounds to 10
    EXPECT_EQ(download::liveM3U8Text("http://127.0.0.1:54345", "c1--Live--20260101080000", entries(3)),
              head + "0\n" +
                  "#EXTINF:3.33,\nhttp://127.0.0.1:54345/c1--Live--20260101080000/id0.ts\n"
                  "#EXTINF:9.99,\nhttp://127.0.0.1:54345/c1--Live--20260101080000/id1.ts\n"
                  "#EXTINF:3.33,\nhttp://127.0.0.1:54345/c1--Live--20260101080000/id2.ts\n");
    std::string eight = download::liveM3U8Text("http://b", "v", entries(8));
    // rfind() with position 0 matches only at the start, so this is a prefix check. Eight entries
    // start at index 3, an odd one, hence the 9.99.
    EXPECT_EQ(eight.rfind(head + "3\n#EXTINF:9.99,\nhttp://b/v/id3.ts\n", 0), 0u) << eight;
    EXPECT_NE(eight.find("http://b/v/id7.ts\n"), std::string::npos);
    // The entry just before the window must be gone, and id7 above shows that the newest is kept.
    EXPECT_EQ(eight.find("id2.ts"), std::string::npos);
    EXPECT_EQ(eight.find("ENDLIST"), std::string::npos);
}

TEST(HlsLocalFolders, HostileVideoIdsMapToOneSafeComponent) {
    // The last id is exactly 128 characters long, the longest that is kept as it is; the hostile
    // list has one of 129.
    const std::vector<std::string> plain = {"ep1", "A-b_c.9", "c1--Live--20260101080000", std::string(128, 'x')};
    for (const auto& vid : plain) EXPECT_EQ(download::safeVideoFolderName(vid), vid);

    // Covers the empty id, the dot names, separators, a line break, a space, percent escapes,
    // excess length and non-ASCII bytes.
    const std::vector<std::string> hostile = {
        "", ".", "..", "a/b", "../../etc", "x\ny", "a b", "%2e%2e", std::string(129, 'x'), "\xE4\xB8\xAD"};
    std::set<std::string> names;
    for (const auto& vid : hostile) {
        std::string name = download::safeVideoFolderName(vid);
        SCOPED_TRACE(vid);
        EXPECT_EQ(name.size(), 33u);
        EXPECT_EQ(name[0], '~');
        // The leading mark is cut off first, as it is itself outside the accepted set.
        EXPECT_TRUE(download::isSafePathComponent(name.substr(1)));
        EXPECT_EQ(download::safeVideoFolderName(vid), name);  // stable
        names.insert(name);
        // The text a player reads carries no injected line or path part.
        std::string text = download::movieM3U8Text("http://127.0.0.1:1", vid, {{1, "id0.ts"}});
        EXPECT_NE(text.find("http://127.0.0.1:1/" + name + "/id0.ts\n"), std::string::npos);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);  // three head lines, one entry of two
    }
    // The set drops duplicates, so equal sizes mean no two of these ids share a folder.
    EXPECT_EQ(names.size(), hostile.size());
}

TEST(HlsLocalFolders, RemovingAVideoNeverLeavesTheRoot) {
    std::string home = core::files::makeTempDir("hls-files");
    // Must come before hlsRoot() and the other path calls, so that what is created and deleted
    // here lies in the temporary home.
    core::files::setHome(home);
    std::string root = download::hlsRoot();
    ASSERT_TRUE(download::ensureVideoFolder("keep").has_value());
    // One neighbour inside the root and one beside it: both must outlive the removals below, which
    // shows that neither the root nor its parent was taken.
    ASSERT_TRUE(core::files::writeFileAtomic(core::files::join(core::files::caches(), "other.txt"), "x"));
    // Joined to the root unmapped, these ids would name the root itself or something above it.
    for (const std::string vid : {"..", "", ".", "../..", "/", "a/../.."}) {
        auto folder = download::ensureVideoFolder(vid);
        ASSERT_TRUE(folder.has_value());
        EXPECT_TRUE(core::files::isInside(*folder, root));
        EXPECT_NE(core::files::normalize(*folder), core::files::normalize(root));
        EXPECT_TRUE(download::removeVideoFolder(vid));
        // The folder was really created, so this shows a deletion and not just a refusal that left
        // nothing to see.
        EXPECT_FALSE(core::files::exists(*folder));
    }
    EXPECT_TRUE(core::files::isDirectory(core::files::join(root, "keep")));
    EXPECT_TRUE(core::files::exists(core::files::join(core::files::caches(), "other.txt")));
    core::files::removeFile(home);
}

TEST(HlsLocalFiles, DurationIsFormattedWithTwoDecimalsInTheCLocale) {
    EXPECT_EQ(download::formatDuration(10), "10.00");
    EXPECT_EQ(download::formatDuration(0.125), "0.12");  // exact binary value, rounded to even
    // Widened to double, the float is slightly above 9.97, and two decimals hide the difference.
    EXPECT_EQ(download::formatDuration(static_cast<double>(9.97f)), "9.97");
}

}  // namespace
