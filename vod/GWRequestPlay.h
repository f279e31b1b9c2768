#pragma once
#include <memory>
#include <optional>
#include <string>

// The play identifier and URL the gateway hands out for a playback.
class GWRequestPlay {
public:
    std::optional<std::string> clientSessionId;
    std::optional<std::string> playUrl;
};

using GWRequestPlayPtr = std::shared_ptr<GWRequestPlay>;
