#pragma once
// The answer a server gives to a Range header for a file of a known size.
// Only one byte range is ever sent: several ranges are merged into the one
// span that covers them, so a request cannot make the answer larger than the
// file, and a header that asks for too many pieces is ignored outright.
#include <cstdint>
#include <string_view>

namespace net {

struct ByteRangeAnswer {
    enum class Kind {
        Whole,          // 200 with the whole file: no, a foreign or an unreadable Range
        Partial,        // 206 with bytes first..last (inclusive)
        Unsatisfiable,  // 416 with "Content-Range: bytes */size"
    };
    Kind kind = Kind::Whole;
    uint64_t first = 0;
    uint64_t last = 0;

    uint64_t length() const { return kind == Kind::Partial ? last - first + 1 : 0; }
};

// More pieces than this in one header and it is answered with the whole file.
inline constexpr int kMaxByteRangePieces = 16;

// `header` is the Range value ("bytes=0-99, -500"); an empty view means none.
ByteRangeAnswer answerByteRange(std::string_view header, uint64_t size);

}  // namespace net
