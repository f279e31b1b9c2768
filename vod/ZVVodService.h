#pragma once
#include <memory>
#include <optional>
#include <string>

// One partner video site shown beside the columns; screens order sites by
// serviceSort, ascending.
class ZVVodService {
public:
    std::optional<std::string> serviceID;
    std::optional<std::string> serviceName;
    std::optional<std::string> serviceURL;
    std::optional<std::string> serviceImageURL;
    std::optional<std::string> serviceDes;
    long long serviceSort = 0;
    std::optional<std::string> searchURL;
};

using ZVVodServicePtr = std::shared_ptr<ZVVodService>;
