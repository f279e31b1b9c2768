#include "store/ZVLiveCollectInfo.h"

std::string ZVLiveCollectInfo::description() const {
    // Absent texts print as "(null)", the way log readers have always seen them.
    auto text = [](const std::optional<std::string>& s) { return s.value_or("(null)"); };
    return "ZVLiveCollectInfo, channelId:" + text(channelID) + ", channelName:" + text(channelName) +
           ", imageUrl:" + text(imageUrl) + ", localModifyTime:" + text(localModifyTime) +
           ", serverModifyTime:" + text(serverModifyTime) + ", status:" + std::to_string(status);
}
