#pragma once
// Where the inbound parser finds the portal content a box names: the cached
// channel list, the current programmes, one channel's guide and VOD items.
// Called on a global queue; every call may block on the portal.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/ZVCurrentEpg.h"
#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "vod/ZVVodItem.h"

class ZVBoxContentSource {
public:
    virtual ~ZVBoxContentSource() = default;
    virtual std::vector<ZVLiveInfoPtr> channels() = 0;
    // Category "0", 0..1000, sort type 2.
    virtual std::vector<ZVCurrentEpgPtr> currentEpgs() = 0;
    virtual std::vector<ZVEpgPtr> epgs(const std::optional<std::string>& channelId, double start, double end) = 0;
    // The first catalogue item for the identifiers, or nullptr.
    virtual ZVVodItemPtr vodItem(const std::string& assetId, const std::string& providerId) = 0;
};

// The live service's and the VOD catalogue's lookups. A box names a VOD item
// only by its asset and provider, so the catalogue is asked for the items of
// no particular programme or episode with those identifiers.
class ZVPortalBoxContentSource : public ZVBoxContentSource {
public:
    std::vector<ZVLiveInfoPtr> channels() override;
    std::vector<ZVCurrentEpgPtr> currentEpgs() override;
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>& channelId, double start, double end) override;
    ZVVodItemPtr vodItem(const std::string& assetId, const std::string& providerId) override;
};
