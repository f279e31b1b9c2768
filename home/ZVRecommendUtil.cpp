/*
 * Asks the portal for recommendations and turns the replies into the home tab's records. Every get
 * method follows one path: send the parameters, reduce the answer to a reply object, pick one
 * member of its data and convert that array entry by entry, dropping what a converter refuses.
 * Callers must tell nullopt, meaning no usable reply, from an empty list, meaning a reply with
 * nothing to show; the services request draws that line differently. The converters hold no state
 * and work on a single entry each.
 */
#include "home/ZVRecommendUtil.h"

#include <algorithm>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVLog.h"
#include "home/HomeReplies.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Text.h"
#include "portal/ZVNetworkUtil+Recommend.h"

using core::Json;
using namespace zvhome;

namespace {

// The count travels as text, so 20 is sent as "20". It is not checked, and zero or a negative
// number goes out as given.
Json countAndColumn(long long count, const std::string& columnID) {
    return Json{{"counts", std::to_string(count)}, {"columnId", columnID}};
}

// A missing member or one that is no array gives an empty list, not an error. Converters signal a
// refused entry with a null pointer, so the result holds no nulls and keeps the reply's order but
// may be shorter: [{...}, 5, {...}] gives at most two items.
template <class Item, class Convert>
std::vector<Item> convertList(const Json* list, Convert convert) {
    std::vector<Item> out;
    if (!list || !list->is_array()) return out;
    out.reserve(list->size());
    for (const Json& entry : *list)
        if (Item item = convert(entry)) out.push_back(std::move(item));
    return out;
}

}  // namespace

ZVRecommendUtil& ZVRecommendUtil::sharedSingleton() {
    // Created on first use, which the language makes safe across threads, and never deleted, so
    // code running during program exit can still reach it.
    static ZVRecommendUtil* instance = new ZVRecommendUtil();
    return *instance;
}

// A programme without a usable picture is refused altogether, so the plain list can be shorter
// than the portal's array. An empty object is refused before the picture is looked at.
ZVRecommendVodItemPtr ZVRecommendUtil::toRecommendVodItem(const Json& entry) {
    if (!entry.is_object() || entry.empty()) return nullptr;
    std::optional<std::string> picture = ZVCommonUtil::pictureUrlForDevice(core::json::find(entry, "imageUrl"));
    if (!picture) return nullptr;
    auto item = std::make_shared<ZVRecommendVodItem>();
    item->programID = textOr(entry, "programId");
    item->programName = textOr(entry, "programName");
    item->description = textOr(entry, "description");
    item->imageUrl = std::move(*picture);
    return item;
}

// Here a missing picture is no reason to refuse: the address becomes empty and the item stays. The
// same entry can thus appear in the detailed list and be absent from the plain one, so positions
// in the two must not be matched; use programID.
ZVRecommendVodItemExPtr ZVRecommendUtil::toRecommendVodItemEx(const Json& entry) {
    if (!entry.is_object() || entry.empty()) return nullptr;
    auto item = std::make_shared<ZVRecommendVodItemEx>();
    item->programID = textOr(entry, "programId");
    item->programName = textOr(entry, "programName");
    item->description = textOr(entry, "description");
    item->imageUrl = ZVCommonUtil::pictureUrlForDevice(core::json::find(entry, "imageUrl")).value_or("");
    item->programDes = textOr(entry, "programDes");
    item->actors = textOr(entry, "actors");
    item->director = textOr(entry, "director");
    item->programTime = textOr(entry, "programTime");
    item->provider = textOr(entry, "provider");
    item->categoryName = textOr(entry, "categoryName");
    return item;
}

// An object without any known key still makes a column, in contrast to the programme converters,
// which refuse an empty object.
ZVRecommendListPtr ZVRecommendUtil::toRecommendList(const Json& entry) {
    if (!entry.is_object()) return nullptr;
    auto column = std::make_shared<ZVRecommendList>();
    column->columnID = textOr(entry, "id");
    column->columnName = textOr(entry, "name");
    // Taken as sent, without the device-specific picture address that the programmes get.
    column->imageUrl = textOr(entry, "imageUrl");
    column->description = textOr(entry, "description");
    // The inner list loses programmes without a picture. A column whose programmes all fall out is
    // still returned, with an empty list, so a caller has to expect that.
    column->arrRecommendList =
        convertList<ZVRecommendVodItemPtr>(core::json::find(entry, "programs"), &ZVRecommendUtil::toRecommendVodItem);
    return column;
}

ZVBusinessInfoItemPtr ZVRecommendUtil::toRecommendService(const Json& entry) {
    if (!entry.is_object()) return nullptr;
    // Three cases: an explicit null refuses the whole service, an absent key keeps it with the
    // record's default order, and any other value is read as an integer below. The null test has
    // to stay ahead of that conversion.
    const Json* sort = core::json::find(entry, "serviceSort");
    if (sort && sort->is_null()) return nullptr;
    auto item = std::make_shared<ZVBusinessInfoItem>();
    // The id and the name skip the null-to-empty rule applied to the three fields further down,
    // and a service is not refused for lacking them.
    item->serviceID = core::json::scalarText(core::json::find(entry, "serviceID"));
    item->serviceName = core::json::scalarText(core::json::find(entry, "serviceName"));
    // A null address or icon is the empty text; an absent one stays absent.
    auto nullAsEmpty = [&](const char* key) -> std::optional<std::string> {
        const Json* value = core::json::find(entry, key);
        if (value && value->is_null()) return std::string();
        return core::json::scalarText(value);
    };
    item->serviceURL = nullAsEmpty("serviceURL");
    item->serviceImageUrl = nullAsEmpty("serviceImageURL");
    item->serviceDes = nullAsEmpty("serviceDes");
    if (sort) item->serviceSort = core::json::integerValue(*sort);
    return item;
}

// Accepts any object, even an empty one, which yields a channel with blank texts. A caller that
// needs channelId has to check it.
ZVRecommendLiveItemPtr ZVRecommendUtil::toRecommendLiveItem(const Json& entry) {
    if (!entry.is_object()) return nullptr;
    auto item = std::make_shared<ZVRecommendLiveItem>();
    // Writes only when the key holds a text, so an absent one leaves the field at its initial
    // empty string.
    auto set = [&](std::string& field, const char* key) {
        if (auto value = core::json::presentText(entry, key)) field = *value;
    };
    set(item->channelId, "channelID");
    set(item->channelName, "channelName");
    set(item->imageUrl, "imageUrl");
    set(item->description, "description");
    set(item->index, "index");
    return item;
}

// The error pointer is passed to replyObject and used nowhere else here. A reply lacking
// "welcomeList" therefore returns an empty list and reports no error through it.
std::optional<std::vector<ZVRecommendVodItemPtr>> ZVRecommendUtil::getWelcomeList(long long count,
                                                                                  const std::string& columnID,
                                                                                  core::ErrorPtr* error) {
    return zvGuard("getWelcomeList", [&]() -> std::optional<std::vector<ZVRecommendVodItemPtr>> {
        auto reply = replyObject(ZVNetworkUtil_Recommend::getWelcomeList(countAndColumn(count, columnID)), error);
        if (!reply) return std::nullopt;
        return convertList<ZVRecommendVodItemPtr>(dataMember(*reply, "welcomeList"), &toRecommendVodItem);
    });
}

// Sends the same parameters as getWelcomeList and reads the same member name, but through another
// request and with the converter that keeps items without a picture.
std::optional<std::vector<ZVRecommendVodItemExPtr>> ZVRecommendUtil::getWelcomeListInfo(long long count,
                                                                                        const std::string& columnID,
                                                                                        core::ErrorPtr* error) {
    return zvGuard("getWelcomeListInfo", [&]() -> std::optional<std::vector<ZVRecommendVodItemExPtr>> {
        auto reply = replyObject(ZVNetworkUtil_Recommend::getWelcomeListInfo(countAndColumn(count, columnID)), error);
        if (!reply) return std::nullopt;
        return convertList<ZVRecommendVodItemExPtr>(dataMember(*reply, "welcomeList"), &toRecommendVodItemEx);
    });
}

// The entries of "welcomeList" are columns in this reply, so the result is nested: each column
// brings its own programmes, and the count is passed on without being enforced on either level.
std::optional<std::vector<ZVRecommendListPtr>> ZVRecommendUtil::getWelcomeListByHot(long long count,
                                                                                    const std::string& columnID,
                                                                                    core::ErrorPtr* error) {
    return zvGuard("getWelcomeListByHot", [&]() -> std::optional<std::vector<ZVRecommendListPtr>> {
        auto reply = replyObject(ZVNetworkUtil_Recommend::getWelcomeListByHot(countAndColumn(count, columnID)), error);
        if (!reply) return std::nullopt;
        return convertList<ZVRecommendListPtr>(dataMember(*reply, "welcomeList"), &toRecommendList);
    });
}

std::optional<std::vector<ZVBusinessInfoItemPtr>> ZVRecommendUtil::getRecommendServicesList(core::ErrorPtr* error) {
    // A failure inside answers an empty list rather than nothing.
    using Result = std::optional<std::vector<ZVBusinessInfoItemPtr>>;
    // The second argument is the fallback, an engaged but empty list. It differs from the nullopt
    // returned inside for a missing reply.
    return zvGuard("getRecommendServicesList", Result(std::vector<ZVBusinessInfoItemPtr>()), [&]() -> Result {
        auto reply = replyObject(ZVNetworkUtil_Recommend::getRecommendServicesList(Json::object()), error);
        if (!reply) return std::nullopt;
        const Json* services = dataMember(*reply, "services");
        // An empty array counts as no answer here, unlike in the other requests. The test looks at
        // the raw array, so one whose only service has a null serviceSort passes it and ends as an
        // empty list.
        if (!services || !services->is_array() || services->empty()) return std::nullopt;
        // serviceSort is only carried along; the services stay in reply order.
        return convertList<ZVBusinessInfoItemPtr>(services, &toRecommendService);
    });
}

// Keeps the order of the reply and leaves each channel's index unused, whereas
// getLiveRecommendLists sorts by it.
std::optional<std::vector<ZVRecommendLiveItemPtr>> ZVRecommendUtil::getWelcomeLiveRecommendLists(
    core::ErrorPtr* error) {
    return zvGuard("getWelcomeLiveRecommendLists", [&]() -> std::optional<std::vector<ZVRecommendLiveItemPtr>> {
        auto reply = replyObject(ZVNetworkUtil_Recommend::getWelcomeLiveRecommendList(Json::object()), error);
        if (!reply) return std::nullopt;
        return convertList<ZVRecommendLiveItemPtr>(dataMember(*reply, "welcomeLiveRecommendList"),
                                                   &toRecommendLiveItem);
    });
}

std::optional<std::vector<ZVRecommendLiveItemPtr>> ZVRecommendUtil::getLiveRecommendLists(core::ErrorPtr* error) {
    return zvGuard("getLiveRecommendLists", [&]() -> std::optional<std::vector<ZVRecommendLiveItemPtr>> {
        auto reply = replyObject(ZVNetworkUtil_Recommend::getLiveRecommendList(Json::object()), error);
        if (!reply) return std::nullopt;
        auto items = convertList<ZVRecommendLiveItemPtr>(dataMember(*reply, "liveRecommendList"), &toRecommendLiveItem);
        // The index is text and has to be compared as a number: as text "10" would come before
        // "9". The stable sort leaves channels with equal numbers in reply order, so indices 2, 1,
        // 2 give the second channel, then the first, then the third.
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return core::text::integerValue(a->index) < core::text::integerValue(b->index);
        });
        return items;
    });
}
