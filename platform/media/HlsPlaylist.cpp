/*
 * Reads HLS playlists line by line and rewrites them as smaller texts for the demuxer, without any
 * network or file access. For a media playlist, parse() yields the segments, HlsWindow::update()
 * turns successive parses into a window on one time line, and the segment index found there can go
 * to fromSegment() to cut the text at that point. For a multi-variant playlist, readMaster() takes
 * the text apart once per call, and both the list of variants and the reduced text are built from
 * its result, so their indexes agree. The functions that rewrite text hand back the input
 * unchanged when they cannot do what was asked. State across calls exists only in HlsWindow, which
 * must be given the reloads in the order they were made.
 */
#include "platform/media/HlsPlaylist.h"

#include "platform/media/VariantChoice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace media {

namespace {

// Returns a view into the caller's buffer, so the result lives only as long as that text.
// Stripping '\r' is what lets lines ending in CRLF compare equal to a bare tag.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A decimal number in the C locale; nothing else is accepted.
bool readNumber(std::string_view s, double& out) {
    s = trim(s);
    if (s.empty() || s.size() > 64) return false;
    // strtod needs a terminating NUL, which a view into the middle of a playlist does not have,
    // hence the copy; the length limit above keeps it small.
    std::string text(s);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    // strtod also reads "inf" and "nan", and turns an overflowing number such as 1e999 into
    // infinity. Any of these would spoil every sum of durations, so they are refused and out keeps
    // its old value.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

// Reads a whole non-negative integer: "12" passes, while "", "12a", "-3" and a number too large
// for int64_t fail and leave out untouched. Callers rely on the result never being negative when
// they subtract sequence numbers.
bool readInteger(std::string_view s, int64_t& out) {
    s = trim(s);
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || v < 0) return false;
    out = v;
    return true;
}

}  // namespace

double HlsPlaylist::totalDuration() const {
    double sum = 0;
    for (const auto& s : segments) sum += s.duration;
    return sum;
}

// A single pass in which a tag sets a pending flag and the next URI line uses it up. Tags not
// named here are passed over, and comments or blank lines between a tag and its URI do not break
// the pair.
HlsPlaylist HlsPlaylist::parse(std::string_view text) {
    HlsPlaylist p;
    size_t pos = 0;
    bool first = true;
    bool pendingInf = false;
    bool pendingVariant = false;
    double pendingDuration = 0;
    int64_t sequence = 0;
    bool sequenceStarted = false;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (first) {
            // A byte-order mark may precede the tag.
            if (startsWith(line, "\xEF\xBB\xBF")) line.remove_prefix(3);
            // The test applies to the very first line, so a blank line ahead of the tag also ends
            // the reading here, with valid still false and nothing collected.
            if (line != "#EXTM3U") return p;
            p.valid = true;
            first = false;
            continue;
        }
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (startsWith(line, "#EXTINF:")) {
                std::string_view v = line.substr(8);
                v = v.substr(0, v.find(','));
                double d = 0;
                // A bad duration still owns the next URI line, which is then skipped.
                bool ok = readNumber(v, d) && d >= 0 && d <= kMaxSegmentSeconds;
                // -1 marks an unusable duration. It cannot clash with a real one, since accepted
                // values are 0 or more.
                pendingDuration = ok ? d : -1;
                pendingInf = true;
            } else if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
                int64_t v = 0;
                // The number counts only before the first segment; once segments are numbered, a
                // later tag must not change mediaSequence under them.
                if (!sequenceStarted && readInteger(line.substr(22), v)) p.mediaSequence = v;
            } else if (startsWith(line, "#EXT-X-TARGETDURATION:")) {
                double v = 0;
                if (readNumber(line.substr(22), v) && v >= 0 && v <= kMaxSegmentSeconds) p.targetDuration = v;
            } else if (line == "#EXT-X-ENDLIST") {
                p.endList = true;
            } else if (startsWith(line, "#EXT-X-PLAYLIST-TYPE:")) {
                p.playlistType = std::string(trim(line.substr(21)));
            } else if (startsWith(line, "#EXT-X-STREAM-INF:")) {
                pendingVariant = true;
            } else if (startsWith(line, "#EXT-X-KEY:")) {
                std::string_view attrs = line.substr(11);
                size_t u = attrs.find("URI=\"");
                if (attrs.find("METHOD=NONE") == std::string_view::npos && u != std::string_view::npos) {
                    // The 5 skips URI=" itself, so the search finds the closing quote. A URI whose
                    // quote never closes is not recorded.
                    size_t close = attrs.find('"', u + 5);
                    if (close != std::string_view::npos) p.keyUris.emplace_back(attrs.substr(u + 5, close - u - 5));
                }
            }
            continue;
        }
        // A URI line.
        if (pendingVariant) {
            p.isMaster = true;
            p.variants.emplace_back(line);
            pendingVariant = false;
            continue;
        }
        // A URI without an EXTINF before it is no segment and uses up no sequence number.
        if (!pendingInf) continue;
        if (!sequenceStarted) {
            sequence = p.mediaSequence;
            sequenceStarted = true;
        }
        // A segment with a bad duration is left out but still takes its number. With a media
        // sequence of 7 and durations 6, "abc" and 4, the list holds segments 7 and 9.
        if (pendingDuration >= 0) p.segments.push_back({sequence, pendingDuration, std::string(line)});
        pendingInf = false;
        // A segment after the largest sequence number could not be told
        // from the ones before it; the playlist ends there for us.
        if (sequence == std::numeric_limits<int64_t>::max()) break;
        ++sequence;
    }
    return p;
}

// Collects the lines belonging to one segment in group, then keeps or drops the whole group when
// its URI line arrives. The header is gathered separately in head, and the media sequence and end
// tags are taken out to be written anew at the end.
std::string HlsPlaylist::fromSegment(std::string_view text, size_t first) {
    if (first == 0) return std::string(text);
    std::string head, out, group, map, key;
    int64_t sequence = 0;
    size_t index = 0;     // segments the window counts (a usable duration)
    int64_t dropped = 0;  // every segment the demuxer numbers, before the cut
    size_t kept = 0;
    bool inSegments = false, sequenceStarted = false, pendingInf = false, pendingValid = false, endList = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty()) continue;
        std::string keep = std::string(line) + "\n";
        if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
            int64_t v = 0;
            // Only remembered here: the tag is left out of head because the cut changes its value.
            if (!sequenceStarted && readInteger(line.substr(22), v)) sequence = v;
            continue;
        }
        if (line == "#EXT-X-ENDLIST") {
            // Noted and written last, so it survives wherever it stood in the text.
            endList = true;
            continue;
        }
        bool segmentTag = startsWith(line, "#EXTINF:") || startsWith(line, "#EXT-X-MAP:") ||
                          startsWith(line, "#EXT-X-KEY:") || startsWith(line, "#EXT-X-DISCONTINUITY") ||
                          startsWith(line, "#EXT-X-BYTERANGE") || startsWith(line, "#EXT-X-PROGRAM-DATE-TIME");
        // The first line ("#EXTM3U", perhaps behind a byte-order mark) opens the text.
        if (head.empty() || (!inSegments && line[0] == '#' && !segmentTag)) {
            head += keep;
            continue;
        }
        inSegments = true;
        if (line[0] == '#') {
            if (startsWith(line, "#EXT-X-MAP:")) {
                // The latest map and key are remembered even while their segments are being
                // dropped, because they stay in force for the segments after them.
                map = keep;
            } else if (startsWith(line, "#EXT-X-KEY:")) {
                key = keep;
            } else if (startsWith(line, "#EXTINF:")) {
                // The same reading of a duration as parse(): a segment the
                // window leaves out is not counted here either.
                std::string_view v = line.substr(8);
                v = v.substr(0, v.find(','));
                double d = 0;
                pendingValid = readNumber(v, d) && d >= 0 && d <= kMaxSegmentSeconds;
                pendingInf = true;
            }
            group += keep;
            continue;
        }
        if (!pendingInf) {
            // Matches parse(), which also skips a URI without EXTINF. The tags gathered for it are
            // discarded with it.
            group.clear();
            continue;
        }
        // A URI line ends a segment's group.
        group += keep;
        pendingInf = false;
        sequenceStarted = true;
        // index stops growing once it reaches first, so from then on every group is kept,
        // including one with a bad duration, which the demuxer would still number.
        if (index >= first) {
            out += group;
            if (pendingValid) ++kept;
        } else {
            // dropped and index differ when durations are bad. With sequence 10, first 2 and
            // segments good, bad, good, good, the third brings index to 2 with dropped at 3, so
            // the text starts at the fourth segment as number 13, the number parse() gives it.
            ++dropped;
            // What is in force at the cut is said again before the first kept segment.
            if (pendingValid && ++index == first) out = map + key;
        }
        group.clear();
    }
    // Without a usable segment left there is nothing to open, and a sum beyond int64_t could not
    // be written as a sequence number. The subtraction cannot overflow, as sequence is never
    // negative.
    if (kept == 0 || dropped > std::numeric_limits<int64_t>::max() - sequence) return std::string(text);
    return head + "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(sequence + dropped) + "\n" + out +
           (endList ? "#EXT-X-ENDLIST\n" : "");
}

namespace {

// The value of NAME= in an attribute list ("" when absent), quotes removed.
std::string attributeOf(std::string_view list, std::string_view name) {
    // Walks the list pair by pair instead of searching for the name, so BANDWIDTH is not found
    // inside AVERAGE-BANDWIDTH.
    size_t pos = 0;
    while (pos < list.size()) {
        size_t eq = list.find('=', pos);
        if (eq == std::string_view::npos) return {};
        std::string_view key = trim(list.substr(pos, eq - pos));
        size_t end;
        std::string_view value;
        if (eq + 1 < list.size() && list[eq + 1] == '"') {
            size_t close = list.find('"', eq + 2);
            if (close == std::string_view::npos) close = list.size();
            value = list.substr(eq + 2, close - eq - 2);
            // The next comma is looked for after the closing quote, because a quoted value may
            // hold commas itself, as in CODECS="a,b",AUDIO="x".
            end = list.find(',', close);
        } else {
            end = list.find(',', eq + 1);
            value = list.substr(eq + 1, end == std::string_view::npos ? std::string_view::npos : end - eq - 1);
        }
        if (key == name) return std::string(value);
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return {};
}

}  // namespace

// The result is an index into the list given, but 0 for an empty list points at nothing, so the
// caller must check for that first.
size_t HlsPlaylist::chooseRendition(const std::vector<Rendition>& renditions, std::string_view language) {
    // Reduces a tag to its lower-case first part: "de-AT" and "DE_at" both become "de".
    auto primary = [](std::string_view tag) {
        std::string out;
        for (char c : tag.substr(0, tag.find_first_of("-_")))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string want = primary(language);
    // An empty wanted language skips this loop; otherwise it would match renditions that name no
    // language.
    for (size_t i = 0; i < renditions.size() && !want.empty(); ++i)
        if (renditions[i].autoselect && primary(renditions[i].language) == want) return i;
    for (size_t i = 0; i < renditions.size(); ++i)
        if (renditions[i].isDefault) return i;
    return 0;
}

namespace {

// A multi-variant playlist taken apart: its variants, the lines that stand
// for the whole programme, and its audio renditions.
struct MasterText {
    struct Entry {
        // The STREAM-INF line is kept whole beside the parsed values, so that withVariant() can
        // write it back with attributes that are not read here.
        HlsVariant variant;
        std::string inf;
    };
    std::vector<Entry> variants;
    std::string head;
    std::vector<std::pair<std::string, std::string>> media;  // GROUP-ID, line
};

// Variants keep their order in the text, and those without a URI are removed before returning.
// Both variantsOf() and withVariant() depend on this for their indexes to mean the same variant.
MasterText readMaster(std::string_view text) {
    MasterText m;
    bool pending = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty()) continue;
        if (startsWith(line, "#EXT-X-STREAM-INF:")) {
            MasterText::Entry e;
            e.inf = std::string(line);
            std::string_view attrs = line.substr(18);
            int64_t bw = 0;
            // A missing or malformed BANDWIDTH leaves 0 and does not drop the variant.
            if (readInteger(attributeOf(attrs, "BANDWIDTH"), bw)) e.variant.bandwidth = bw;
            e.variant.audioGroup = attributeOf(attrs, "AUDIO");
            std::string res = attributeOf(attrs, "RESOLUTION");
            size_t x = res.find_first_of("xX");
            int64_t w = 0, h = 0;
            // Width and height are taken together or not at all: "1280x720" gives 1280 and 720,
            // while "1280x" leaves both at 0. The upper bound also keeps the casts to int within
            // range.
            if (x != std::string::npos && readInteger(std::string_view(res).substr(0, x), w) &&
                readInteger(std::string_view(res).substr(x + 1), h) && w > 0 && h > 0 && w <= 65536 && h <= 65536) {
                e.variant.width = static_cast<int>(w);
                e.variant.height = static_cast<int>(h);
            }
            m.variants.push_back(std::move(e));
            pending = true;
        } else if (startsWith(line, "#EXT-X-MEDIA:")) {
            if (attributeOf(line.substr(13), "TYPE") == "AUDIO")
                m.media.emplace_back(attributeOf(line.substr(13), "GROUP-ID"), std::string(line));
        } else if (startsWith(line, "#EXT-X-I-FRAME-STREAM-INF:")) {
            // trick-play lists: never played here
        } else if (line[0] == '#') {
            m.head += std::string(line) + "\n";
        } else if (pending) {
            // Belongs to the latest STREAM-INF. If two such tags follow each other, the first
            // never gets a URI and is erased below.
            m.variants.back().variant.uri = std::string(line);
            pending = false;
        }
    }
    // A variant without its URI line names nothing that could play.
    std::erase_if(m.variants, [](const MasterText::Entry& e) { return e.variant.uri.empty(); });
    return m;
}

}  // namespace

std::vector<HlsVariant> HlsPlaylist::variantsOf(std::string_view text) {
    std::vector<HlsVariant> out;
    for (auto& e : readMaster(text).variants) out.push_back(std::move(e.variant));
    return out;
}

// Writes the programme-wide lines, at most one audio rendition, then the variant's tag directly
// followed by its URI, since that tag applies to the next URI line.
std::string HlsPlaylist::withVariant(std::string_view text, size_t index, std::string_view language) {
    MasterText m = readMaster(text);
    if (index >= m.variants.size()) return std::string(text);
    const MasterText::Entry& best = m.variants[index];
    std::string out = m.head;
    // Pointers into m.media, valid as long as m is not changed. lines and renditions grow
    // together, so an index chosen in one fits the other.
    std::vector<const std::string*> lines;
    std::vector<Rendition> renditions;
    for (const auto& [group, line] : m.media)
        if (!best.variant.audioGroup.empty() && group == best.variant.audioGroup) {
            std::string_view attrs = std::string_view(line).substr(13);
            lines.push_back(&line);
            renditions.push_back({attributeOf(attrs, "LANGUAGE"), attributeOf(attrs, "DEFAULT") == "YES",
                                  attributeOf(attrs, "AUTOSELECT") == "YES"});
        }
    if (!lines.empty()) out += *lines[chooseRendition(renditions, language)] + "\n";
    return out + best.inf + "\n" + best.variant.uri + "\n";
}

std::string HlsPlaylist::withOneVariant(std::string_view text, long long maxBandwidth, std::string_view language) {
    std::vector<HlsVariant> variants = variantsOf(text);
    // A media playlist names no variants and so passes through unchanged.
    if (variants.empty()) return std::string(text);
    VariantLimits limits;
    limits.maxBitrate = static_cast<double>(maxBandwidth);
    return withVariant(text, chooseVariant(variants, limits), language);
}

// Everything that can refuse the reload is checked before any member changes, so a false answer
// leaves the window intact. The first load is taken at any sequence number and starts at time 0.
bool HlsWindow::update(const HlsPlaylist& p) {
    if (!p.valid || p.isMaster) return false;
    if (known_ && p.mediaSequence < firstSequence_) return false;
    std::vector<double> durations;
    durations.reserve(p.segments.size());
    double length = 0;
    for (const auto& s : p.segments) {
        durations.push_back(s.duration);
        length += s.duration;
    }
    if (known_) {
        // The segments that left the window move its start forward; those we
        // never saw count as one target duration each.
        uint64_t gone = static_cast<uint64_t>(p.mediaSequence - firstSequence_);
        double moved = 0;
        size_t seen = static_cast<size_t>(std::min<uint64_t>(gone, durations_.size()));
        // Uses the old durations, so it must run before they are replaced. With durations 6, 6 and
        // 4, target 6 and first sequence 10, a reload at 12 moves the start by 12 seconds; one at
        // 15 moves it by 16 for the three known segments plus 2 times 6 for the unseen ones.
        for (size_t i = 0; i < seen; ++i) moved += durations_[i];
        moved += static_cast<double>(gone - seen) * targetDuration_;
        start_ += moved;
    }
    known_ = true;
    firstSequence_ = p.mediaSequence;
    durations_ = std::move(durations);
    length_ = length;
    // A playlist without a usable target duration keeps the last known one, which later reloads
    // need for segments they never saw.
    if (p.targetDuration > 0) targetDuration_ = p.targetDuration;
    endList_ = p.endList;
    type_ = p.playlistType;
    return true;
}

// A time on a boundary belongs to the later segment: with start 12 and durations 6, 6 and 4, time
// 18 gives index 1. Times before the window give 0 and times at or past its end give the last
// index.
size_t HlsWindow::segmentIndexAt(double t) const {
    if (durations_.empty()) return 0;
    double at = start_;
    for (size_t i = 0; i < durations_.size(); ++i) {
        at += durations_[i];
        if (t < at) return i;
    }
    return durations_.size() - 1;
}

// Sums from the window's current start, so the result for an index changes when a reload moves the
// window. An index past the last segment gives the end of the window.
double HlsWindow::segmentStart(size_t index) const {
    double at = start_;
    for (size_t i = 0; i < index && i < durations_.size(); ++i) at += durations_[i];
    return at;
}

}  // namespace media
