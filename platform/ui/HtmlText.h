#pragma once
// Reads the text of a small HTML page for drawing: the runs of text with the
// colour and size their font elements give, blanks collapsed, the common
// entities decoded; every other tag is skipped. Never fails: any input gives
// some runs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"

namespace ui {

struct HtmlRun {
    std::string text;
    std::optional<Color> color;  // the font element's, when it gave a readable one
    double pointSize = 13;       // size 2 (and unsized text) 13, size 4 18
    bool operator==(const HtmlRun&) const = default;
};

std::vector<HtmlRun> readHtmlText(std::string_view html);
// The point size of a font element's size attribute (1 to 7, or relative "+n"/"-n" to 3).
double htmlFontPointSize(std::string_view sizeAttribute);

}  // namespace ui
