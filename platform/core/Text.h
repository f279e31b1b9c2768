#pragma once
// Text as the phone platform's string class sees it: lengths and offsets count
// UTF-16 units, patterns are ICU regexes, number reads follow its lenient
// "value" accessors, and numbers written for machines always use the C locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::text {

// --- UTF-16 view -----------------------------------------------------------
// Invalid UTF-8 bytes count as one U+FFFD each, as the platform's decoder does.
size_t utf16Length(std::string_view utf8);
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);
// The UTF-8 of UTF-16 units [start, start+len), clamped to the text. A cut
// through a surrogate pair drops the lone half rather than emitting garbage.
std::string utf16Substr(std::string_view utf8, size_t start, size_t len = std::u16string::npos);
bool isValidUtf8(std::string_view bytes);
// Appends the UTF-8 of one code point; U+FFFD for NUL, a surrogate or one past U+10FFFF.
void appendUtf8(std::string& out, uint32_t codePoint);

// --- ICU regex ---------------------------------------------------------------
// True when the whole text matches (the "SELF MATCHES" predicate). A pattern
// ICU rejects yields false, never an exception; so does a match that runs past
// a few hundred milliseconds of backtracking.
bool matchesWhole(std::string_view text, std::string_view icuPattern);
// True when the pattern compiles.
bool isValidPattern(std::string_view icuPattern);
// Replaces every match; the text unchanged when the pattern is bad.
std::string replaceAll(std::string_view text, std::string_view icuPattern, std::string_view replacement);

// --- Legacy Chinese encoding -------------------------------------------------
// nullopt when the input cannot be converted without substitution.
std::optional<std::string> toGB18030(std::string_view utf8);
std::optional<std::string> fromGB18030(std::string_view bytes);

// --- Percent escapes ---------------------------------------------------------
// Keeps unescaped exactly the RFC 3986 unreserved set  A-Z a-z 0-9 - . _ ~
// and the other characters a URL query allows  ! $ & ' ( ) * + , ; = : @ / ?
// minus every character listed in `alsoEscape`; every other byte of the UTF-8
// (including '%', '#', space, non-ASCII) becomes %XX with upper-case hex.
std::string percentEscape(std::string_view utf8, std::string_view alsoEscape = {});
// Keeps unescaped only A-Z a-z 0-9 and the ASCII characters in `allowedAscii`.
std::string percentEscapeAllowing(std::string_view utf8, std::string_view allowedAscii);
// Decodes %XX (either case); a malformed escape is kept as written. '+' stays '+'.
std::string percentUnescape(std::string_view escaped);
// The characters `percentEscape` keeps when `alsoEscape` is empty.
std::string_view urlQueryAllowed();

// --- Markup escapes ----------------------------------------------------------
// Escapes & < > " for use in markup text and attribute values, and the
// apostrophe as `apostrophe` ("&apos;" for XML, "&#39;" where HTML readers
// may not know the named form).
std::string markupEscape(std::string_view text, std::string_view apostrophe);

// --- Lenient number reads ----------------------------------------------------
// Leading blanks (space, tab, newline), an optional sign, digits; stops at the
// first other character; 0 when there are no digits; clamps on overflow.
long long integerValue(std::string_view text);
int intValue(std::string_view text);  // integerValue clamped to int
// Leading blanks, then the longest decimal number (sign, digits, '.', exponent)
// in the C locale; 0 when none; +-HUGE_VAL on overflow.
double doubleValue(std::string_view text);
float floatValue(std::string_view text);
// Leading blanks, optional sign and zeros, then Y/y/T/t or a digit 1-9 → true.
bool boolValue(std::string_view text);

// --- Small helpers -----------------------------------------------------------
// Removes ASCII white space and newlines at both ends.
std::string trim(std::string_view text);
std::string toLowerAscii(std::string_view text);
// Removes Unicode white space and line breaks (U+3000 and U+00A0 among them) at both ends.
std::string trimUnicode(std::string_view text);
// ICU's full upper-case mapping in the root locale ("ß" → "SS").
std::string toUpperUnicode(std::string_view text);
std::string toUpperAscii(std::string_view text);
std::string hex(std::string_view bytes, bool upper = false);
// Standard base64 with padding; decode skips white space, nullopt on bad input.
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);
// nullopt when the length is odd or a character is no hex digit.
std::optional<std::string> fromHex(std::string_view hexText);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
// Empty pieces are kept: split("a,,b", ",") → {"a", "", "b"}; split("", ",") → {""}.
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAllLiteral(std::string_view text, std::string_view from, std::string_view to);

// --- Numbers for machines (C locale whatever the process locale) -------------
// Fixed decimals: formatNumberC(1.5, 2) → "1.50"; decimals < 0 → shortest
// round-trip form ("0.1", "3", "1e+30").
std::string formatNumberC(double value, int decimals);
std::string formatInteger(long long value);
// The shortest text that reads back as the same double, integers without ".0":
// how the platform prints a number object.
std::string formatDoubleShortest(double value);
// Strict reads for machine text: the whole text must be the number (no blanks).
std::optional<long long> parseInteger(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

}  // namespace core::text
