/*
 * Turns the URL of an HLS playlist into a flat list of segments to download. analyseVideoUrl
 * fetches the text, has scanPlaylistText read it in one pass, and follows master playlists down to
 * a media playlist, weaving in a separate audio rendition where the chosen variant names one. The
 * URL helpers above it resolve references against the address the text really came from and pass
 * the play URL's query on to origins on its list. A run ends in a single delegate call, finish or
 * fail, provided the delegate is still alive; the fetches complete before that call is made.
 */
#include "download/ZVHLSAnalyse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/core/DeviceFacts.h"
#include "platform/core/Log.h"
#include "platform/media/HlsPlaylist.h"
#include "platform/net/HttpClient.h"

namespace {

constexpr double kPlaylistTimeoutSeconds = 30;

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks here are space and tab; line ends are already cut off by the scanner before it trims.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Leading decimal number in the C locale, read in single precision as the
// duration always was; anything that is no finite, non-negative number is 0.
double leadingDuration(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // from_chars refuses a leading plus sign, so it is stepped over here.
    if (i < text.size() && text[i] == '+') ++i;
    // from_chars would also take "inf" and "nan"; a duration must start with a digit or '.'.
    if (i >= text.size() || !(isAsciiDigit(text[i]) || text[i] == '.' || text[i] == '-')) return 0;
    float value = 0;
    // Parsing stops at the first character that doesn't belong to the number, so "9.009,title"
    // gives 9.009 and the title needs no cutting.
    auto res = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    // "-inf" passes the first-character test above, and a negative number does too; both end here
    // as 0, as does a value too large for a float.
    if (res.ec != std::errc() || !std::isfinite(value) || value < 0) return 0;
    return static_cast<double>(value);
}

// "<n>[@<o>]" in decimal digits: the length and, when given, the offset.
struct RangeText {
    int64_t length = 0;
    std::optional<int64_t> offset;
};
// "1000@500" gives length 1000 and offset 500; "1000" leaves the offset unset, which tells the
// caller to go on from the preceding range. A zero length, an empty side as in "1000@" or "@500",
// and blanks around the '@' make the whole text unreadable.
std::optional<RangeText> readRange(std::string_view text) {
    auto number = [](std::string_view digits) -> std::optional<int64_t> {
        // The digit test keeps out a minus sign, which from_chars would accept for a signed type.
        // A number too big for 64 bits fails below through res.ec.
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit)) return std::nullopt;
        int64_t value = 0;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
        return value;
    };
    text = trimBlanks(text);
    size_t at = text.find('@');
    RangeText out;
    // Without an '@', at is npos and substr takes the whole text as the length.
    auto length = number(text.substr(0, at));
    if (!length || *length <= 0) return std::nullopt;
    out.length = *length;
    if (at != std::string_view::npos) {
        out.offset = number(text.substr(at + 1));
        if (!out.offset || !net::ByteWindow{*out.offset, out.length}.valid()) return std::nullopt;
    }
    return out;
}

// The value of NAME=... in an attribute list, quotes removed.
std::optional<std::string> attribute(std::string_view list, std::string_view name) {
    // Walks the list one NAME=value at a time, because a plain search for the name would also hit
    // inside other names or quoted values: BANDWIDTH must not match AVERAGE-BANDWIDTH. Names are
    // compared with their case, and the first match wins.
    size_t pos = 0;
    while (pos < list.size()) {
        size_t eq = list.find('=', pos);
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = trimBlanks(list.substr(pos, eq - pos));
        size_t end;
        std::string value;
        if (eq + 1 < list.size() && list[eq + 1] == '"') {
            // A quoted value runs to its closing quote, so commas in it don't end the item:
            // GROUP-ID="a,b" yields a,b. If the closing quote is absent, the rest of the list is
            // the value.
            size_t close = list.find('"', eq + 2);
            if (close == std::string_view::npos) close = list.size();
            value = std::string(list.substr(eq + 2, close - eq - 2));
            // The comma is looked for from the closing quote on, not from the value's start, or a
            // comma inside the quotes would be taken for the next item.
            end = list.find(',', close);
        } else {
            end = list.find(',', eq + 1);
            value = std::string(
                trimBlanks(list.substr(eq + 1, end == std::string_view::npos ? std::string_view::npos : end - eq - 1)));
        }
        if (key == name) return value;
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return std::nullopt;
}

// RFC 3986 5.2.4.
std::string removeDotSegments(std::string_view path) {
    // Segments are kept as a stack that ".." pops: "/a/b/../c" pushes a and b, drops b, pushes c
    // and gives "/a/c". The views point into path, which must outlive the loop.
    std::vector<std::string_view> out;
    bool absolute = !path.empty() && path.front() == '/';
    bool trailingSlash = false;
    size_t pos = absolute ? 1 : 0;
    // pos may equal the size: a path ending in '/' then yields one last empty segment, and joining
    // it puts the final slash back. Empty segments in the middle survive in the same way.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string_view seg = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        bool last = slash == std::string_view::npos;
        if (seg == ".") {
            trailingSlash = last;
        } else if (seg == "..") {
            // A ".." above the root is dropped without effect, so the result can't climb out of
            // it.
            if (!out.empty()) out.pop_back();
            // A final "." or ".." names a directory, so "/a/b/.." must become "/a/" and not "/a";
            // otherwise the last segment would read as a file name.
            trailingSlash = last;
        } else {
            out.push_back(seg);
            trailingSlash = false;
        }
        if (last) break;
        pos = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) result += '/';
        result += out[i];
    }
    if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
    return result;
}

// Length of "scheme:" at the start of a reference, 0 when there is none.
size_t schemeLength(std::string_view s) {
    if (s.empty() || !isAsciiAlpha(s[0])) return 0;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == ':') return i + 1;
        if (!(isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.')) return 0;
    }
    return 0;
}

// Scheme and authority keep their punctuation, so the three parts joined again make a URL without
// query or fragment.
struct UrlParts {
    std::string scheme;     // "http:"
    std::string authority;  // "//host:port"
    std::string path;
};

std::optional<UrlParts> splitBase(std::string_view url) {
    // Query and fragment go first, so that a slash inside them can't be taken for the start of the
    // path.
    size_t cut = url.find_first_of("?#");
    if (cut != std::string_view::npos) url = url.substr(0, cut);
    size_t sl = schemeLength(url);
    if (sl == 0 || url.substr(sl, 2) != "//") return std::nullopt;
    UrlParts parts;
    parts.scheme = std::string(url.substr(0, sl));
    size_t pathStart = url.find('/', sl + 2);
    parts.authority =
        std::string(url.substr(sl, pathStart == std::string_view::npos ? std::string_view::npos : pathStart - sl));
    // With no path after the host, "/" stands in, which gives relative references a directory to
    // resolve against.
    parts.path = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
    return parts;
}

// The text and the URL it finally came from (after redirects).
struct Fetched {
    std::string text;
    std::string url;
};

std::optional<Fetched> fetchText(const std::string& url) {
    net::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = kPlaylistTimeoutSeconds;
    // A redirect to another scheme would read local files into the download.
    request.onRedirect = [](const std::string& next) { return ZVHLSAnalyse::isHttpUrl(next); };
    // The call returns with the whole response, so the analysis waits here, for each playlist in
    // turn.
    net::HttpResponse response = net::HttpClient::perform(request);
    if (!response.ok()) return std::nullopt;
    std::string body = std::move(response.body);
    if (body.find('\0') != std::string::npos) return std::nullopt;  // not a text
    // A UTF-8 byte order mark would hide the '#' of the first line, and the scanner would read
    // that tag as a URI.
    if (startsWith(body, "\xEF\xBB\xBF")) body.erase(0, 3);
    // The final address is taken only if it is an http(s) URL; otherwise the requested one serves
    // as the base for relative URIs.
    std::string from = ZVHLSAnalyse::isHttpUrl(response.effectiveUrl) ? response.effectiveUrl : url;
    return Fetched{std::move(body), std::move(from)};
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits at '?' as well as '&' and drops empty items: "a=1&&b=2?c=3" gives a=1, b=2 and c=3. The
// items are views into query and live no longer than its text.
std::vector<std::string_view> queryItems(std::string_view query) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t next = query.find_first_of("&?", pos);
        std::string_view item = query.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        if (!item.empty()) out.push_back(item);
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    return out;
}

}  // namespace

// Keeps the last slash, so a relative name can be appended directly; with no slash in the text the
// result is empty.
std::string ZVHLSAnalyse::getVideoUrlCommonPart(std::string_view url) {
    size_t slash = url.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(url.substr(0, slash + 1));
}

// Blanks and line ends are removed inside the text too, not just at its ends; tabs stay.
std::string ZVHLSAnalyse::removeSpaceAndNewline(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n') out += c;
    return out;
}

bool ZVHLSAnalyse::isHttpUrl(std::string_view url) {
    size_t sl = schemeLength(url);
    if (sl == 0) return false;
    std::string scheme;
    for (char c : url.substr(0, sl - 1)) scheme += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return (scheme == "http" || scheme == "https") && url.substr(sl, 2) == "//" && url.size() > sl + 2;
}

bool ZVHLSAnalyse::isPlaylistUrl(std::string_view url) {
    // The suffix is looked for in the path only: "/a.M3U8?x=1" passes, "/a?f=.m3u8" does not. When
    // there is no query, find_first_of gives npos and min falls back to the whole length.
    std::string_view path = url.substr(0, std::min(url.size(), url.find_first_of("?#")));
    constexpr std::string_view suffix = ".m3u8";
    if (path.size() < suffix.size()) return false;
    std::string_view tail = path.substr(path.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// For log lines: the query can hold the play token, so it is cut off together with the fragment.
std::string ZVHLSAnalyse::redactUrl(std::string_view url) {
    size_t cut = url.find_first_of("?#");
    return std::string(cut == std::string_view::npos ? url : url.substr(0, cut));
}

std::string ZVHLSAnalyse::resolveUrl(std::string_view baseUrl, std::string_view reference) {
    std::string ref = removeSpaceAndNewline(reference);
    if (schemeLength(ref) != 0) return ref;
    auto base = splitBase(baseUrl);
    if (!base) return getVideoUrlCommonPart(baseUrl) + ref;
    if (startsWith(ref, "//")) return base->scheme + ref;
    size_t q = ref.find_first_of("?#");
    std::string refPath = ref.substr(0, q);
    // The tail is set aside before dot segments are removed, so dots and slashes in a query stay
    // as written.
    std::string refTail = q == std::string::npos ? std::string() : ref.substr(q);
    std::string path;
    if (refPath.empty()) {
        // A reference made of a query or fragment alone points at the base document itself, so its
        // file name is kept.
        path = base->path;
    } else if (refPath.front() == '/') {
        path = removeDotSegments(refPath);
    } else {
        path = removeDotSegments(getVideoUrlCommonPart(base->path) + refPath);
    }
    return base->scheme + base->authority + path + refTail;
}

std::string ZVHLSAnalyse::originOf(std::string_view url) {
    auto parts = splitBase(url);
    if (!parts) return {};
    return lowerAscii(parts->scheme + parts->authority);
}

std::string ZVHLSAnalyse::carryQuery(std::string_view url, std::string_view query,
                                     const std::vector<std::string>& origins) {
    std::string out(url);
    if (query.empty()) return out;
    std::string origin = originOf(url);
    if (origin.empty() || std::find(origins.begin(), origins.end(), origin) == origins.end()) return out;
    size_t cut = out.find('#');
    std::string fragment = cut == std::string::npos ? std::string() : out.substr(cut);
    out = out.substr(0, cut);
    size_t q = out.find('?');
    // These views point into out, so out must stay unchanged until missing is complete.
    auto have =
        q == std::string::npos ? std::vector<std::string_view>() : queryItems(std::string_view(out).substr(q + 1));
    std::string missing;
    for (auto item : queryItems(query))
        if (std::find(have.begin(), have.end(), item) == have.end())
            missing += (missing.empty() ? "" : "&") + std::string(item);
    if (missing.empty()) return out + fragment;
    // A URL that already ends in '?' or '&' needs no further separator.
    out += q == std::string::npos ? "?" : (out.back() == '?' || out.back() == '&' ? "" : "&");
    return out + missing + fragment;
}

// Two kinds of state run through the loop. Duration, bandwidth and byte range wait for the next
// URI line and are used up by it; key, IV and initialisation section stay in force until another
// tag replaces them. A tag that can't be handled is noted in unsupportedTag while reading goes on,
// a later one overwriting an earlier, and the caller refuses the playlist.
ZVHLSPlaylistScan ZVHLSAnalyse::scanPlaylistText(std::string_view text, std::string_view playlistUrl) {
    ZVHLSPlaylistScan scan;
    // A plain value and a flag: an optional here trips the optimiser's
    // maybe-uninitialized warning on its payload.
    double pendingDuration = 0;
    bool haveDuration = false;
    std::optional<long long> pendingBandwidth;
    // The next segment's byte range, and where the last range of each URI
    // ended (a range without an offset goes on from there).
    std::optional<RangeText> pendingRange;
    std::map<std::string, int64_t> rangeEnds;
    std::optional<net::ByteWindow> mapRange;
    std::string pendingAudio;
    int64_t counter = 0;
    long long mediaSequence = 0;
    std::string keyUrl, keyIV, mapUrl;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos) {
            pos = text.size();
        } else {
            // "\r\n" counts as one line end, and a lone '\r' or '\n' ends a line as well.
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        }
        line = trimBlanks(line);
        if (line.empty()) continue;
        if (line.front() == '#') {
            if (startsWith(line, "#EXTINF:")) {
                pendingDuration = leadingDuration(line.substr(8));
                haveDuration = true;
            } else if (startsWith(line, "#EXT-X-STREAM-INF:")) {
                auto bw = attribute(line.substr(18), "BANDWIDTH");
                // Stays 0 when BANDWIDTH is absent or unreadable; the variant is still listed but
                // ranks behind those with a bandwidth above 0.
                long long value = 0;
                if (bw) std::from_chars(bw->data(), bw->data() + bw->size(), value);
                pendingBandwidth = value;
                pendingAudio = attribute(line.substr(18), "AUDIO").value_or("");
            } else if (startsWith(line, "#EXT-X-MEDIA:")) {
                auto attrs = line.substr(13);
                if (attribute(attrs, "TYPE") == "AUDIO") {
                    ZVHLSPlaylistScan::Rendition r;
                    r.group = attribute(attrs, "GROUP-ID").value_or("");
                    // Without a URI the url stays empty, which later means that the sound is
                    // already inside the variant's own segments.
                    if (auto uri = attribute(attrs, "URI"); uri && !uri->empty()) r.url = resolveUrl(playlistUrl, *uri);
                    r.language = attribute(attrs, "LANGUAGE").value_or("");
                    r.isDefault = attribute(attrs, "DEFAULT") == "YES";
                    r.autoselect = attribute(attrs, "AUTOSELECT") == "YES";
                    scan.audioRenditions.push_back(std::move(r));
                }
            } else if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
                std::string_view v = trimBlanks(line.substr(22));
                std::from_chars(v.data(), v.data() + v.size(), mediaSequence);
            } else if (startsWith(line, "#EXT-X-KEY:")) {
                // AES-128 keys are kept beside the programme; other methods cannot be.
                auto method = attribute(line.substr(11), "METHOD");
                auto uri = attribute(line.substr(11), "URI");
                if (method && *method == "NONE") {
                    // An empty keyUrl marks the segments that follow as unencrypted. The old IV
                    // may remain, since the next key clears it.
                    keyUrl.clear();
                } else if (method && *method == "AES-128" && uri && !uri->empty()) {
                    keyUrl = resolveUrl(playlistUrl, *uri);
                    // An IV belongs to its own key tag. Cleared, it makes each segment derive one
                    // from its sequence number instead of inheriting the previous key's.
                    keyIV.clear();
                    if (auto iv = attribute(line.substr(11), "IV")) {
                        std::string hex = *iv;
                        // Stored without its "0x", the same form as the derived IV below: 32 hex
                        // digits for the 16 bytes of an AES block.
                        if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex = hex.substr(2);
                        bool ok = hex.size() == 32 && std::all_of(hex.begin(), hex.end(), [](char c) {
                                      return std::isxdigit(static_cast<unsigned char>(c));
                                  });
                        if (!ok) scan.unsupportedTag = "#EXT-X-KEY with an unreadable IV";
                        keyIV = lowerAscii(hex);
                    }
                } else {
                    scan.unsupportedTag = "#EXT-X-KEY METHOD=" + method.value_or("");
                }
            } else if (startsWith(line, "#EXT-X-MAP:")) {
                auto uri = attribute(line.substr(11), "URI");
                auto byteRange = attribute(line.substr(11), "BYTERANGE");
                std::optional<RangeText> range;
                if (byteRange) range = readRange(*byteRange);
                if (!uri || uri->empty()) {
                    scan.unsupportedTag = "#EXT-X-MAP";
                } else if (byteRange && !range) {
                    scan.unsupportedTag = "#EXT-X-MAP with an unreadable BYTERANGE";
                } else if (range && !range->offset) {
                    // A section has no range before it to go on from.
                    scan.unsupportedTag = "#EXT-X-MAP with a BYTERANGE without an offset";
                } else {
                    mapUrl = resolveUrl(playlistUrl, *uri);
                    mapRange.reset();
                    if (range) mapRange = net::ByteWindow{*range->offset, range->length};
                }
            } else if (startsWith(line, "#EXT-X-BYTERANGE:")) {
                pendingRange = readRange(line.substr(17));
                if (!pendingRange) scan.unsupportedTag = "#EXT-X-BYTERANGE with an unreadable range";
            } else if (startsWith(line, "#EXT-X-BYTERANGE")) {
                scan.unsupportedTag = "#EXT-X-BYTERANGE with an unreadable range";
            }
            continue;
        }
        // A URI line is a segment if an #EXTINF came before it, else a variant if an
        // #EXT-X-STREAM-INF did, else it is passed over.
        if (haveDuration) {
            std::string url = resolveUrl(playlistUrl, line);
            auto info = std::make_shared<ZVM3U8SegmentInfo>(counter, pendingDuration, url);
            info->mapUrl = mapUrl;
            info->mapRange = mapRange;
            if (pendingRange) {
                auto last = rangeEnds.find(url);
                // An explicit offset wins. Otherwise the range starts where the last one of the
                // same resolved URL ended: "1000@0" and then "500" gives offset 1000, length 500,
                // and the next would start at 1500.
                if (pendingRange->offset || last != rangeEnds.end()) {
                    net::ByteWindow window{pendingRange->offset ? *pendingRange->offset : last->second,
                                           pendingRange->length};
                    if (window.valid()) {
                        info->range = window;
                        rangeEnds[url] = window.offset + window.length;
                    } else {
                        scan.unsupportedTag = "#EXT-X-BYTERANGE with an unreadable range";
                    }
                } else {
                    scan.unsupportedTag = "#EXT-X-BYTERANGE without an offset on the first range of its URI";
                }
            }
            if (!keyUrl.empty()) {
                info->keyUrl = keyUrl;
                char iv[40];
                // Without an IV in the tag, HLS uses the segment's media sequence number as a
                // 128-bit big-endian value. With mediaSequence 10 and counter 2 that is 12,
                // written as 31 zeros and a "c". The buffer holds the 32 digits and the
                // terminating null.
                std::snprintf(iv, sizeof iv, "%032llx", static_cast<unsigned long long>(mediaSequence + counter));
                info->keyIV = keyIV.empty() ? std::string(iv) : keyIV;
            }
            ++counter;
            scan.segments.push_back(std::move(info));
            scan.totalSeconds += pendingDuration;
            haveDuration = false;
        } else if (pendingBandwidth) {
            scan.variants.push_back({resolveUrl(playlistUrl, line), *pendingBandwidth, pendingAudio});
            pendingBandwidth.reset();
        }
        // A range belongs to the URI line after it, whatever that line was.
        pendingRange.reset();
    }
    return scan;
}

// Drops any list first, so a delegate looking at it during the call finds none. The log gets the
// shortened URL, while the error object carries the full one.
void ZVHLSAnalyse::fail(long code, const std::string& why) {
    segmentList.reset();
    core::log::infof("HLSAnalyse failed (%ld): %s for %s", code, why.c_str(), redactUrl(videoUrl).c_str());
    auto error = std::make_shared<core::Error>(videoUrl, code, why);
    if (auto d = delegateHLSAnalyse.lock()) d->HLSAnalyseFail(*this, error);
}

// Each step down a master playlist is one pass of the loop near the end. Results of an earlier run
// are cleared first, so a refused URL doesn't leave the old segments in place.
void ZVHLSAnalyse::analyseVideoUrl(const std::string& url) {
    videoUrl = url;
    segmentList.reset();
    totalSeconds = 0;
    if (!isHttpUrl(url)) return fail(FetchFailed, "scheme refused");
    if (!isPlaylistUrl(url)) return fail(NoPlaylistUrl, "no playlist URL");

    // The play URL's query is the programme's appendix (its play right or
    // token): every request of the programme to its origin, or to the origin
    // it was redirected to, carries it, as playback does.
    size_t q = url.find('?');
    std::string appendix = q == std::string::npos ? std::string() : url.substr(q + 1, url.find('#', q) - q - 1);
    // Shared by all requests of this run and only ever extended, so an origin learned from one
    // playlist also counts for those read after it.
    std::vector<std::string> origins{originOf(url)};
    // One media playlist read and checked; its segments carry the appendix.
    std::string why;
    long code = 0;
    // On false, code and why have been set for the caller to hand to fail. It reads master
    // playlists and audio renditions too, so an unsupported tag in any of them ends the analysis.
    auto mediaPlaylist = [&](const std::string& at, ZVHLSPlaylistScan& scan) {
        auto fetched = fetchText(carryQuery(at, appendix, origins));
        if (!fetched) {
            code = FetchFailed;
            why = "playlist not fetched";
            return false;
        }
        std::string base = fetched->url;
        // Must come before the segment URLs are dressed below: the origin the text came from has
        // to be in the list for its segments to get the appendix.
        if (std::string o = originOf(base); std::find(origins.begin(), origins.end(), o) == origins.end())
            origins.push_back(o);
        // The text itself may carry tokenised key or segment URLs: only its size is logged.
        core::log::infof("original data is %zu bytes", fetched->text.size());
        // Relative URIs resolve against where the text finally came from.
        scan = scanPlaylistText(fetched->text, base);
        for (auto& segment : scan.segments) {
            segment->url = carryQuery(segment->url, appendix, origins);
            if (!segment->keyUrl.empty()) segment->keyUrl = carryQuery(segment->keyUrl, appendix, origins);
            if (!segment->mapUrl.empty()) segment->mapUrl = carryQuery(segment->mapUrl, appendix, origins);
        }
        if (!scan.unsupportedTag.empty()) {
            code = Unsupported;
            why = scan.unsupportedTag + " not supported";
            return false;
        }
        for (const auto& segment : scan.segments) {
            // An absolute URI in the playlist can name any scheme, and resolveUrl leaves it as it
            // is, so each one is checked before it can reach the download.
            if (!isHttpUrl(segment->url)) {
                code = FetchFailed;
                why = "segment scheme refused";
                return false;
            }
            if ((!segment->keyUrl.empty() && !isHttpUrl(segment->keyUrl)) ||
                (!segment->mapUrl.empty() && !isHttpUrl(segment->mapUrl))) {
                code = FetchFailed;
                why = "key or initialisation section scheme refused";
                return false;
            }
            // A recording's window is copied as it goes: what it needs besides its bytes is not.
            if (typeHLSAnalyse == 2 && (!segment->keyUrl.empty() || !segment->mapUrl.empty())) {
                code = Unsupported;
                why = "#EXT-X-KEY or #EXT-X-MAP not supported in recordings";
                return false;
            }
            // Nor one whose segments share a URL: it tells new segments by theirs.
            if (typeHLSAnalyse == 2 && segment->range) {
                code = Unsupported;
                why = "#EXT-X-BYTERANGE not supported in recordings";
                return false;
            }
        }
        return true;
    };
    std::string current = url;
    std::string audioUrl;  // the separate audio rendition the chosen variant plays with
    // Hop 0 is the play URL itself, so up to kMaxVariantHops + 1 playlists are read in a chain.
    // The limit also ends master playlists that refer to each other in a circle.
    for (int hop = 0; hop <= kMaxVariantHops; ++hop) {
        ZVHLSPlaylistScan scan;
        if (!mediaPlaylist(current, scan)) return fail(code, why);
        // A playlist with segments is the goal even if it lists variants as well. One with neither
        // also finishes, with an empty list and no failure.
        if (!scan.segments.empty() || scan.variants.empty()) {
            // The length comes from the picture playlist alone; the sound runs beside it and must
            // not be added.
            totalSeconds = scan.totalSeconds;
            // audioUrl was set in the previous pass, when the master playlist was read, so the
            // play URL itself never has a separate sound here.
            if (!audioUrl.empty()) {
                ZVHLSPlaylistScan sound;
                if (!mediaPlaylist(audioUrl, sound)) return fail(code, why);
                if (sound.segments.empty() && !scan.segments.empty())
                    return fail(Unsupported, "the audio rendition has no segments");
                scan.segments = withSound(std::move(scan.segments), std::move(sound.segments));
            }
            segmentList = ZVM3U8SegmentList::initWithSegments(std::move(scan.segments));
            if (auto d = delegateHLSAnalyse.lock()) d->HLSAnalyseFinish(*this);
            return;
        }
        // A recording copies one moving window: a second one beside it could
        // not be kept in step, so it takes a variant whose sound is its own.
        auto soundApart = [&](const ZVHLSPlaylistScan::Variant& v) {
            return std::any_of(scan.audioRenditions.begin(), scan.audioRenditions.end(), [&](const auto& r) {
                return !v.audioGroup.empty() && r.group == v.audioGroup && !r.url.empty();
            });
        };
        // Points into this pass's scan, as do the entries of group, so the URLs are copied to
        // current and audioUrl before the pass ends.
        const ZVHLSPlaylistScan::Variant* best = nullptr;
        for (const auto& v : scan.variants)
            if ((typeHLSAnalyse != 2 || !soundApart(v)) && (!best || v.bandwidth > best->bandwidth)) best = &v;
        // Reached only for recordings: otherwise the first variant is always taken, and the list
        // isn't empty at this point.
        if (!best) return fail(Unsupported, "separate audio renditions (#EXT-X-MEDIA) not supported in recordings");
        if (!isHttpUrl(best->url)) return fail(FetchFailed, "variant scheme refused");
        // Its sound: the rendition of its group a player would take.
        std::vector<media::HlsPlaylist::Rendition> weighed;
        // Kept in step with weighed: the index chooseRendition returns for one is used on the
        // other.
        std::vector<const ZVHLSPlaylistScan::Rendition*> group;
        for (const auto& r : scan.audioRenditions)
            if (!best->audioGroup.empty() && r.group == best->audioGroup) {
                group.push_back(&r);
                weighed.push_back({r.language, r.isDefault, r.autoselect});
            }
        // A nested master playlist makes its own choice, so the sound picked one level up must not
        // linger.
        audioUrl.clear();
        if (!group.empty()) audioUrl = group[media::HlsPlaylist::chooseRendition(weighed, core::deviceLanguage())]->url;
        if (!audioUrl.empty() && !isHttpUrl(audioUrl)) return fail(FetchFailed, "rendition scheme refused");
        current = best->url;
    }
    fail(FetchFailed, "too many nested variant playlists");
}

ZVM3U8SegmentList::Segments ZVHLSAnalyse::withSound(ZVM3U8SegmentList::Segments pictures,
                                                    ZVM3U8SegmentList::Segments sound) {
    // Placed by start time, so that what is fetched first plays first; each
    // numbered by its place in the programme.
    ZVM3U8SegmentList::Segments out;
    out.reserve(pictures.size() + sound.size());
    // p and s are the start times of the next picture and the next sound segment. Pictures of 6
    // and 6 seconds with sound of 4, 4 and 4 come out as picture, sound, sound, picture, sound. On
    // a tie the picture goes first, and once one list runs out the other is simply drained.
    double p = 0, s = 0;
    size_t i = 0, j = 0;
    while (i < pictures.size() || j < sound.size()) {
        bool takeSound = j < sound.size() && (i == pictures.size() || s < p);
        auto& next = takeSound ? sound[j++] : pictures[i++];
        (takeSound ? s : p) += next->duration;
        next->audio = takeSound;
        // Replaces the number given by the scan, which counted each playlist from 0. Derived IVs
        // are not affected: the scan already stored them as text.
        next->index = static_cast<int64_t>(out.size());
        out.push_back(std::move(next));
    }
    return out;
}
