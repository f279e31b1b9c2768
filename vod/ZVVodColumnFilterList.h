#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vod/ZVVodCategory.h"

// One named filter group of a column and its values, in reply order.
class ZVVodColumnFilterList {
public:
    std::optional<std::string> categoryName;
    std::vector<ZVVodCategoryPtr> arrVodCategory;
};

using ZVVodColumnFilterListPtr = std::shared_ptr<ZVVodColumnFilterList>;
