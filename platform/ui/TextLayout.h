#pragma once
// Shared pango set-up for measuring and drawing, so both see the same layout.
#include <pango/pangocairo.h>

#include <string_view>

#include "platform/ui/Font.h"

namespace ui::textlayout {

struct Params {
    Size bound;  // ≤ 0 = unbounded in that dimension
    LineBreakMode mode = LineBreakMode::WordWrap;
    int lines = 0;  // 0 = any
    TextAlignment alignment = TextAlignment::Left;
};

// A context on the shared font map with fixed, unhinted metrics. Caller unrefs.
PangoContext* newContext();
// A layout ready to measure or show; caller unrefs.
PangoLayout* newLayout(PangoContext* ctx, std::string_view text, const Font& font, const Params& p);
// The layout's size in points, rounded up, limited to the allowed lines and bound height.
Size layoutSize(PangoLayout* layout, const Params& p);

}  // namespace ui::textlayout
