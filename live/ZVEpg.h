#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Json.h"

// One programme of a channel's guide. Times are "yyyyMMddHHmmss" in local time.
class ZVEpg {
public:
    virtual ~ZVEpg() = default;

    std::optional<std::string> programID;
    std::optional<std::string> programName;
    long long rank = 0;
    std::optional<std::string> programDes;
    long long onetID = 0;
    // As the portal sent it (number or text); null until set.
    core::Json freq;
    long long networkID = 0;
    long long tsID = 0;
    long long serviceID = 0;
    std::optional<std::string> startTime;
    std::optional<std::string> endTime;
    // Resolution key → catch-up URL; always an object.
    core::Json historyUrl = core::Json::object();
    // Resolution key → array of segment URLs in time order; always an object.
    core::Json dicmHistoryUrlQueue = core::Json::object();
    std::optional<std::string> channelName;
    std::optional<std::string> status;
    std::optional<std::string> assetId;
};

using ZVEpgPtr = std::shared_ptr<ZVEpg>;
