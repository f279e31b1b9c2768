#pragma once
#include <memory>
#include <optional>
#include <string>

// One channel category (a tab of the live screen). "-1" is the synthetic
// all-channels category put first by the live service; "0" asks the portal
// for every channel.
class ZVLiveCategory {
public:
    std::optional<std::string> categoryID;
    std::optional<std::string> categoryName;
    std::optional<std::string> imageUrl;
};

using ZVLiveCategoryPtr = std::shared_ptr<ZVLiveCategory>;
