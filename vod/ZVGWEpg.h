#pragma once
#include <memory>
#include <optional>
#include <string>

#include "live/ZVEpg.h"

// A programme of a gateway channel. Flags are the gateway's texts.
class ZVGWEpg : public ZVEpg {
public:
    std::optional<std::string> channelId;
    std::optional<std::string> isTVAnyTime;
    std::optional<std::string> isStartOver;
    std::optional<std::string> isNPVR;
    // Set by the gateway player for a playback of this programme.
    std::optional<std::string> clientSessionId;
    std::optional<std::string> purchaseToken;
};

using ZVGWEpgPtr = std::shared_ptr<ZVGWEpg>;
