/*
 * Checks the time texts and day arithmetic with a fixed device zone and, where now matters, a
 * virtual clock, so the expected values are exact numbers and strings. Most of the tests walk a
 * table of cases and append the zone or input to the failure message. Two moments are shared:
 * kMoment falls on the same Sunday in the three zones used, while kEvening is already the next day
 * in Shanghai. The fixture restores the zone and clock after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dates.h"
#include "platform/core/Localization.h"
#include "platform/core/RunLoop.h"

namespace {

constexpr double kMoment = 1425198600;   // 2015-03-01T08:30:00Z, a Sunday
constexpr double kEvening = 1425240000;  // 2015-03-01T20:00:00Z: already Monday in Shanghai

class ZVTimeUtilTest : public ::testing::Test {
protected:
    // With an empty table the weekday names come out as their own keys, which is why the expected
    // texts below hold the Chinese names.
    void SetUp() override { core::setLocalizationTable({}); }
    // The zone and the main run loop's clock are shared by the whole process; without this reset a
    // later test would start with the values left by an earlier one.
    void TearDown() override {
        core::dates::resetDeviceTimeZone();
        core::RunLoop::main().resetWithVirtualClock();
    }
    // ASSERT_TRUE can return only from this helper, so an unknown zone id marks the test as failed
    // but the calling test still runs on.
    void zone(const std::string& id) { ASSERT_TRUE(core::dates::setDeviceTimeZone(id)); }
    void now(double t) { core::RunLoop::main().resetWithVirtualClock(t); }
};

TEST_F(ZVTimeUtilTest, FormatsInTheDeviceZone) {
    struct Case {
        const char* zone;
        const char *full, *shortTime, *longTime, *minutes, *seconds, *week;
    };
    // The same moment in three zones: 08:30 in UTC is 16:30 in Shanghai, eight hours ahead, and
    // 00:30 in Los Angeles, eight hours behind in winter.
    const Case cases[] = {
        {"UTC", "20150301083000", "08:30", "08:30:00", "2015-03-01 08:30", "2015-03-01 08:30:00",
         "08:30  2015-03-01  周日"},
        {"Asia/Shanghai", "20150301163000", "16:30", "16:30:00", "2015-03-01 16:30", "2015-03-01 16:30:00",
         "16:30  2015-03-01  周日"},
        {"America/Los_Angeles", "20150301003000", "00:30", "00:30:00", "2015-03-01 00:30", "2015-03-01 00:30:00",
         "00:30  2015-03-01  周日"},
    };
    for (const auto& c : cases) {
        zone(c.zone);
        EXPECT_EQ(ZVTimeUtil::formatFullDateFromDate(kMoment), c.full) << c.zone;
        EXPECT_EQ(ZVTimeUtil::formatShortTimeDate(kMoment), c.shortTime) << c.zone;
        EXPECT_EQ(ZVTimeUtil::formatLongTimeDate(kMoment), c.longTime) << c.zone;
        EXPECT_EQ(ZVTimeUtil::getDateFormateyyyyMMddHHmm(kMoment), c.minutes) << c.zone;
        EXPECT_EQ(ZVTimeUtil::getDateFormateyyyyMMddHHmmss(kMoment), c.seconds) << c.zone;
        EXPECT_EQ(ZVTimeUtil::dateFormatToStringWithWeek(kMoment), c.week) << c.zone;
        // The gateway form does not depend on the zone.
        EXPECT_EQ(ZVTimeUtil::gwFormatTimeString(kMoment), "2015-03-01T08:30:00Z") << c.zone;
    }
    // 20:00 in UTC plus eight hours is 04:00 on the next day, so both date and weekday have to
    // come from the device zone: Monday, not Sunday.
    zone("Asia/Shanghai");
    EXPECT_EQ(ZVTimeUtil::dateFormatToStringWithWeek(kEvening), "04:00  2015-03-02  周一");
    // Only the weekday name goes through the table; the time and date in front of it must stay the
    // same.
    core::setLocalizationTable({{"周一", "Mon"}});
    EXPECT_EQ(ZVTimeUtil::dateFormatToStringWithWeek(kEvening), "04:00  2015-03-02  Mon");
}

TEST_F(ZVTimeUtilTest, PortalTextReadsBackInTheDeviceZone) {
    zone("Asia/Shanghai");
    EXPECT_EQ(ZVTimeUtil::fullDateForTimeString("20150301163000"), kMoment);
    zone("UTC");
    EXPECT_EQ(ZVTimeUtil::fullDateForTimeString("20150301083000"), kMoment);
    // In order: empty, 13 digits, 15 digits, a letter at the end, the dashed form, month 13, 30
    // February and a leading space. The month and day cases have the right shape and are stopped
    // by the parse alone.
    for (const char* bad : {"", "2015030108300", "201503010830000", "2015030108300a", "2015-03-01 08:30",
                            "20151301083000", "20150230083000", " 20150301083000"}) {
        EXPECT_FALSE(ZVTimeUtil::fullDateForTimeString(bad).has_value()) << bad;
        EXPECT_FALSE(ZVTimeUtil::formatFullTimeStringFromString(bad).has_value()) << bad;
    }
    EXPECT_EQ(ZVTimeUtil::formatFullTimeStringFromString("20150301083000"), "2015-03-01 08:30:00");
    EXPECT_EQ(ZVTimeUtil::formatStringFromFullTimeString("2015-03-01 08:30:00"), "20150301083000");
    // The dashed form has to match from end to end: a missing time, a "T" in place of the space,
    // the portal form and a trailing space are each refused.
    for (const char* bad : {"2015-03-01", "2015-03-01T08:30:00", "20150301083000", "2015-03-01 08:30:00 "}) {
        EXPECT_FALSE(ZVTimeUtil::formatStringFromFullTimeString(bad).has_value()) << bad;
    }
}

TEST_F(ZVTimeUtilTest, GatewayTimeBecomesTheDeviceWallTime) {
    struct Case {
        const char* zone;
        const char* text;
        std::optional<std::string> result;
    };
    // The expected value tells "" from nullopt: text of 19 units or fewer gives "", while text
    // that is long enough but has a bad digit or an impossible date gives nullopt. The full-width
    // "２" counts as one unit, so that case passes the length check and fails on the digit check.
    const Case cases[] = {
        // Exactly the local wall time of that moment: no stray seconds.
        {"Asia/Shanghai", "2015-03-01T08:30:00Z", "20150301163000"},
        {"Asia/Shanghai", "2015-03-01T20:00:00Z", "20150302040000"},
        {"UTC", "2015-03-01T08:30:00Z", "20150301083000"},
        {"America/Los_Angeles", "2015-03-01T08:30:00Z", "20150301003000"},
        {"Asia/Shanghai", "2015-03-01T08:30:00.000Z", "20150301163000"},
        {"Asia/Shanghai", "2015/03/01 08:30:00 +", "20150301163000"},
        {"Asia/Shanghai", "2015-03-01T08:30:00", ""},
        {"Asia/Shanghai", "", ""},
        {"Asia/Shanghai", "2015-03-0xT08:30:00Z", std::nullopt},
        {"Asia/Shanghai", "2015-13-01T08:30:00Z", std::nullopt},
        {"Asia/Shanghai", "2015-02-30T08:30:00Z", std::nullopt},
        {"Asia/Shanghai", "2015-03-01T25:30:00Z", std::nullopt},
        {"Asia/Shanghai", "２015-03-01T08:30:00Z", std::nullopt},
    };
    for (const auto& c : cases) {
        zone(c.zone);
        EXPECT_EQ(ZVTimeUtil::normalizeString(c.text), c.result) << c.zone << " " << c.text;
    }
}

TEST_F(ZVTimeUtilTest, DayBoundsAndDayNames) {
    struct Case {
        const char* zone;
        long long n;
        double begin;
        const char* dateOfDay;
        int weekday;
    };
    // Now is 2015-03-01T20:00:00Z.
    const Case cases[] = {
        {"UTC", 0, 1425168000, "3/1", 1},
        {"UTC", -1, 1425081600, "2/28", 7},
        {"UTC", 1, 1425254400, "3/2", 2},
        {"Asia/Shanghai", 0, 1425225600, "3/2", 2},
        {"Asia/Shanghai", -1, 1425139200, "3/1", 1},
        {"Asia/Shanghai", -2, 1425052800, "2/28", 7},
        {"Asia/Shanghai", 30, 1427817600, "4/1", 4},
    };
    // At this moment it is 20:00 on 1 March in UTC but 04:00 on 2 March in Shanghai, so the same n
    // names different days. In Shanghai, day 0 begins 4 hours earlier: 1425240000 - 14400 =
    // 1425225600. Day 30 adds 2592000 to that and reaches 1 April.
    now(kEvening);
    for (const auto& c : cases) {
        zone(c.zone);
        EXPECT_EQ(ZVTimeUtil::getBeginOfDay(c.n), c.begin) << c.zone << " " << c.n;
        // 86399 seconds after midnight is 23:59:59, the last whole second of a day of 24 hours.
        EXPECT_EQ(ZVTimeUtil::getEndOfDay(c.n), c.begin + 86399) << c.zone << " " << c.n;
        EXPECT_EQ(ZVTimeUtil::getDateOfDay(c.n), c.dateOfDay) << c.zone << " " << c.n;
        EXPECT_EQ(ZVTimeUtil::getWeekdayOfDay(c.n), c.weekday) << c.zone << " " << c.n;
        if (c.n == 0) {
            EXPECT_EQ(ZVTimeUtil::getBeginOfToday(), c.begin);
            EXPECT_EQ(ZVTimeUtil::getEndOfToday(), c.begin + 86399);
        }
    }
    zone("Asia/Shanghai");
    // kMoment is 16:30 in Shanghai, 59400 seconds after midnight, and 1425198600 - 59400 =
    // 1425139200.
    EXPECT_EQ(ZVTimeUtil::getBeginOfTheDayWithDate(kMoment), 1425139200);
    EXPECT_EQ(ZVTimeUtil::getEndOfTheDayWithDate(kMoment), 1425139200 + 86399);
}

TEST_F(ZVTimeUtilTest, NowStampAndMillisecondTexts) {
    zone("Asia/Shanghai");
    // The extra 0.9 tells truncation from rounding, which would give 1425198601.
    now(kMoment + 0.9);
    EXPECT_EQ(ZVTimeUtil::getTimeStampNow(), 1425198600);
    EXPECT_EQ(ZVTimeUtil::getLocalModifyTimeForShow("1425198600123"), "2015-03-01 16:30");
    // Four characters are the shortest text that is read: "1000" leaves "1", one second after the
    // epoch, which is 08:00 in Shanghai.
    EXPECT_EQ(ZVTimeUtil::getLocalModifyTimeForShow("1000"), "1970-01-01 08:00");
    for (const char* shortText : {"", "1", "123"}) {
        EXPECT_EQ(ZVTimeUtil::getLocalModifyTimeForShow(shortText), "2015-03-01 16:30") << shortText;
    }
}

TEST_F(ZVTimeUtilTest, DurationTexts) {
    // The cases sit on both sides of the changes of form at 60 and 3600 seconds. 59.99 must stay
    // "00:59", as rounding up would show a minute too early, and negative, NaN and infinite values
    // all show zero.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "00:00"},
        {5, "00:05"},
        {59.99, "00:59"},
        {60, "01:00"},
        {61.5, "01:01"},
        {3599, "59:59"},
        {3600, "01:00:00"},
        {3661, "01:01:01"},
        {86399, "23:59:59"},
        {360000, "100:00:00"},
        {-5, "00:00"},
        {std::nan(""), "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ZVTimeUtil::timeStringFor(seconds), text) << seconds;
}

}  // namespace
