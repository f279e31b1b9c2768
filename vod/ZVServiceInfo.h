#pragma once
#include <memory>
#include <optional>
#include <string>

// The price offer of a gateway folder or item.
class ZVServiceInfo {
public:
    std::optional<std::string> serviceId;
    std::optional<std::string> price;
    std::optional<std::string> oriPrice;
    std::optional<std::string> rentalPeriod;
    std::optional<std::string> viewLimit;
};

using ZVServiceInfoPtr = std::shared_ptr<ZVServiceInfo>;
