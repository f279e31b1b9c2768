/*
 * Works out which bytes of a file answer a Range header. All pieces are parsed into a fixed array
 * before the size is looked at, so one malformed piece voids the header wherever it stands. A
 * second pass then clips each piece to the file, drops those that select nothing and widens a
 * single span over the rest.
 */
#include "platform/net/ByteRange.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace net {
namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Digits only; a number too large for 64 bits saturates, which still orders
// correctly against any real file size.
std::optional<uint64_t> parseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying. 1844674407370955161 followed by 5 just fits;
        // followed by 6 it saturates, and further digits leave it there.
        value = value > (kSaturated - digit) / 10 ? kSaturated : value * 10 + digit;
    }
    return value;
}

struct Piece {
    bool suffix = false;
    uint64_t first = 0;
    std::optional<uint64_t> last;  // for a suffix piece: its length
};

std::optional<Piece> parsePiece(std::string_view s) {
    // Splits at the first dash, so "1-2-3" leaves "2-3" as the end, which parseNumber() rejects.
    const size_t dash = s.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view a = s.substr(0, dash);
    const std::string_view b = s.substr(dash + 1);
    Piece p;
    if (a.empty()) {
        auto n = parseNumber(b);
        if (!n) return std::nullopt;
        p.suffix = true;
        p.last = n;
        return p;
    }
    auto first = parseNumber(a);
    if (!first) return std::nullopt;
    p.first = *first;
    if (!b.empty()) {
        auto last = parseNumber(b);
        // A reversed piece voids the whole header, unlike a start past the file, which later drops
        // just that piece.
        if (!last || *last < *first) return std::nullopt;
        p.last = last;
    }
    return p;
}

// Ignores case. The unit and "=" are removed from s on success; on failure s is unchanged.
bool startsWithBytesUnit(std::string_view& s) {
    constexpr std::string_view unit = "bytes";
    if (s.size() <= unit.size() || s[unit.size()] != '=') return false;
    for (size_t i = 0; i < unit.size(); ++i) {
        const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] + 32) : s[i];
        if (c != unit[i]) return false;
    }
    s.remove_prefix(unit.size() + 1);
    return true;
}

}  // namespace

ByteRangeAnswer answerByteRange(std::string_view header, uint64_t size) {
    ByteRangeAnswer whole;
    std::string_view rest = trim(header);
    if (rest.empty() || !startsWithBytesUnit(rest)) return whole;

    // A header that does not parse as a whole is ignored, as if absent.
    Piece pieces[kMaxByteRangePieces];
    int count = 0;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view item = trim(rest.substr(0, comma));
        // Empty items between commas are skipped and do not count towards the limit.
        if (!item.empty()) {
            if (count == kMaxByteRangePieces) return whole;
            auto piece = parsePiece(item);
            if (!piece) return whole;
            pieces[count++] = *piece;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (count == 0) return whole;

    bool any = false;
    bool wholeBySuffix = false;
    uint64_t first = 0, last = 0;
    for (int i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        uint64_t a, b;
        if (p.suffix) {
            // Tested before the empty-file case, so "-0" selects nothing whatever the size.
            if (*p.last == 0) continue;
            if (size == 0) {
                // Nothing to cut a suffix from: the (empty) file is the answer.
                wholeBySuffix = true;
                continue;
            }
            // The comparison keeps the subtraction from wrapping: 500 of 200000 starts at 199500,
            // while 300000 starts at 0.
            a = *p.last >= size ? 0 : size - *p.last;
            b = size - 1;
        } else {
            // Also catches every start in an empty file, so size - 1 below cannot wrap.
            if (p.first >= size) continue;
            a = p.first;
            b = p.last ? std::min(*p.last, size - 1) : size - 1;
        }
        // The first usable piece sets the span and later ones stretch it: 0-9 and 20-29 give 0 to
        // 29, gap included.
        first = any ? std::min(first, a) : a;
        last = any ? std::max(last, b) : b;
        any = true;
    }
    if (!any) {
        if (wholeBySuffix) return whole;
        return {ByteRangeAnswer::Kind::Unsatisfiable, 0, 0};
    }
    return {ByteRangeAnswer::Kind::Partial, first, last};
}

}  // namespace net
