#pragma once
// One segment of an HLS media playlist, as the downloader needs it.
#include <cstdint>
#include <memory>
#include <string>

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
    // A segment of the programme's separate audio rendition.
    bool audio = false;
};

using ZVM3U8SegmentInfoPtr = std::shared_ptr<ZVM3U8SegmentInfo>;
