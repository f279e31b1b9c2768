/*
 * Lays text out with Pango in the one bundled family and reads sizes, line counts and font metrics
 * back. `measureText` and `lineCount` lock the shared `Measurer`, build a layout with `newLayout`
 * from its context, read the result and release the layout. `ascender` and `descender` take the
 * same lock for the font's metrics. `lineHeight` adds a cache with a mutex of its own and goes
 * through `measureText` on a miss. The locks are not recursive, so code that holds the measurer
 * must not call these functions.
 */
#include "platform/ui/Font.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/ui/TextLayout.h"

namespace ui {

const char* bundledFontFamily() { return "WenQuanYi Micro Hei"; }

// Matches "Bold" or "bold" anywhere, so "Semibold" counts and "BOLD" does not. The name is only
// kept; layouts read the size and weight.
Font Font::withName(std::string_view name, double size) {
    Font f;
    f.name = std::string(name);
    f.pointSize = size;
    f.bold = name.find("Bold") != std::string_view::npos || name.find("bold") != std::string_view::npos;
    return f;
}

namespace textlayout {

namespace {
PangoFontMap* fontMap() {
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

bool singleLine(const Params& p) { return p.lines == 1; }
}  // namespace

// Hinting and rounding of glyph positions are off, so widths keep their fractions and grow in step
// with the size. The caller owns the context.
PangoContext* newContext() {
    PangoContext* ctx = pango_font_map_create_context(fontMap());
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, opts);
    cairo_font_options_destroy(opts);
    pango_cairo_context_set_resolution(ctx, 72);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
}

// The caller owns the layout. Without a positive width nothing wraps or truncates, and only line
// breaks in the text start new lines.
PangoLayout* newLayout(PangoContext* ctx, std::string_view text, const Font& font, const Params& p) {
    PangoLayout* layout = pango_layout_new(ctx);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, bundledFontFamily());
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, std::max(1.0, font.pointSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

    bool truncates = p.mode == LineBreakMode::TruncateHead || p.mode == LineBreakMode::TruncateTail ||
                     p.mode == LineBreakMode::TruncateMiddle;
    if (p.bound.width > 0) {
        pango_layout_set_width(layout, static_cast<int>(p.bound.width * PANGO_SCALE));
        // Word wrapping still breaks a word longer than the line, as the platform does.
        pango_layout_set_wrap(layout, p.mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (truncates) {
            PangoEllipsizeMode e = p.mode == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                                   : p.mode == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                             : PANGO_ELLIPSIZE_END;
            if (singleLine(p) || p.lines > 1) {
                pango_layout_set_ellipsize(layout, e);
                // Pango reads a negative height as a number of lines, so -2 allows two lines per
                // paragraph before the ellipsis.
                pango_layout_set_height(layout, -std::max(1, p.lines));
            } else if (p.bound.height > 0) {
                // Any number of lines in a bounded height: the last line that
                // fits ends in an ellipsis instead of the text stopping
                // mid-phrase. Counted in lines (a little slack for the taller
                // metrics of a picture drawn at a larger scale than measured).
                int fit = 0;
                PangoLayoutIter* it = pango_layout_get_iter(layout);
                do {
                    PangoRectangle logical;
                    pango_layout_iter_get_line_extents(it, nullptr, &logical);
                    double bottom = static_cast<double>(logical.y + logical.height) / PANGO_SCALE;
                    if (fit > 0 && bottom > p.bound.height + 2) break;
                    ++fit;
                } while (pango_layout_iter_next_line(it));
                pango_layout_iter_free(it);
                if (fit < pango_layout_get_line_count(layout)) {
                    pango_layout_set_ellipsize(layout, e);
                    pango_layout_set_height(layout, -fit);
                }
            }
        }
    }
    // A clipped single line must not wrap, so the width is dropped and the text runs past the
    // bound.
    if (singleLine(p) && p.mode == LineBreakMode::Clip) pango_layout_set_width(layout, -1);
    switch (p.alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    return layout;
}

Size layoutSize(PangoLayout* layout, const Params& p) {
    int total = pango_layout_get_line_count(layout);
    // Wrapped text with a limit of 1 can still hold several lines; the ones past the limit add
    // nothing to the size.
    int allowed = p.lines > 0 ? std::min(total, p.lines) : total;
    double width = 0, height = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        double bottom = static_cast<double>(logical.y + logical.height) / PANGO_SCALE;
        // Lines that would not fit in a bounded height are not part of the size,
        // but the first line always is.
        if (index > 0 && p.bound.height > 0 && bottom > p.bound.height + 0.001) break;
        width = std::max(width, static_cast<double>(logical.width) / PANGO_SCALE);
        height = bottom;
        ++index;
    } while (index < allowed && pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    if (p.bound.width > 0) width = std::min(width, p.bound.width);
    // The small subtraction keeps noise from adding a point: 20.0000001 gives 20, while 20.01
    // gives 21. The cap above comes first, so a bound of 100.5 can return 101.
    return {std::ceil(width - 1e-6), std::ceil(height - 1e-6)};
}

}  // namespace textlayout

namespace {
// One context serves all the measuring here; hold `mutex` for as long as the context or anything
// made from it is in use.
struct Measurer {
    std::mutex mutex;
    PangoContext* ctx = textlayout::newContext();
};
Measurer& measurer() {
    static Measurer m;
    return m;
}

// Describes the font as `newLayout` does, so the metrics belong to the same face. Call it with the
// measurer locked, and unref the result.
PangoFontMetrics* metricsFor(PangoContext* ctx, const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, bundledFontFamily());
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, std::max(1.0, font.pointSize) * PANGO_SCALE);
    PangoFontMetrics* m = pango_context_get_metrics(ctx, desc, nullptr);
    pango_font_description_free(desc);
    return m;
}
}  // namespace

double Font::lineHeight() const {
    // Asked on every label draw; the answer depends only on the size and weight.
    static std::mutex mutex;
    static std::map<std::pair<double, bool>, double> heights;
    // The name is left out because it does not change the layout.
    const std::pair<double, bool> key{pointSize, bold};
    {
        std::lock_guard lock(mutex);
        if (auto it = heights.find(key); it != heights.end()) return it->second;
    }
    // Measured with the cache unlocked. Two threads may both get here for one key; they find the
    // same height and `emplace` keeps the first.
    const double height = measureText("国", *this).height;
    std::lock_guard lock(mutex);
    // Past 512 entries new sizes are measured on each call instead of stored.
    if (heights.size() < 512) heights.emplace(key, height);
    return height;
}

double Font::ascender() const {
    auto& m = measurer();
    std::lock_guard<std::mutex> lock(m.mutex);
    PangoFontMetrics* fm = metricsFor(m.ctx, *this);
    double v = static_cast<double>(pango_font_metrics_get_ascent(fm)) / PANGO_SCALE;
    pango_font_metrics_unref(fm);
    return v;
}

double Font::descender() const {
    auto& m = measurer();
    std::lock_guard<std::mutex> lock(m.mutex);
    PangoFontMetrics* fm = metricsFor(m.ctx, *this);
    double v = -static_cast<double>(pango_font_metrics_get_descent(fm)) / PANGO_SCALE;
    pango_font_metrics_unref(fm);
    return v;
}

Size measureText(std::string_view text, const Font& font, Size bound, LineBreakMode mode, int lines) {
    // Needed because Pango gives even an empty layout one line with a height.
    if (text.empty()) return {0, 0};
    auto& m = measurer();
    std::lock_guard<std::mutex> lock(m.mutex);
    textlayout::Params p{bound, mode, lines, TextAlignment::Left};
    PangoLayout* layout = textlayout::newLayout(m.ctx, text, font, p);
    Size s = textlayout::layoutSize(layout, p);
    g_object_unref(layout);
    return s;
}

Size measureText(std::string_view text, const Font& font) {
    return measureText(text, font, {0, 0}, LineBreakMode::WordWrap, 1);
}

int lineCount(std::string_view text, const Font& font, double width, LineBreakMode mode) {
    if (text.empty()) return 0;
    auto& m = measurer();
    std::lock_guard<std::mutex> lock(m.mutex);
    // No height and no line limit, so the truncating modes wrap without an ellipsis and each line
    // counts.
    textlayout::Params p{{width, 0}, mode, 0, TextAlignment::Left};
    PangoLayout* layout = textlayout::newLayout(m.ctx, text, font, p);
    int n = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    return n;
}

}  // namespace ui

// The font library keeps its configuration caches for the life of the process
// and drops the last pointers to some of them itself; the leak checker of
// sanitizer builds would report those on every run of every program that
// draws text.
extern "C" const char* __lsan_default_suppressions();
// The leak checker looks this up by its exact name, so C linkage keeps the name plain and `used`
// keeps the function, which nothing here calls.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpango-1.0.so\n";
}
