#include "platform/ui/HtmlText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>

namespace ui::htmltext {

namespace {

constexpr int kDefaultFontSize = 3;
// Deep nesting is cut here: later font elements inherit the innermost style.
constexpr size_t kMaxStyleDepth = 64;

struct Style {
    Color color = Color::black();
    int size = kDefaultFontSize;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The entity at `s` (which starts with '&'): its text and length, if known.
std::optional<std::pair<std::string, size_t>> entity(std::string_view s) {
    const size_t semi = s.find(';');
    if (semi == std::string_view::npos || semi > 32) return std::nullopt;
    const std::string_view name = s.substr(1, semi - 1);
    static const std::array<std::pair<std::string_view, std::string_view>, 5> named = {
        {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}}};
    for (const auto& [n, text] : named)
        if (name == n) return std::make_pair(std::string(text), semi + 1);
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    uint32_t cp = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        if (cp > 0x10FFFF) cp = 0x110000;  // stays out of range however long
    }
    std::string out;
    appendUtf8(out, cp);
    return std::make_pair(out, semi + 1);
}

// The value of attribute `name` in a tag's text (after its name).
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '/')) ++i;
        const size_t start = i;
        while (i < tag.size() && tag[i] != '=' && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        const std::string key = lower(tag.substr(start, i - start));
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        std::string value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i++];
                const size_t end = tag.find(quote, i);
                value = std::string(tag.substr(i, end == std::string_view::npos ? tag.size() - i : end - i));
                i = end == std::string_view::npos ? tag.size() : end + 1;
            } else {
                const size_t vs = i;
                while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
                value = std::string(tag.substr(vs, i - vs));
            }
        }
        if (key.empty()) {
            if (i == start) ++i;
            continue;
        }
        if (key == name) return value;
    }
    return std::nullopt;
}

std::optional<Color> parseColor(std::string value) {
    if (!value.empty() && value[0] == '#') value.erase(0, 1);
    if (value.size() != 6) return std::nullopt;
    int rgb[3];
    for (int k = 0; k < 3; ++k) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(value[2 * k + j])));
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else return std::nullopt;
            v = v * 16 + d;
        }
        rgb[k] = v;
    }
    return Color::rgb255(rgb[0], rgb[1], rgb[2]);
}

std::optional<int> parseSize(const std::string& value, int inherited) {
    if (value.empty() || value.size() > 3) return std::nullopt;
    const bool relative = value[0] == '+' || value[0] == '-';
    const std::string digits = relative ? value.substr(1) : value;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int n = std::stoi(digits);
    if (relative) n = (value[0] == '+' ? inherited + n : inherited - n);
    return std::clamp(n, 1, 7);
}

class Builder {
public:
    void text(std::string_view s, const Style& style) {
        for (char c : s) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                pendingBlank_ = true;
            } else {
                put(std::string_view(&c, 1), style);
            }
        }
    }
    void decoded(const std::string& s, const Style& style) { put(s, style); }
    void blank() { pendingBlank_ = true; }
    std::vector<Run> finish() { return std::move(runs_); }

private:
    void put(std::string_view s, const Style& style) {
        Run* last = runs_.empty() ? nullptr : &runs_.back();
        const bool same = last && last->pointSize == pointSizeForFontSize(style.size) &&
                          last->color.r == style.color.r && last->color.g == style.color.g &&
                          last->color.b == style.color.b;
        if (!same) {
            runs_.push_back(Run{{}, style.color, pointSizeForFontSize(style.size)});
            last = &runs_.back();
        }
        // A blank between two runs belongs to the earlier one.
        if (pendingBlank_ && anyText_) {
            if (same) last->text += ' ';
            else runs_[runs_.size() - 2].text += ' ';
        }
        pendingBlank_ = false;
        anyText_ = true;
        last->text.append(s);
    }

    std::vector<Run> runs_;
    bool pendingBlank_ = false;
    bool anyText_ = false;
};

}  // namespace

double pointSizeForFontSize(int size) {
    static constexpr std::array<double, 7> points = {10, 13, 16, 18, 24, 32, 48};
    return points[static_cast<size_t>(std::clamp(size, 1, 7) - 1)];
}

std::vector<Run> parse(std::string_view html) {
    Builder out;
    std::vector<Style> styles{Style{}};
    std::string skipUntil;  // the closing tag of an element whose content is not shown
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            if (html.compare(i, 4, "<!--") == 0) {
                const size_t end = html.find("-->", i + 4);
                i = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            const size_t end = html.find('>', i + 1);
            if (end == std::string_view::npos) break;  // an unfinished tag shows nothing
            const std::string_view tag = html.substr(i + 1, end - i - 1);
            i = end + 1;
            const bool closing = !tag.empty() && tag[0] == '/';
            const std::string_view body = closing ? tag.substr(1) : tag;
            size_t n = 0;
            while (n < body.size() && std::isalnum(static_cast<unsigned char>(body[n]))) ++n;
            const std::string name = lower(body.substr(0, n));
            if (!skipUntil.empty()) {
                if (closing && name == skipUntil) skipUntil.clear();
                continue;
            }
            if (name == "font") {
                if (closing) {
                    if (styles.size() > 1) styles.pop_back();
                } else {
                    Style style = styles.back();
                    if (auto color = attribute(body.substr(n), "color"))
                        if (auto parsed = parseColor(*color)) style.color = *parsed;
                    if (auto size = attribute(body.substr(n), "size"))
                        if (auto parsed = parseSize(*size, style.size)) style.size = *parsed;
                    if (styles.size() < kMaxStyleDepth) styles.push_back(style);
                    else styles.back() = style;
                }
            } else if (name == "br" || name == "p" || name == "div") {
                out.blank();
            } else if (!closing && (name == "head" || name == "title" || name == "script" || name == "style") &&
                       (body.empty() || body.back() != '/')) {
                skipUntil = name;
            }
            continue;
        }
        if (!skipUntil.empty()) {
            ++i;
            continue;
        }
        if (c == '&') {
            if (auto e = entity(html.substr(i))) {
                out.decoded(e->first, styles.back());
                i += e->second;
                continue;
            }
        }
        const size_t next = html.find_first_of("<&", i + 1);
        const size_t stop = next == std::string_view::npos ? html.size() : next;
        out.text(html.substr(i, stop - i), styles.back());
        i = stop;
    }
    return out.finish();
}

}  // namespace ui::htmltext
