#pragma once
#include <memory>
#include <vector>

#include "live/ZVLiveLocation.h"
#include "live/ZVLiveNetInfo.h"

// A local-channel search hit group: a location and its channels.
class ZVLiveLocalSearchChannel {
public:
    ZVLiveLocationPtr location;
    std::vector<ZVLiveNetInfoPtr> arrLiveNetInfo;
};

using ZVLiveLocalSearchChannelPtr = std::shared_ptr<ZVLiveLocalSearchChannel>;
