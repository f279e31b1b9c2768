#pragma once
// Fonts and text measurement. Every face maps onto the one bundled CJK font
// (regular or bold), so measured sizes equal drawn sizes on every machine.
#include <string>
#include <string_view>

#include "platform/ui/Geometry.h"

namespace ui {

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class TextAlignment { Left, Center, Right, Justified, Natural };

struct Font {
    std::string name = "System";
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return {"System", size, false}; }
    static Font boldSystemFont(double size) { return {"System-Bold", size, true}; }
    // Any name is accepted; a name with "Bold" in it (e.g. "Helvetica-Bold") is bold.
    static Font withName(std::string_view name, double size);
    Font withSize(double size) const {
        Font f = *this;
        f.pointSize = size;
        return f;
    }

    double lineHeight() const;
    double ascender() const;
    double descender() const;  // negative, below the baseline

    bool operator==(const Font&) const = default;
};

// The family every font maps to.
const char* bundledFontFamily();

// Size of `text` laid out within `bound` (a zero or negative dimension means
// unbounded), wrapping by `mode` and limited to `lines` (0 = any). Sizes are
// rounded up to whole points, as the platform's measurement does.
Size measureText(std::string_view text, const Font& font, Size bound, LineBreakMode mode = LineBreakMode::WordWrap,
                 int lines = 0);
// One line, no bound.
Size measureText(std::string_view text, const Font& font);
// The number of lines `text` takes within `width`.
int lineCount(std::string_view text, const Font& font, double width, LineBreakMode mode = LineBreakMode::WordWrap);

}  // namespace ui
