#pragma once
#include <memory>
#include <optional>
#include <string>

// A category of a column, or one value of a column's filter group.
class ZVVodCategory {
public:
    std::optional<std::string> categoryID;
    std::optional<std::string> categoryName;
    std::optional<std::string> count;
    std::optional<std::string> adId;
};

using ZVVodCategoryPtr = std::shared_ptr<ZVVodCategory>;
