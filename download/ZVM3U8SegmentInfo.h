#pragma once
// One segment of an HLS media playlist, as the downloader needs it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HttpClient.h"

class ZVM3U8SegmentInfo {
public:
    ZVM3U8SegmentInfo() = default;
    ZVM3U8SegmentInfo(int64_t index, double duration, std::string url)
        : index(index), duration(duration), url(std::move(url)) {}

    // Position in the playlist it was read from, from 0 in every analysis.
    int64_t index = 0;
    double duration = 0;
    std::string url;  // absolute
    // What the segment needs besides its bytes (absolute URLs; empty: none):
    // its AES-128 key and the IV as 32 hex digits (the source's sequence
    // number when the playlist names none), and its initialisation section.
    std::string keyUrl;
    std::string keyIV;
    std::string mapUrl;
    // The part of `url` (of `mapUrl`) that is the segment (its section), when
    // the programme is kept in one file; none: all of it.
    std::optional<net::ByteWindow> range;
    std::optional<net::ByteWindow> mapRange;
    // A segment of the programme's separate audio rendition.
    bool audio = false;
};

// What names the bytes fetched, for resume points and records: the URL
// alone, or with its range, since every segment of a programme kept in one
// file has the same URL.
inline std::string fetchIdOf(const std::string& url, const std::optional<net::ByteWindow>& range) {
    if (!range) return url;
    return url + " bytes=" + std::to_string(range->offset) + "+" + std::to_string(range->length);
}

using ZVM3U8SegmentInfoPtr = std::shared_ptr<ZVM3U8SegmentInfo>;
