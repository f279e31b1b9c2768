/*
 * Rewrites play URLs between their live and time-shift forms, and derives catch-up URLs together
 * with the programme's place in the recording. It works purely on its arguments and keeps no
 * state. Both rewriting directions split a URL through queryOf and items, and both ask
 * isTimeShiftUrl first, so applying either one twice gives the same text as applying it once.
 */
#include "player/ZVPlayUrlForms.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace zvplayurl {

namespace {

// The views point into the query's own buffer and must not outlive it. Empty items are kept:
// "a=1&" gives "a=1" and "", and an empty query gives one empty item.
std::vector<std::string_view> items(std::string_view query) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string_view::npos) amp = query.size();
        out.push_back(query.substr(pos, amp - pos));
        pos = amp + 1;
    }
    return out;
}

// Without a "=", find returns npos and substr keeps the whole item, so a bare "offset" has the key
// "offset".
std::string_view keyOf(std::string_view item) { return item.substr(0, item.find('=')); }

bool isMarker(std::string_view item) {
    return item == "DVR" || item == "dvr" || keyOf(item) == "offset" || keyOf(item) == "duration";
}

// The text between the first and the second "?".
std::string_view queryOf(std::string_view url) {
    size_t q = url.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view rest = url.substr(q + 1);
    return rest.substr(0, rest.find('?'));
}

// Rounds to the nearest whole number, so 3600.6 becomes "3601", whereas wholeSeconds cuts the
// fraction off.
std::string wholeText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.f", v);
    return buf;
}

long long wholeSeconds(double v) { return static_cast<long long>(std::trunc(v)); }

}  // namespace

bool isTimeShiftUrl(std::string_view url) {
    if (url.empty() || url.find('?') == std::string_view::npos) return false;
    bool offset = false, duration = false;
    for (auto item : items(queryOf(url))) {
        if (item == "DVR" || item == "dvr") return true;
        offset = offset || keyOf(item) == "offset";
        duration = duration || keyOf(item) == "duration";
    }
    return offset && duration;
}

std::string timeShiftForm(std::string_view url, double window) {
    if (url.empty() || isTimeShiftUrl(url)) return std::string(url);
    std::string w = wholeText(window);
    std::string marker = "DVR&offset=" + w + "&duration=" + w;
    size_t q = url.find('?');
    if (q == std::string_view::npos) return std::string(url) + "?" + marker;
    // The marker goes ahead of the old query, whose items keep their order.
    return std::string(url.substr(0, q)) + "?" + marker + "&" + std::string(queryOf(url));
}

std::string liveForm(std::string_view url) {
    if (!isTimeShiftUrl(url)) return std::string(url);
    std::string out = std::string(url.substr(0, url.find('?'))) + "?";
    bool first = true;
    for (auto item : items(queryOf(url))) {
        // An offset or duration goes even when it stands alone: "x?DVR&offset=5&k=v" becomes
        // "x?k=v".
        if (isMarker(item)) continue;
        if (!first) out += "&";
        out += item;
        first = false;
    }
    return out;
}

std::optional<CatchUpUrl> singleRecordingUrl(const std::string& recording, std::optional<double> fileStart,
                                             double programmeStart, double programmeEnd) {
    bool file = recording.find(".mp4") != std::string::npos || recording.find(".MP4") != std::string::npos;
    if (file) {
        CatchUpUrl c;
        c.url = recording + "/playlist.m3u8";
        if (fileStart) {
            c.beginInFile = programmeStart - *fileStart;
            c.endInFile = programmeEnd - *fileStart;
        } else {
            // With no date to measure from, the file is taken to start with the programme.
            c.beginInFile = 0;
            c.endInFile = programmeEnd - programmeStart;
        }
        return c;
    }
    if (recording.find('?') != std::string::npos) return CatchUpUrl{recording, 0, programmeEnd - programmeStart};
    return std::nullopt;
}

CatchUpUrl segmentUrl(const std::string& segment, double fileStart, double programmeStart, double programmeEnd) {
    CatchUpUrl c;
    c.beginInFile = programmeStart - fileStart;
    c.endInFile = programmeEnd - fileStart;
    long long start, duration;
    if (c.beginInFile >= 0) {
        // Cutting to whole seconds before scaling gives a multiple of 1000: 90.7 s becomes 90000,
        // not 90700.
        start = wholeSeconds(c.beginInFile) * 1000;
        duration = wholeSeconds(programmeEnd - programmeStart) * 1000;
    } else {
        // A file that starts after the programme: the server's own convention.
        start = 10000;
        // Only the stretch from the file's start to the programme's end is left to play.
        // beginInFile stays negative in this case.
        duration = wholeSeconds(programmeEnd - fileStart) * 1000;
    }
    c.url = segment + "/playlist.m3u8?wowzaplaystart=" + std::to_string(start) +
            "&wowzaplayduration=" + std::to_string(duration);
    return c;
}

}  // namespace zvplayurl
