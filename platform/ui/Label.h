#pragma once
// A text label measured and drawn with the bundled font.
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {

class Label : public View {
public:
    Label() {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clear());
    }
    explicit Label(Rect frame) : View(frame) {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clear());
    }
    std::string className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(std::string t) {
        text_ = std::move(t);
        setNeedsDisplay();
    }
    // The text `head` then `tail`, written into the label's own storage: rows
    // refilled while a list scrolls allocate nothing for texts that fit it.
    void setTextParts(std::string_view head, std::string_view tail = {}) {
        if (overlapsText(head) || overlapsText(tail)) {
            // A part taken from this label's own text: built aside, or the first
            // write would change the part it still has to copy.
            std::string joined;
            joined.reserve(head.size() + tail.size());
            text_ = std::move(joined.append(head).append(tail));
        } else {
            text_.assign(head).append(tail);
        }
        setNeedsDisplay();
    }
    const Font& font() const { return font_; }
    void setFont(const Font& f) {
        font_ = f;
        setNeedsDisplay();
    }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) {
        textColor_ = c;
        setNeedsDisplay();
    }
    const Color& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const Color& c) { highlightedTextColor_ = c; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) {
        highlighted_ = h;
        setNeedsDisplay();
    }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) {
        alignment_ = a;
        setNeedsDisplay();
    }
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) {
        lines_ = std::max(0, n);
        setNeedsDisplay();
    }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjusts_ = a; }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double s) { minimumFontSize_ = s; }
    double minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(double s) { minimumScale_ = s; }
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& c) { shadowColor_ = c; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) {
        enabled_ = e;
        setNeedsDisplay();
    }

    // The font the text is drawn with: smaller than font() when shrinking to fit.
    Font effectiveFont() const;
    // Where the text is drawn: vertically centred in the bounds.
    Rect textRect() const;
    Size sizeThatFits(Size size) const override;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;
    std::string accessibilityText() const override { return text_; }

private:
    bool overlapsText(std::string_view part) const {
        std::less_equal<const char*> le;
        return !part.empty() && le(text_.data(), part.data()) && le(part.data(), text_.data() + text_.size());
    }

    std::string text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    Color highlightedTextColor_ = Color::whiteColor();
    bool highlighted_ = false;
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    bool adjusts_ = false;
    double minimumFontSize_ = 0;
    double minimumScale_ = 0;
    Color shadowColor_;
    Size shadowOffset_{0, -1};
    bool enabled_ = true;
};

// Draws text with pango into a cairo context (for labels, fields and custom drawing).
void drawText(void* cr, const std::string& text, const Font& font, const Color& color, const Rect& box,
              TextAlignment align, LineBreakMode mode, int lines);

}  // namespace ui
