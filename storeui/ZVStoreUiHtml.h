#pragma once
// The count line of the favourites and history screens, as the HTML the web
// view shows: "您共有 <n> 个 <name>".
#include <string>

namespace storeui {

std::string countLineHtml(const std::string& categoryName, const std::string& categoryColor, long long count,
                          const std::string& countColor, const std::string& otherColor);

}  // namespace storeui
