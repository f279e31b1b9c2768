#include "boxlink/ZVBoxContentSource.h"

#include "live/ZVLiveUtil.h"
#include "vod/ZVVodUtil.h"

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

ZVVodItemPtr ZVPortalBoxContentSource::vodItem(const std::string& assetId, const std::string& providerId) {
    auto items = ZVVodUtil::sharedSingleton().getProgramInfoItem("", assetId, providerId, "");
    if (!items) return nullptr;
    for (const auto& item : *items)
        if (item) return item;
    return nullptr;
}
