/*
 * Checks the URL rules as pure text, with no network or fixture. Most tests run a table of inputs
 * and exact expected strings through one function, with a trace naming the row that failed. The
 * expectations are non-fatal, so one bad row does not hide the rows after it.
 */
#include "platform/media/UrlRules.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlRules, JoiningTheAppendix) {
    // The rows cover a bare URL, a query already there, a trailing "?" (its empty piece stays,
    // hence "?&t=A"), an appendix starting with "&" (no second "?", so plain concatenation),
    // several "?" at once, and either side empty.
    struct Case {
        const char* url;
        const char* appendix;
        const char* joined;
    } cases[] = {
        {"http://h/live/1/playlist.m3u8", "?t=A&acl=3", "http://h/live/1/playlist.m3u8?t=A&acl=3"},
        {"http://h/x?DVR&offset=7200&duration=7200", "?t=A", "http://h/x?DVR&offset=7200&duration=7200&t=A"},
        {"http://h/vod/9.mp4?", "?t=A", "http://h/vod/9.mp4?&t=A"},
        {"http://h/x", "&t=A", "http://h/x&t=A"},
        {"http://h/x?a?b", "?c", "http://h/x?a&b&c"},
        {"", "?t=A", ""},
        {"http://h/x", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " + " + c.appendix);
        EXPECT_EQ(media::joinAppendix(c.url, c.appendix), c.joined);
    }
}

TEST(UrlRules, OriginsCompareSchemeHostAndPort) {
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        {"http://127.0.0.1:8080/a/b.ts?x=1", "http://127.0.0.1:8080"},
        {"HTTP://Host.Example/a", "http://host.example:80"},
        {"https://h/a", "https://h:443"},
        {"https://user:pw@h:444/a", "https://h:444"},
        {"crypto+http://h:81/k", "http://h:81"},
        {"http://[::1]:9/a", "http://[::1]:9"},
        {"http://[::1]/a", "http://[::1]:80"},
        {"seg1.ts", ""},
        {"file:/etc/passwd", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(media::originOf(c.url), c.origin);
    }
}

TEST(UrlRules, TheAppendixTravelsOnlyToItsOwnOrigin) {
    const char* play = "http://127.0.0.1:8000/live/1/playlist.m3u8?t=A&acl=3";
    const char* appendix = "?t=A&acl=3";
    // Scheme, host and port must each match the play URL's, so one row changes each in turn. In
    // the lookalike row the play host stands after the first "/", so the origin is still
    // evil.example on port 80.
    struct Case {
        const char* name;
        const char* nested;
        const char* sent;
    } cases[] = {
        {"segment without query", "http://127.0.0.1:8000/live/1/seg3.ts",
         "http://127.0.0.1:8000/live/1/seg3.ts?t=A&acl=3"},
        {"segment with query", "http://127.0.0.1:8000/live/1/seg3.ts?k=1",
         "http://127.0.0.1:8000/live/1/seg3.ts?k=1&t=A&acl=3"},
        {"already carries it", "http://127.0.0.1:8000/live/1/playlist.m3u8?t=A&acl=3",
         "http://127.0.0.1:8000/live/1/playlist.m3u8?t=A&acl=3"},
        {"another port", "http://127.0.0.1:8001/seg3.ts", "http://127.0.0.1:8001/seg3.ts"},
        {"another host", "http://cdn.example/seg3.ts", "http://cdn.example/seg3.ts"},
        {"another scheme", "https://127.0.0.1:8000/seg3.ts", "https://127.0.0.1:8000/seg3.ts"},
        {"host lookalike in the path", "http://evil.example/127.0.0.1:8000/x", "http://evil.example/127.0.0.1:8000/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(media::carryAppendix(c.nested, play, appendix), c.sent);
    }
    // An empty appendix returns the URL unchanged even on the same origin, without a bare "?" at
    // its end.
    EXPECT_EQ(media::carryAppendix("http://127.0.0.1:8000/a.ts", play, ""), "http://127.0.0.1:8000/a.ts");
}

TEST(UrlRules, SchemesAndQueriesForLogs) {
    EXPECT_EQ(media::schemeOf("crypto+https://h/k"), "crypto+https");
    EXPECT_EQ(media::schemeOf("CONCAT:a|b"), "concat");
    EXPECT_EQ(media::schemeOf("/abs/path.mp4"), "");
    // Any name with a colon after legal scheme characters reads as having a scheme, even one that
    // looks like a file name.
    EXPECT_EQ(media::schemeOf("seg:1.ts"), "seg");
    EXPECT_EQ(media::withoutQuery("http://h/a.m3u8?token=secret"), "http://h/a.m3u8");
}

}  // namespace
