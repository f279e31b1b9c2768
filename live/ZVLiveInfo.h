#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Json.h"

// One live channel. Objects of the service's full channel list are shared by
// every reader of that list.
class ZVLiveInfo {
public:
    std::optional<std::string> channelID;
    std::optional<std::string> channelName;
    // Resolution key → play URL; always an object.
    core::Json channelUrl = core::Json::object();
    core::Json timeshiftUrl = core::Json::object();
    std::optional<std::string> channelDes;
    // The one logo chosen for this device.
    std::optional<std::string> imageUrl;
    std::optional<std::string> otherInfo;
    long long onetID = 0;
    // As the portal sent it (number or text); null until set.
    core::Json freq;
    long long networkID = 0;
    long long tsID = 0;
    long long serviceID = 0;
    std::optional<std::string> modulation;
    std::optional<std::string> symbolRate;
    std::optional<std::string> programNumber;
    std::optional<std::string> videoPID;
    std::optional<std::string> audioPID;
    double rank = 0;
    std::optional<std::string> channelType;
    // Category ids the channel is filed under, "-1" first (list form only).
    std::optional<std::vector<std::string>> arrChannelType;
    // Advert ids as received (list form only).
    std::optional<core::Json> arrAdIds;
    long long hdFlag = 0;
    long long charges = 0;
    std::optional<std::string> from;
    bool isTVAnyTime = false;
    bool isStartOver = false;
    std::optional<std::string> epgSeriesId;
    std::optional<std::string> epgSeriesName;
    std::optional<std::string> channelImageUrl;
    std::optional<std::string> startTime;
    std::optional<std::string> channelNumber;
    std::optional<std::string> channelVideoType;
};

using ZVLiveInfoPtr = std::shared_ptr<ZVLiveInfo>;
