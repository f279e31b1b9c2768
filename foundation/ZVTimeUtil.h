#pragma once
// Time texts of the client. Dates are Unix seconds. The portal speaks
// "yyyyMMddHHmmss" in the device's zone; the gateway speaks
// "yyyy-MM-ddTHH:mm:ssZ" in GMT. "Day n" is the calendar day (device zone)
// holding now + n × 86400 s.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ZVTimeUtil {
public:
    static std::string formatFullDateFromDate(double date);                     // yyyyMMddHHmmss
    static std::optional<double> fullDateForTimeString(std::string_view text);  // yyyyMMddHHmmss
    static std::string formatShortTimeDate(double date);                        // HH:mm
    static std::string formatLongTimeDate(double date);                         // HH:mm:ss
    static std::string getDateFormateyyyyMMddHHmm(double date);                 // yyyy-MM-dd HH:mm
    static std::string getDateFormateyyyyMMddHHmmss(double date);               // yyyy-MM-dd HH:mm:ss
    // "HH:mm  yyyy-MM-dd  周X"
    static std::string dateFormatToStringWithWeek(double date);
    // "yyyy-MM-dd HH:mm:ss" → "yyyyMMddHHmmss"; nullopt when it does not match.
    static std::optional<std::string> formatStringFromFullTimeString(std::string_view text);
    // "yyyyMMddHHmmss" → "yyyy-MM-dd HH:mm:ss"; nullopt when it does not match.
    static std::optional<std::string> formatFullTimeStringFromString(std::string_view text);
    // Gateway GMT text → the device-zone "yyyyMMddHHmmss" of that moment.
    // Shorter than 20 characters → ""; digits missing or no real time → nullopt.
    static std::optional<std::string> normalizeString(std::string_view text);
    // → "yyyy-MM-ddTHH:mm:ssZ" in GMT.
    static std::string gwFormatTimeString(double date);

    static double getBeginOfDay(long long n);
    static double getEndOfDay(long long n);  // 23:59:59
    static double getBeginOfToday();
    static double getEndOfToday();
    static double getBeginOfTheDayWithDate(double date);
    static double getEndOfTheDayWithDate(double date);
    static std::string getDateOfDay(long long n);  // "month/day"
    static int getWeekdayOfDay(long long n);       // 1 Sunday … 7 Saturday

    // Millisecond stamp text → "yyyy-MM-dd HH:mm"; ≤ 3 characters show now.
    static std::string getLocalModifyTimeForShow(std::string_view millisecondText);
    static int64_t getTimeStampNow();
    // "hh:mm:ss" from one hour, "mm:ss" from one minute, else "00:ss".
    static std::string timeStringFor(double seconds);
};
