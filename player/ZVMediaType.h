#pragma once
// What a playback engine plays. The numbers are what peers and stored records
// carry (purchase notices, pushes, the delegate's style report, list keys):
// a number becomes a ZVMediaType, or the reverse, only where it crosses such a
// boundary; inside the program the names are compared.
#include <cstdint>
#include <ostream>

enum class ZVMediaType : int32_t {
    none = 0,     // no initialiser has run; operations that depend on the type do nothing
    live = 1,     // a live channel, at the live edge or in time-shift
    vod = 2,      // a VOD episode of a list, or a local file
    catchUp = 3,  // the catch-up of a past programme
};

constexpr int32_t mediaTypeValue(ZVMediaType type) { return static_cast<int32_t>(type); }

// The media type a number names; none for every other number.
constexpr ZVMediaType mediaTypeFromValue(long long value) {
    switch (value) {
    case mediaTypeValue(ZVMediaType::live): return ZVMediaType::live;
    case mediaTypeValue(ZVMediaType::vod): return ZVMediaType::vod;
    case mediaTypeValue(ZVMediaType::catchUp): return ZVMediaType::catchUp;
    default: return ZVMediaType::none;
    }
}

inline std::ostream& operator<<(std::ostream& out, ZVMediaType type) {
    switch (type) {
    case ZVMediaType::live: return out << "live";
    case ZVMediaType::vod: return out << "vod";
    case ZVMediaType::catchUp: return out << "catchUp";
    case ZVMediaType::none: break;
    }
    return out << "none(" << mediaTypeValue(type) << ")";
}
