#pragma once
// The home tab's portal client: the carousel's welcome list, the recommended
// VOD columns, services and channels.
//
// Every operation is one synchronous portal request (callers use a global
// queue). nullopt means the portal path gave nothing, a transport error (also
// stored through `error` when given) or a reply that is no JSON object. An
// element of a reply list that is no object is passed over and a member of an
// unexpected kind reads as absent, so one odd entry never empties a list.
#include <optional>
#include <string>
#include <vector>

#include "home/ZVRecommendModels.h"
#include "model/ZVBusinessInfoItem.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"

class ZVRecommendUtil {
public:
    static ZVRecommendUtil& sharedSingleton();

    // "data.welcomeList" through toRecommendVodItem; entries yielding nothing skipped.
    std::optional<std::vector<ZVRecommendVodItemPtr>> getWelcomeList(long long count, const std::string& columnID,
                                                                     core::ErrorPtr* error = nullptr);
    std::optional<std::vector<ZVRecommendVodItemExPtr>> getWelcomeListInfo(long long count, const std::string& columnID,
                                                                           core::ErrorPtr* error = nullptr);
    // Every object entry is a column, also one without programmes.
    std::optional<std::vector<ZVRecommendListPtr>> getWelcomeListByHot(long long count, const std::string& columnID,
                                                                       core::ErrorPtr* error = nullptr);
    // nullopt also when "data.services" is no non-empty list; reply order.
    // An entry whose "serviceSort" is null is dropped.
    std::optional<std::vector<ZVBusinessInfoItemPtr>> getRecommendServicesList(core::ErrorPtr* error = nullptr);
    // Reply order.
    std::optional<std::vector<ZVRecommendLiveItemPtr>> getWelcomeLiveRecommendLists(core::ErrorPtr* error = nullptr);
    // Ascending by the integer value of `index` ("" is 0); equal indexes keep reply order.
    std::optional<std::vector<ZVRecommendLiveItemPtr>> getLiveRecommendLists(core::ErrorPtr* error = nullptr);

    // nullptr unless a non-empty object with a usable poster (see
    // ZVCommonUtil::pictureUrlForDevice).
    static ZVRecommendVodItemPtr toRecommendVodItem(const core::Json& entry);
    // The same, but a missing poster leaves the URL empty.
    static ZVRecommendVodItemExPtr toRecommendVodItemEx(const core::Json& entry);
    // nullptr for an entry that is no object.
    static ZVRecommendListPtr toRecommendList(const core::Json& entry);
    // nullptr for an entry that is no object or whose "serviceSort" is null.
    static ZVBusinessInfoItemPtr toRecommendService(const core::Json& entry);
    static ZVRecommendLiveItemPtr toRecommendLiveItem(const core::Json& entry);

private:
    ZVRecommendUtil() = default;
};
