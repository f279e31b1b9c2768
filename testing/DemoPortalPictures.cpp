#include "testing/DemoPortalPictures.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/ui/Font.h"

namespace zvtest {

namespace {

// The server threads draw with a font map of their own, so they never share
// pango state with a client drawing in the same process; the font is the
// client's own.
std::mutex& drawingMutex() {
    static std::mutex m;
    return m;
}

PangoFontMap* fontMap() {
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A mid-dark colour from the name's hash: white text stays legible on it.
void cardColour(const std::string& name, double& r, double& g, double& b) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    const double hue = (h % 360) / 60.0;
    const double s = 0.55, v = 0.62;
    const int sector = static_cast<int>(hue) % 6;
    const double f = hue - static_cast<int>(hue);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
}

}  // namespace

std::string demoCardPng(const std::string& name, int width, int height) {
    width = std::clamp(width, 8, 2048);
    height = std::clamp(height, 8, 2048);
    std::lock_guard lock(drawingMutex());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    double r = 0, g = 0, b = 0;
    cardColour(name, r, g, b);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    // A lighter frame marks the card's edge where it sits on a similar background.
    const double edge = std::max(2.0, std::min(width, height) / 30.0);
    cairo_set_source_rgb(cr, std::min(1.0, r + 0.25), std::min(1.0, g + 0.25), std::min(1.0, b + 0.25));
    cairo_set_line_width(cr, edge);
    cairo_rectangle(cr, edge / 2, edge / 2, width - edge, height - edge);
    cairo_stroke(cr);

    PangoContext* context = pango_font_map_create_context(fontMap());
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, name.c_str(), -1);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const double margin = edge * 3;
    const double availW = width - 2 * margin, availH = height - 2 * margin;
    // Lays the name out at `size` in at most `lines` lines of even length;
    // false when it does not fit the card.
    auto layOut = [&](int size, int lines) {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, ui::bundledFontFamily());
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_width(layout, -1);
        int oneW = 0, oneH = 0;
        pango_layout_get_pixel_size(layout, &oneW, &oneH);
        if (lines == 1) return oneW <= availW && oneH <= availH;
        const double lineW = std::min(availW, oneW / static_cast<double>(lines) + size * 1.2);
        pango_layout_set_width(layout, static_cast<int>(lineW * PANGO_SCALE));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        return pango_layout_get_line_count(layout) <= lines && w <= availW && h <= availH;
    };
    // The largest size for one, two or three lines; more lines only when they
    // make the name clearly larger.
    int bestSize = 0, bestLines = 1;
    for (int lines = 1; lines <= 3; ++lines) {
        int size = std::max(6, static_cast<int>(availH / lines));
        while (size > 6 && !layOut(size, lines)) size -= std::max(1, size / 12);
        if (size > bestSize * 1.25) bestSize = size, bestLines = lines;
    }
    layOut(bestSize, bestLines);
    int textW = 0, textH = 0;
    pango_layout_get_pixel_size(layout, &textW, &textH);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, (width - textW) / 2.0, (height - textH) / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(context);

    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendBytes, &png);
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace zvtest
