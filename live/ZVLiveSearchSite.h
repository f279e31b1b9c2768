#pragma once
#include <memory>
#include <vector>

#include "live/ZVLiveLocation.h"
#include "live/ZVLiveSite.h"

// A site search hit group: a location and its sites.
class ZVLiveSearchSite {
public:
    ZVLiveLocationPtr liveLocation;
    std::vector<ZVLiveSitePtr> arrLiveSite;
};

using ZVLiveSearchSitePtr = std::shared_ptr<ZVLiveSearchSite>;
