#pragma once
#include <memory>
#include <vector>

#include "live/ZVLiveCategory.h"
#include "live/ZVLiveNetInfo.h"

// A web-live search hit group: a category and its channels.
class ZVLiveNetSearchChannel {
public:
    ZVLiveCategoryPtr category;
    std::vector<ZVLiveNetInfoPtr> arrLiveNetInfo;
};

using ZVLiveNetSearchChannelPtr = std::shared_ptr<ZVLiveNetSearchChannel>;
