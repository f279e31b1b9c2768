#pragma once
// An amount of money in fen. Amounts are never read into binary floating
// point: the portal's decimal texts are parsed exactly, products are made in
// integers and rounded once, and amounts compare as integers.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/JsonFwd.h"

class ZVMoney {
public:
    ZVMoney() = default;
    // Nothing for a negative count of fen.
    static std::optional<ZVMoney> fromFen(int64_t fen);

    // ASCII digits with at most one "." and one or two digits after it:
    // no sign, blank, exponent or separator; at most 9 digits before the
    // point and 20 characters in all. On refusal `why` (when given) says
    // why: "empty", "not a decimal", "negative", "too many fraction digits"
    // or "too large".
    static std::optional<ZVMoney> parse(std::string_view text, std::string* why = nullptr);
    // A text as parse(); a number through its shortest round-trip decimal
    // text, then as parse(); anything else refused ("not a decimal").
    static std::optional<ZVMoney> fromJson(const core::Json& value, std::string* why = nullptr);
    // The unit price (up to 6 fraction digits) times a count of 1 to 99, the
    // exact product rounded half up to fen once.
    static std::optional<ZVMoney> total(std::string_view unitPrice, int64_t count, std::string* why = nullptr);

    int64_t fen() const { return fen_; }
    bool isZero() const { return fen_ == 0; }
    // "%.2f" in the C locale: "3.35", "0.00".
    std::string text() const;
    // Nothing when the sum does not fit.
    std::optional<ZVMoney> plus(const ZVMoney& other) const;
    // Nothing when the result would be negative.
    std::optional<ZVMoney> minus(const ZVMoney& other) const;

    auto operator<=>(const ZVMoney&) const = default;

private:
    explicit ZVMoney(int64_t fen) : fen_(fen) {}
    int64_t fen_ = 0;
};
