#pragma once
// Text rules for play URLs shared by the façades and the engine above them.
#include <string>
#include <string_view>

namespace media {

// The play URL joined with an appendix: "" when either is empty; the joined
// text split at "?" keeps its first "?" and turns every later one into "&"
// (a piece that already starts with "&" is kept as it is).
std::string joinAppendix(std::string_view url, std::string_view appendix);

// "scheme://host:port" in lower case, or "" when the URL has no authority.
std::string originOf(std::string_view url);
// The scheme in lower case ("" when none), e.g. "http", "crypto+https", "file".
std::string schemeOf(std::string_view url);
// True when every "&"-item of the appendix is already among the URL's query items.
bool hasAllItems(std::string_view url, std::string_view appendix);
// The nested request URL as sent: the appendix joined when the URL has the
// play URL's origin and lacks its items; unchanged otherwise.
std::string carryAppendix(std::string_view nestedUrl, std::string_view playUrl, std::string_view appendix);
// For logs: the URL without its query.
std::string withoutQuery(std::string_view url);

}  // namespace media
