#pragma once
// The count line of the list screens, as the HTML their web views show:
// "<lead> <n> 个 <name>" ("您共有 7 个 收藏记录", "共有 0 个 预定").
#include <string>

namespace liveui {

std::string countLineHtml(const std::string& lead, const std::string& categoryName, const std::string& categoryColor,
                          long long count, const std::string& countColor, const std::string& otherColor);

}  // namespace liveui
