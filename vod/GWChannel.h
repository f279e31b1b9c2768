/*
 * A plain record of optional strings, so a value the gateway did not send stays distinct from an
 * empty one; the tuning data sits in a separately shared record.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "vod/GWChannelParameter.h"

// One channel of a gateway channel list. Flags are the gateway's texts.
class GWChannel {
public:
    std::optional<std::string> channelId;
    std::optional<std::string> channelCode;
    std::optional<std::string> channelName;
    std::optional<std::string> channelNumber;
    std::optional<std::string> logo;
    std::optional<std::string> isStartOver;
    std::optional<std::string> isNPVR;
    std::optional<std::string> isStandardChannel;
    std::optional<std::string> isTVAnyTime;
    std::optional<std::string> npvrOrderFlag;
    std::optional<std::string> tvAnyTimeOrderFlag;
    std::optional<std::string> startOverOrderFlag;
    // Null in a newly made channel, so check the pointer as well as the optional fields behind it.
    GWChannelParameterPtr parameter;
};

using GWChannelPtr = std::shared_ptr<GWChannel>;
