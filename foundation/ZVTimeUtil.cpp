/*
 * Converts between Unix seconds and the time texts of the portal, the gateway and the screen, and
 * finds bounds, dates and weekdays of days counted from now. The work goes to core::dates, which
 * uses the device zone here unless "GMT" is passed as the last argument. Portal and gateway texts
 * have their digits checked before the parse, and a parse that fails comes back as nullopt. The
 * methods that take a day number share dayOffset, so they agree on which day n means.
 */
#include "foundation/ZVTimeUtil.h"

#include <cmath>
#include <cstdio>

#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/Localization.h"
#include "platform/core/Text.h"

namespace {

constexpr const char* kPortalForm = "yyyyMMddHHmmss";
constexpr const char* kFullForm = "yyyy-MM-dd HH:mm:ss";
constexpr double kDay = 86400;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Checks the shape alone: "20151301083000" passes here and is turned down later by the parse,
// since there is no month 13.
bool isPortalForm(std::string_view text) {
    if (text.size() != 14) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Steps in whole 86400 s from the current moment and does not stop at a day boundary; the callers
// reduce the result to a day. With now at 20:00 GMT on 1 March, n = -1 gives 20:00 GMT on 28
// February.
double dayOffset(long long n) { return core::nowWall() + static_cast<double>(n) * kDay; }

}  // namespace

std::string ZVTimeUtil::formatFullDateFromDate(double date) { return core::dates::format(date, kPortalForm); }

std::optional<double> ZVTimeUtil::fullDateForTimeString(std::string_view text) {
    if (!isPortalForm(text)) return std::nullopt;
    return core::dates::parse(text, kPortalForm);
}

std::string ZVTimeUtil::formatShortTimeDate(double date) { return core::dates::format(date, "HH:mm"); }

std::string ZVTimeUtil::formatLongTimeDate(double date) { return core::dates::format(date, "HH:mm:ss"); }

std::string ZVTimeUtil::getDateFormateyyyyMMddHHmm(double date) {
    return core::dates::format(date, "yyyy-MM-dd HH:mm");
}

std::string ZVTimeUtil::getDateFormateyyyyMMddHHmmss(double date) { return core::dates::format(date, kFullForm); }

std::string ZVTimeUtil::dateFormatToStringWithWeek(double date) {
    static const char* const kNames[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    const int weekday = core::dates::weekday(date);
    // The weekday counts from 1 for Sunday, so the index is one less; a value outside 1 to 7 takes
    // the first name instead of reading past the array.
    const char* name = kNames[(weekday >= 1 && weekday <= 7) ? weekday - 1 : 0];
    return core::dates::format(date, "HH:mm  yyyy-MM-dd") + "  " + core::localized(name);
}

std::optional<std::string> ZVTimeUtil::formatStringFromFullTimeString(std::string_view text) {
    auto t = core::dates::parse(text, kFullForm);
    if (!t) return std::nullopt;
    return core::dates::format(*t, kPortalForm);
}

std::optional<std::string> ZVTimeUtil::formatFullTimeStringFromString(std::string_view text) {
    auto t = fullDateForTimeString(text);
    if (!t) return std::nullopt;
    return core::dates::format(*t, kFullForm);
}

std::optional<std::string> ZVTimeUtil::normalizeString(std::string_view text) {
    const std::u16string units = core::text::toUtf16(text);
    // The length is in UTF-16 units, and the highest index read below is 18, so no read can pass
    // the end.
    if (units.size() < 20) return std::string();
    // Positions of the 14 digits. The separators between them are not looked at, so "2015/03/01
    // 08:30:00 +" is accepted too, and what follows the seconds, such as ".000Z", is ignored.
    static const int kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    std::string digits;
    for (int i : kDigitAt) {
        // Only ASCII digits get through, so the narrowing to char below loses nothing.
        if (!isDigit(units[i])) return std::nullopt;
        digits += static_cast<char>(units[i]);
    }
    // The moment is read in GMT and written as the device's wall time.
    auto t = core::dates::parse(digits, kPortalForm, "GMT");
    if (!t) return std::nullopt;
    return core::dates::format(*t, kPortalForm);
}

std::string ZVTimeUtil::gwFormatTimeString(double date) {
    return core::dates::format(date, "yyyy-MM-dd'T'HH:mm:ss'Z'", "GMT");
}

double ZVTimeUtil::getBeginOfDay(long long n) { return core::dates::startOfDay(dayOffset(n)); }

double ZVTimeUtil::getEndOfDay(long long n) { return core::dates::endOfDay(dayOffset(n)); }

double ZVTimeUtil::getBeginOfToday() { return core::dates::startOfDay(core::nowWall()); }

double ZVTimeUtil::getEndOfToday() { return core::dates::endOfDay(core::nowWall()); }

double ZVTimeUtil::getBeginOfTheDayWithDate(double date) { return core::dates::startOfDay(date); }

double ZVTimeUtil::getEndOfTheDayWithDate(double date) { return core::dates::endOfDay(date); }

std::string ZVTimeUtil::getDateOfDay(long long n) {
    const double t = dayOffset(n);
    return std::to_string(core::dates::month(t)) + "/" + std::to_string(core::dates::day(t));
}

int ZVTimeUtil::getWeekdayOfDay(long long n) { return core::dates::weekday(dayOffset(n)); }

std::string ZVTimeUtil::getLocalModifyTimeForShow(std::string_view millisecondText) {
    const size_t length = core::text::utf16Length(millisecondText);
    double t = core::nowWall();
    // Cutting the last three characters turns milliseconds into seconds: "1425198600123" becomes
    // 1425198600. Shorter text would leave nothing to read, so t stays at now.
    if (length > 3) {
        t = static_cast<double>(core::text::integerValue(core::text::utf16Substr(millisecondText, 0, length - 3)));
    }
    return core::dates::format(t, "yyyy-MM-dd HH:mm");
}

int64_t ZVTimeUtil::getTimeStampNow() { return static_cast<int64_t>(std::trunc(core::nowWall())); }

std::string ZVTimeUtil::timeStringFor(double seconds) {
    // A duration the player has not learnt yet can be NaN or negative; it is
    // shown as zero rather than converted out of range.
    long long total = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        // The fraction is dropped. The cap keeps the cast inside the range of long long, as
        // converting a larger double would be undefined.
        total = seconds >= 9.0e15 ? 9000000000000000LL : static_cast<long long>(seconds);
    }
    // For 3661 this gives h = 1, m = 1, s = 1. Hours have no upper limit, so 360000 shows as
    // "100:00:00".
    const long long h = total / 3600, m = total % 3600 / 60, s = total % 60;
    char buf[64];
    if (total >= 3600) {
        std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld", h, m, s);
    } else if (total >= 60) {
        std::snprintf(buf, sizeof buf, "%.2lld:%.2lld", m, s);
    } else {
        std::snprintf(buf, sizeof buf, "00:%.2lld", s);
    }
    return buf;
}
