/*
 * Assembles the count line as a small HTML page in which each piece has its own font element, with
 * the lead and the counter word localized and the category name used as given.
 */
#include "foundation/ZVCountLineHtml.h"

#include "platform/ui/Theme.h"

namespace liveui {

namespace {
// The color is given without its "#", which is added here: "ff0000" becomes color="#ff0000".
std::string font(const char* size, const std::string& color, const std::string& text) {
    return "<font size=\"" + std::string(size) + "\" color=\"#" + color + "\">" + text + "</font>\n ";
}
}  // namespace

std::string countLineHtml(const std::string& lead, const std::string& categoryName, const std::string& categoryColor,
                          long long count, const std::string& countColor, const std::string& otherColor) {
    return "<html>\n <body>\n " + font("2", otherColor, ui::localized(lead)) +
           font("4", countColor, std::to_string(count)) + font("2", otherColor, ui::localized("个")) +
           font("2", categoryColor, categoryName) + "</body>\n </html>\n ";
}

}  // namespace liveui
