/*
 * Pins down how the core::text functions treat ordinary, malformed and extreme strings, mostly by
 * running a local table of inputs and expected results through one loop. The tests share no state,
 * so they can run in any order and a new case is usually one more row. Two families of parsers are
 * held apart: lenient ones read what they can and fall back to zero or a limit, while strict ones
 * return an empty result. Encodings are checked against fixed bytes as well as by round trip,
 * since two functions wrong in matching ways would still undo each other.
 */
#include "platform/core/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace core::text {
namespace {

using namespace std::literals;

TEST(TextUtf16, LengthCountsUtf16Units) {
    struct Case {
        std::string_view text;
        size_t units;
    } cases[] = {
        {"", 0},     {"abc", 3},
        {"中文", 2}, {"😀", 2},                   // outside the BMP: a surrogate pair
        {"a😀中", 4}, {"👨‍👩‍👧", 8},  // joined family: 3 pairs + 2 joiners
        {"\xff", 1},                             // a stray byte decodes to one replacement character
    };
    for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(TextUtf16, ConversionRoundTrips) {
    std::string s = "頻道 😀 a";
    std::u16string u = toUtf16(s);
    // Units are 頻, 道, space, two for the emoji, space, a: seven in all. Index 3 is therefore the
    // high half of the surrogate pair.
    EXPECT_EQ(u.size(), 7u);
    EXPECT_EQ(u[3], 0xD83D);
    EXPECT_EQ(fromUtf16(u), s);
}

// Start and length count UTF-16 units, and a range past the end is cut short or gives "". In "a😀b"
// the units are a, high half, low half, b. Taking 2 from 0 would keep a lone high half, so only
// "a" comes back; taking 2 from 2 drops the lone low half and leaves "b".
TEST(TextUtf16, SubstringByUnitsNeverSplitsAPair) {
    struct Case {
        std::string_view text;
        size_t start, len;
        std::string_view expected;
    } cases[] = {
        {"中文字幕", 1, 2, "文字"},
        {"中文字幕", 2, 100, "字幕"},
        {"中文字幕", 4, 1, ""},
        {"中文字幕", 9, 1, ""},
        {"a😀b", 1, 2, "😀"},
        {"a😀b", 0, 2, "a"},  // would end between the halves
        {"a😀b", 2, 2, "b"},  // would start between the halves
        {"abc", 0, std::u16string::npos, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16Substr(c.text, c.start, c.len), c.expected) << c.text << " " << c.start << "+" << c.len;
}

TEST(TextRegex, MatchesWholeTextWithIcuSyntax) {
    struct Case {
        std::string_view text, pattern;
        bool matches;
    } cases[] = {
        {"user_01", "^[A-Za-z0-9_]{4,20}+$", true},
        {"usr", "^[A-Za-z0-9_]{4,20}+$", false},
        {"user-01", "^[A-Za-z0-9_]{4,20}+$", false},
        {"abcdefghijklmnopqrstu", "^[A-Za-z0-9_]{4,20}+$", false},
        {"abc123", "[a-z]+", false},  // a match of a part is not a match
        {"13800138000", "1[0-9]{10}", true},
        {"中文", "[\\u4e00-\\u9fa5]+", true},
        {"中文a", "[\\u4e00-\\u9fa5]+", false},
        {"aaa", "a+a", true},
        {"aaa", "a++a", false},  // possessive: no backtracking to free the last 'a'
        {"", "a*", true},
        {"x", "([a-z", false},  // a bad pattern never matches
        {"x", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesWhole(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
    // Catastrophic backtracking gives up as "no match" rather than hanging.
    EXPECT_FALSE(matchesWhole(std::string(80, 'a') + "!", "(a|aa)+"));
    // matchesWhole answers false both for a bad pattern and for a plain mismatch; this call tells
    // the two apart.
    EXPECT_FALSE(isValidPattern("(["));
    EXPECT_TRUE(isValidPattern("\\d{2}"));
}

TEST(TextRegex, ReplaceAll) {
    // A run of digits is one match, so "22" becomes a single "#". With a pattern that does not
    // compile, the text comes back unchanged.
    EXPECT_EQ(replaceAll("a1b22c", "[0-9]+", "#"), "a#b#c");
    EXPECT_EQ(replaceAll("a1", "([", "#"), "a1");
}

TEST(TextGB18030, ChineseRoundTrips) {
    auto bytes = toGB18030("中文");
    ASSERT_TRUE(bytes);
    // Two bytes for each character: D6 D0 for 中 and CE C4 for 文.
    EXPECT_EQ(*bytes, "\xD6\xD0\xCE\xC4");
    // The empty string must give a present but empty result, not a failure. The emoji lies outside
    // the BMP and so takes the four-byte form.
    for (std::string_view s : {"", "频道列表 CCTV-1", "😀", "€"}) {
        auto encoded = toGB18030(s);
        ASSERT_TRUE(encoded) << s;
        auto decoded = fromGB18030(*encoded);
        ASSERT_TRUE(decoded) << s;
        EXPECT_EQ(*decoded, s);
    }
}

TEST(TextGB18030, RejectsWhatCannotConvert) {
    EXPECT_FALSE(toGB18030("\xC3"));        // truncated UTF-8
    EXPECT_FALSE(fromGB18030("\xD6"));      // truncated double-byte character
    EXPECT_FALSE(fromGB18030("\x81\x30"));  // truncated four-byte sequence
}

// Characters in the second argument are escaped on top of the default set: with the reserved list
// "&" turns into %26, while "!" and "*" stay bare because the list lacks them. Other text is
// escaped byte by byte in UTF-8, so 中 gives three escapes. The NUL row needs the sv suffix, as a
// plain literal would end at the NUL.
TEST(TextPercent, EscapesEverythingOutsideTheQuerySetAndTheExtras) {
    const std::string_view reserved = ";/?:@&=+$,";
    struct Case {
        std::string_view in, extra, out;
    } cases[] = {
        {"AZaz09-._~", "", "AZaz09-._~"},
        {"!$&'()*+,;=:@/?", "", "!$&'()*+,;=:@/?"},
        {"!$&'()*+,;=:@/?", reserved, "!%24%26'()*%2B%2C%3B%3D%3A%40%2F%3F"},
        {"a b", "", "a%20b"},
        {"100%", "", "100%25"},
        {"#x", "", "%23x"},
        {"\"<>\\^`{|}[]", "", "%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
        {"中", "", "%E4%B8%AD"},
        {"http://h/p?q=1&r=中", reserved, "http%3A%2F%2Fh%2Fp%3Fq%3D1%26r%3D%E4%B8%AD"},
        {"\0\n"sv, "", "%00%0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEscape(c.in, c.extra), c.out) << c.in;
}

TEST(TextPercent, EscapeAllowingOnlyGivenAscii) {
    // Here the second argument lists what stays bare, the reverse of percentEscape, so "." and "~"
    // are escaped although percentEscape leaves them.
    EXPECT_EQ(percentEscapeAllowing("a-b.c d~", "-"), "a-b%2Ec%20d%7E");
    EXPECT_EQ(percentEscapeAllowing("50%", "%"), "50%25");  // '%' can never stay bare
}

// Hex digits count in either case, "+" is not turned into a space, and an incomplete or invalid
// escape is copied through as it stands.
TEST(TextPercent, Unescape) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"%E4%B8%AD", "中"}, {"%2f%2F", "//"}, {"a+b", "a+b"}, {"%zz", "%zz"}, {"%4", "%4"}, {"%", "%"}, {"a%20", "a "},
    };
    for (const auto& c : cases) EXPECT_EQ(percentUnescape(c.in), c.out) << c.in;
    EXPECT_EQ(percentUnescape(percentEscape("a&b=中 %", ";/?:@&=+$,")), "a&b=中 %");
}

// Leading blanks are skipped, then one sign may follow, then digits up to the first other
// character. The sign must touch the digits, so "- 5" gives 0, and "0x1A" stops at the x. Values
// beyond the range stick at the nearest limit.
TEST(TextNumbers, IntegerValueReadsTheLeadingNumber) {
    struct Case {
        std::string_view in;
        long long out;
    } cases[] = {
        {"  12abc", 12},
        {"-7", -7},
        {"+3", 3},
        {"abc", 0},
        {"", 0},
        {"\t\n 42 ", 42},
        {"12.9", 12},
        {"- 5", 0},
        {"+-3", 0},
        {"0x1A", 0},
        {"007", 7},
        {" 9999999999999999999999", LLONG_MAX},
        {"-9999999999999999999999", LLONG_MIN},
        {"9223372036854775807", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"9223372036854775808", LLONG_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(integerValue(c.in), c.out) << "'" << c.in << "'";
    // 9999999999 fits a long long but not an int, so this catches a plain narrowing cast, which
    // would wrap instead of stopping at INT_MAX.
    EXPECT_EQ(intValue("9999999999"), INT_MAX);
    EXPECT_EQ(intValue("-9999999999"), INT_MIN);
    EXPECT_EQ(intValue(" 15s"), 15);
}

// An exponent without digits is ignored, so "1e" is 1, and a comma ends the number. The inf, nan
// and 0x10 rows matter because strtod would accept them.
TEST(TextNumbers, DoubleValueReadsTheLeadingDecimal) {
    struct Case {
        std::string_view in;
        double out;
    } cases[] = {
        {" 3.5kg", 3.5}, {"-.5", -0.5}, {"1e3", 1000}, {"2.5E-1x", 0.25}, {"1e", 1},  {"1.", 1}, {".", 0},
        {"abc", 0},      {"inf", 0},    {"nan", 0},    {"0x10", 0},       {"1,5", 1}, {"", 0},   {"+8", 8},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(doubleValue(c.in), c.out) << "'" << c.in << "'";
    EXPECT_FLOAT_EQ(floatValue("0.1"), 0.1f);
    EXPECT_EQ(doubleValue("1e999"), HUGE_VAL);
}

// Signs, blanks and zeros in front are passed over in these rows, and the next character decides:
// Y, T or a digit from 1 to 9 means true. Hence "0001" is true and "00" is false.
TEST(TextNumbers, BoolValue) {
    struct Case {
        std::string_view in;
        bool out;
    } cases[] = {
        {"YES", true}, {"yes", true},    {"true", true}, {"T", true},  {"1", true},   {"0001", true},
        {"-1", true},  {" y", true},     {"9", true},    {"0", false}, {"00", false}, {"no", false},
        {"", false},   {"false", false}, {"N", false},   {" ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(boolValue(c.in), c.out) << "'" << c.in << "'";
}

TEST(TextNumbers, MachineFormsAreLocaleFree) {
    EXPECT_EQ(formatNumberC(1.5, 2), "1.50");
    EXPECT_EQ(formatNumberC(2.0, 0), "2");
    EXPECT_EQ(formatNumberC(-0.25, 1), "-0.2");  // ties round to even, as printf does
    // A negative digit count asks for the shortest form instead of a fixed number of decimals.
    EXPECT_EQ(formatNumberC(0.1, -1), "0.1");
    EXPECT_EQ(formatInteger(-42), "-42");
    EXPECT_EQ(formatDoubleShortest(3.0), "3");
    EXPECT_EQ(formatDoubleShortest(0.1), "0.1");
    // Negative zero loses its sign.
    EXPECT_EQ(formatDoubleShortest(-0.0), "0");
    // The rows fix where plain notation gives way to an exponent: 1e16 is written out but 1e17 is
    // not, and 0.0001 is plain but 0.00001 becomes 1e-05, with at least two exponent digits.
    struct Case {
        double value;
        const char* text;
    } shortest[] = {
        {1e21, "1e+21"},
        {1e17, "1e+17"},
        {1e16, "10000000000000000"},
        {1767225600000.0, "1767225600000"},
        {-12.5, "-12.5"},
        {123.456, "123.456"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.0 / 3, "0.3333333333333333"},
        {-2.5e-7, "-2.5e-07"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : shortest) EXPECT_EQ(formatDoubleShortest(c.value), c.text) << c.text;
    // Unlike integerValue, the strict parsers need the whole text to be the number: blanks,
    // trailing characters and overflow give no result instead of a best guess.
    EXPECT_EQ(parseInteger("+12"), 12);
    EXPECT_EQ(parseInteger("-12"), -12);
    EXPECT_FALSE(parseInteger(" 12"));
    EXPECT_FALSE(parseInteger("12a"));
    EXPECT_FALSE(parseInteger("+-1"));
    EXPECT_FALSE(parseInteger("99999999999999999999"));
    EXPECT_EQ(parseDouble("1.25"), 1.25);
    EXPECT_FALSE(parseDouble("1.25 "));
    EXPECT_FALSE(parseDouble("1e999"));
}

TEST(TextHelpers, HexAndBase64) {
    EXPECT_EQ(hex("\x01\xAB"), "01ab");
    EXPECT_EQ(hex("\x01\xAB", true), "01AB");
    EXPECT_EQ(fromHex("01aB"), std::string("\x01\xAB"));
    EXPECT_FALSE(fromHex("abc"));
    EXPECT_FALSE(fromHex("zz"));
    struct Case {
        std::string_view raw, encoded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xff\xfe\x00"sv, "//4A"}};
    // The bytes FF FE 00 split into the six-bit values 63, 63, 56 and 0, which gives "//4A". That
    // row checks both the "/" of the standard alphabet and that a trailing zero byte survives.
    for (const auto& c : cases) {
        std::string raw(c.raw);
        EXPECT_EQ(base64Encode(raw), c.encoded);
        EXPECT_EQ(base64Decode(c.encoded), raw);
    }
    // Line breaks inside the data are skipped, but other foreign characters fail. A lone "Z"
    // carries six bits, too few for a byte, and nothing may follow the padding.
    EXPECT_EQ(base64Decode("Zm9v\nYmFy"), "foobar");
    EXPECT_FALSE(base64Decode("Zm9v!"));
    EXPECT_FALSE(base64Decode("Z"));
    EXPECT_FALSE(base64Decode("Zg==Zg=="));
}

TEST(TextHelpers, TrimSplitJoinCase) {
    EXPECT_EQ(trim(" \t a b \n"), "a b");
    EXPECT_EQ(trim("   "), "");
    // Neighbouring separators keep the empty piece between them, and empty text gives one empty
    // piece, not an empty list.
    EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(join({"a", "b", "c"}, "|"), "a|b|c");
    EXPECT_EQ(toLowerAscii("AbC中"), "abc中");
    EXPECT_EQ(toUpperAscii("aBc"), "ABC");
    EXPECT_EQ(replaceAllLiteral("a.b.c", ".", "::"), "a::b::c");
}

}  // namespace
}  // namespace core::text

namespace {

// Trimming also takes the ideographic space U+3000 and the no-break space U+00A0, but leaves inner
// blanks. Upper-casing may lengthen the text, as ß becomes SS, so it cannot be done in place
// character by character.
TEST(TextUnicode, TrimAndUpperCase) {
    const std::pair<const char*, const char*> trims[] = {
        {"  news  ", "news"}, {"\u3000新闻\u3000", "新闻"}, {"\u00a0a b\u00a0\n", "a b"}, {"\t\r\n", ""}, {"", ""},
        {"\u3000\u3000", ""},
    };
    for (const auto& [in, out] : trims) EXPECT_EQ(core::text::trimUnicode(in), out) << in;
    const std::pair<const char*, const char*> uppers[] = {
        {"news", "NEWS"}, {"straße", "STRASSE"}, {"中文abc", "中文ABC"}, {"ǆ", "Ǆ"}, {"", ""},
    };
    for (const auto& [in, out] : uppers) EXPECT_EQ(core::text::toUpperUnicode(in), out) << in;
}

}  // namespace

// The caller picks the apostrophe's entity. Existing entities are not recognised, so "&amp;"
// becomes "&amp;amp;", yet an ampersand that the escaping itself adds must not be escaped again.
TEST(TextMarkup, EscapesTheFiveCharactersWithTheGivenApostrophe) {
    struct Case {
        const char* text;
        const char* apostrophe;
        const char* expected;
    };
    const Case cases[] = {
        {"", "&apos;", ""},
        {"plain 中文", "&apos;", "plain 中文"},
        {"a&b<c>d\"e'f", "&apos;", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"it's", "&#39;", "it&#39;s"},
        {"&amp;", "&#39;", "&amp;amp;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::text::markupEscape(c.text, c.apostrophe), c.expected);
    }
}
