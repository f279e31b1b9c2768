#pragma once
#include <memory>

#include "live/ZVCurrentEpg.h"
#include "live/ZVLiveInfo.h"

// A channel with its current/next programme. Neither member is ever null: a
// channel without programme information carries an empty ZVCurrentEpg.
class ZVLiveInfoWithCurrentEpg {
public:
    ZVLiveInfoPtr liveInfo = std::make_shared<ZVLiveInfo>();
    ZVCurrentEpgPtr currentEpg = std::make_shared<ZVCurrentEpg>();
};

using ZVLiveInfoWithCurrentEpgPtr = std::shared_ptr<ZVLiveInfoWithCurrentEpg>;
