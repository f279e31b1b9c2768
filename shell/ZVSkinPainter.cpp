/*
 * Turns one JSON entry into a picture: draw() checks the entry, its size and the scale, opens a
 * Canvas and hands it to the Painter method that matches "kind". Painter reads fields from the
 * entry as it goes and paints through the free helpers, with Pango for text and cairo for shapes.
 * The steps share the cairo context, whose path, source and line settings carry over between
 * calls, so fill, border and content run in that order. A step that cannot go on throws Fail,
 * which draw() turns into a null image with a reason.
 */
#include "shell/ZVSkinPainter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/ui/TextLayout.h"

namespace {

// One stroke width for every outline of the skin, in points.
constexpr double kStroke = 1.5;

// Carries a reason from nested drawing code up to draw(), which catches it. It does not derive
// from std::exception, so a handler for that type would let it pass.
struct Fail {
    std::string why;
};

// A missing field and one of the wrong type both give the fallback, so "size": "24" counts as not
// given. Colours are stricter: one that is given but cannot be resolved fails the whole entry.
double numberIn(const core::Json& obj, std::string_view key, double fallback) {
    const core::Json* v = core::json::find(obj, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool flagIn(const core::Json& obj, std::string_view key, bool fallback) {
    const core::Json* v = core::json::find(obj, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// A cairo context drawing in points onto a fresh image of the entry's size.
class Canvas {
public:
    Canvas(double width, double height, double scale) : w(width), h(height) {
        // Sizes are rounded to whole pixels, with at least one each way: 10.3 points at scale 2
        // are 20.6 and become 21 pixels, while 0.3 points at scale 1 round to 0 and become 1.
        int pw = std::max(1, static_cast<int>(std::lround(width * scale)));
        int ph = std::max(1, static_cast<int>(std::lround(height * scale)));
        image = std::make_shared<ui::Image>(pw, ph, scale);
        // The surface paints straight into the image's own buffer without owning it, so `image`
        // has to stay alive until the surface is destroyed.
        surface =
            cairo_image_surface_create_for_data(image->mutableData(), CAIRO_FORMAT_ARGB32, pw, ph, image->stride());
        cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        context = ui::textlayout::newContext();
    }
    // Members are released after this body, so the surface goes before its buffer can. The
    // destructor also runs when a step throws Fail, which is how an abandoned picture gives back
    // its cairo and Pango objects.
    ~Canvas() {
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    ui::ImagePtr finish() {
        // Cairo may hold drawing back until a flush, so the pixels should be read after this. The
        // returned pointer shares the image, which therefore outlives the Canvas.
        cairo_surface_flush(surface);
        return image;
    }
    // A copy would release the same cairo and Pango objects a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    double w, h;
    ui::ImagePtr image;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* context = nullptr;
};

void setColour(cairo_t* cr, const ui::Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Half the shorter side is the largest radius that fits: 30 asked on a 40 by 20 box becomes
    // 10, which makes a pill.
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    // Without a new sub-path cairo would add a line from the current point to the first arc. The
    // arcs then run clockwise from the top right, since y grows downwards, and cairo joins them
    // with the straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Shapes `text` in the icon font; the layout is the caller's.
PangoLayout* glyphLayout(PangoContext* context, const std::string& ligature, double size) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_from_string(ZVSkinPainter::iconFontFamily());
    // An absolute size is in the drawing's own units, here points, with no conversion by screen
    // resolution. The floor of 1 keeps a zero or negative "glyphSize" away from Pango.
    pango_font_description_set_absolute_size(desc, std::max(1.0, size) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, ligature.data(), static_cast<int>(ligature.size()));
    return layout;
}

// Tells a ligature the font knows from a name it spells out: "home" must come back as one glyph in
// one run, not as four letters. An empty text has no run and fails too.
bool singleGlyph(PangoLayout* layout) {
    if (pango_layout_get_unknown_glyphs_count(layout) > 0 || pango_layout_get_line_count(layout) != 1) return false;
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (!line || !line->runs || line->runs->next) return false;
    auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
    return run->glyphs->num_glyphs == 1;
}

// Draws the layout with its ink centred on (cx, cy).
void showCentred(cairo_t* cr, PangoLayout* layout, double cx, double cy, const ui::Color& colour) {
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    double iw = ink.width / double(PANGO_SCALE), ih = ink.height / double(PANGO_SCALE);
    double ix = ink.x / double(PANGO_SCALE), iy = ink.y / double(PANGO_SCALE);
    setColour(cr, colour);
    // The ink starts at (ix, iy) from the layout's origin, so that offset is taken off as well.
    // With ink 20 wide starting at 2 and cx at 50, the origin lands on 38 and the ink covers 40 to
    // 60.
    cairo_move_to(cr, cx - iw / 2 - ix, cy - ih / 2 - iy);
    pango_cairo_show_layout(cr, layout);
}

void drawGlyph(Canvas& c, const std::string& ligature, double cx, double cy, double size, const ui::Color& colour) {
    PangoLayout* layout = glyphLayout(c.context, ligature, size);
    bool ok = singleGlyph(layout);
    if (ok) showCentred(c.cr, layout, cx, cy, colour);
    // The layout is released before the throw, because nothing else would free it once the
    // exception leaves.
    g_object_unref(layout);
    if (!ok) throw Fail{"glyph \"" + ligature + "\" is not in the icon font"};
}

// Text in the bundled font, its ink centred on (cx, cy); shrunk to fit `maxWidth`.
void drawText(Canvas& c, const std::string& text, double cx, double cy, double size, bool bold, const ui::Color& colour,
              double maxWidth) {
    // Each round lays the text out anew at the current size, as text widths need not shrink in
    // exact proportion to the font size. The eighth round draws whatever it has, so the loop ends
    // with the text on the picture even when it is still too wide.
    for (int attempt = 0; attempt < 8; ++attempt) {
        ui::Font font = bold ? ui::Font::boldSystemFont(size) : ui::Font::systemFont(size);
        ui::textlayout::Params params{{0, 0}, ui::LineBreakMode::Clip, 1, ui::TextAlignment::Left};
        PangoLayout* layout = ui::textlayout::newLayout(c.context, text, font, params);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        double width = logical.width / double(PANGO_SCALE);
        if (width <= maxWidth || attempt == 7) {
            // Centred on the line box rather than the ink, so "一" and "口" sit on one line.
            double lh = logical.height / double(PANGO_SCALE);
            setColour(c.cr, colour);
            cairo_move_to(c.cr, cx - width / 2, cy - lh / 2);
            pango_cairo_show_layout(c.cr, layout);
            g_object_unref(layout);
            return;
        }
        g_object_unref(layout);
        // The 0.98 aims slightly below the limit so that the next round is likely to fit: 100 wide
        // for a limit of 80 scales by 0.784. One step cuts at most to half, which also keeps the
        // size positive when the limit is zero or negative.
        size *= std::max(0.5, maxWidth / width * 0.98);
    }
}

class Painter {
public:
    // Keeps references to both arguments, so they have to outlive the Painter; draw() holds it as
    // a local for that span.
    Painter(const core::Json& entry, const ZVSkinPainter::ColourLookup& colours) : e_(entry), colours_(colours) {}

    ui::Color colour(const char* field, const char* fallback = nullptr) const {
        std::string value = core::json::stringValue(e_, field);
        if (value.empty()) {
            // Passing no fallback makes the field mandatory, and an empty string counts as
            // missing. A fallback goes through resolve() like a value from the entry.
            if (!fallback) throw Fail{std::string("no colour \"") + field + "\""};
            value = fallback;
        }
        return resolve(value);
    }
    std::optional<ui::Color> optionalColour(const char* field) const {
        std::string value = core::json::stringValue(e_, field);
        if (value.empty()) return std::nullopt;
        return resolve(value);
    }
    ui::Color resolve(const std::string& value) const {
        if (value[0] == '#')
            if (auto c = ui::Color::fromHex(value)) return *c;
        // A "#" value that does not parse as hex is still tried as a name before the entry fails.
        if (auto c = colours_(value)) return *c;
        throw Fail{"unknown colour \"" + value + "\""};
    }
    double number(const char* field, double fallback) const { return numberIn(e_, field, fallback); }
    std::string text(const char* field) const { return core::json::stringValue(e_, field); }
    double radius(double w, double h, double fallback) const {
        const core::Json* v = core::json::find(e_, "radius");
        // A "pill" is measured on the box passed in, so a button's inset is already taken off.
        // Numbers are returned unchecked, since roundedRect() cuts them to what fits.
        if (v && v->is_string() && v->get<std::string>() == "pill") return std::min(w, h) / 2;
        if (v && v->is_number()) return v->get<double>();
        return fallback;
    }

    // A fill, or a top-to-bottom gradient, over the current path.
    void fill(Canvas& c, double y0, double y1, const char* fallback) const {
        const core::Json* g = core::json::find(e_, "gradient");
        if (g && g->is_array() && g->size() == 2 && (*g)[0].is_string() && (*g)[1].is_string()) {
            // Both colours are resolved before the pattern exists, so an unknown one can throw
            // without leaking it. A valid gradient takes precedence over "fill"; one with another
            // length or type is ignored and "fill" is used.
            ui::Color top = resolve((*g)[0].get<std::string>()), bottom = resolve((*g)[1].get<std::string>());
            cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
            cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
            cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
            cairo_set_source(c.cr, p);
            cairo_fill_preserve(c.cr);
            cairo_pattern_destroy(p);
            return;
        }
        // With a null fallback a missing "fill" paints nothing. Either way the path is kept,
        // because border() strokes the same outline afterwards.
        std::optional<ui::Color> f = fallback ? colour("fill", fallback) : optionalColour("fill");
        if (!f) return;
        setColour(c.cr, *f);
        cairo_fill_preserve(c.cr);
    }
    void border(Canvas& c) const {
        if (auto b = optionalColour("border")) {
            setColour(c.cr, *b);
            cairo_set_line_width(c.cr, kStroke);
            // The stroke straddles the path, so it has to follow the fill, which would otherwise
            // cover its inner half. The path stays in the context and the caller clears it.
            cairo_stroke_preserve(c.cr);
        }
    }
    // The glyph and/or text of an icon or button, centred in the box.
    void content(Canvas& c, double x, double y, double w, double h, double glyphShare) const {
        std::string glyph = text("glyph"), words = text("text");
        // Resolved before looking at what there is to draw, so an unknown "color" fails an entry
        // that has neither glyph nor text.
        ui::Color ink = colour("color", "#FFFFFF");
        double side = std::min(w, h);
        double gsize = number("glyphSize", side * glyphShare);
        double tsize = number("textSize", std::min(h * 0.5, 17.0));
        bool bold = flagIn(e_, "bold", false);
        if (!glyph.empty() && !words.empty()) {
            // Beside words the glyph is sized by the height and capped at 20, and `glyphShare`
            // plays no part: a box 40 high gives 20, not 22.
            gsize = number("glyphSize", std::min(h * 0.55, 20.0));
            ui::textlayout::Params params{{0, 0}, ui::LineBreakMode::Clip, 1, ui::TextAlignment::Left};
            ui::Font font = bold ? ui::Font::boldSystemFont(tsize) : ui::Font::systemFont(tsize);
            PangoLayout* layout = ui::textlayout::newLayout(c.context, words, font, params);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            g_object_unref(layout);
            // The words are measured first so that the pair can be centred as one block. In a box
            // 120 wide, a glyph of 20 and words of 60 make 84 with the gap, so the block starts at
            // 18, the glyph is centred on 28 and the words on 72.
            double tw = std::min(logical.width / double(PANGO_SCALE), w - gsize - 8);
            double total = gsize + 4 + tw;
            double left = x + (w - total) / 2;
            drawGlyph(c, glyph, left + gsize / 2, y + h / 2, gsize, ink);
            // The extra half point keeps a tiny difference in the width from shrinking words that
            // fit. Words cut by the minimum above are scaled down by drawText().
            drawText(c, words, left + gsize + 4 + tw / 2, y + h / 2, tsize, bold, ink, tw + 0.5);
        } else if (!glyph.empty()) {
            drawGlyph(c, glyph, x + w / 2, y + h / 2, gsize, ink);
        } else if (!words.empty()) {
            drawText(c, words, x + w / 2, y + h / 2, number("textSize", std::min(side * 0.55, 20.0)), bold, ink, w - 4);
        }
    }

    void icon(Canvas& c) const {
        std::string back = text("back");
        double side = std::min(c.w, c.h);
        double share = 0.72;
        if (back == "circle" || back == "round") {
            // On a 40 point icon the back is 34.4 across and its glyph 20, against 28.8 with no
            // back. The shape is then drawn half a stroke further in, so that the border stays
            // within that diameter.
            double d = side * number("backShare", 0.86);
            double x = (c.w - d) / 2, y = (c.h - d) / 2;
            cairo_new_path(c.cr);
            if (back == "circle") cairo_arc(c.cr, c.w / 2, c.h / 2, d / 2 - kStroke / 2, 0, 2 * M_PI);
            else roundedRect(c.cr, x + kStroke / 2, y + kStroke / 2, d - kStroke, d - kStroke, d * 0.24);
            if (auto b = optionalColour("backColor")) {
                setColour(c.cr, *b);
                cairo_fill_preserve(c.cr);
            }
            border(c);
            cairo_new_path(c.cr);
            share = 0.5;
        }
        content(c, 0, 0, c.w, c.h, number("glyphShare", share));
    }

    void button(Canvas& c) const {
        // Half a stroke is kept free on each side, 0.75 points, so the whole border lies inside
        // the picture even when "inset" is 0.
        double inset = kStroke / 2 + number("inset", 0);
        double w = c.w - 2 * inset, h = c.h - 2 * inset;
        roundedRect(c.cr, inset, inset, w, h, radius(w, h, 6));
        fill(c, inset, inset + h, "#00000000");
        border(c);
        cairo_new_path(c.cr);
        content(c, inset, inset, w, h, 0.6);
        marks(c);
    }

    // Extra glyphs placed by shares of the picture (the arrows around a pad).
    void marks(Canvas& c) const {
        const core::Json* list = core::json::find(e_, "marks");
        if (!list || !list->is_array()) return;
        // Resolved once for the list, so a bad "markColor" fails the entry even when the list is
        // empty. Positions are shares of the whole picture, not of the inset box, while sizes are
        // points.
        ui::Color ink = colour("markColor", "#FFFFFF");
        for (const core::Json& m : *list)
            drawGlyph(c, core::json::stringValue(m, "glyph"), numberIn(m, "x", 0.5) * c.w, numberIn(m, "y", 0.5) * c.h,
                      numberIn(m, "size", 24), ink);
    }

    void bar(Canvas& c) const {
        double thick = number("thickness", 0);
        double y0 = 0, hh = c.h;
        // A positive thickness takes the place of "radius": 4 on a picture 20 high gives a strip
        // from 8 to 12 with ends of radius 2. The gradient then runs over the strip rather than
        // the full height.
        if (thick > 0) {
            y0 = (c.h - thick) / 2;
            hh = thick;
            roundedRect(c.cr, 0, y0, c.w, hh, thick / 2);
        } else {
            double r = radius(c.w, c.h, 0);
            if (r > 0) roundedRect(c.cr, 0, 0, c.w, c.h, r);
            else cairo_rectangle(c.cr, 0, 0, c.w, c.h);
        }
        fill(c, y0, y0 + hh, "#00000000");
        border(c);
        // The strip's outline is still the current path here; left in place, the first edge would
        // fill it again in the edge's colour.
        cairo_new_path(c.cr);
        if (const core::Json* edge = core::json::find(e_, "edge"); edge && edge->is_object()) {
            double lw = number("edgeWidth", 1);
            struct Side {
                const char* name;
                double x, y, w, h;
            } sides[] = {{"top", 0, 0, c.w, lw}, {"bottom", 0, c.h - lw, c.w, lw}, {"left", 0, 0, lw, c.h}};
            for (const Side& side : sides) {
                std::string v = core::json::stringValue(*edge, side.name);
                if (v.empty()) continue;
                setColour(c.cr, resolve(v));
                cairo_rectangle(c.cr, side.x, side.y, side.w, side.h);
                cairo_fill(c.cr);
            }
        }
        content(c, 0, 0, c.w, c.h, 0.6);
    }

    void line(Canvas& c) const {
        setColour(c.cr, colour("color"));
        cairo_paint(c.cr);
    }

    void point(Canvas& c) const {
        double d = std::min(c.w, c.h) * number("diameter", 0.5);
        cairo_arc(c.cr, c.w / 2, c.h / 2, d / 2, 0, 2 * M_PI);
        setColour(c.cr, colour("color"));
        cairo_fill(c.cr);
        if (auto ring = optionalColour("ring")) {
            cairo_new_path(c.cr);
            // The ring leaves one stroke width of space around the dot: for a dot of radius 5 its
            // centre line is at 7.25, so it covers 6.5 to 8.
            cairo_arc(c.cr, c.w / 2, c.h / 2, d / 2 + kStroke * 1.5, 0, 2 * M_PI);
            setColour(c.cr, *ring);
            cairo_set_line_width(c.cr, kStroke);
            cairo_stroke(c.cr);
        }
    }

    void label(Canvas& c) const {
        roundedRect(c.cr, 0, 0, c.w, c.h, radius(c.w, c.h, 4));
        // No fallback, so a label without "fill" or "gradient" is bare text. Unlike buttons and
        // icons, its text is bold unless "bold" says otherwise.
        fill(c, 0, c.h, nullptr);
        border(c);
        cairo_new_path(c.cr);
        // "textY": where the line sits, as a share of the height (a caption under a drawing).
        drawText(c, text("text"), c.w / 2, c.h * number("textY", 0.5), number("textSize", c.h * 0.6),
                 flagIn(e_, "bold", true), colour("color", "#FFFFFF"), c.w - 4);
    }

    void help(Canvas& c) const {
        setColour(c.cr, colour("fill", "#000000B3"));
        cairo_paint(c.cr);
        ui::Color ink = colour("color", "#FFFFFF");
        ui::Color accent = colour("accent", "#FFFFFF");
        // Sizes go by the shorter side while positions go by each side's own length, so circles
        // keep their proportions on wide and tall sheets.
        double unit = std::min(c.w, c.h);
        if (std::string title = text("title"); !title.empty())
            drawText(c, title, c.w / 2, c.h * number("titleY", 0.1), unit * 0.07, true, ink, c.w * 0.9);
        const core::Json* hints = core::json::find(e_, "hints");
        if (!hints || !hints->is_array()) throw Fail{"a help sheet needs \"hints\""};
        for (const core::Json& hint : *hints) {
            double x = numberIn(hint, "x", 0.5) * c.w, y = numberIn(hint, "y", 0.5) * c.h;
            double d = unit * numberIn(hint, "size", 0.22);
            // Drawing text leaves a current point behind, and cairo would join it to the arc with
            // a line.
            cairo_new_path(c.cr);
            cairo_arc(c.cr, x, y, d / 2, 0, 2 * M_PI);
            cairo_set_source_rgba(c.cr, accent.r, accent.g, accent.b, 0.16);
            cairo_fill_preserve(c.cr);
            setColour(c.cr, accent);
            cairo_set_line_width(c.cr, std::max(kStroke, unit * 0.006));
            std::vector<double> dash = {unit * 0.02, unit * 0.014};
            cairo_set_dash(c.cr, dash.data(), 2, 0);
            cairo_stroke(c.cr);
            // The dash pattern stays in the context, so without this reset later strokes would be
            // dashed as well.
            cairo_set_dash(c.cr, nullptr, 0, 0);
            drawGlyph(c, core::json::stringValue(hint, "glyph"), x, y, d * 0.6, ink);
            std::string caption = core::json::stringValue(hint, "caption");
            // "captionWidth": each caption's share of the width, so that captions side by side keep apart.
            if (!caption.empty())
                drawText(c, caption, x, y + d / 2 + unit * 0.06, unit * 0.05, false, ink,
                         c.w * number("captionWidth", 0.46));
        }
    }

    void logo(Canvas& c) const {
        double side = c.h - kStroke;
        roundedRect(c.cr, kStroke / 2, kStroke / 2, side, side, side * 0.26);
        setColour(c.cr, colour("backColor"));
        cairo_fill(c.cr);
        drawGlyph(c, text("glyph"), kStroke / 2 + side / 2, c.h / 2, side * 0.7, colour("glyphColor", "#FFFFFF"));
        std::string word = text("text");
        // The word needs a picture more than one and a half times as wide as high. At 100 by 40
        // the room is 56, from 42 to 98, centred on 70.
        if (!word.empty() && c.w > c.h * 1.5) {
            double room = c.w - c.h - 4;
            drawText(c, word, c.h + 2 + room / 2, c.h / 2, number("textSize", c.h * 0.55), true,
                     colour("color", "#FFFFFF"), room);
        }
    }

    void triangle(Canvas& c) const {
        std::string d = text("direction");
        // The margin applies to all four sides. As y grows downwards, "up" has its tip at y0 and
        // its base at y1.
        double m = number("margin", 0), x0 = m, y0 = m, x1 = c.w - m, y1 = c.h - m, cx = c.w / 2, cy = c.h / 2;
        if (d == "up") {
            cairo_move_to(c.cr, x0, y1);
            cairo_line_to(c.cr, cx, y0);
            cairo_line_to(c.cr, x1, y1);
        } else if (d == "down") {
            cairo_move_to(c.cr, x0, y0);
            cairo_line_to(c.cr, cx, y1);
            cairo_line_to(c.cr, x1, y0);
        } else if (d == "left") {
            cairo_move_to(c.cr, x1, y0);
            cairo_line_to(c.cr, x0, cy);
            cairo_line_to(c.cr, x1, y1);
        } else if (d == "right") {
            cairo_move_to(c.cr, x0, y0);
            cairo_line_to(c.cr, x1, cy);
            cairo_line_to(c.cr, x0, y1);
        } else {
            throw Fail{"a triangle points up, down, left or right"};
        }
        cairo_close_path(c.cr);
        setColour(c.cr, colour("color"));
        cairo_fill(c.cr);
    }

private:
    const core::Json& e_;
    const ZVSkinPainter::ColourLookup& colours_;
};

}  // namespace

std::optional<ui::Size> ZVSkinPainter::pointSize(const core::Json& entry) {
    const core::Json* size = core::json::find(entry, "size");
    if (!size || !size->is_array() || size->size() != 2 || !(*size)[0].is_number() || !(*size)[1].is_number())
        return std::nullopt;
    double w = (*size)[0].get<double>(), h = (*size)[1].get<double>();
    // Written as a negated test so that NaN is rejected too. The upper limit bounds the memory one
    // entry can ask for: at scale 4 a side reaches 16384 pixels at most.
    if (!(w > 0 && h > 0 && w <= 4096 && h <= 4096)) return std::nullopt;
    return ui::Size{w, h};
}

ui::ImagePtr ZVSkinPainter::draw(const core::Json& entry, double scale, const ColourLookup& colours, std::string* why) {
    auto fail = [&](const std::string& reason) -> ui::ImagePtr {
        if (why) *why = reason;
        return nullptr;
    };
    // The object check comes first, because the field lookups that follow expect an object.
    if (!entry.is_object()) return fail("not a description");
    auto size = pointSize(entry);
    if (!size) return fail("no size [w, h] in points");
    if (!(scale >= 1 && scale <= 4)) return fail("scale out of range");
    std::string kind = core::json::stringValue(entry, "kind");
    Painter painter(entry, colours);
    try {
        Canvas canvas(size->width, size->height, scale);
        if (kind == "icon") painter.icon(canvas);
        else if (kind == "button") painter.button(canvas);
        else if (kind == "bar") painter.bar(canvas);
        else if (kind == "line") painter.line(canvas);
        else if (kind == "point") painter.point(canvas);
        else if (kind == "label") painter.label(canvas);
        else if (kind == "help") painter.help(canvas);
        else if (kind == "logo") painter.logo(canvas);
        else if (kind == "triangle") painter.triangle(canvas);
        else return fail("unknown kind \"" + kind + "\"");
        ui::ImagePtr image = canvas.finish();
        // Caps are read in the order top, left, bottom, right, and an element that is not a number
        // counts as 0. A list of any other length is ignored, leaving the picture without caps.
        if (const core::Json* caps = core::json::find(entry, "caps"); caps && caps->is_array() && caps->size() == 4) {
            ui::EdgeInsets insets;
            double* sides[] = {&insets.top, &insets.left, &insets.bottom, &insets.right};
            for (size_t i = 0; i < 4; ++i) *sides[i] = (*caps)[i].is_number() ? (*caps)[i].get<double>() : 0;
            image = image->resizable(insets);
        }
        return image;
    } catch (const Fail& f) {
        // By now the Canvas has been unwound, so a half-drawn picture is dropped rather than
        // returned.
        return fail(f.why);
    }
}

bool ZVSkinPainter::glyphShapes(const std::string& ligature) {
    if (ligature.empty()) return false;
    PangoContext* context = ui::textlayout::newContext();
    // Uses the same layout and test as drawGlyph(), so a name accepted here is judged by the same
    // rule when drawn.
    PangoLayout* layout = glyphLayout(context, ligature, 24);
    bool ok = singleGlyph(layout);
    g_object_unref(layout);
    g_object_unref(context);
    return ok;
}

// Takes its size as given, without the limits of pointSize(). draw() does not call it: a "standin"
// entry ends there as an unknown kind, and showing the box is up to the caller.
ui::ImagePtr ZVSkinPainter::standIn(const std::string& label, double width, double height, double scale) {
    Canvas c(width, height, scale);
    // A stable tint per name, so two stand-ins side by side can be told apart.
    uint32_t hash = 2166136261u;
    for (unsigned char ch : label) hash = (hash ^ ch) * 16777619u;
    // Each of three hash bytes becomes a channel between 0.25 and 0.75, so the tint is neither
    // near black nor near white and the white label stands out.
    double r = 0.25 + ((hash >> 0) & 0xFF) / 255.0 * 0.5;
    double g = 0.25 + ((hash >> 8) & 0xFF) / 255.0 * 0.5;
    double b = 0.25 + ((hash >> 16) & 0xFF) / 255.0 * 0.5;
    cairo_set_source_rgba(c.cr, r, g, b, 0.9);
    cairo_paint(c.cr);
    cairo_set_source_rgba(c.cr, 1, 1, 1, 0.85);
    cairo_set_line_width(c.cr, 1 / scale);
    // One device pixel wide and set in by half a pixel, so the line falls on whole pixels: at
    // scale 2 it is 0.5 points wide and starts at 0.25.
    cairo_rectangle(c.cr, 0.5 / scale, 0.5 / scale, width - 1 / scale, height - 1 / scale);
    cairo_stroke(c.cr);
    // The label is laid out in points with the bundled font, as screens draw text.
    double fontSize = std::clamp(height * 0.3, 5.0, 12.0);
    ui::textlayout::Params params{
        {std::max(1.0, width - 2), 0}, ui::LineBreakMode::CharWrap, 0, ui::TextAlignment::Center};
    PangoLayout* layout = ui::textlayout::newLayout(c.context, label, ui::Font::systemFont(fontSize), params);
    ui::Size size = ui::textlayout::layoutSize(layout, params);
    cairo_set_source_rgba(c.cr, 1, 1, 1, 1);
    // The 1 point start matches the 2 points taken off the layout width. A label taller than the
    // box starts at the top, so its beginning stays visible.
    cairo_move_to(c.cr, 1, std::max(0.0, (height - size.height) / 2));
    pango_cairo_show_layout(c.cr, layout);
    g_object_unref(layout);
    return c.finish();
}
