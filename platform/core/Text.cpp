/*
 * Converts, matches, escapes, trims and parses UTF-8 text, using ICU where code points or UTF-16
 * units matter and plain bytes elsewhere. Regex calls share one mutex-guarded cache of compiled
 * patterns, while each match and each GB18030 conversion gets its own ICU object. Lenient number
 * reads take whatever number leads the text; strict ones reject text that is not wholly a number.
 * Failures come back as nullopt, false, zero or the unchanged input, depending on the function.
 */
#include "platform/core/Text.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <locale.h>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace core::text {

namespace {

// Ill-formed bytes become U+FFFD here instead of failing, so a caller that must reject them has to
// run isValidUtf8 first, as toGB18030 does.
icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

// Compiled patterns are reused: the same few patterns validate every field.
// RegexPattern is safe to share; each call gets its own matcher.
class PatternCache {
public:
    // Compiles outside the lock on a miss, then stores the result. A pattern ICU rejects is stored
    // as a null pointer, so it fails from the cache next time. Two threads may compile the same
    // pattern at once; emplace keeps the first entry and both results are usable.
    std::shared_ptr<const icu::RegexPattern> get(std::string_view pattern) {
        std::string key(pattern);
        {
            std::lock_guard lock(mutex_);
            auto it = map_.find(key);
            if (it != map_.end()) return it->second;
        }
        UParseError pe{};
        UErrorCode status = U_ZERO_ERROR;
        std::shared_ptr<const icu::RegexPattern> compiled(
            icu::RegexPattern::compile(toUnicode(pattern), 0, pe, status));
        if (U_FAILURE(status)) compiled.reset();
        std::lock_guard lock(mutex_);
        // Dropping the whole map bounds memory without tracking use. Callers still matching hold
        // their own shared_ptr, so their pattern outlives the clear.
        if (map_.size() >= kMax) map_.clear();
        map_.emplace(std::move(key), compiled);
        return compiled;
    }

private:
    static constexpr size_t kMax = 256;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const icu::RegexPattern>> map_;
};

// Texts typed by users or sent by peers meet these patterns; a pathological
// pair gives up (as "no match") instead of freezing the caller.
constexpr int32_t kRegexTimeLimit = 300;  // ICU ticks, roughly milliseconds

PatternCache& patterns() {
    static PatternCache cache;
    return cache;
}

// Owns one ICU converter for the length of a call. A converter carries conversion state, so two
// threads must not use one at the same time. Copying is deleted because two owners would close the
// handle twice. cnv is null when opening failed, and callers must check it.
struct Converter {
    UConverter* cnv = nullptr;
    Converter() {
        UErrorCode status = U_ZERO_ERROR;
        cnv = ucnv_open("GB18030", &status);
        if (U_FAILURE(status)) cnv = nullptr;
    }
    ~Converter() {
        if (cnv) ucnv_close(cnv);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

// Created once and kept for the life of the process. Passing it to strtod_l keeps '.' the decimal
// point even where the process locale uses a comma.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The longest prefix of s (from i) that is a decimal floating number.
size_t scanDecimal(std::string_view s, size_t i) {
    size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t digits = 0;
    while (j < s.size() && isDigit(s[j])) ++j, ++digits;
    if (j < s.size() && s[j] == '.') {
        size_t k = j + 1;
        size_t frac = 0;
        while (k < s.size() && isDigit(s[k])) ++k, ++frac;
        if (digits + frac > 0) {
            j = k;
            digits += frac;
        }
    }
    if (digits == 0) return i;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        size_t expDigits = 0;
        while (k < s.size() && isDigit(s[k])) ++k, ++expDigits;
        // An exponent needs at least one digit; otherwise the number ends before the 'e', so "2em"
        // reads as 2 and "3e+" as 3.
        if (expDigits > 0) j = k;
    }
    return j;
}

constexpr std::string_view kAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kQueryAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?";

// The unsigned cast matters: where char is signed, a byte such as 0xC3 would be a negative index
// into keep. Each escaped byte gets its own %XX, so "é" (C3 A9) becomes "%C3%A9".
std::string escapeKeeping(std::string_view bytes, const bool (&keep)[256]) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (keep[c]) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// --- UTF-16 ------------------------------------------------------------------

size_t utf16Length(std::string_view utf8) { return static_cast<size_t>(toUnicode(utf8).length()); }

std::u16string toUtf16(std::string_view utf8) {
    icu::UnicodeString u = toUnicode(utf8);
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<size_t>(u.length()));
}

std::string fromUtf16(std::u16string_view utf16) {
    icu::UnicodeString u(reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()));
    return toUtf8(u);
}

// Moves both cuts inward off surrogate pairs. For 'a', U+1F600, 'b' (four units), start 2 and len
// 2 begins on the trail unit, so start moves to 3 and the result is "b". Start 1 and len 1 would
// keep only the lead unit, so end drops to 1 and the result is empty.
std::string utf16Substr(std::string_view utf8, size_t start, size_t len) {
    icu::UnicodeString u = toUnicode(utf8);
    auto total = static_cast<size_t>(u.length());
    if (start >= total) return {};
    // Comparing with total - start avoids adding start and len, which would wrap for the default
    // npos.
    size_t end = (len >= total - start) ? total : start + len;
    if (start > 0 && U16_IS_TRAIL(u.charAt(static_cast<int32_t>(start))) &&
        U16_IS_LEAD(u.charAt(static_cast<int32_t>(start - 1))))
        ++start;
    if (end < total && end > start && U16_IS_LEAD(u.charAt(static_cast<int32_t>(end - 1))) &&
        U16_IS_TRAIL(u.charAt(static_cast<int32_t>(end))))
        --end;
    if (start >= end) return {};
    return toUtf8(u.tempSubString(static_cast<int32_t>(start), static_cast<int32_t>(end - start)));
}

// The size of the code point picks one to four bytes, with six payload bits in each continuation
// byte. U+20AC takes the three-byte branch: 0xE0|2, 0x80|2 and 0x80|0x2C give E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// U8_NEXT moves i past one sequence and makes c negative for an ill-formed one, including overlong
// forms, encoded surrogates and truncated ends. Empty input and NUL bytes are valid.
bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    int64_t length = static_cast<int64_t>(bytes.size());
    int64_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// --- Regex -------------------------------------------------------------------

bool matchesWhole(std::string_view text, std::string_view icuPattern) {
    // The matcher refers to both the pattern and the input without owning them. Holding both in
    // locals declared before it means the matcher is destroyed first, even if the cache is cleared
    // meanwhile.
    auto pattern = patterns().get(icuPattern);
    if (!pattern) return false;
    icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(input, status));
    if (U_FAILURE(status) || !m) return false;
    m->setTimeLimit(kRegexTimeLimit, status);
    bool ok = m->matches(status);
    // A timeout surfaces as a failing status, so the status counts as well as the result.
    return U_SUCCESS(status) && ok;
}

bool isValidPattern(std::string_view icuPattern) { return patterns().get(icuPattern) != nullptr; }

std::string replaceAll(std::string_view text, std::string_view icuPattern, std::string_view replacement) {
    auto pattern = patterns().get(icuPattern);
    if (!pattern) return std::string(text);
    icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(input, status));
    if (U_FAILURE(status) || !m) return std::string(text);
    m->setTimeLimit(kRegexTimeLimit, status);
    // ICU reads the replacement as a template: $1 inserts a capture group and a backslash escapes
    // the next character. Plain text containing either belongs in replaceAllLiteral.
    icu::UnicodeString out = m->replaceAll(toUnicode(replacement), status);
    if (U_FAILURE(status)) return std::string(text);
    return toUtf8(out);
}

// --- GB18030 -----------------------------------------------------------------

std::optional<std::string> toGB18030(std::string_view utf8) {
    // toUnicode would turn bad bytes into U+FFFD, which GB18030 can encode, so without this check
    // damaged input would convert silently.
    if (!isValidUtf8(utf8)) return std::nullopt;
    Converter c;
    if (!c.cnv) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU substitutes unmappable characters by default; the stop callback makes it report an error
    // instead.
    ucnv_setFromUCallBack(c.cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    icu::UnicodeString u = toUnicode(utf8);
    if (u.isEmpty()) return std::string();
    // A first pass with no buffer only measures: it returns the needed byte count and sets
    // U_BUFFER_OVERFLOW_ERROR, which is the expected outcome here.
    int32_t need = ucnv_fromUChars(c.cnv, nullptr, 0, u.getBuffer(), u.length(), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    // ICU calls return at once when handed a failing status, so the expected overflow must be
    // cleared before the real conversion.
    status = U_ZERO_ERROR;
    // Has no extra room for ICU's terminator, so the second pass ends with a warning instead of
    // plain success; std::string supplies its own terminator.
    std::string out(static_cast<size_t>(need), '\0');
    ucnv_fromUChars(c.cnv, out.data(), need, u.getBuffer(), u.length(), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

std::optional<std::string> fromGB18030(std::string_view bytes) {
    Converter c;
    if (!c.cnv) return std::nullopt;
    if (bytes.empty()) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    // Same two-pass scheme as toGB18030 in the other direction: malformed bytes stop the
    // conversion, and the measured length counts UTF-16 units.
    ucnv_setToUCallBack(c.cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    auto n = static_cast<int32_t>(bytes.size());
    int32_t need = ucnv_toUChars(c.cnv, nullptr, 0, bytes.data(), n, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    status = U_ZERO_ERROR;
    std::u16string out(static_cast<size_t>(need), u'\0');
    ucnv_toUChars(c.cnv, reinterpret_cast<UChar*>(out.data()), need, bytes.data(), n, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return fromUtf16(out);
}

// --- Percent escapes ---------------------------------------------------------

std::string_view urlQueryAllowed() { return kQueryAllowed; }

// The allowed set is marked first and alsoEscape then clears entries, so it wins for a character
// in both. With alsoEscape "&", "a b&c" gives "a%20b%26c".
std::string percentEscape(std::string_view utf8, std::string_view alsoEscape) {
    bool keep[256] = {};
    for (char c : kQueryAllowed) keep[static_cast<unsigned char>(c)] = true;
    for (char c : alsoEscape) keep[static_cast<unsigned char>(c)] = false;
    return escapeKeeping(utf8, keep);
}

std::string percentEscapeAllowing(std::string_view utf8, std::string_view allowedAscii) {
    bool keep[256] = {};
    for (char c : kAlphanumeric) keep[static_cast<unsigned char>(c)] = true;
    // '%' is refused even if listed, because a bare one could be taken for the start of an escape.
    // Bytes from 0x80 up are refused too, so non-ASCII text is always escaped.
    for (char c : allowedAscii)
        if (static_cast<unsigned char>(c) < 0x80 && c != '%') keep[static_cast<unsigned char>(c)] = true;
    return escapeKeeping(utf8, keep);
}

// A single pass never escapes its own output, but a second call does: "<" gives "&lt;", then
// "&amp;lt;". The apostrophe text is inserted as given, so it must already be valid markup.
std::string markupEscape(std::string_view text, std::string_view apostrophe) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out.append(apostrophe); break;
        default: out += c;
        }
    }
    return out;
}

std::string percentUnescape(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '%' && i + 2 < escaped.size()) {
            int hi = hexDigit(escaped[i + 1]);
            int lo = hexDigit(escaped[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips the two digits, so decoded output is never read again: "%2541" yields
                // "%41", not "A".
                i += 2;
                continue;
            }
        }
        out.push_back(escaped[i]);
    }
    return out;
}

// --- Lenient number reads ----------------------------------------------------

long long integerValue(std::string_view text) {
    size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so LLONG_MIN is reachable.
    long long value = 0;
    bool overflow = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        int d = text[i] - '0';
        if (overflow) continue;
        // Tests whether value * 10 - d would fall below LLONG_MIN without computing it. Division
        // truncates toward zero, so at -922337203685477580 a digit 8 is accepted and lands exactly
        // on LLONG_MIN, while 9 sets overflow.
        if (value < (LLONG_MIN + d) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - d;
    }
    if (overflow) return negative ? LLONG_MIN : LLONG_MAX;
    if (negative) return value;
    // An unsigned "9223372036854775808" ends here and clamps to LLONG_MAX, because negating
    // LLONG_MIN would overflow.
    return value == LLONG_MIN ? LLONG_MAX : -value;
}

int intValue(std::string_view text) {
    long long v = integerValue(text);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Cuts out the decimal number before strtod_l sees it, since strtod_l alone would also accept
// "0x1F", "inf" and "nan"; here "0x1F" reads as 0.
double doubleValue(std::string_view text) {
    size_t i = skipBlanks(text);
    size_t end = scanDecimal(text, i);
    if (end == i) return 0.0;
    std::string number(text.substr(i, end - i));
    return strtod_l(number.c_str(), nullptr, cLocale());
}

float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }

// The first character after the sign and zeros decides: "007" and "yes" are true, "0.5" is false
// because '.' follows the zero.
bool boolValue(std::string_view text) {
    size_t i = skipBlanks(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// --- Small helpers -----------------------------------------------------------

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

// Steps by whole code points with moveIndex32, so a surrogate pair is never split. The backward
// scan stops at b, so an all-space text comes back empty.
std::string trimUnicode(std::string_view text) {
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    auto isSpace = [](UChar32 c) { return u_isUWhiteSpace(c) || u_isspace(c) || c == 0x00A0 || c == 0x3000; };
    int32_t b = 0, e = u.length();
    while (b < e && isSpace(u.char32At(b))) b = u.moveIndex32(b, 1);
    while (e > b) {
        const int32_t prev = u.moveIndex32(e, -1);
        if (!isSpace(u.char32At(prev))) break;
        e = prev;
    }
    std::string out;
    u.tempSubStringBetween(b, e).toUTF8String(out);
    return out;
}

std::string toUpperUnicode(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the process's default locale; Turkish rules
    // would map 'i' to a dotted capital.
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string hex(std::string_view bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view hexText) {
    if (hexText.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hexText.size() / 2);
    for (size_t i = 0; i < hexText.size(); i += 2) {
        int hi = hexDigit(hexText[i]);
        int lo = hexDigit(hexText[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// Packs three bytes into 24 bits and reads them as four six-bit indexes; a shorter last group is
// filled with zero bits and '='. "M" (0x4D) becomes 0x4D0000, indexes 19 and 16, so "TQ==".
std::string base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = at(i) << 16;
        if (rest == 2) v |= at(i + 1) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Shifts six bits per symbol into acc and emits a byte once eight are waiting. "TQ==" gives 19
// then 16, twelve bits: the upper eight are 0x4D, 'M', and the last four are dropped.
std::optional<std::string> base64Decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    size_t symbols = 0, padding = 0;
    for (char c : text) {
        if (isBlank(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after padding
        int v = value(c);
        if (v < 0) return std::nullopt;
        ++symbols;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // One symbol beyond a multiple of four holds only six bits, less than a byte. Padding may be
    // absent, but if present it must complete the group: "TQ" and "TQ==" pass, "TQ=" does not.
    if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0)) return std::nullopt;
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    // An empty separator is found at every position without advancing, so the loop below would
    // never end.
    if (separator.empty()) {
        out.emplace_back(text);
        return out;
    }
    size_t pos = 0;
    while (true) {
        size_t next = text.find(separator, pos);
        if (next == std::string_view::npos) {
            out.emplace_back(text.substr(pos));
            break;
        }
        out.emplace_back(text.substr(pos, next - pos));
        pos = next + separator.size();
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

std::string replaceAllLiteral(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t next = text.find(from, pos);
        if (next == std::string_view::npos) break;
        out.append(text.substr(pos, next - pos));
        out.append(to);
        // The search resumes after the match in the source, so inserted text is not searched
        // again: replacing "aa" with "b" in "aaa" gives "ba".
        pos = next + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

// --- Numbers for machines ----------------------------------------------------

std::string formatNumberC(double value, int decimals) {
    if (decimals < 0) return formatDoubleShortest(value);
    if (decimals > 60) decimals = 60;
    // Holds the longest result: a sign, 309 integer digits, the point and 60 decimals come to 371
    // characters.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return formatDoubleShortest(value);
    return std::string(buf, r.ptr);
}

std::string formatInteger(long long value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string formatDoubleShortest(double value) {
    if (value == 0) return "0";  // also for -0.0, as the platform prints it
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    // Shortest round-trip digits, laid out the way "%.17g" lays them out, so a
    // millisecond time stamp sent as a float prints as digits, not "1.7e+12".
    char buf[64];
    // With no precision given, to_chars yields the fewest digits that read back as the same value;
    // the code below only moves the point. 1.7e+12 has digits "17" and exponent 12, so eleven
    // zeros follow them.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    size_t e = sci.find('e');
    int exponent = std::atoi(sci.c_str() + e + 1);
    if (exponent < -4 || exponent >= 17) return sci;
    bool negative = sci[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    std::string out = negative ? "-" : "";
    // 0.00012 arrives as 1.2e-04, so three zeros go between the point and "12".
    if (exponent < 0) {
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
        out += digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
               digits.substr(static_cast<size_t>(exponent) + 1);
    }
    return out;
}

std::optional<long long> parseInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t i = (text[0] == '+') ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    long long v = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // from_chars also fails on overflow, so out-of-range text is rejected here where integerValue
    // would clamp. The pointer test catches trailing characters.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    // from_chars would still take a '-' after the skipped '+', so "+-5" is refused here.
    if (i == 1 && text.size() > 1 && text[1] == '-') return std::nullopt;
    return v;
}

std::optional<double> parseDouble(std::string_view text) {
    size_t end = scanDecimal(text, 0);
    if (end == 0 || end != text.size()) return std::nullopt;
    std::string number(text);
    double v = strtod_l(number.c_str(), nullptr, cLocale());
    // Catches overflow such as "1e999", which doubleValue would pass on as infinity.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace core::text
