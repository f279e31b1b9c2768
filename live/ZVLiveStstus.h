#pragma once
#include <memory>
#include <optional>
#include <string>

// The status of one channel.
class ZVLiveStstus {
public:
    std::optional<std::string> channelID;
    std::optional<std::string> status;
};

using ZVLiveStstusPtr = std::shared_ptr<ZVLiveStstus>;
