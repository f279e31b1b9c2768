/*
 * Carries one channel as optional texts, so an unset value stays distinct from an empty one, plus
 * a local flag.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

// A web-live or local channel.
class ZVLiveNetInfo {
public:
    bool isLocalChannel = false;
    std::optional<std::string> channelId;
    std::optional<std::string> channelName;
    std::optional<std::string> sourceUrl;
    std::optional<std::string> channelUrl;
};

using ZVLiveNetInfoPtr = std::shared_ptr<ZVLiveNetInfo>;
