#pragma once
// Our own reading of HLS media playlists. The demuxer gives no duration for a
// live window and refuses to seek in a sliding one, so the seekable range of a
// live item is tracked here from every playlist load.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct HlsSegment {
    int64_t sequence = 0;
    double duration = 0;
    std::string uri;
};

// One "#EXT-X-STREAM-INF" of a multi-variant playlist.
struct HlsVariant {
    std::string uri;  // as written
    long long bandwidth = 0;
    int width = 0, height = 0;  // its RESOLUTION; 0 when it names none
    std::string audioGroup;     // its AUDIO group; "" when none
};

struct HlsPlaylist {
    bool valid = false;     // starts with #EXTM3U
    bool isMaster = false;  // names variants instead of segments
    int64_t mediaSequence = 0;
    double targetDuration = 0;
    bool endList = false;
    std::string playlistType;  // "VOD", "EVENT" or empty
    std::vector<HlsSegment> segments;
    std::vector<std::string> variants;
    // The URI of every "#EXT-X-KEY" that encrypts (as written, not resolved).
    std::vector<std::string> keyUris;

    double totalDuration() const;

    // Never throws; lines that make no sense are skipped. A segment whose
    // EXTINF is not a finite duration in [0, kMaxSegmentSeconds] is left out.
    static HlsPlaylist parse(std::string_view text);
    static constexpr double kMaxSegmentSeconds = 86400;

    // The same media playlist starting at its segment `first` (counted from
    // 0): the media sequence moves on with it, and the initialisation
    // section and key in force there are kept, so that the demuxer opens the
    // programme at that segment. The text unchanged when it has no such
    // segment.
    static std::string fromSegment(std::string_view text, size_t first);

    // A multi-variant playlist reduced to one variant, so that the demuxer
    // opens (and probes) only what will play: the highest BANDWIDTH not above
    // `maxBandwidth` (the lowest when none is), with the audio renditions of
    // its group. The text unchanged when it names no variant.
    // Of the group's audio renditions only the one chosen by
    // chooseRendition for `language` is kept.
    static std::string withOneVariant(std::string_view text, long long maxBandwidth, std::string_view language = {});
    // The variants a multi-variant playlist names, in its order (trick-play
    // lists left out); empty for any other text.
    static std::vector<HlsVariant> variantsOf(std::string_view text);
    // The playlist reduced to its variant `index` (as variantsOf counts) and
    // the one rendition of its audio group, as withOneVariant does. The text
    // unchanged when it has no such variant.
    static std::string withVariant(std::string_view text, size_t index, std::string_view language = {});

    // One "#EXT-X-MEDIA" audio rendition as a player weighs it.
    struct Rendition {
        std::string language;  // its LANGUAGE, BCP 47
        bool isDefault = false;
        bool autoselect = false;
    };
    // The rendition a player takes of a group: the first AUTOSELECT one in
    // the device's language (primary subtags compared, any case), else the
    // DEFAULT one, else the first. 0 for an empty list.
    static size_t chooseRendition(const std::vector<Rendition>& renditions, std::string_view language);
};

// The window of one item across reloads. Times are seconds from the start of
// the first window loaded; the start moves forward as segments leave.
class HlsWindow {
public:
    // Takes a reload. A text that is no media playlist, or whose media
    // sequence goes backwards, leaves the window as it was and answers false.
    bool update(const HlsPlaylist& playlist);

    bool known() const { return known_; }
    double start() const { return start_; }
    double length() const { return length_; }
    double end() const { return start_ + length_; }
    bool endList() const { return endList_; }
    bool isEvent() const { return type_ == "EVENT"; }
    // Every segment stays (VOD, EVENT or ended): the range starts at 0.
    bool isFixedStart() const { return endList_ || type_ == "EVENT" || type_ == "VOD"; }
    int64_t firstSequence() const { return firstSequence_; }
    size_t segmentCount() const { return durations_.size(); }
    double targetDuration() const { return targetDuration_; }

    // The index in the current window of the segment that holds time t
    // (window times), clamped to the window; 0 when the window is empty.
    size_t segmentIndexAt(double t) const;
    // The window time at which the segment of that index starts.
    double segmentStart(size_t index) const;

private:
    bool known_ = false;
    int64_t firstSequence_ = 0;
    double start_ = 0;
    double length_ = 0;
    double targetDuration_ = 0;
    bool endList_ = false;
    std::string type_;
    std::vector<double> durations_;
};

}  // namespace media
