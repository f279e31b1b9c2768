/*
 * A plain record of optional strings. Numbers such as the port are kept as text, and an unset
 * field is nothing, which is not the same as an empty string.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

// Broadcast tuning data of a gateway channel.
class GWChannelParameter {
public:
    std::optional<std::string> serviceId;
    std::optional<std::string> frequency;
    std::optional<std::string> qam;
    std::optional<std::string> symbolRate;
    std::optional<std::string> bitRate;
    std::optional<std::string> customerGroup;
    std::optional<std::string> tsId;
    std::optional<std::string> onetId;
    std::optional<std::string> broadcastIp;
    std::optional<std::string> broadcastPort;
};

using GWChannelParameterPtr = std::shared_ptr<GWChannelParameter>;
