/*
 * Makes doubles fit for sending: one function narrows to float precision by way of decimal text,
 * the other scales and clamps to an integer, and both turn NaN into zero.
 */
#include "remote/ZVEventNumber.h"

#include "platform/core/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zvremote {

core::Json floatNumber(double value) {
    const auto f = static_cast<float>(value);
    if (!std::isfinite(f)) return core::Json(0.0);
    if (f == 0.0f) return core::Json(0.0);  // negative zero too
    char text[64];
    // Without a precision this writes the shortest text that reads back as the same float: 0.1
    // becomes "0.1", not 0.10000000149.
    auto written = std::to_chars(text, text + sizeof text, f);
    double nearest = static_cast<double>(f);
    std::from_chars(text, written.ptr, nearest);
    return core::Json(nearest);
}

long long milliseconds(double seconds) {
    const double ms = std::trunc(seconds * 1000.0);
    if (!std::isfinite(ms)) return 0;
    // As a double the maximum rounds up to 2^63, which no longer fits, hence >= and not >.
    if (ms >= static_cast<double>(std::numeric_limits<long long>::max())) return std::numeric_limits<long long>::max();
    if (ms <= static_cast<double>(std::numeric_limits<long long>::min())) return std::numeric_limits<long long>::min();
    return static_cast<long long>(ms);
}

}  // namespace zvremote
