#pragma once
// One value-added service of the business hall. A record whose serviceID,
// serviceName and serviceURL are all absent stands for the square that adds
// services.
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

    bool isAddSquare() const { return !serviceID && !serviceName && !serviceURL; }
};

using ZVBusinessInfoItemPtr = std::shared_ptr<ZVBusinessInfoItem>;
