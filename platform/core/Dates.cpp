/*
 * Converts between Unix seconds and text or calendar fields with ICU, which counts in
 * milliseconds, hence the factors of 1000. An empty zone argument resolves to the device zone,
 * which is the override if one is set and otherwise the system zone. Text goes through formatters
 * cached per thread, while field and day arithmetic builds a new calendar for each call. The
 * override is shared by all threads behind a mutex.
 */
#include "platform/core/Dates.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace core::dates {

namespace {

// A local static is built on first use, so dates also work from the initialisers of other static
// objects.
std::mutex& zoneMutex() {
    static std::mutex m;
    return m;
}

std::string& zoneOverride() {
    static std::string z;
    return z;
}

icu::UnicodeString toUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// nullptr for an id ICU does not know.
std::unique_ptr<icu::TimeZone> knownZone(std::string_view id) {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(toUnicode(id)));
    // For an id it does not know ICU returns its "unknown" zone rather than null, so the result
    // has to be compared with that.
    if (!tz || *tz == icu::TimeZone::getUnknown()) return nullptr;
    return tz;
}

std::string systemZoneId() {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (tz && *tz != icu::TimeZone::getUnknown()) tz->getID(id);
    std::string s = toUtf8(id);
    return s.empty() ? "UTC" : s;
}

// Yields a definite id for use in the cache key: a bad id given by the caller becomes UTC, not the
// device zone.
std::string resolveZoneId(std::string_view tz) {
    if (!tz.empty()) return knownZone(tz) ? std::string(tz) : "UTC";
    return deviceTimeZone();
}

std::unique_ptr<icu::TimeZone> zoneFor(std::string_view tz) {
    auto z = knownZone(resolveZoneId(tz));
    // ICU keeps ownership of its GMT zone, so the caller gets a clone it can delete or hand on.
    if (!z) z.reset(icu::TimeZone::getGMT()->clone());
    return z;
}

// Formatters are costly to build and EPG pages format thousands of dates, so
// each thread keeps the ones it used. Keyed by resolved zone, so a changed
// device zone never reuses a stale formatter.
icu::SimpleDateFormat* formatter(std::string_view pattern, const std::string& zoneId, std::string_view locale,
                                 bool lenient) {
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
    std::string key;
    key.reserve(pattern.size() + zoneId.size() + locale.size() + 4);
    // The separator keeps neighbouring parts from running together: without it "a" + "bc" and "ab"
    // + "c" would share a key.
    key.append(pattern).append("\x1f").append(zoneId).append("\x1f").append(locale).append(lenient ? "1" : "0");
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto fmt =
        std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), icu::Locale(std::string(locale).c_str()), status);
    // A failed formatter is not cached, so the next call with the same arguments tries again.
    if (U_FAILURE(status)) return nullptr;
    auto zone = knownZone(zoneId);
    if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
    // The formatter takes ownership of the zone, hence release().
    fmt->adoptTimeZone(zone.release());
    fmt->setLenient(lenient);
    // setLenient() does not cover all of these, so each is set explicitly; otherwise a strict
    // parse could still accept loosely matching text.
    for (auto attr : {UDAT_PARSE_ALLOW_WHITESPACE, UDAT_PARSE_ALLOW_NUMERIC, UDAT_PARSE_PARTIAL_LITERAL_MATCH,
                      UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH}) {
        UErrorCode st = U_ZERO_ERROR;
        fmt->setBooleanAttribute(attr, lenient, st);
    }
    // Adding a 65th formatter first drops the other 64. That ends the life of pointers returned
    // earlier on this thread, so use a result before calling formatter() again.
    if (cache.size() >= 64) cache.clear();
    return cache.emplace(std::move(key), std::move(fmt)).first->second.get();
}

// A calendar in the device zone, set to `t`.
std::unique_ptr<icu::Calendar> calendarAt(double t) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(zoneFor({}).release(), status);
    if (U_FAILURE(status)) return nullptr;
    cal->setTime(t * 1000.0, status);
    return cal;
}

// Gives 0 if ICU fails; month() adds one to that and gives 1.
int field(double t, UCalendarDateFields f) {
    auto cal = calendarAt(t);
    if (!cal) return 0;
    UErrorCode status = U_ZERO_ERROR;
    int v = cal->get(f, status);
    return U_SUCCESS(status) ? v : 0;
}

// Replaces the local time on the day that holds `t`. If ICU fails, `t` comes back unchanged.
double setTimeOfDay(double t, int h, int mi, int s) {
    auto cal = calendarAt(t);
    if (!cal) return t;
    cal->set(UCAL_HOUR_OF_DAY, h);
    cal->set(UCAL_MINUTE, mi);
    cal->set(UCAL_SECOND, s);
    // Otherwise the fraction of `t` would survive and a day would not start on a whole second.
    cal->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    UDate d = cal->getTime(status);
    return U_SUCCESS(status) ? d / 1000.0 : t;
}

}  // namespace

bool setDeviceTimeZone(const std::string& olsonId) {
    // Checked before anything is stored, so a refused id leaves the earlier override in force.
    if (!knownZone(olsonId)) return false;
    std::lock_guard lock(zoneMutex());
    zoneOverride() = olsonId;
    return true;
}

std::string deviceTimeZone() {
    {
        std::lock_guard lock(zoneMutex());
        if (!zoneOverride().empty()) return zoneOverride();
    }
    // Detected once per process, so a later change of the host's zone is not noticed. The lock is
    // already released here.
    static const std::string system = systemZoneId();
    return system;
}

void resetDeviceTimeZone() {
    std::lock_guard lock(zoneMutex());
    zoneOverride().clear();
}

std::string format(double t, std::string_view icuPattern, std::string_view tz, std::string_view locale) {
    // NaN and infinities have no date and give empty text.
    if (!std::isfinite(t)) return {};
    icu::SimpleDateFormat* fmt = formatter(icuPattern, resolveZoneId(tz), locale, false);
    if (!fmt) return {};
    icu::UnicodeString out;
    fmt->format(t * 1000.0, out);
    return toUtf8(out);
}

std::optional<double> parse(std::string_view text, std::string_view icuPattern, std::string_view tz, bool lenient,
                            std::string_view locale) {
    if (text.empty()) return std::nullopt;
    icu::SimpleDateFormat* fmt = formatter(icuPattern, resolveZoneId(tz), locale, lenient);
    if (!fmt) return std::nullopt;
    icu::UnicodeString input = toUnicode(text);
    icu::ParsePosition pos(0);
    UDate d = fmt->parse(input, pos);
    // ICU stops quietly at the end of what it understands, so the position must also have reached
    // the end of the text: "2026-01-01 tail" fails for the pattern yyyy-MM-dd.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    return d / 1000.0;
}

int gmtOffsetSeconds(double t, std::string_view tz) {
    auto zone = zoneFor(tz);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(t * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    // Raw offset and daylight saving come separately in milliseconds: New York in summer is
    // (-18000000 + 3600000) / 1000 = -14400.
    return (raw + dst) / 1000;
}

double startOfDay(double t) { return setTimeOfDay(t, 0, 0, 0); }
double endOfDay(double t) { return setTimeOfDay(t, 23, 59, 59); }
int weekday(double t) { return field(t, UCAL_DAY_OF_WEEK); }
int year(double t) { return field(t, UCAL_EXTENDED_YEAR); }
// ICU counts months from 0, so January needs the added one; fromComponents() subtracts it again.
int month(double t) { return field(t, UCAL_MONTH) + 1; }
int day(double t) { return field(t, UCAL_DATE); }
int hour(double t) { return field(t, UCAL_HOUR_OF_DAY); }
int minute(double t) { return field(t, UCAL_MINUTE); }
int second(double t) { return field(t, UCAL_SECOND); }

double fromComponents(int y, int mo, int d, int h, int mi, int s) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar cal(zoneFor({}).release(), status);
    if (U_FAILURE(status)) return 0;
    // A new calendar holds the current time; without clearing, its milliseconds would stay in the
    // result.
    cal.clear();
    cal.set(UCAL_YEAR, y);
    cal.set(UCAL_MONTH, mo - 1);
    cal.set(UCAL_DATE, d);
    cal.set(UCAL_HOUR_OF_DAY, h);
    cal.set(UCAL_MINUTE, mi);
    cal.set(UCAL_SECOND, s);
    UDate out = cal.getTime(status);
    return U_SUCCESS(status) ? out / 1000.0 : 0;
}

int daysBetween(double from, double to) {
    // Both ends are moved to midnight first, so 23:00 to 01:00 the next day counts as 1. The
    // result is negative when `to` falls on an earlier day.
    auto cal = calendarAt(startOfDay(from));
    if (!cal) return 0;
    UErrorCode status = U_ZERO_ERROR;
    int n = cal->fieldDifference(startOfDay(to) * 1000.0, UCAL_DATE, status);
    return U_SUCCESS(status) ? n : 0;
}

double addDays(double t, int days) {
    auto cal = calendarAt(t);
    if (!cal) return t;
    UErrorCode status = U_ZERO_ERROR;
    // Adding to the date field keeps the local hour, where adding 86400 seconds would shift it
    // across a daylight saving change.
    cal->add(UCAL_DATE, days, status);
    UDate d = cal->getTime(status);
    return U_SUCCESS(status) ? d / 1000.0 : t;
}

}  // namespace core::dates
