#pragma once
// The little HTML the client itself hands a web view: text runs whose
// colour and size come from font elements. Whitespace collapses to single
// blanks, a line break is a blank, other tags are skipped (the content of
// head, title, script and style too) and the entities &amp; &lt; &gt; &quot;
// &apos; and &#n; / &#xh; are decoded. Anything else stands as written.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"

namespace ui::htmltext {

struct Run {
    std::string text;
    Color color;
    double pointSize = 16;
    bool operator==(const Run& o) const {
        return text == o.text && pointSize == o.pointSize && color.r == o.color.r && color.g == o.color.g &&
               color.b == o.color.b && color.a == o.color.a;
    }
};

// Points of the HTML font sizes 1-7 (3 outside any font element).
double pointSizeForFontSize(int size);

// Adjacent runs of one style are joined; leading and trailing blanks dropped.
std::vector<Run> parse(std::string_view html);

}  // namespace ui::htmltext
