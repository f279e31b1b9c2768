/*
 * Pins down the exact text and offsets that the URL functions return, using tables of cases. Each
 * row runs under SCOPED_TRACE, so a failure names the URL or case it came from. Expected values
 * are written out in full instead of being computed, so a change in rounding, item order or
 * separators shows up as a text difference.
 */
#include "player/ZVPlayUrlForms.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayUrlForms, RecognisingTimeShift) {
    struct Case {
        const char* url;
        bool timeShift;
    } cases[] = {
        {"http://h/live/1/playlist.m3u8", false},
        {"http://h/live/1/playlist.m3u8?", false},
        {"", false},
        {"http://h/x?DVR&offset=7200&duration=7200", true},
        {"http://h/x?dvr", true},
        {"http://h/x?t=A&DVR", true},
        {"http://h/x?offset=1&duration=2", true},
        // Exact keys only: look-alikes are no marker.
        {"http://h/x?durationless=1&offsetx=2", false},
        {"http://h/x?my_offset=1&my_duration=2", false},
        {"http://h/x?offset=1", false},
        {"http://h/x?DVRX", false},
        // Only the text between the first and the second "?" counts.
        {"http://h/x?t=A?DVR", false},
        {"http://h/offset=1&duration=2/x?t=A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(zvplayurl::isTimeShiftUrl(c.url), c.timeShift);
    }
}

// The way back has its own column because the round trip need not restore the input. A URL without
// a query returns with a bare "?", text after a second "?" is lost, and a URL that was time-shift
// from the start returns without its marker.
TEST(PlayUrlForms, TimeShiftAndLiveFormsRoundTrip) {
    struct Case {
        const char* live;
        double window;
        const char* timeShift;
        const char* backToLive;
    } cases[] = {
        {"http://h/live/1/playlist.m3u8", 7200, "http://h/live/1/playlist.m3u8?DVR&offset=7200&duration=7200",
         "http://h/live/1/playlist.m3u8?"},
        {"http://h/live/1/playlist.m3u8?a=1&b=2", 14400,
         "http://h/live/1/playlist.m3u8?DVR&offset=14400&duration=14400&a=1&b=2",
         "http://h/live/1/playlist.m3u8?a=1&b=2"},
        {"http://h/x?a=1?dropped", 3600.4, "http://h/x?DVR&offset=3600&duration=3600&a=1", "http://h/x?a=1"},
        {"http://h/x?DVR&offset=10&duration=10&k=v", 7200, "http://h/x?DVR&offset=10&duration=10&k=v",
         "http://h/x?k=v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.live);
        std::string ts = zvplayurl::timeShiftForm(c.live, c.window);
        EXPECT_EQ(ts, c.timeShift);
        // Beyond the exact text, both results must be classified correctly, since each function
        // relies on isTimeShiftUrl to decide whether to act.
        EXPECT_TRUE(zvplayurl::isTimeShiftUrl(ts));
        std::string live = zvplayurl::liveForm(ts);
        EXPECT_EQ(live, c.backToLive);
        EXPECT_FALSE(zvplayurl::isTimeShiftUrl(live));
    }
    EXPECT_EQ(zvplayurl::timeShiftForm("", 7200), "");
    EXPECT_EQ(zvplayurl::liveForm("http://h/x?a=1"), "http://h/x?a=1");
}

TEST(PlayUrlForms, CatchUpForms) {
    // Only differences between times matter, so S is an arbitrary round number and the programme
    // lasts one hour.
    const double S = 1000000, E = S + 3600;
    struct Case {
        const char* name;
        std::string recording;
        std::optional<double> fileStart;
        // No URL here means the recording cannot play; begin and end are then not compared.
        std::optional<std::string> url;
        double begin, end;
    } cases[] = {
        {"recording file with a date", "http://h/rec/20260101100000.mp4", S - 300,
         "http://h/rec/20260101100000.mp4/playlist.m3u8", 300, 3900},
        {"recording file, capital extension, no date", "http://h/rec/x.MP4", std::nullopt,
         "http://h/rec/x.MP4/playlist.m3u8", 0, 3600},
        {"other recording URL with a query", "http://h/rec?id=9", std::nullopt, "http://h/rec?id=9", 0, 3600},
        {"neither", "http://h/rec/9", std::nullopt, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = zvplayurl::singleRecordingUrl(c.recording, c.fileStart, S, E);
        // An ASSERT, because the lines below dereference both optionals and must not run when just
        // one of them holds a value.
        ASSERT_EQ(r.has_value(), c.url.has_value());
        if (!r) continue;
        EXPECT_EQ(r->url, *c.url);
        EXPECT_DOUBLE_EQ(r->beginInFile, c.begin);
        EXPECT_DOUBLE_EQ(r->endInFile, c.end);
    }

    // The later file leaves 3600 - 600.5 = 2999.5 s of programme, cut to 2999 s and sent as
    // 2999000.
    struct SegmentCase {
        const char* name;
        double fileStart;
        const char* url;
        double begin;
    } segments[] = {
        {"file starts before the programme", S - 90.7,
         "seg/playlist.m3u8?wowzaplaystart=90000&wowzaplayduration=3600000", 90.7},
        {"file starts with it", S, "seg/playlist.m3u8?wowzaplaystart=0&wowzaplayduration=3600000", 0},
        // A file that starts later plays from 10 s, the server's convention.
        {"file starts later", S + 600.5, "seg/playlist.m3u8?wowzaplaystart=10000&wowzaplayduration=2999000", -600.5},
    };
    for (const auto& c : segments) {
        SCOPED_TRACE(c.name);
        auto r = zvplayurl::segmentUrl("seg", c.fileStart, S, E);
        EXPECT_EQ(r.url, c.url);
        // A tolerance is needed: 90.7 subtracted from a million and recovered again carries a
        // rounding error far larger than EXPECT_DOUBLE_EQ accepts.
        EXPECT_NEAR(r.beginInFile, c.begin, 1e-6);
    }
}

}  // namespace
