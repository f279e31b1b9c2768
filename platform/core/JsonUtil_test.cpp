/*
 * Pins down how core::json reads, parses and prints. One shared reply holds a member of each kind,
 * and the accessor tests walk tables of its keys, so a missing key, a null and a wrong kind are
 * checked beside the ordinary values. The parser tests then cover refused texts, nesting depth and
 * member order, and compare parse() with nlohmann's own reader on edge cases and generated large
 * objects. The last test covers dump() on bad and on valid UTF-8.
 */
#include "platform/core/JsonUtil.h"
#include "platform/core/Json.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace core::json {
namespace {

// The value of "big" is 2^64 - 1, the largest an unsigned 64-bit integer holds and above
// LLONG_MAX, so a signed read of it has to clamp.
const Json kReply = Json::parse(R"({
  "name": "CCTV-1", "empty": "", "nil": null, "int": 42, "neg": -7, "big": 18446744073709551615,
  "float": 2.5, "whole": 3.0, "tenth": 0.1, "numText": " 12abc", "floatText": "3.75",
  "yes": true, "no": false, "yesText": "YES", "obj": {"a": 1}, "arr": [1, 2]
})");

// The key "absent" is not in the reply, so find() hands isPresentText() a nullptr there and the
// pointer overload must answer false. " 12abc" counts as present because only the kind and the
// length matter, not what the text says.
TEST(JsonUtil, PresentTextIsANonEmptyString) {
    struct Case {
        const char* key;
        bool present;
    } cases[] = {{"name", true}, {"empty", false}, {"nil", false},    {"int", false},
                 {"yes", false}, {"obj", false},   {"absent", false}, {"numText", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(isPresentText(find(kReply, c.key)), c.present) << c.key;
        EXPECT_EQ(presentText(kReply, c.key).has_value(), c.present) << c.key;
    }
    EXPECT_EQ(presentText(kReply, "name"), "CCTV-1");
}

// The one reading of a reply's scalar as text that the portal clients share.
TEST(JsonUtil, ScalarTextKeepsTextAndPrintsNumbersOnly) {
    struct Case {
        Json value;
        std::optional<std::string> text;
    };
    // An empty text stays a value of its own, while null and containers give nullopt; a caller can
    // thus tell "" from no text at all.
    const Case cases[] = {
        {Json("abc"), "abc"},
        {Json(""), ""},
        {Json(42), "42"},
        {Json(-7), "-7"},
        {Json(2.5), "2.5"},
        {Json(true), "1"},
        {Json(false), "0"},
        {Json(nullptr), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(scalarText(&c.value), c.text);
    }
    EXPECT_EQ(scalarText(nullptr), std::nullopt);
}

TEST(JsonUtil, FindNeedsAnObject) {
    EXPECT_NE(find(kReply, "nil"), nullptr);  // present null is not absent
    EXPECT_EQ(find(kReply, "absent"), nullptr);
    // An array is no object, so "0" is not taken as an index, although the array does have a first
    // item.
    EXPECT_EQ(find(kReply["arr"], "0"), nullptr);
    EXPECT_EQ(find(Json("text"), "a"), nullptr);
    EXPECT_EQ(find(Json(), "a"), nullptr);
}

// Each row gives one member's reading as text, integer, double and bool. The columns are
// independent: 0.1 truncates to the integer 0 yet is true as a bool, and "YES" is true though its
// number is 0. Number texts skip leading blanks and stop at the first character that does not fit,
// so " 12abc" gives 12. A whole double prints without its fraction, 3.0 as "3".
TEST(JsonUtil, ValueReadsAcrossKinds) {
    struct Case {
        const char* key;
        std::string text;
        long long integer;
        double number;
        bool flag;
    } cases[] = {
        {"name", "CCTV-1", 0, 0, false},
        {"empty", "", 0, 0, false},
        {"nil", "", 0, 0, false},
        {"absent", "", 0, 0, false},
        {"int", "42", 42, 42, true},
        {"neg", "-7", -7, -7, true},
        {"big", "18446744073709551615", LLONG_MAX, 18446744073709551615.0, true},
        {"float", "2.5", 2, 2.5, true},
        {"whole", "3", 3, 3, true},
        {"tenth", "0.1", 0, 0.1, true},
        {"numText", " 12abc", 12, 12, true},
        {"floatText", "3.75", 3, 3.75, true},
        {"yes", "1", 1, 1, true},
        {"no", "0", 0, 0, false},
        {"yesText", "YES", 0, 0, true},
        {"obj", "", 0, 0, false},
        {"arr", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringValue(kReply, c.key), c.text) << c.key;
        EXPECT_EQ(integerValue(kReply, c.key), c.integer) << c.key;
        EXPECT_DOUBLE_EQ(doubleValue(kReply, c.key), c.number) << c.key;
        EXPECT_EQ(boolValue(kReply, c.key), c.flag) << c.key;
    }
    // Doubles beyond the range clamp to the nearest limit, since a plain cast of such a value is
    // undefined in C++. For int the same holds: 2^40 is 1099511627776, above INT_MAX, and gives
    // INT_MAX instead of its low 32 bits, which are 0.
    EXPECT_EQ(integerValue(Json(1e300)), LLONG_MAX);
    EXPECT_EQ(integerValue(Json(-1e300)), LLONG_MIN);
    EXPECT_EQ(intValue(Json(1LL << 40)), INT_MAX);
}

TEST(JsonUtil, ParseNeverThrowsAndKeepsReplyOrder) {
    // Besides cut and misspelt texts, the list has a valid value followed by more text and a
    // string holding the byte 0xFF, which UTF-8 never uses.
    for (std::string_view bad : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1} x", "\"\xff\""})
        EXPECT_FALSE(parse(bad)) << bad;
    EXPECT_FALSE(parse(std::string_view{})) << "an empty view that carries no pointer";
    auto j = parse(R"({"z":1,"a":2})");
    ASSERT_TRUE(j);
    // "z" must stay first as written; an object that sorts its keys would begin with "a".
    EXPECT_EQ(j->begin().key(), "z");
    // Nesting has a limit, so that a reply of brackets alone cannot exhaust the stack. 512 levels
    // must still be read, and 100000 must be refused even though the brackets balance.
    EXPECT_FALSE(parse(std::string(100000, '[') + std::string(100000, ']')));
    EXPECT_TRUE(parse(std::string(512, '[') + std::string(512, ']')));
    // Brackets and escaped quotes inside texts are no nesting.
    auto text = parse("[\"\\\"" + std::string(1000, '{') + "\"]");
    ASSERT_TRUE(text);
    // One unescaped quote and 1000 braces make 1001 characters; the backslash is not part of the
    // value.
    EXPECT_EQ((*text)[0].get<std::string>().size(), 1001u);
}

// The reader must make exactly the values nlohmann's own reader makes of the
// same text: the same kinds of number, the same order, the same value for a
// key given twice, and the same texts turned down.
TEST(JsonUtil, ParseReadsEveryTextAsNlohmannsReaderDoes) {
    // The integers sit on both sides of the 64-bit limits: 18446744073709551615 still fits
    // unsigned, while one more has to become a double. The strings cover a surrogate pair, a lone
    // surrogate, an embedded NUL and a cut UTF-8 sequence. Malformed entries belong here too,
    // because both readers must refuse the same texts.
    const std::string_view cases[] = {"0",
                                      "-0",
                                      "[-0,1]",
                                      "-0.0",
                                      "1.0",
                                      "1e2",
                                      "-1",
                                      "0.1",
                                      "1e-400",
                                      "3.141592653589793",
                                      "18446744073709551615",
                                      "18446744073709551616",
                                      "9223372036854775808",
                                      "-9223372036854775808",
                                      "-9223372036854775809",
                                      "1E400",
                                      "[1,2,[3,{\"a\":null}]]",
                                      R"({"a":1,"b":2,"a":3})",
                                      R"({"a":{"x":1},"a":[true,false]})",
                                      R"("\ud83d\ude00")",
                                      R"("\ud800")",
                                      R"("\u0000x")",
                                      R"("a\/b\n")",
                                      "\xEF\xBB\xBF{}",
                                      "\"\xc3\xa9\"",
                                      "\"\xc3\"",
                                      " \t\n5 \r\n",
                                      "01",
                                      "1.",
                                      "-",
                                      "\"\t\"",
                                      "{}",
                                      "[]",
                                      R"({"":""})",
                                      "true",
                                      "null",
                                      "[1,]",
                                      "{\"a\" 1}"};
    std::vector<std::string> texts(std::begin(cases), std::end(cases));
    // Objects large enough for the readers to index their keys, with keys given
    // twice early and late, nested in an array; the "-0" sends a text to the other reader.
    for (const char* tail : {"", ",-0"}) {
        std::string many = "[{";
        for (int i = 0; i < 100; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        // "k3" repeats an early key, "k99" the one just before and "k0" the first, each with
        // another kind of value. The value of "k99" has a repeated key of its own, and the empty
        // key comes twice.
        many += R"("k3":"again","k99":{"a":1,"a":2},"k0":[1],"":0,"":1})";
        texts.push_back(many + tail + "]");
        // With the tail ",-0" this text puts a value where a key must stand, so both readers have
        // to refuse it; with the empty tail it is valid and repeats "k1".
        texts.push_back(many + ",{\"k1\":1" + tail + ",\"k1\":2}]");
        // The error comes only after the large object has been read in full, so nothing already
        // built may be returned.
        texts.push_back(many + tail + ",{\"cut\"]");
    }
    for (const std::string& text : texts) {
        // Without exceptions nlohmann marks a refused text by a discarded value, which stands for
        // the nullopt expected of parse().
        Json expected = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        auto got = parse(text);
        if (expected.is_discarded()) {
            EXPECT_FALSE(got) << text;
            continue;
        }
        ASSERT_TRUE(got) << text;
        // dump() shows order and number kinds (1 against 1.0); the kinds are compared too.
        EXPECT_EQ(got->dump(), expected.dump()) << text;
        // Comparing with == is not enough, as nlohmann finds 1 and 1.0 equal. is_number_integer()
        // is also true for unsigned numbers, so signed and unsigned are told apart by the first of
        // these two checks. Both look at the outermost value only.
        EXPECT_EQ(got->is_number_unsigned(), expected.is_number_unsigned()) << text;
        EXPECT_EQ(got->is_number_integer(), expected.is_number_integer()) << text;
        EXPECT_EQ(*got, expected) << text;
    }
}

TEST(JsonUtil, DumpReplacesInvalidUtf8) {
    EXPECT_EQ(dump(Json{{"a", "x\xffy"}}), "{\"a\":\"x\xEF\xBF\xBDy\"}");
    EXPECT_EQ(dump(Json{{"k", "中"}}), "{\"k\":\"中\"}");
}

}  // namespace
}  // namespace core::json
