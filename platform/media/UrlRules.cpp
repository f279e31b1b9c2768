/*
 * Takes URLs apart as plain text to join an appendix to them and to decide which nested requests
 * may carry it. carryAppendix() ties the rest together: it compares the origins of the nested and
 * the play URL, looks whether the items are there already, and only then joins. Nothing is
 * percent-decoded, so items match byte for byte. An empty origin stands for a URL without an
 * authority, such as a relative one, and never matches.
 */
#include "platform/media/UrlRules.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

namespace media {

namespace {

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (true) {
        size_t next = s.find(sep, pos);
        out.push_back(s.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The unsigned char matters: std::tolower is undefined for the negative values a plain char
    // can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::set<std::string_view> items(std::string_view query) {
    std::set<std::string_view> out;
    for (auto piece : split(query, '&')) {
        // Splitting at "?" as well drops an appendix's leading mark: "?t=A&acl=3" gives "t=A" and
        // "acl=3".
        for (auto sub : split(piece, '?'))
            if (!sub.empty()) out.insert(sub);
    }
    return out;
}

}  // namespace

std::string joinAppendix(std::string_view url, std::string_view appendix) {
    if (url.empty() || appendix.empty()) return "";
    std::string joined = std::string(url) + std::string(appendix);
    auto pieces = split(joined, '?');
    // Fewer than three pieces means at most one "?", so there is nothing to rewrite.
    if (pieces.size() < 3) return joined;
    std::string out = std::string(pieces[0]) + "?" + std::string(pieces[1]);
    for (size_t i = 2; i < pieces.size(); ++i) {
        if (!pieces[i].empty() && pieces[i][0] == '&') {
            out += pieces[i];
        } else {
            out += "&";
            out += pieces[i];
        }
    }
    return out;
}

std::string schemeOf(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "";
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // A character such as "/" before the colon means the colon belongs to a path: "/a:b" has
        // no scheme.
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
    }
    return lower(url.substr(0, colon));
}

std::string originOf(std::string_view url) {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return "";
    std::string_view rest = url.substr(scheme.size() + 1);
    if (rest.substr(0, 2) != "//") return "";
    rest.remove_prefix(2);
    // The authority must be cut off before the "@" search, or an "@" in a path or query would move
    // the host.
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // Credentials are no part of the origin.
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return "";
    std::string host = lower(authority);
    // Only the part after the last "+" counts, so "crypto+https" compares as "https" and gets port
    // 443.
    std::string base = scheme.substr(scheme.rfind('+') == std::string::npos ? 0 : scheme.rfind('+') + 1);
    // The default port is the same origin as none.
    size_t bracket = host.rfind(']');
    size_t colon = host.rfind(':');
    // A colon inside brackets is part of an IPv6 address: "[::1]" has no port, "[::1]:9" has one.
    bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!hasPort) host += base == "https" ? ":443" : ":80";
    return base + "://" + host;
}

bool hasAllItems(std::string_view url, std::string_view appendix) {
    size_t q = url.find('?');
    auto have = q == std::string_view::npos ? std::set<std::string_view>{} : items(url.substr(q + 1));
    // Order and repeats make no difference, and an appendix without items counts as present.
    for (auto item : items(appendix))
        if (!have.count(item)) return false;
    return true;
}

std::string carryAppendix(std::string_view nestedUrl, std::string_view playUrl, std::string_view appendix) {
    if (appendix.empty() || nestedUrl.empty()) return std::string(nestedUrl);
    std::string origin = originOf(nestedUrl);
    // The test for an empty origin comes first, since two URLs without an authority would
    // otherwise compare equal.
    if (origin.empty() || origin != originOf(playUrl)) return std::string(nestedUrl);
    if (hasAllItems(nestedUrl, appendix)) return std::string(nestedUrl);
    std::string_view a = appendix;
    // A nested URL without a query takes the appendix as its query.
    if (nestedUrl.find('?') == std::string_view::npos) {
        while (!a.empty() && (a[0] == '&' || a[0] == '?')) a.remove_prefix(1);
        return std::string(nestedUrl) + "?" + std::string(a);
    }
    // The appendix still has its leading mark here: "?k=1" and "?t=A" meet as "?k=1?t=A", which
    // joinAppendix() turns into "?k=1&t=A".
    std::string joined = joinAppendix(nestedUrl, a);
    return joined;
}

std::string withoutQuery(std::string_view url) { return std::string(url.substr(0, url.find('?'))); }

}  // namespace media
