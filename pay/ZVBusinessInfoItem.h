#pragma once
// One value-added service of the operator: shown as a square in the business
// hall and as a tile in the home tab's services row.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct ZVBusinessInfoItem {
    std::optional<std::string> serviceID;
    std::optional<std::string> serviceName;
    // The page the service opens.
    std::optional<std::string> serviceURL;
    std::optional<std::string> serviceImageUrl;
    std::optional<std::string> serviceDes;
    // Display order, ascending.
    int64_t serviceSort = 0;
    // "2" always in the hall, "1" added by the user, "0" offered for adding.
    std::optional<std::string> status;
};

using ZVBusinessInfoItemPtr = std::shared_ptr<ZVBusinessInfoItem>;
