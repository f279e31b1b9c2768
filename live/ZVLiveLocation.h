/*
 * Holds a location's id and name, either of which may be unset.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

// A live location (region).
class ZVLiveLocation {
public:
    std::optional<std::string> locationId;
    std::optional<std::string> locationName;
};

using ZVLiveLocationPtr = std::shared_ptr<ZVLiveLocation>;
