#pragma once
// The text forms of the play URLs of time-shift and catch-up. Pure functions,
// shared by the engine and its fuzz target.
#include <optional>
#include <string>
#include <string_view>

namespace zvplayurl {

// A URL with a query whose "&"-items hold one with the key "offset" and one
// with the key "duration", or an item exactly "DVR" or "dvr".
bool isTimeShiftUrl(std::string_view url);
// The time-shift form of a live (or time-shift) URL for a window of W seconds:
// "U?DVR&offset=W&duration=W", or "A?DVR&offset=W&duration=W&Q" when U has a
// query Q (text after a second "?" is dropped). A URL that already is
// time-shift, and an empty one, come back unchanged.
std::string timeShiftForm(std::string_view url, double window);
// The live form of a time-shift URL: "A?" with the query's items other than
// the time-shift marker ("DVR", "dvr", "offset=…", "duration=…"). Other URLs
// come back unchanged.
std::string liveForm(std::string_view url);

// The catch-up URL of one recording and the programme's offsets in its file.
struct CatchUpUrl {
    std::string url;
    double beginInFile = 0;  // programme start minus file start, seconds
    double endInFile = 0;    // programme end minus file start, seconds
};
// A recording naming a ".mp4"/".MP4" file plays as "U/playlist.m3u8"; one with
// a "?" plays unchanged; anything else cannot play (nullopt). `fileStart` is
// the date in the file's name, when it has one; S and E the programme's times.
std::optional<CatchUpUrl> singleRecordingUrl(const std::string& recording, std::optional<double> fileStart,
                                             double programmeStart, double programmeEnd);
// The play URL of one segment of a queue, trimmed to the programme.
CatchUpUrl segmentUrl(const std::string& segment, double fileStart, double programmeStart, double programmeEnd);

}  // namespace zvplayurl
