/*
 * A plain record whose texts are all optional, so an absent value stays distinct from an empty one
 * until description() prints it; owners share it through ZVLiveCollectInfoPtr.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

// One favourite channel.
class ZVLiveCollectInfo {
public:
    std::optional<std::string> channelID;
    std::optional<std::string> channelName;
    std::optional<std::string> imageUrl;
    std::optional<std::string> serverModifyTime;
    std::optional<std::string> localModifyTime;
    long long status = 0;

    // "ZVLiveCollectInfo, channelId:…, channelName:…, imageUrl:…,
    // localModifyTime:…, serverModifyTime:…, status:…"
    std::string description() const;
};

using ZVLiveCollectInfoPtr = std::shared_ptr<ZVLiveCollectInfo>;
