#pragma once
// Draws a skin picture from its description (one entry of a skin's
// "skin.json") at a device scale. Everything is drawn in points after the
// scale is applied, so a picture is as sharp at 3x as at 1x, and the same
// entry gives the same bytes every time.
//
// An entry: {"kind": …, "size": [w, h] in points, optional "caps":
// [top, left, bottom, right] (stretchable), and the kind's own fields}. Kinds:
//   icon    a glyph of the icon font ("glyph": ligature name) or a short
//           "text", in "color", optionally on a "back" ("circle" | "round")
//           of "backColor" with a "border"
//   button  a rounded rectangle: "fill" (or "gradient" [top, bottom]),
//           "border", "radius" (points or "pill"), optional "glyph"/"text",
//           and "marks" [{glyph, x, y, size}] in "markColor" placed by shares
//   bar     a strip: "fill" or "gradient", optional "edge" {"top"|"bottom"|
//           "left": colour} line, optional "thickness" (a centred pill of that height)
//   line    the whole picture in "color" (screens stretch it to a hairline)
//   point   a dot of "color", "diameter" a share of the picture, optional "ring"
//   label   a rounded "fill" carrying "text" in "color"
//   help    a gesture sheet: a "fill" veil with "hints" [{glyph, x, y,
//           caption}] placed by shares of the picture
//   logo    the client's own mark: a rounded square with a glyph, and a word
//   triangle a filled triangle pointing "direction" (up/down/left/right)
//   standin the labelled box that marks a picture nobody has drawn yet
// Colours are "#RRGGBB" / "#RRGGBBAA" or a name the lookup knows.
#include <functional>
#include <optional>
#include <string>

#include "platform/core/JsonFwd.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

class ZVSkinPainter {
public:
    using ColourLookup = std::function<std::optional<ui::Color>(const std::string&)>;

    // The entry's picture; nullptr, with the reason in `why`, when the entry
    // cannot be drawn (unknown kind, bad size, unknown colour or glyph).
    static ui::ImagePtr draw(const core::Json& entry, double scale, const ColourLookup& colours, std::string* why);
    // The entry's size in points; nothing when missing or absurd.
    static std::optional<ui::Size> pointSize(const core::Json& entry);
    // Whether the icon font shapes the ligature name into one glyph.
    static bool glyphShapes(const std::string& ligature);
    // The family the glyphs come from.
    static const char* iconFontFamily() { return "Material Icons"; }

    // A flat labelled picture of the size in points.
    static ui::ImagePtr standIn(const std::string& label, double width, double height, double scale);
};
