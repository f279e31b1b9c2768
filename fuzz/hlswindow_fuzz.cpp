// Media playlists and their reloads come from the network. The window built
// from them must stay finite and never move backwards.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "platform/media/HlsPlaylist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    // The first load, then a reload, split at the first NUL.
    size_t cut = all.find('\0');
    std::string_view first = all.substr(0, cut);
    std::string_view second = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);

    media::HlsWindow w;
    auto p1 = media::HlsPlaylist::parse(first);
    double sum = 0;
    for (const auto& s : p1.segments) {
        if (!std::isfinite(s.duration) || s.duration < 0) std::abort();
        sum += s.duration;
    }
    if (w.update(p1)) {
        if (!std::isfinite(w.length()) || w.length() < 0 || w.length() != sum) std::abort();
    }
    media::HlsWindow before = w;
    auto p2 = media::HlsPlaylist::parse(second);
    bool backwards = w.known() && p2.valid && !p2.isMaster && p2.mediaSequence < w.firstSequence();
    bool took = w.update(p2);
    if (backwards && (took || w.start() != before.start() || w.length() != before.length())) std::abort();
    if (!std::isfinite(w.start()) || w.start() < before.start() || !std::isfinite(w.length()) || w.length() < 0)
        std::abort();
    (void)w.segmentIndexAt(w.start() + w.length() / 2);

    // A seek opens the programme at a segment: the cut playlist holds the
    // same segments from there, with their own sequence numbers.
    if (p1.valid && !p1.isMaster && !p1.segments.empty()) {
        size_t k = p1.segments.size() / 2;
        auto cut = media::HlsPlaylist::parse(media::HlsPlaylist::fromSegment(first, k));
        if (cut.segments.size() != p1.segments.size() - k) std::abort();
        for (size_t i = 0; i < cut.segments.size(); ++i) {
            const auto& a = cut.segments[i];
            const auto& b = p1.segments[k + i];
            if (a.sequence != b.sequence || a.duration != b.duration || a.uri != b.uri) std::abort();
        }
        // The reader stops at the largest sequence number, before a later end mark.
        bool stopped = p1.segments.back().sequence == std::numeric_limits<int64_t>::max();
        if (!stopped && cut.endList != p1.endList) std::abort();
    }
    // A multi-variant playlist is handed on with the one variant that plays.
    if (p1.valid && p1.isMaster) {
        std::string text = media::HlsPlaylist::withOneVariant(first, static_cast<long long>(size) * 1000, "zh");
        auto one = media::HlsPlaylist::parse(text);
        if (one.variants.size() > 1) std::abort();
        // With at most the one audio rendition a player takes of its group
        // (tag lines; other lines may hold the text anywhere).
        size_t renditions = 0;
        for (size_t at = 0; at < text.size();) {
            size_t nl = text.find('\n', at);
            if (text.compare(at, 13, "#EXT-X-MEDIA:") == 0) ++renditions;
            at = nl == std::string::npos ? text.size() : nl + 1;
        }
        if (renditions > 1) std::abort();
    }
    return 0;
}
