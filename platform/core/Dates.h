#pragma once
// Dates are Unix seconds as double. Text forms use ICU patterns and, unless a
// zone is given, the device time zone, which tests set explicitly so results
// never depend on the machine running them.
#include <optional>
#include <string>
#include <string_view>

namespace core::dates {

// An Olson id ("Asia/Shanghai", "UTC"). An unknown id is ignored (returns false).
bool setDeviceTimeZone(const std::string& olsonId);
std::string deviceTimeZone();
// Back to the system's zone.
void resetDeviceTimeZone();

// `tz` empty → the device zone. An unknown zone id falls back to UTC.
std::string format(double t, std::string_view icuPattern, std::string_view tz = {},
                   std::string_view locale = "en_US_POSIX");
// The whole text must have the pattern's form; anything else → nullopt.
std::optional<double> parse(std::string_view text, std::string_view icuPattern, std::string_view tz = {},
                            bool lenient = false, std::string_view locale = "en_US_POSIX");

int gmtOffsetSeconds(double t, std::string_view tz = {});

// Calendar fields in the device zone (Gregorian).
double startOfDay(double t);
double endOfDay(double t);  // 23:59:59 of the same day
int weekday(double t);      // 1 Sunday … 7 Saturday
int year(double t);
int month(double t);  // 1…12
int day(double t);    // 1…31
int hour(double t);
int minute(double t);
int second(double t);
// Local wall time in the device zone → Unix seconds (out-of-range fields roll over).
double fromComponents(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
// Whole calendar days from the day of `from` to the day of `to` in the device zone.
int daysBetween(double from, double to);
double addDays(double t, int days);  // same wall time `days` later, DST-aware

}  // namespace core::dates
