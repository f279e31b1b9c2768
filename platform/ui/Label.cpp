/*
 * Measures and paints a label's text with Pango and Cairo. Painting first tests the clip, then
 * takes the vertical place of the text from the measured rectangle and gives the label's whole
 * width to the shared drawing function, which does the aligning. The shrink-to-fit font feeds both
 * steps, so measured and painted sizes agree. It is worked out again on each call, so a changed
 * text, font or frame needs no reset here.
 */
#include "platform/ui/Label.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/TextLayout.h"

namespace ui {

Font Label::effectiveFont() const {
    if (!adjusts_ || lines_ != 1 || text_.empty() || bounds().width() <= 0) return font_;
    // A scale factor wins over the minimum size when both are set: 20 points at 0.6 give a floor
    // of 12.
    double floor = minimumScale_ > 0 ? font_.pointSize * minimumScale_ : minimumFontSize_;
    if (floor <= 0 || floor >= font_.pointSize) return font_;
    Font f = font_;
    // Half-point steps are finer than the eye can tell and keep this cheap.
    while (f.pointSize > floor && measureText(text_, f).width > bounds().width())
        f.pointSize = std::max(floor, f.pointSize - 0.5);
    return f;
}

Rect Label::textRect() const {
    Rect b = bounds();
    if (text_.empty()) return Rect(b.x(), b.y() + b.height() / 2, 0, 0);
    Font f = effectiveFont();
    Size s = lines_ == 1 ? measureText(text_, f, {b.width(), 0}, lineBreak_, 1)
                         : measureText(text_, f, {b.width(), b.height()}, lineBreak_, lines_);
    // In a label lower than one line the text keeps its full line height, and the centring below
    // spreads the excess evenly: a 20-point line in a height of 10 starts 5 points above the
    // bounds.
    s.height = std::min(s.height, b.height() > 0 ? std::max(b.height(), f.lineHeight()) : s.height);
    double x = b.x();
    if (alignment_ == TextAlignment::Center) x += (b.width() - s.width) / 2;
    else if (alignment_ == TextAlignment::Right) x += b.width() - s.width;
    return Rect(x, b.y() + (b.height() - s.height) / 2, s.width, s.height);
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    // One line ignores the offered width and uses the unshrunk font, so fitting to this size makes
    // shrinking needless.
    if (lines_ == 1) return measureText(text_, font_);
    return measureText(text_, font_, {size.width, 0}, lineBreak_, lines_);
}

namespace {
// Whether nothing a label draws can reach the clip: its text stays within its
// width (plus the one point drawText allows) and, vertically, within a line
// or its height about its middle.
bool labelOutsideClip(void* crv, const Rect& b, const Font& font, Size shadowOffset) {
    // Without a height textRect() doesn't cap the text, so the reach computed below could be too
    // small.
    if (b.height() <= 0) return false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(static_cast<cairo_t*>(crv), &x1, &y1, &x2, &y2);
    const double h = std::max(b.height(), font.lineHeight()) + 4;
    const Rect reach(b.x() - 2, b.midY() - h / 2, b.width() + 4, h);
    const Rect shadow = reach.offsetBy(shadowOffset.width, shadowOffset.height);
    auto outside = [&](const Rect& r) { return r.maxX() <= x1 || r.x() >= x2 || r.maxY() <= y1 || r.y() >= y2; };
    return outside(reach) && outside(shadow);
}
}  // namespace

void Label::draw(void* cr, const Rect&) const {
    if (text_.empty()) return;
    // The unshrunk font is never smaller than the shrunk one, so the reach stays large enough
    // without a measuring loop.
    if (labelOutsideClip(cr, bounds(), font_, shadowOffset_)) return;
    Rect tr = textRect();
    Rect box(bounds().x(), tr.y(), bounds().width(), tr.height());
    Color c = highlighted_ ? highlightedTextColor_ : textColor_;
    if (!enabled_) c = c.withAlpha(c.a * 0.5);
    if (!shadowColor_.isClear())
        drawText(cr, text_, effectiveFont(), shadowColor_, box.offsetBy(shadowOffset_.width, shadowOffset_.height),
                 alignment_, lineBreak_, lines_);
    drawText(cr, text_, effectiveFont(), c, box, alignment_, lineBreak_, lines_);
}

std::string Label::describe() const { return "text=\"" + text_ + "\""; }

void drawText(void* crv, const std::string& text, const Font& font, const Color& color, const Rect& box,
              TextAlignment align, LineBreakMode mode, int lines) {
    if (text.empty() || color.isClear()) return;
    auto* cr = static_cast<cairo_t*>(crv);
    PangoContext* ctx = textlayout::newContext();
    // Brings the cairo transform and font options into the layout, which has to happen before the
    // layout is made.
    pango_cairo_update_context(cr, ctx);
    textlayout::Params p{{box.width(), lines == 1 ? 0 : box.height()}, mode, lines, align};
    PangoLayout* layout = textlayout::newLayout(ctx, text, font, p);
    if (lines == 1 && (mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharWrap)) {
        // One line that must not wrap: cut at the edge.
        pango_layout_set_height(layout, -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    }
    // The clip and colour set here must not leak into the caller's later drawing.
    cairo_save(cr);
    cairo_rectangle(cr, box.x() - 1, box.y() - 1, box.width() + 2, box.height() + 2);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_move_to(cr, box.x(), box.y());
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    g_object_unref(ctx);
}

}  // namespace ui
