#include "boxlink/ZVBoxContentSource.h"

#include <mutex>

#include "live/ZVLiveUtil.h"

namespace {

std::mutex& lookupMutex() {
    static std::mutex m;
    return m;
}

ZVPortalBoxContentSource::VodLookup& vodLookup() {
    static ZVPortalBoxContentSource::VodLookup lookup;
    return lookup;
}

}  // namespace

std::vector<ZVLiveInfoPtr> ZVPortalBoxContentSource::channels() {
    auto list = ZVLiveUtil::sharedSingleton().getAllChannelInfoListCokeWithCache();
    return list ? *list : std::vector<ZVLiveInfoPtr>{};
}

std::vector<ZVCurrentEpgPtr> ZVPortalBoxContentSource::currentEpgs() {
    return ZVLiveUtil::sharedSingleton().getCurrentEPGInfo("0", 0, 1000, 2).value_or(std::vector<ZVCurrentEpgPtr>{});
}

std::vector<ZVEpgPtr> ZVPortalBoxContentSource::epgs(const std::optional<std::string>& channelId, double start,
                                                     double end) {
    return ZVLiveUtil::sharedSingleton().getEPGInfoList(channelId, start, end).value_or(std::vector<ZVEpgPtr>{});
}

ZVBoxVodItemPtr ZVPortalBoxContentSource::vodItem(const std::string& assetId, const std::string& providerId) {
    VodLookup lookup;
    {
        std::lock_guard<std::mutex> lock(lookupMutex());
        lookup = vodLookup();
    }
    return lookup ? lookup(assetId, providerId) : nullptr;
}

void ZVPortalBoxContentSource::setVodLookup(VodLookup lookup) {
    std::lock_guard<std::mutex> lock(lookupMutex());
    vodLookup() = std::move(lookup);
}
