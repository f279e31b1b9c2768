#pragma once
// Fetches one HLS playlist and turns its "#EXTINF:" entries into the ordered
// list of segments with absolute URLs. A multi-variant playlist is followed to
// its highest-bandwidth variant, so a programme offered that way still
// downloads instead of ending with nothing; when that variant's sound is an
// audio rendition of its own, the one a player would take is kept too, its
// segments marked and placed among the pictures' by time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "download/ZVM3U8SegmentList.h"
#include "platform/core/Error.h"

class ZVHLSAnalyse;

class ZVHLSAnalyseDelegate {
public:
    virtual ~ZVHLSAnalyseDelegate() = default;
    virtual void HLSAnalyseFinish(ZVHLSAnalyse& /*analyse*/) {}
    virtual void HLSAnalyseFail(ZVHLSAnalyse& /*analyse*/, const core::ErrorPtr& /*error*/) {}
};

// What one playlist text holds, before any network access.
struct ZVHLSPlaylistScan {
    struct Variant {
        std::string url;
        long long bandwidth = 0;
        std::string audioGroup;  // its AUDIO attribute
    };
    ZVM3U8SegmentList::Segments segments;
    double totalSeconds = 0;
    std::vector<Variant> variants;  // "#EXT-X-STREAM-INF" entries
    // Audio renditions ("#EXT-X-MEDIA" TYPE=AUDIO), in their order. One with
    // a URI is a playlist of its own: a copy of its variant alone has no sound.
    struct Rendition {
        std::string group;
        std::string url;  // resolved; empty: the sound is in the variant's own segments
        std::string language;
        bool isDefault = false;
        bool autoselect = false;
    };
    std::vector<Rendition> audioRenditions;
    // A tag whose meaning a copy of the segments would lose (other key
    // methods, unreadable IVs or byte ranges, a range with nothing to go on
    // from); empty when none.
    std::string unsupportedTag;
};

class ZVHLSAnalyse {
public:
    enum ErrorCode : long {
        NoPlaylistUrl = 1,  // the URL holds no "m3u8"
        FetchFailed = 2,    // no text, a refused scheme, or no usable variant
        Unsupported = 3,    // what a copy could not keep (other key methods, unreadable ranges)
    };

    std::weak_ptr<ZVHLSAnalyseDelegate> delegateHLSAnalyse;
    ZVM3U8SegmentListPtr segmentList;  // set only on success
    double totalSeconds = 0;
    std::string vid;
    std::string videoUrl;
    long typeHLSAnalyse = 0;

    // Runs on the calling thread, waits for the network, and calls exactly one
    // delegate operation before it returns.
    void analyseVideoUrl(const std::string& url);

    // The text up to and including its last "/".
    static std::string getVideoUrlCommonPart(std::string_view url);
    static std::string removeSpaceAndNewline(std::string_view text);

    // Reads a playlist text whose lines end in LF, CRLF or CR. Tag lines
    // between "#EXTINF:" and its URI are skipped; URIs resolve against
    // `playlistUrl` as relative references. A segment's "#EXT-X-BYTERANGE"
    // without an offset goes on where the last range of its URI ended.
    static ZVHLSPlaylistScan scanPlaylistText(std::string_view text, std::string_view playlistUrl);
    // A reference resolved against a base URL (its query and fragment dropped).
    static std::string resolveUrl(std::string_view baseUrl, std::string_view reference);
    static bool isHttpUrl(std::string_view url);
    // "scheme://authority" in lower case; empty without an authority.
    static std::string originOf(std::string_view url);
    // The URL with the items of `query` it lacks added to its query, when its
    // origin is one of `origins`; unchanged otherwise.
    static std::string carryQuery(std::string_view url, std::string_view query,
                                  const std::vector<std::string>& origins);
    // What the client takes for an HLS playlist, here and in the download
    // manager alike: a path (query and fragment aside) ending in ".m3u8", in
    // any case.
    static bool isPlaylistUrl(std::string_view url);
    // The URL without query and fragment, for log lines.
    static std::string redactUrl(std::string_view url);

    // Longest chain of multi-variant playlists followed.
    static constexpr int kMaxVariantHops = 3;

    // The pictures' segments and those of their separate audio rendition in
    // one list, by start time, each marked and numbered by its place.
    static ZVM3U8SegmentList::Segments withSound(ZVM3U8SegmentList::Segments pictures,
                                                 ZVM3U8SegmentList::Segments sound);

private:
    void fail(long code, const std::string& why);
};
