/*
 * Turns decimal text into whole fen and does the sums on them without floating point. parse(),
 * fromJson() and total() all end in parseScaled(), which either gives an exact scaled integer or
 * names the reason for refusal. No path creates a negative amount, and text(), plus() and the
 * rounding in total() rely on that.
 */
#include "pay/ZVMoney.h"

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"

namespace {

constexpr size_t kMaxLength = 20;
constexpr size_t kMaxIntegerDigits = 9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void say(std::string* why, const char* reason) {
    if (why) *why = reason;
}

// The text as an integer count of 10^-scale units, with at most
// `maxFraction` digits after the point.
std::optional<int64_t> parseScaled(std::string_view text, int maxFraction, int scale, std::string* why) {
    if (text.empty()) {
        say(why, "empty");
        return std::nullopt;
    }
    bool negative = text[0] == '-';
    std::string_view body = negative ? text.substr(1) : text;
    size_t point = body.find('.');
    std::string_view whole = body.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
    bool wellFormed = !whole.empty() && (point == std::string_view::npos || !fraction.empty());
    for (char c : whole) wellFormed = wellFormed && isDigit(c);
    for (char c : fraction) wellFormed = wellFormed && isDigit(c);
    if (!wellFormed) {
        say(why, "not a decimal");
        return std::nullopt;
    }
    // Tested after the form, so "-1" is "negative" but "-" or "-abc" is "not a decimal".
    if (negative) {
        say(why, "negative");
        return std::nullopt;
    }
    if (fraction.size() > static_cast<size_t>(maxFraction)) {
        say(why, "too many fraction digits");
        return std::nullopt;
    }
    // Leading zeros count as digits too. Nine digits at scale 6 stay below 10^15, so the loops
    // below cannot overflow.
    if (whole.size() > kMaxIntegerDigits || text.size() > kMaxLength) {
        say(why, "too large");
        return std::nullopt;
    }
    int64_t value = 0;
    for (char c : whole) value = value * 10 + (c - '0');
    // Appends the fraction and pads it with zeros: "12.5" at scale 2 goes 12, 125, 1250. Digits
    // beyond scale would be dropped silently, so maxFraction must not exceed scale.
    for (int i = 0; i < scale; ++i) {
        value *= 10;
        if (static_cast<size_t>(i) < fraction.size()) value += fraction[i] - '0';
    }
    return value;
}

}  // namespace

std::optional<ZVMoney> ZVMoney::fromFen(int64_t fen) {
    if (fen < 0) return std::nullopt;
    return ZVMoney(fen);
}

std::optional<ZVMoney> ZVMoney::parse(std::string_view text, std::string* why) {
    auto fen = parseScaled(text, 2, 2, why);
    if (!fen) return std::nullopt;
    return ZVMoney(*fen);
}

std::optional<ZVMoney> ZVMoney::fromJson(const core::Json& value, std::string* why) {
    if (value.is_string()) return parse(value.get_ref<const std::string&>(), why);
    if (value.is_number()) return parse(core::json::stringValue(value), why);
    say(why, "not a decimal");
    return std::nullopt;
}

std::optional<ZVMoney> ZVMoney::total(std::string_view unitPrice, int64_t count, std::string* why) {
    // Checked before the price, so a bad count is the reason given when both are wrong.
    if (count < 1 || count > 99) {
        say(why, "count out of range");
        return std::nullopt;
    }
    // Millionths of a yuan: at most 9 * 10^14, times 99 stays far inside 64 bits.
    auto micro = parseScaled(unitPrice, 6, 6, why);
    if (!micro) return std::nullopt;
    int64_t product = *micro * count;
    // One fen is 10000 millionths, and adding half of that before the division rounds half up:
    // 1.115 times 3 is 3345000, then 3350000, then 335 fen.
    return ZVMoney((product + 5000) / 10000);
}

std::string ZVMoney::text() const {
    // Without the padding 305 fen would read "3.5" instead of "3.05".
    std::string cents = std::to_string(fen_ % 100);
    if (cents.size() < 2) cents.insert(0, "0");
    return std::to_string(fen_ / 100) + "." + cents;
}

std::optional<ZVMoney> ZVMoney::plus(const ZVMoney& other) const {
    int64_t sum = 0;
    if (__builtin_add_overflow(fen_, other.fen_, &sum)) return std::nullopt;
    return ZVMoney(sum);
}

std::optional<ZVMoney> ZVMoney::minus(const ZVMoney& other) const {
    if (other.fen_ > fen_) return std::nullopt;
    return ZVMoney(fen_ - other.fen_);
}
