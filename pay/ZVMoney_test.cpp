/*
 * Pins down the money rules with tables of inputs and expected results, one row per rule or
 * boundary. In the tables a fen of -1 or a null total marks a refusal, and the loops branch on
 * that. The later tests chain parse(), total(), plus() and minus() and dereference the results
 * directly, so they depend on the parsing rows holding.
 */
#include "pay/ZVMoney.h"

#include "platform/core/Json.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using core::Json;

TEST(ZVMoney, ParseAcceptsOnlyPlainDecimalsAndSaysWhyNot) {
    struct Case {
        const char* text;
        int64_t fen;  // -1: refused
        const char* why;
    };
    // The rows sit on both sides of each limit: nine integer digits pass and ten are "too large",
    // two fraction digits pass and three are refused. "007.10" shows that leading zeros are
    // accepted.
    const Case cases[] = {
        {"12", 1200, ""},
        {"12.5", 1250, ""},
        {"12.50", 1250, ""},
        {"0.01", 1, ""},
        {"0", 0, ""},
        {"007.10", 710, ""},
        {"999999999.99", 99999999999, ""},
        {"", -1, "empty"},
        {"-1", -1, "negative"},
        {"-0.50", -1, "negative"},
        {"+1", -1, "not a decimal"},
        {" 1", -1, "not a decimal"},
        {"1 ", -1, "not a decimal"},
        {"1e3", -1, "not a decimal"},
        {"NaN", -1, "not a decimal"},
        {"inf", -1, "not a decimal"},
        {"1,000", -1, "not a decimal"},
        {"12.", -1, "not a decimal"},
        {".5", -1, "not a decimal"},
        {"1.2.3", -1, "not a decimal"},
        {"5abc", -1, "not a decimal"},
        {"-", -1, "not a decimal"},
        {"1.234", -1, "too many fraction digits"},
        {"1000000000", -1, "too large"},
        {"１２", -1, "not a decimal"},  // full-width digits are not ASCII
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows share the same expectations.
        SCOPED_TRACE(c.text);
        std::string why;
        auto m = ZVMoney::parse(c.text, &why);
        if (c.fen < 0) {
            EXPECT_FALSE(m.has_value());
            EXPECT_EQ(why, c.why);
        } else {
            // Must be an ASSERT: it leaves the test before the next line would dereference an
            // empty optional.
            ASSERT_TRUE(m.has_value()) << why;
            EXPECT_EQ(m->fen(), c.fen);
        }
    }
}

TEST(ZVMoney, FromJsonReadsNumbersThroughTheirShortestText) {
    struct Case {
        Json value;
        int64_t fen;
    };
    // 3.35 has no exact binary form, yet must give 335 because its shortest text is parsed.
    // Booleans, null and containers are refused rather than converted.
    const Case cases[] = {
        {Json("3.35"), 335}, {Json(3.35), 335},    {Json(12), 1200},       {Json(0.1), 10},
        {Json(-1), -1},      {Json(1.234), -1},    {Json(1e20), -1},       {Json(nullptr), -1},
        {Json(true), -1},    {Json::object(), -1}, {Json::array({1}), -1}, {Json("abc"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        auto m = ZVMoney::fromJson(c.value);
        if (c.fen < 0) EXPECT_FALSE(m.has_value());
        else EXPECT_EQ(m.value_or(ZVMoney()).fen(), c.fen);
    }
}

TEST(ZVMoney, TotalRoundsTheExactProductOnce) {
    struct Case {
        const char* unit;
        int64_t count;
        const char* total;  // nullptr: refused
    };
    // The rounding edge lies at 5000 millionths: "0.005" gives 5000 + 5000 = 10000, one fen, while
    // "0.004999" gives 9999, which divides to 0. The row with the largest price and count also
    // guards against overflow.
    const Case cases[] = {
        {"1.115", 1, "1.12"},  // half up
        {"1.115", 3, "3.35"},  // 3.345 exactly, not 3.34 from a float
        {"0.333333", 3, "1.00"},
        {"0.005", 1, "0.01"},
        {"0.004999", 1, "0.00"},
        {"10", 99, "990.00"},
        {"999999999.999999", 99, "99000000000.00"},
        {"1.1234567", 1, nullptr},  // seven fraction digits
        {"1", 0, nullptr},
        {"1", 100, nullptr},
        {"-1", 1, nullptr},
        {"abc", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " x " + std::to_string(c.count));
        auto m = ZVMoney::total(c.unit, c.count);
        if (!c.total) EXPECT_FALSE(m.has_value());
        else EXPECT_EQ(m.value_or(ZVMoney()).text(), c.total);
    }
}

TEST(ZVMoney, TextMinusAndComparison) {
    EXPECT_EQ(ZVMoney().text(), "0.00");
    EXPECT_EQ(ZVMoney::parse("3.5")->text(), "3.50");
    EXPECT_EQ(ZVMoney::parse("0.07")->text(), "0.07");
    EXPECT_EQ(ZVMoney::parse("10")->minus(*ZVMoney::parse("3.30"))->text(), "6.70");
    EXPECT_FALSE(ZVMoney::parse("10")->minus(*ZVMoney::parse("10.01")).has_value());
    EXPECT_EQ(ZVMoney::parse("3.35"), ZVMoney::total("1.115", 3));
    // Compared as texts, "100" would sort before "99.99".
    EXPECT_LT(*ZVMoney::parse("99.99"), *ZVMoney::parse("100"));
    EXPECT_FALSE(ZVMoney::fromFen(-1).has_value());
}

TEST(ZVMoney, SumsThatDoNotFitAreRefused) {
    const int64_t most = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(ZVMoney::parse("1.10")->plus(*ZVMoney::parse("2.25"))->text(), "3.35");
    // The largest sum that still fits; one fen more is refused below.
    EXPECT_EQ(ZVMoney::fromFen(most - 1)->plus(*ZVMoney::fromFen(1))->fen(), most);
    EXPECT_FALSE(ZVMoney::fromFen(most)->plus(*ZVMoney::fromFen(1)).has_value());
    EXPECT_FALSE(ZVMoney::fromFen(most)->plus(*ZVMoney::fromFen(most)).has_value());
}

}  // namespace
