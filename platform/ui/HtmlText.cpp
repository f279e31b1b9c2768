/*
 * Reads simple marked-up text into runs that each have one colour and point size. A single pass
 * walks the input: font tags push and pop a stack of styles, other tags are dropped, entities are
 * decoded and blanks are collapsed. Text gathers in a buffer that is flushed as a run before the
 * style changes, because a run takes its look from the top of the stack at that moment.
 */
#include "platform/ui/HtmlText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/core/Text.h"

namespace ui {

namespace {

constexpr double kPointSizes[] = {10, 13, 16, 18, 24, 32, 48};  // sizes 1 … 7
// The base style counts too, so at most 63 font tags are stacked.
constexpr size_t kMaxDepth = 64;

struct Style {
    std::optional<Color> color;
    double pointSize = 13;
};

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Decodes the entity at `at` (pointing at '&'); returns the characters used,
// 0 when it is no entity we know (the '&' then stands for itself).
size_t decodeEntity(std::string_view s, size_t at, std::string& out) {
    static const std::pair<std::string_view, char> named[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    // Matching is exact, with lower case and the semicolon required; an entity not listed stays in
    // the text as written.
    for (const auto& [name, c] : named)
        if (s.substr(at, name.size()) == name) {
            out += c;
            return name.size();
        }
    if (s.substr(at, 2) != "&#") return 0;
    size_t i = at + 2;
    uint32_t cp = 0;
    size_t digits = 0;
    // Eight digits at most, so the value stays below 100,000,000 and fits in 32 bits. With a ninth
    // digit the semicolon test fails and the whole entity is left as text.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < 8) {
        cp = cp * 10 + static_cast<uint32_t>(s[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || i >= s.size() || s[i] != ';') return 0;
    core::text::appendUtf8(out, cp);
    // For "&#65;" two digits are read, i stops at 4 and 5 characters are used.
    return i + 1 - at;
}

// The value of attribute `name` inside a tag's text, quoted or not.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    // The search runs on the lower-cased copy and the value is cut from the original, keeping its
    // case. Both have the same length, so positions agree. `name` must be given in lower case.
    std::string low = lower(tag);
    size_t at = 0;
    while ((at = low.find(name, at)) != std::string::npos) {
        bool boundary = at == 0 || isSpace(low[at - 1]);
        size_t i = at + name.size();
        while (i < low.size() && isSpace(low[i])) ++i;
        // Skips a hit inside a longer word, such as "size" in "fontsize=", and a name without a
        // value.
        if (!boundary || i >= low.size() || low[i] != '=') {
            at += name.size();
            continue;
        }
        ++i;
        while (i < low.size() && isSpace(low[i])) ++i;
        // A name with "=" and nothing after it counts as present but empty; nullopt means absent.
        if (i >= low.size()) return std::string();
        char quote = tag[i];
        if (quote == '"' || quote == '\'') {
            size_t end = tag.find(quote, i + 1);
            // Without a closing quote the value runs to the end of the tag.
            return std::string(tag.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
        }
        size_t end = i;
        while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '/') ++end;
        return std::string(tag.substr(i, end - i));
    }
    return std::nullopt;
}

}  // namespace

double htmlFontPointSize(std::string_view size) {
    std::string s(size);
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return isSpace(c); }), s.end());
    // Nothing usable gives size 2, the 13 points that plain text has as well.
    if (s.empty()) return kPointSizes[2 - 1];
    int base = 0, sign = 0;
    size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        sign = s[0] == '+' ? 1 : -1;
        // A signed size is relative to 3, not to the enclosing font: "+1" gives 4, so 18 points.
        base = 3;
        i = 1;
    }
    int n = 0;
    size_t digits = 0;
    // Three digits are enough to reach the clamp and cannot overflow: "1000" reads as 100 and
    // becomes size 7. Trailing text is ignored, so "3px" is 3.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < 3) {
        n = n * 10 + (s[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0) return kPointSizes[2 - 1];
    int level = sign ? base + sign * n : n;
    // Keeps the index within the table: "-9" gives 3 - 9 = -6, then 1, so 10 points.
    level = std::clamp(level, 1, 7);
    return kPointSizes[level - 1];
}

std::vector<HtmlRun> readHtmlText(std::string_view html) {
    std::vector<HtmlRun> runs;
    std::vector<Style> styles{Style{}};
    std::string text;
    bool pendingBlank = false;
    auto flush = [&] {
        // Tags with no text between them make no empty run.
        if (text.empty()) return;
        const Style& st = styles.back();
        runs.push_back(HtmlRun{text, st.color, st.pointSize});
        text.clear();
    };
    auto addChar = [&](std::string_view chars) {
        // A series of blanks becomes one space, written only when more text follows. Leading and
        // trailing blanks therefore vanish, and a blank before a tag goes to the next run: "a
        // <font>b" gives "a" and " b".
        if (pendingBlank && (!text.empty() || !runs.empty())) text += ' ';
        pendingBlank = false;
        text += chars;
    };
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i + 1);
            if (end == std::string_view::npos) break;  // an unclosed tag ends the text
            std::string_view tag = html.substr(i + 1, end - i - 1);
            std::string name;
            size_t k = 0;
            bool closing = !tag.empty() && tag[0] == '/';
            if (closing) k = 1;
            while (k < tag.size() && std::isalnum(static_cast<unsigned char>(tag[k])))
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[k++])));
            if (name == "font") {
                // Must come before the stack changes, or the text so far would take the new style.
                flush();
                if (closing) {
                    // The base style stays, so a stray closing tag is harmless and styles.back()
                    // remains valid.
                    if (styles.size() > 1) styles.pop_back();
                } else if (styles.size() < kMaxDepth) {
                    // Starts from the enclosing style, so an attribute that is absent, or a colour
                    // that does not parse, is inherited.
                    Style st = styles.back();
                    if (auto size = attribute(tag, "size")) st.pointSize = htmlFontPointSize(*size);
                    if (auto color = attribute(tag, "color"))
                        if (auto parsed = Color::fromHex(*color)) st.color = parsed;
                    styles.push_back(st);
                }
            }
            i = end + 1;
            continue;
        }
        if (isSpace(c)) {
            pendingBlank = true;
            ++i;
            continue;
        }
        if (c == '&') {
            std::string decoded;
            if (size_t used = decodeEntity(html, i, decoded)) {
                // Decoded text is not scanned again: "&amp;lt;" yields "&lt;" as text, and "&#32;"
                // is a space that does not collapse.
                addChar(decoded);
                i += used;
                continue;
            }
        }
        // One UTF-8 sequence (or one stray byte) at a time.
        size_t n = 1;
        unsigned char u = static_cast<unsigned char>(c);
        // The lead byte gives the length of the sequence; ASCII and stray continuation bytes count
        // as one.
        if (u >= 0xC0) n = u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the input is taken as far as it goes.
        n = std::min(n, html.size() - i);
        addChar(html.substr(i, n));
        i += n;
    }
    flush();
    return runs;
}

}  // namespace ui
