/*
 * Checks formatting, parsing and calendar arithmetic against fixed instants, with the device zone
 * set by each test. Shanghai shows a constant offset of eight hours, New York the 23-hour day and
 * the repeated hour of daylight saving, and UTC the plain case. Tables hold the variants of one
 * rule, and a failing row prints its zone with the pattern or text.
 */
#include "platform/core/Dates.h"

#include <gtest/gtest.h>

namespace core::dates {
namespace {

constexpr double kNewYear2026 = 1767225600;  // 2026-01-01 00:00:00 UTC, a Thursday
// New York springs forward on 2026-03-08 at 02:00 and falls back on 2026-11-01 at 02:00.
constexpr double kNyDstDayStart = 1772946000;  // 2026-03-08 00:00 EST
// Only 11 hours after kNyDstDayStart (39600 seconds), because the hour from 02:00 is skipped.
constexpr double kNyDstDayNoon = 1772985600;   // 2026-03-08 12:00 EDT
// 82799 seconds after the day's start: 23 hours less one second.
constexpr double kNyDstDayEnd = 1773028799;    // 2026-03-08 23:59:59 EDT

class DatesTest : public ::testing::Test {
protected:
    // The override is global to the process and would otherwise leak into the next test.
    void TearDown() override { resetDeviceTimeZone(); }
    void zone(const std::string& id) { ASSERT_TRUE(setDeviceTimeZone(id)) << id; }
};

TEST_F(DatesTest, DeviceZoneIsSettableAndUnknownIdsAreRefused) {
    zone("Asia/Shanghai");
    EXPECT_EQ(deviceTimeZone(), "Asia/Shanghai");
    // A refused id must not disturb the zone that was set before it.
    EXPECT_FALSE(setDeviceTimeZone("Mars/Olympus"));
    EXPECT_EQ(deviceTimeZone(), "Asia/Shanghai");
}

TEST_F(DatesTest, FormatsInTheDeviceZoneOrAGivenOne) {
    struct Case {
        const char* device;
        double t;
        const char* pattern;
        // Empty means the device zone; when given, it wins over `device`, as in the third row,
        // where a UTC device prints 08:00 for Shanghai.
        const char* tz;
        const char* locale;
        const char* expected;
    } cases[] = {
        {"Asia/Shanghai", kNewYear2026, "yyyy-MM-dd HH:mm:ss", "", "en_US_POSIX", "2026-01-01 08:00:00"},
        {"UTC", kNewYear2026, "yyyy-MM-dd HH:mm:ss", "", "en_US_POSIX", "2026-01-01 00:00:00"},
        {"UTC", kNewYear2026, "yyyyMMddHHmmss", "Asia/Shanghai", "en_US_POSIX", "20260101080000"},
        {"UTC", kNewYear2026 + 0.25, "HH:mm:ss.SSS", "", "en_US_POSIX", "00:00:00.250"},
        {"Asia/Shanghai", kNewYear2026, "EEEE", "", "zh_CN", "星期四"},
        {"Asia/Shanghai", kNewYear2026, "MM月dd日 EEE", "", "en_US_POSIX", "01月01日 Thu"},
        {"America/New_York", kNyDstDayStart + 3600, "HH:mm zzz", "", "en_US_POSIX", "01:00 EST"},
        {"America/New_York", kNyDstDayNoon, "HH:mm zzz", "", "en_US_POSIX", "12:00 EDT"},
        {"UTC", kNewYear2026, "HH:mm", "Nowhere/Unknown", "en_US_POSIX", "00:00"},  // unknown zone → UTC
    };
    for (const auto& c : cases) {
        zone(c.device);
        EXPECT_EQ(format(c.t, c.pattern, c.tz, c.locale), c.expected) << c.device << " " << c.pattern;
    }
}

TEST_F(DatesTest, ParsesOnlyTextOfThePatternsForm) {
    struct Case {
        const char* device;
        const char* text;
        const char* pattern;
        bool lenient;
        // nullopt marks text that must be refused. The same 30 February appears strict and
        // lenient, so only the flag decides between refusal and rolling over.
        std::optional<double> expected;
    } cases[] = {
        {"Asia/Shanghai", "2026-01-01 08:00:00", "yyyy-MM-dd HH:mm:ss", false, kNewYear2026},
        {"UTC", "2026-01-01 00:00:00", "yyyy-MM-dd HH:mm:ss", false, kNewYear2026},
        {"America/New_York", "2026-03-08 12:00:00", "yyyy-MM-dd HH:mm:ss", false, kNyDstDayNoon},
        {"America/New_York", "2026-11-01 00:59:59", "yyyy-MM-dd HH:mm:ss", false, 1793509199},
        {"UTC", "20260101000000", "yyyyMMddHHmmss", false, kNewYear2026},
        {"UTC", "2026-01-01", "yyyy-MM-dd HH:mm:ss", false, std::nullopt},
        {"UTC", "2026-01-01 00:00:00 tail", "yyyy-MM-dd HH:mm:ss", false, std::nullopt},
        {"UTC", "2026/01/01 00:00:00", "yyyy-MM-dd HH:mm:ss", false, std::nullopt},
        {"UTC", "2026-13-01 00:00:00", "yyyy-MM-dd HH:mm:ss", false, std::nullopt},
        {"UTC", "2026-02-30 00:00:00", "yyyy-MM-dd HH:mm:ss", false, std::nullopt},
        {"UTC", "2026-02-30 00:00:00", "yyyy-MM-dd HH:mm:ss", true, kNewYear2026 + 60 * 86400},  // rolls to 03-02
        {"UTC", "", "yyyy-MM-dd", false, std::nullopt},
        {"UTC", "abc", "yyyy-MM-dd", false, std::nullopt},
    };
    for (const auto& c : cases) {
        zone(c.device);
        // Compares optionals, so a refusal and a wrong time both fail the row.
        EXPECT_EQ(parse(c.text, c.pattern, {}, c.lenient), c.expected) << c.device << " '" << c.text << "'";
    }
    zone("UTC");
    // The given zone beats the device's: 08:00 in Shanghai is midnight UTC.
    EXPECT_EQ(parse("2026-01-01 08:00", "yyyy-MM-dd HH:mm", "Asia/Shanghai"), kNewYear2026);
}

TEST_F(DatesTest, FormatAndParseRoundTripAcrossTheFallBackHour) {
    zone("America/New_York");
    // 01:30 happens twice; the zone name tells the two apart.
    for (double t : {1793511000.0, 1793514600.0}) {
        // The two instants are an hour apart and print the same 01:30, first as EDT and then as
        // EST. Without zzz in the pattern, parsing could not return both.
        std::string text = format(t, "yyyy-MM-dd HH:mm zzz");
        EXPECT_EQ(parse(text, "yyyy-MM-dd HH:mm zzz"), t) << text;
    }
    // The same two instants seen as offsets: four hours behind UTC before the change, five after
    // it.
    EXPECT_EQ(gmtOffsetSeconds(1793511000), -4 * 3600);
    EXPECT_EQ(gmtOffsetSeconds(1793514600), -5 * 3600);
    EXPECT_EQ(gmtOffsetSeconds(kNewYear2026, "Asia/Shanghai"), 8 * 3600);
}

TEST_F(DatesTest, DayBoundsFollowTheDeviceZone) {
    zone("Asia/Shanghai");
    // 2026-01-01 00:00 UTC is 08:00 in Shanghai: its day began at 16:00 UTC the day before.
    EXPECT_EQ(startOfDay(kNewYear2026), kNewYear2026 - 8 * 3600);
    // The local day ends at 15:59:59 UTC, which is 16 hours less one second after the instant.
    EXPECT_EQ(endOfDay(kNewYear2026), kNewYear2026 + 16 * 3600 - 1);
    zone("UTC");
    EXPECT_EQ(startOfDay(kNewYear2026 + 3600), kNewYear2026);
    EXPECT_EQ(endOfDay(kNewYear2026), kNewYear2026 + 86399);
    zone("America/New_York");
    // The spring-forward day is 23 hours long.
    EXPECT_EQ(startOfDay(kNyDstDayNoon), kNyDstDayStart);
    EXPECT_EQ(endOfDay(kNyDstDayNoon), kNyDstDayEnd);
    // The start is 12:00 EST on 7 March. One day later on the wall clock is only 23 hours away, so
    // adding 86400 seconds would give 13:00.
    EXPECT_EQ(addDays(kNyDstDayNoon - 86400 + 3600, 1), kNyDstDayNoon);  // 12:00 EST → 12:00 EDT
    // Runs from 11:00 EST on 7 March to 12:00 EDT on 9 March; the dates are counted, not the
    // hours.
    EXPECT_EQ(daysBetween(kNyDstDayNoon - 86400, kNyDstDayNoon + 86400), 2);
    EXPECT_EQ(daysBetween(kNyDstDayStart, kNyDstDayEnd), 0);
}

TEST_F(DatesTest, CalendarFieldsAndComponents) {
    zone("Asia/Shanghai");
    // 2026-01-01 is a Thursday; 16:30 UTC on 2025-12-31 is already Thursday in Shanghai.
    EXPECT_EQ(weekday(kNewYear2026), 5);
    EXPECT_EQ(weekday(kNewYear2026 - 7.5 * 3600), 5);
    // 15:30 UTC is 23:30 in Shanghai, still Wednesday, while the line above is an hour later and
    // past midnight.
    EXPECT_EQ(weekday(kNewYear2026 - 8.5 * 3600), 4);
    // 03:04:05 UTC, which the device zone turns into 11:04:05 on the same date.
    double t = kNewYear2026 + 3 * 3600 + 4 * 60 + 5;
    EXPECT_EQ(year(t), 2026);
    EXPECT_EQ(month(t), 1);
    EXPECT_EQ(day(t), 1);
    EXPECT_EQ(hour(t), 11);
    EXPECT_EQ(minute(t), 4);
    EXPECT_EQ(second(t), 5);
    EXPECT_EQ(fromComponents(2026, 1, 1, 8, 0, 0), kNewYear2026);
    // 32 January is the day after the 31st, so it must equal 1 February.
    EXPECT_EQ(fromComponents(2026, 1, 32), fromComponents(2026, 2, 1));  // rolls over
    zone("UTC");
    // Sunday and Saturday are the two ends of the 1 to 7 range, where a shifted numbering would
    // show.
    EXPECT_EQ(weekday(kNewYear2026 + 3 * 86400), 1);  // Sunday
    EXPECT_EQ(weekday(kNewYear2026 + 2 * 86400), 7);  // Saturday
    // One second before the new year, so the year must still be the old one.
    EXPECT_EQ(year(kNewYear2026 - 1), 2025);
}

}  // namespace
}  // namespace core::dates
