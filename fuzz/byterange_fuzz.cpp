// The Range header of any request reaches the servers' range parser. For any
// header and file size the answer must be one range inside the file (or the
// whole file, or a refusal), so no request can make an answer larger than
// the file or point it before or past it.
//
// Input: the first 8 bytes are the file size (little-endian; a short input
// gives a small size), the rest is the header's value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/ByteRange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t fileSize = 0;
    const size_t sizeBytes = size < 8 ? size : 8;
    for (size_t i = 0; i < sizeBytes; ++i) fileSize |= static_cast<uint64_t>(data[i]) << (8 * i);
    // Mostly sizes a header can name digit by digit, now and then any size.
    if (!(fileSize & 1)) fileSize %= 1000003;
    const std::string_view header(reinterpret_cast<const char*>(data) + sizeBytes, size - sizeBytes);
    const net::ByteRangeAnswer a = net::answerByteRange(header, fileSize);
    switch (a.kind) {
    case net::ByteRangeAnswer::Kind::Partial:
        if (fileSize == 0 || a.first > a.last || a.last >= fileSize) std::abort();
        if (a.length() > fileSize) std::abort();
        break;
    case net::ByteRangeAnswer::Kind::Whole:
    case net::ByteRangeAnswer::Kind::Unsatisfiable:
        if (a.length() != 0) std::abort();
        break;
    }
    // Without the unit nothing is a range request.
    if (header.find('=') == std::string_view::npos && a.kind != net::ByteRangeAnswer::Kind::Whole) std::abort();
    return 0;
}
