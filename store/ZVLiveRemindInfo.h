#pragma once
#include <memory>
#include <optional>
#include <string>

// One programme reminder: the stored side of a booking.
class ZVLiveRemindInfo {
public:
    std::optional<std::string> channelID;
    std::optional<std::string> channelName;
    std::optional<std::string> programId;
    std::optional<std::string> programName;
    std::optional<std::string> imageUrl;
    std::optional<std::string> localModifyTime;
    std::optional<std::string> serverModifyTime;
    std::optional<std::string> remindTime;  // milliseconds since 1970, decimal text
    long long status = 0;

    // Kept in memory only (the booking service fills them for its
    // notifications); a reminder read from the database has them absent.
    std::optional<std::string> epgSeriesId;
    std::optional<std::string> epgSeriesName;
    std::optional<std::string> channelLogoUrl;
    std::optional<std::string> startTime;  // "yyyyMMddHHmmss"
};

using ZVLiveRemindInfoPtr = std::shared_ptr<ZVLiveRemindInfo>;
