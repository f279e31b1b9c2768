/*
 * Turns a page's HTML into something that can be measured, painted and clicked, with litehtml
 * doing the layout and cairo the drawing. A page can first go through pageText for its encoding
 * and refuseHtml for its size. Document then builds the engine's tree, and the engine calls back
 * into Impl for fonts, pictures, style sheets and clipping. Nothing is fetched here: addresses not
 * found in Resources are collected in the missing lists, and since Resources are set only at
 * construction, a caller that has fetched them builds another Document. layout comes before size,
 * draw and linkAt, which share the scale it sets.
 */
#include "platform/ui/WebDocument.h"

#include <cairo.h>
#include <gumbo.h>
#include <litehtml/litehtml.h>
#include <litehtml/url.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace ui::web {

// Each lookup passes the value a new Limits starts with as its second argument, so the defaults
// are stated in the struct and not repeated here.
Limits Limits::fromSettings() {
    Limits l;
    namespace s = core::settings;
    l.maxPageBytes = s::integer("web.maxPageBytes", l.maxPageBytes);
    l.maxDepth = static_cast<int>(s::integer("web.maxDepth", l.maxDepth));
    l.maxElements = static_cast<int>(s::integer("web.maxElements", l.maxElements));
    l.maxTableCells = s::integer("web.maxTableCells", l.maxTableCells);
    l.maxStyleSheets = static_cast<int>(s::integer("web.maxStyleSheets", l.maxStyleSheets));
    l.maxStyleSheetBytes = s::integer("web.maxStyleSheetBytes", l.maxStyleSheetBytes);
    l.maxPictures = static_cast<int>(s::integer("web.maxPictures", l.maxPictures));
    l.maxPicturePixels = s::integer("web.maxPicturePixels", l.maxPicturePixels);
    l.maxRedirects = static_cast<int>(s::integer("web.maxRedirects", l.maxRedirects));
    l.timeoutSeconds = s::number("web.timeoutSeconds", l.timeoutSeconds);
    return l;
}

// Sums width times height over the pictures held. An entry may be null, meaning its address is
// known but has no picture, and it adds nothing. The width is widened before multiplying, because
// 50000 by 50000 is already 2.5 billion and too large for a 32-bit int.
int64_t Resources::picturePixels() const {
    int64_t n = 0;
    for (const auto& [url, img] : pictures)
        if (img) n += static_cast<int64_t>(img->pixelWidth()) * img->pixelHeight();
    return n;
}

// Returns an error when the page exceeds a limit and nothing when it may be built. The byte size
// is checked first, so an oversized page is never parsed. Depth and element counts stop the walk
// as soon as they are exceeded; table cells are added up after it, when the widest row and tallest
// span are known.
std::optional<core::Error> refuseHtml(std::string_view html, const Limits& limits) {
    if (static_cast<int64_t>(html.size()) > limits.maxPageBytes)
        return core::Error(core::kURLErrorDomain, -1103,
                           "the page is larger than " + std::to_string(limits.maxPageBytes) + " bytes");
    // The same parser the engine builds its tree with, walked without
    // recursion. A table's grid is as wide as its widest row of spans and as
    // high as its rows or its tallest span; the engine allocates every cell.
    GumboOptions options = kGumboDefaultOptions;
    // With zero the parser keeps no list of syntax errors, which nothing here reads.
    options.max_errors = 0;
    GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
    // Running totals for one table: rowCols is the width of the row being walked, cols the widest
    // row so far, and tallest the largest rowspan.
    struct Table {
        int64_t rows = 0, cols = 0, rowCols = 0, tallest = 0;
    };
    std::vector<Table> tables;
    // A node still to visit. table is the index in `tables` of the nearest enclosing table, or -1
    // outside any; an index stays valid when the vector grows, where a pointer would not.
    struct Entry {
        const GumboNode* node;
        int depth;
        int table;
    };
    // Reads a span attribute as a number from 1 to 1048576. A missing attribute gives 1, and so do
    // "0", a negative number and text that is no number, since atoll yields 0 for the latter.
    auto span = [](const GumboElement& el, const char* name) -> int64_t {
        const GumboAttribute* a = gumbo_get_attribute(&el.attributes, name);
        if (!a) return 1;
        long long v = std::atoll(a->value);
        return std::clamp<long long>(v, 1, 1 << 20);
    };
    std::optional<core::Error> refusal;
    std::vector<Entry> stack{{out->document, 0, -1}};
    int elements = 0;
    while (!stack.empty()) {
        Entry e = stack.back();
        stack.pop_back();
        // The document node has depth 0 and the html element depth 1. Text nodes count towards
        // depth too, but not towards the number of elements.
        if (e.depth > limits.maxDepth) {
            refusal = core::Error(core::kURLErrorDomain, -1015,
                                  "the page nests deeper than " + std::to_string(limits.maxDepth));
            break;
        }
        const GumboVector* children = nullptr;
        int table = e.table;
        if (e.node->type == GUMBO_NODE_DOCUMENT) children = &e.node->v.document.children;
        if (e.node->type == GUMBO_NODE_ELEMENT || e.node->type == GUMBO_NODE_TEMPLATE) {
            if (++elements > limits.maxElements) {
                refusal = core::Error(core::kURLErrorDomain, -1015,
                                      "the page has more than " + std::to_string(limits.maxElements) + " elements");
                break;
            }
            const GumboElement& el = e.node->v.element;
            children = &el.children;
            // A nested table gets its own entry, and its index is handed to its descendants only.
            // Cells inside it therefore leave the rowCols of the outer table alone.
            if (el.tag == GUMBO_TAG_TABLE) {
                table = static_cast<int>(tables.size());
                tables.emplace_back();
            } else if (table >= 0 && el.tag == GUMBO_TAG_TR) {
                // The width restarts with each row. This works because the stack finishes
                // everything below one tr before it takes up the next, so the cells of two rows
                // never mix.
                ++tables[table].rows;
                tables[table].rowCols = 0;
            } else if (table >= 0 && (el.tag == GUMBO_TAG_TD || el.tag == GUMBO_TAG_TH)) {
                Table& t = tables[table];
                t.rowCols += span(el, "colspan");
                t.cols = std::max(t.cols, t.rowCols);
                t.tallest = std::max(t.tallest, span(el, "rowspan"));
            }
        }
        if (!children) continue;
        // Children are pushed in order and so visited last to first. The totals do not depend on
        // that order: widths are summed within a row, and the rest are counts and maxima.
        for (unsigned i = 0; i < children->length; ++i)
            stack.push_back({static_cast<const GumboNode*>(children->data[i]), e.depth + 1, table});
    }
    if (!refusal) {
        int64_t cells = 0;
        // Three rows, the widest holding one cell with colspan 4 and a plain one, make 5 columns.
        // If some cell has rowspan 10, the table counts as max(3, 10) * 5 = 50 cells. The limit
        // applies to the sum over all tables of the page.
        for (const Table& t : tables) cells += std::max(t.rows, t.tallest) * t.cols;
        if (cells > limits.maxTableCells)
            refusal =
                core::Error(core::kURLErrorDomain, -1015,
                            "the page's tables have more than " + std::to_string(limits.maxTableCells) + " cells");
    }
    // Every path after the parse ends here, which is why the walk leaves its loop with break and
    // not return. The nodes on the stack belong to this output and are gone after the call.
    gumbo_destroy_output(&options, out);
    return refusal;
}

namespace {
std::string lowered(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
// The label after "charset=" in `text`, lower-cased; empty when none.
std::string charsetIn(std::string_view text) {
    // Searching a lower-cased copy makes both the word and the label independent of case:
    // `text/html; charset="GB2312"` gives gb2312. Opening quotes and spaces are skipped, and the
    // label ends at the first character that is not a letter, digit, hyphen or underscore.
    std::string lower = lowered(text);
    auto at = lower.find("charset=");
    if (at == std::string::npos) return {};
    at += 8;
    while (at < lower.size() && (lower[at] == '"' || lower[at] == '\'' || lower[at] == ' ')) ++at;
    size_t end = at;
    while (end < lower.size() &&
           (std::isalnum(static_cast<unsigned char>(lower[end])) || lower[end] == '-' || lower[end] == '_'))
        ++end;
    return lower.substr(at, end - at);
}
}  // namespace

// Gives the page as UTF-8 where it is declared as one of the GB encodings. The content type wins
// over the page's own declaration, which is looked for in the first 1024 bytes only. With another
// label, or when the conversion gives no result, the bytes come back unchanged.
std::string pageText(std::string bytes, std::string_view contentType) {
    std::string charset = charsetIn(contentType);
    if (charset.empty()) charset = charsetIn(std::string_view(bytes).substr(0, 1024));
    if (charset == "gb2312" || charset == "gbk" || charset == "gb18030") {
        if (auto utf8 = core::text::fromGB18030(bytes)) return *utf8;
    }
    return bytes;
}

// Without a base there is nothing to resolve against, so the target is returned as it stands, even
// when it is relative.
std::string resolveURL(const std::string& base, const std::string& target) {
    if (base.empty()) return target;
    return litehtml::resolve(litehtml::url(base), litehtml::url(target)).string();
}

namespace {

// What an element shows before any page style: block flow, the headings'
// sizes, lists, tables and links. Pages restyle it as they like.
constexpr const char* kDefaultStyle = R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article, aside, main,
figure, figcaption, details, summary { display: block; }
head, script, style, link, meta, title, base, noscript, template, datalist, param { display: none; }
body { margin: 8px; color: black; font-size: 16px; line-height: normal; }
p, dl, blockquote, figure, ul, ol { margin-top: 1em; margin-bottom: 1em; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 0.83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: 0.75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
center { text-align: center; }
a:link, a[href] { color: #0645ad; text-decoration: underline; cursor: pointer; }
ul, ol, menu, dir { padding-left: 40px; }
li { display: list-item; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
dd { margin-left: 40px; }
hr { border: 1px inset #888; margin: 0.5em auto; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
input, select, textarea, button { display: inline-block; }
br { display: block; }
)CSS";

// The context with the parsed default style is built on first use and shared by all documents. It
// is never deleted, so it remains valid for a document destroyed late in program exit.
litehtml::context& sharedContext() {
    static litehtml::context* ctx = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(kDefaultStyle);
        return c;
    }();
    return *ctx;
}

Color colorOf(const litehtml::web_color& c) { return Color::rgb255(c.red, c.green, c.blue, c.alpha / 255.0); }

// What a font id given to the engine stands for. decoration holds the engine's bit flags, and
// ascent is kept so that draw_text can place its lines without asking the font again.
struct PageFont {
    Font font;
    unsigned decoration = 0;
    double ascent = 0;
};

// Paints a picture scaled into `box`, tiled by `repeat` within the clip box.
void paintPicture(cairo_t* cr, const Image& img, const Rect& box, const Rect& area,
                  litehtml::background_repeat repeat) {
    // An empty box would mean dividing by zero in the scale below, and an empty picture has
    // nothing to paint.
    if (box.width() <= 0 || box.height() <= 0 || img.pixelWidth() <= 0 || img.pixelHeight() <= 0) return;
    // The surface uses the picture's own pixels without copying them, so img must outlive it.
    // cairo asks for a non-const pointer, but the surface serves only as a source and is not drawn
    // on.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(img.data()), CAIRO_FORMAT_ARGB32, img.pixelWidth(), img.pixelHeight(), img.stride());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t m;
    // A pattern matrix maps page positions to picture pixels, the reverse of placing the picture.
    // The translation applies first: with a picture 200 pixels wide in a box 100 wide at x = 10,
    // page x = 60 becomes (60 - 10) * 2 = 100, the picture's middle.
    cairo_matrix_init_scale(&m, img.pixelWidth() / box.width(), img.pixelHeight() / box.height());
    cairo_matrix_translate(&m, -box.x(), -box.y());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_save(cr);
    Rect fill = area;
    // The pattern always starts at the box's corner, so repeating only needs a larger area to
    // fill: the whole area, a band as high as the box, or a band as wide as the box. Without
    // repetition just the box is filled. Each is cut to the clip area.
    switch (repeat) {
    case litehtml::background_repeat_repeat: cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT); break;
    case litehtml::background_repeat_repeat_x:
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        fill = Rect(area.x(), box.y(), area.width(), box.height()).intersection(area);
        break;
    case litehtml::background_repeat_repeat_y:
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        fill = Rect(box.x(), area.y(), box.width(), area.height()).intersection(area);
        break;
    default: fill = box.intersection(area); break;
    }
    cairo_rectangle(cr, fill.x(), fill.y(), fill.width(), fill.height());
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    // Restoring puts the earlier source back, so the context no longer refers to a pattern over
    // img's pixels when the two are released.
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

}  // namespace

// The container the engine calls back: fonts, text, pictures and boxes go to
// cairo and pango; addresses are resolved against the page's base.
struct Document::Impl final : litehtml::document_container {
    Resources resources;
    // Starts as the address given to the constructor and is replaced when the page names a base of
    // its own.
    std::string base;
    std::string title;
    // The missing lists keep the order of first request; the asked sets beside them make sure that
    // an address is listed once, however often the page uses it.
    std::vector<std::string> missingSheets, missingPictures;
    std::set<std::string> askedSheets, askedPictures;
    std::map<litehtml::uint_ptr, PageFont> fonts;
    // Measured text widths, keyed by point size, weight and text; see text_width.
    std::unordered_map<std::string, int> widths;
    // Counting from 1 means that id 0 never names a font. Ids are not reused after delete_font.
    litehtml::uint_ptr nextFont = 1;
    std::string clicked;
    // The view's size as given to layout, and the factor from page units to view units. The engine
    // itself works in unscaled page units throughout.
    double viewWidth = 320, viewHeight = 480, scale = 1;
    cairo_t* cr = nullptr;  // while drawing
    // Number of cairo_save calls made by set_clip that del_clip has not yet undone.
    int clipDepth = 0;
    litehtml::document::ptr doc;

    Impl(Resources r, std::string b) : resources(std::move(r)), base(std::move(b)) {}

    // Resolves in two steps, since baseurl may itself be relative. With the page at /a/page.html,
    // a sheet css/main.css and a picture img/x.png named in it, the result is /a/css/img/x.png.
    // Without a baseurl the page's base is used directly.
    std::string absolute(const char* src, const char* baseurl) const {
        std::string from = baseurl && *baseurl ? resolveURL(base, baseurl) : base;
        return resolveURL(from, src ? src : "");
    }

    // Makes a font from the size and weight alone; the family and style arguments are not used.
    // Weights from 600 up become bold, and sizes are kept between 1 and 400.
    litehtml::uint_ptr create_font(const char*, int size, int weight, litehtml::font_style, unsigned decoration,
                                   litehtml::font_metrics* fm) override {
        PageFont f;
        f.font = Font::systemFont(std::clamp(size, 1, 400));
        f.font.bold = weight >= 600;
        f.decoration = decoration;
        f.ascent = f.font.ascender();
        if (fm) {
            // The engine wants whole numbers, so both parts are rounded up to leave room for the
            // glyphs. The descender is negated because it is measured as a negative offset below
            // the baseline. The x-height is taken as half the point size.
            fm->ascent = static_cast<int>(std::ceil(f.ascent));
            fm->descent = static_cast<int>(std::ceil(-f.font.descender()));
            fm->height = fm->ascent + fm->descent;
            fm->x_height = static_cast<int>(std::round(f.font.pointSize * 0.5));
            // For decorated text the engine is asked to draw the spaces as well, so that an
            // underline runs on between the words.
            fm->draw_spaces = decoration != 0;
        }
        litehtml::uint_ptr id = nextFont++;
        fonts.emplace(id, f);
        return id;
    }
    void delete_font(litehtml::uint_ptr font) override { fonts.erase(font); }
    const PageFont* fontFor(litehtml::uint_ptr id) const {
        auto it = fonts.find(id);
        return it == fonts.end() ? nullptr : &it->second;
    }
    int text_width(const char* text, litehtml::uint_ptr font) override {
        const PageFont* f = fontFor(font);
        if (!f || !text || !*text) return 0;
        // The engine measures word by word, and a Chinese page character by
        // character: the same few thousand pieces again and again.
        std::string key = std::to_string(f->font.pointSize) + (f->font.bold ? "b" : "r") + text;
        // A bold "Hi" at 16 points has the key "16.000000bHi". Size and weight are all that
        // create_font varies between fonts, so different ids with equal values can share a width.
        if (auto it = widths.find(key); it != widths.end()) return it->second;
        int width = static_cast<int>(std::ceil(measureText(text, f->font).width));
        // Once the cache holds 65536 entries it stops growing. Entries already there still serve,
        // and new pieces are measured each time.
        if (widths.size() < 65536) widths.emplace(std::move(key), width);
        return width;
    }
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font, litehtml::web_color color,
                   const litehtml::position& pos) override {
        const PageFont* f = fontFor(font);
        auto* c = reinterpret_cast<cairo_t*>(hdc);
        if (!f || !c || !text) return;
        Color col = colorOf(color);
        // The box is one point size wider than the measured text, so clipping does not cut a last
        // glyph that reaches past its measured width.
        drawText(c, text, f->font, col, Rect(pos.x, pos.y, pos.width + f->font.pointSize, pos.height),
                 TextAlignment::Left, LineBreakMode::Clip, 1);
        // Lines span the measured width and are a sixteenth of the point size thick, but at least
        // 1: 2 at 32 points, 1 at 12. With an ascent of 20 the underline starts 21 below the top
        // of the text and the strike-through 13 below.
        auto line = [&](double y) {
            cairo_set_source_rgba(c, col.r, col.g, col.b, col.a);
            cairo_rectangle(c, pos.x, y, pos.width, std::max(1.0, f->font.pointSize / 16));
            cairo_fill(c);
        };
        if (f->decoration & litehtml::font_decoration_underline) line(pos.y + f->ascent + 1);
        if (f->decoration & litehtml::font_decoration_linethrough) line(pos.y + f->ascent * 0.65);
        if (f->decoration & litehtml::font_decoration_overline) line(pos.y);
    }
    // Uses 96 pixels and 72 points to the inch, so 12 points are 16 pixels. This agrees with the
    // resolution given in get_media_features.
    int pt_to_px(int pt) const override { return static_cast<int>(std::round(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return bundledFontFamily(); }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        auto* c = reinterpret_cast<cairo_t*>(hdc);
        if (!c || marker.marker_type == litehtml::list_style_type_none) return;
        Color col = colorOf(marker.color);
        cairo_set_source_rgba(c, col.r, col.g, col.b, col.a);
        const auto& p = marker.pos;
        if (marker.marker_type == litehtml::list_style_type_square) {
            cairo_rectangle(c, p.x, p.y, p.width, p.height);
        } else {
            cairo_arc(c, p.x + p.width / 2.0, p.y + p.height / 2.0, std::max(1, p.width) / 2.0, 0, 2 * M_PI);
        }
        // Up to here the marker is only a path. The circle type is stroked as an outline, the
        // others are filled.
        if (marker.marker_type == litehtml::list_style_type_circle) {
            cairo_set_line_width(c, 1);
            cairo_stroke(c);
        } else {
            cairo_fill(c);
        }
    }
    // Only notes the address. A picture entry that is present but null counts as answered and is
    // not asked for again.
    void load_image(const char* src, const char* baseurl, bool) override {
        if (!src || !*src) return;
        std::string url = absolute(src, baseurl);
        if (resources.pictures.count(url) || !askedPictures.insert(url).second) return;
        missingPictures.push_back(url);
    }
    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override {
        // A picture that is not at hand takes up no room unless the page gives it a size, so the
        // layout can change once it is supplied.
        sz.width = sz.height = 0;
        if (!src) return;
        auto it = resources.pictures.find(absolute(src, baseurl));
        if (it == resources.pictures.end() || !it->second) return;
        sz.width = static_cast<int>(std::round(it->second->width()));
        sz.height = static_cast<int>(std::round(it->second->height()));
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        auto* c = reinterpret_cast<cairo_t*>(hdc);
        if (!c) return;
        const auto& clip = bg.clip_box;
        Rect area(clip.x, clip.y, clip.width, clip.height);
        // The colour goes down first and covers the whole clip box; the picture is painted over
        // it, so the colour shows through its transparent parts and around it.
        if (bg.color.alpha > 0) {
            Color col = colorOf(bg.color);
            cairo_set_source_rgba(c, col.r, col.g, col.b, col.a);
            cairo_rectangle(c, area.x(), area.y(), area.width(), area.height());
            cairo_fill(c);
        }
        if (bg.image.empty()) return;
        auto it = resources.pictures.find(absolute(bg.image.c_str(), bg.baseurl.c_str()));
        if (it == resources.pictures.end() || !it->second) return;
        Rect box(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
        paintPicture(c, *it->second, box, area, bg.repeat);
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
        auto* c = reinterpret_cast<cairo_t*>(hdc);
        if (!c) return;
        // Each visible side becomes a solid bar inside the border box, whatever its line style.
        // The bars overlap at the corners, where the left and right sides, painted last, cover the
        // top and bottom ones.
        auto side = [&](const litehtml::border& border, double x, double y, double w, double h) {
            if (border.width <= 0 || border.style == litehtml::border_style_none ||
                border.style == litehtml::border_style_hidden || border.color.alpha == 0)
                return;
            Color col = colorOf(border.color);
            cairo_set_source_rgba(c, col.r, col.g, col.b, col.a);
            cairo_rectangle(c, x, y, w, h);
            cairo_fill(c);
        };
        side(b.top, p.x, p.y, p.width, b.top.width);
        side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
        side(b.left, p.x, p.y, b.left.width, p.height);
        side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
    }
    void set_caption(const char* caption) override { title = caption ? caption : ""; }
    void set_base_url(const char* url) override {
        if (url && *url) base = resolveURL(base, url);
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    // Does not follow the link; it leaves the address for linkAt, which triggers this call.
    void on_anchor_click(const char* url, const litehtml::element::ptr&) override { clicked = url ? url : ""; }
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        // Latin letters only; other scripts have no case to change.
        if (tt == litehtml::text_transform_uppercase)
            for (auto& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (tt == litehtml::text_transform_lowercase)
            for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
        std::string absoluteURL = absolute(url.c_str(), baseurl.c_str());
        // The sheet's own address becomes the base for what it contains, so relative addresses in
        // it resolve against the sheet and not the page. A sheet that is listed but null leaves
        // the text as it is and is not requested.
        baseurl = absoluteURL;
        auto it = resources.styleSheets.find(absoluteURL);
        if (it != resources.styleSheets.end()) {
            if (it->second) text = *it->second;
            return;
        }
        if (askedSheets.insert(absoluteURL).second) missingSheets.push_back(absoluteURL);
    }
    // The engine passes no drawing context here, so the one stored by Document::draw is used;
    // outside drawing the call does nothing. Nested clips narrow each other, because cairo_clip
    // intersects with the clip in force.
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        if (!cr) return;
        cairo_save(cr);
        cairo_rectangle(cr, pos.x, pos.y, pos.width, pos.height);
        cairo_clip(cr);
        ++clipDepth;
    }
    void del_clip() override {
        // The depth check keeps an unmatched call from undoing the cairo_save made in
        // Document::draw.
        if (!cr || clipDepth == 0) return;
        cairo_restore(cr);
        --clipDepth;
    }
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, static_cast<int>(viewWidth), static_cast<int>(viewHeight));
    }
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        // Null tells the engine to create its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        // The view counts as the whole device, so width and device-width rules in a style sheet
        // see the same number.
        media.width = media.device_width = static_cast<int>(viewWidth);
        media.height = media.device_height = static_cast<int>(viewHeight);
        media.color = 8;
        media.color_index = 256;
        media.monochrome = 0;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "zh";
        culture = "CN";
    }
};

Document::Document(const std::string& html, const std::string& baseURL, Resources resources)
    : impl_(std::make_unique<Impl>(std::move(resources), baseURL)) {
    // Building the tree already calls back into Impl, which must therefore be complete by now. The
    // missing lists can fill up during this call, before any layout.
    impl_->doc = litehtml::document::createFromUTF8(html.c_str(), impl_.get(), &sharedContext());
}

Document::~Document() {
    // The document's fonts are given back to the container while it is alive.
    if (impl_) impl_->doc.reset();
}

const std::vector<std::string>& Document::missingStyleSheets() const { return impl_->missingSheets; }
const std::vector<std::string>& Document::missingPictures() const { return impl_->missingPictures; }

// Lays the page out for a view of at least 1 by 1. With fitWidth, a page that stays wider than the
// view is scaled down: 640 in a view of 320 gives 0.5. A narrower page is never enlarged.
void Document::layout(double width, double height, bool fitWidth) {
    auto& d = *impl_;
    d.viewWidth = std::max(1.0, width);
    d.viewHeight = std::max(1.0, height);
    d.scale = 1;
    if (!d.doc) return;
    // The style rules that depend on the view's size are chosen again first, so that render works
    // with those matching the new width.
    d.doc->media_changed();
    d.doc->render(static_cast<int>(d.viewWidth));
    if (fitWidth && d.doc->width() > d.viewWidth) d.scale = d.viewWidth / d.doc->width();
}

Size Document::size() const {
    if (!impl_->doc) return {0, 0};
    // The result is in view units and never narrower than the view. At scale 0.5 and view width
    // 320, a page 640 wide gives max(640, 640) * 0.5 = 320. The height is the page's own and may
    // be less than the view's.
    double w = std::max<double>(impl_->doc->width(), impl_->viewWidth / impl_->scale);
    return {w * impl_->scale, impl_->doc->height() * impl_->scale};
}

double Document::scale() const { return impl_->scale; }

void Document::draw(void* cairoContext, const Rect& clip) const {
    auto& d = *impl_;
    if (!d.doc || !cairoContext) return;
    auto* c = static_cast<cairo_t*>(cairoContext);
    cairo_save(c);
    cairo_scale(c, d.scale, d.scale);
    // The clip is converted to whole page units and must still cover everything asked for.
    // Rounding the start down can lose up to one unit at the far edge: x = 13.9 with width 134
    // ends at 147.9, but 13 + 134 is only 147. The extra 1 makes up for that.
    litehtml::position area(static_cast<int>(std::floor(clip.x() / d.scale)),
                            static_cast<int>(std::floor(clip.y() / d.scale)),
                            static_cast<int>(std::ceil(clip.width() / d.scale)) + 1,
                            static_cast<int>(std::ceil(clip.height() / d.scale)) + 1);
    // set_clip and del_clip rely on this pointer, so it is set before the engine starts to draw.
    d.cr = c;
    d.doc->draw(reinterpret_cast<litehtml::uint_ptr>(c), 0, 0, &area);
    while (d.clipDepth > 0) d.del_clip();
    // Cleared only after the leftover clips are undone. del_clip returns at once without a
    // context, so clearing it earlier would leave clipDepth unchanged and the loop above would
    // never end.
    d.cr = nullptr;
    cairo_restore(c);
}

// Finds the link at a point in view units by playing a full click through the engine: the pointer
// moves there, presses, releases and leaves. The address comes back through on_anchor_click and is
// resolved against the page's base. A point that hits no link gives no value.
std::optional<std::string> Document::linkAt(Point p) {
    auto& d = *impl_;
    if (!d.doc) return std::nullopt;
    int x = static_cast<int>(p.x / d.scale), y = static_cast<int>(p.y / d.scale);
    litehtml::position::vector redraw;
    // Emptied first, so that a miss does not report the link of an earlier click.
    d.clicked.clear();
    d.doc->on_mouse_over(x, y, x, y, redraw);
    d.doc->on_lbutton_down(x, y, x, y, redraw);
    d.doc->on_lbutton_up(x, y, x, y, redraw);
    d.doc->on_mouse_leave(redraw);
    if (d.clicked.empty()) return std::nullopt;
    return resolveURL(d.base, d.clicked);
}

std::string Document::title() const { return impl_->title; }

std::optional<Color> Document::canvasColor() const {
    if (!impl_->doc || !impl_->doc->root()) return std::nullopt;
    auto root = impl_->doc->root();
    // The html element is asked before body, and the first background colour that is not fully
    // transparent wins. If neither has one there is no value, and the caller picks the colour.
    for (const auto& el : {root->select_one("html"), root->select_one("body")}) {
        if (!el) continue;
        const litehtml::background* bg = el->get_background(true);
        if (bg && bg->m_color.alpha > 0) return colorOf(bg->m_color);
    }
    return std::nullopt;
}

std::string Document::text() const {
    if (!impl_->doc || !impl_->doc->root()) return {};
    litehtml::tstring raw;
    auto body = impl_->doc->root()->select_one("body");
    (body ? body : impl_->doc->root())->get_text(raw);
    std::string out;
    // Starting as true drops leading white space. Each later run becomes one space, so at most one
    // is left at the end to remove: "  a \n b " becomes "a b". Comparing single bytes is enough,
    // since no byte of a multi-byte UTF-8 character equals an ASCII one.
    bool blank = true;
    for (char ch : raw) {
        bool space = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r';
        if (space) {
            if (!blank) out += ' ';
            blank = true;
        } else {
            out += ch;
            blank = false;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The base in force, which differs from the constructor's argument when the page sets its own.
const std::string& Document::baseURL() const { return impl_->base; }
const Resources& Document::resources() const { return impl_->resources; }

}  // namespace ui::web
