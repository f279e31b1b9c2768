// The portal's cloud queries and the conversion of their records.
#include "foundation/ZVLog.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkUtil+Cloud.h"
#include "shell/ZVPreferenceUtil.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVCloudUtilInternal.h"

namespace {

// Fetches the four kinds of cloud records from the portal and turns each JSON element into a typed
// record. The paged methods hand query a send function, the list's key and a converter; query asks
// page after page, converts the elements and keeps the records grouped by page. The list methods
// run the same path and then join the pages. A nullopt means that a query failed, while an empty
// result means that the portal's reply held no readable records.
const core::Json* member(const core::Json& element, const char* key) { return core::json::find(element, key); }

bool usableElement(const core::Json& element) { return element.is_object() && !element.empty(); }

// One kind's query. A full page is followed by the next one, because a portal
// that lists the newest changes first would otherwise leave older ones below
// the newest stamp saved, never to be asked for again. A page that fails
// fails the whole kind, so nothing partial moves the newest stamp on. The
// records come page by page, as the portal sent them.
template <class T>
std::optional<ZVCloudUtil::Pages<T>> query(const char* name, ZVNetworkResult (*send)(const ZVRequestParameters&),
                                           const char* listKey, const std::optional<std::string>& lastQueryTime,
                                           std::shared_ptr<T> (*convert)(const core::Json&)) {
    using List = std::vector<std::shared_ptr<T>>;
    using Paged = ZVCloudUtil::Pages<T>;
    return zvGuard(name, std::optional<Paged>(Paged()), [&]() -> std::optional<Paged> {
        // No stamp and an empty stamp both go out as "0"; other text is sent unchanged, so "0000"
        // stays "0000".
        const std::string since = lastQueryTime && !lastQueryTime->empty() ? *lastQueryTime : "0";
        Paged pages;
        core::Json previousPage;
        for (int page = 0; page < ZVCloudUtil::kQueryMaxPages; ++page) {
            // With a page size of 100, page 0 asks for "0" to "100" and page 1 for "100" to "200".
            const int start = page * ZVCloudUtil::kQueryPageSize;
            core::Json parameters = {{"lastQueryTime", since},
                                     {"start", std::to_string(start)},
                                     {"end", std::to_string(start + ZVCloudUtil::kQueryPageSize)}};
            ZVNetworkResult result = send(parameters);
            // Leaving here drops the pages already gathered, so a failure on page 3 gives the same
            // nullopt as one on page 0.
            if (!result.isDictionary()) return std::nullopt;
            const core::Json* data = member(*result.json(), "data");
            if (!data || data->is_null()) return std::nullopt;
            const core::Json* list = core::json::find(*data, listKey);
            // Data without the list is an end, not a failure: on page 0 the result is empty, and
            // later on the earlier pages are kept.
            if (!list || !list->is_array()) break;
            // A portal that ignores paging sends the same page again.
            if (page > 0 && *list == previousPage) break;
            // An element that cannot be read is skipped; the rest of the kind still counts.
            List records;
            records.reserve(list->size());
            for (const core::Json& element : *list) {
                if (auto record = convert(element)) records.push_back(std::move(record));
            }
            // A page whose elements were all skipped is left out, so a non-empty result holds at
            // least one record.
            if (!records.empty()) pages.push_back(std::move(records));
            // The portal's count decides, not the converted one: 100 elements of which 3 are
            // unreadable give 97 records but still lead to a next request.
            if (list->size() < static_cast<size_t>(ZVCloudUtil::kQueryPageSize)) break;
            // A copy is needed because list points into result, which is destroyed at the end of
            // this round.
            previousPage = *list;
        }
        return pages;
    });
}

// Takes the pages by value so that the pointers can be moved out of them; the order of pages and
// of records within a page stays. A nullopt is passed on, which keeps a failed query distinct from
// an empty list.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> flattened(std::optional<ZVCloudUtil::Pages<T>> pages) {
    if (!pages) return std::nullopt;
    std::vector<std::shared_ptr<T>> all;
    for (auto& page : *pages)
        all.insert(all.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    return all;
}

}  // namespace

// ---- queries ------------------------------------------------------------------

std::optional<ZVCloudUtil::Pages<ZVVodFavoriteInfo>> ZVCloudUtil::getVodFavoriteInfoPages(
    const std::optional<std::string>& lastQueryTime) {
    // A key that does not match the reply's spelling raises no error: query finds no list and
    // gives an empty result.
    return query<ZVVodFavoriteInfo>("getVodFavoriteInfoList", &ZVNetworkUtil_Cloud::getVodFavoriteInfoList, "vod",
                                    lastQueryTime, &ZVCloudUtil::toVodFavoriteInfo);
}

std::optional<ZVCloudUtil::Pages<ZVVodHistoryInfo>> ZVCloudUtil::getVodHistoryInfoPages(
    const std::optional<std::string>& lastQueryTime) {
    return query<ZVVodHistoryInfo>("getVodHistoryInfoList", &ZVNetworkUtil_Cloud::getVodHistoryInfoList, "historys",
                                   lastQueryTime, &ZVCloudUtil::toVodHistoryInfo);
}

std::optional<ZVCloudUtil::Pages<ZVLiveRemindInfo>> ZVCloudUtil::getLiveRemindInfoPages(
    const std::optional<std::string>& lastQueryTime) {
    return query<ZVLiveRemindInfo>("getLiveRemindInfoList", &ZVNetworkUtil_Cloud::getLiveRemindInfoList, "reminds",
                                   lastQueryTime, &ZVCloudUtil::toLiveRemindInfo);
}

std::optional<ZVCloudUtil::Pages<ZVLiveCollectInfo>> ZVCloudUtil::getLiveCollectInfoPages(
    const std::optional<std::string>& lastQueryTime) {
    return query<ZVLiveCollectInfo>("getLiveCollectInfoList", &ZVNetworkUtil_Cloud::getLiveCollectInfoList, "Live",
                                    lastQueryTime, &ZVCloudUtil::toLiveCollectInfo);
}

std::optional<std::vector<ZVVodFavoriteInfoPtr>> ZVCloudUtil::getVodFavoriteInfoList(
    const std::optional<std::string>& lastQueryTime) {
    return flattened(getVodFavoriteInfoPages(lastQueryTime));
}

std::optional<std::vector<ZVVodHistoryInfoPtr>> ZVCloudUtil::getVodHistoryInfoList(
    const std::optional<std::string>& lastQueryTime) {
    return flattened(getVodHistoryInfoPages(lastQueryTime));
}

std::optional<std::vector<ZVLiveRemindInfoPtr>> ZVCloudUtil::getLiveRemindInfoList(
    const std::optional<std::string>& lastQueryTime) {
    return flattened(getLiveRemindInfoPages(lastQueryTime));
}

std::optional<std::vector<ZVLiveCollectInfoPtr>> ZVCloudUtil::getLiveCollectInfoList(
    const std::optional<std::string>& lastQueryTime) {
    return flattened(getLiveCollectInfoPages(lastQueryTime));
}

// ---- converters -----------------------------------------------------------------

std::optional<std::string> ZVCloudUtil::posterFromImageUrl(const core::Json* imageUrl) {
    if (!imageUrl || !imageUrl->is_array()) return std::nullopt;
    // Without the preference the weights are empty and every resolution weighs 0, so the first
    // usable entry wins on both kinds of device.
    const core::Json weights =
        ZVPreferenceUtil::getGlobalDictKey(zvpref::kSupportedResolution).value_or(core::Json::object());
    const bool tablet = core::isPad();
    std::optional<std::string> poster;
    long long bestWeight = 0;
    bool first = true;
    for (const core::Json& entry : *imageUrl) {
        if (!entry.is_object() || entry.empty()) continue;
        // One member of an entry is read: its key names the resolution and its value is the
        // address.
        const auto only = entry.begin();
        const core::Json& url = only.value();
        const long long weight = core::json::integerValue(core::json::find(weights, only.key()));
        // The flag lets the first usable entry in whatever its weight; otherwise a phone,
        // comparing with the initial 0, would pass over every positive weight. Both comparisons
        // are strict, so the earliest of equals stays. With sd 1, hd 3 and hd2 2 in that order, a
        // tablet moves from sd to hd and keeps it, and a phone keeps sd.
        if (first || (tablet ? weight > bestWeight : weight < bestWeight)) {
            poster = core::json::scalarText(&url);
            bestWeight = weight;
            first = false;
        }
    }
    return poster;
}

// Missing members leave their text absent and their numbers 0. The episode count is not set here;
// runQueries copies it from the local row.
ZVVodFavoriteInfoPtr ZVCloudUtil::toVodFavoriteInfo(const core::Json& e) {
    if (!usableElement(e)) return nullptr;
    auto r = std::make_shared<ZVVodFavoriteInfo>();
    r->programID = core::json::scalarText(member(e, "programId"));
    r->programName = core::json::scalarText(member(e, "programName"));
    r->actors = core::json::scalarText(member(e, "actors"));
    // The portal spells the rating "randk"; it is kept at single precision.
    const core::Json* rank = member(e, "randk");
    // Going through float rounds the rating: 8.7 is stored as about 8.6999998, not as the double
    // nearest to 8.7.
    r->rank = rank ? static_cast<double>(core::json::floatValue(*rank)) : 0.0;
    r->director = core::json::scalarText(member(e, "director"));
    r->year = core::json::scalarText(member(e, "year"));
    r->imageUrl = posterFromImageUrl(member(e, "imageUrl"));
    r->localModifyTime = core::json::scalarText(member(e, "localModifyTime"));
    r->serverModifyTime = core::json::scalarText(member(e, "serverModifyTime"));
    r->status = core::json::integerValue(member(e, "status"));
    return r;
}

// The position is divided as an integer, which cuts toward zero: 95999 gives 95 and -1999 gives
// -1. A missing position gives 0.
ZVVodHistoryInfoPtr ZVCloudUtil::toVodHistoryInfo(const core::Json& e) {
    if (!usableElement(e)) return nullptr;
    auto r = std::make_shared<ZVVodHistoryInfo>();
    r->programID = core::json::scalarText(member(e, "programId"));
    r->programName = core::json::scalarText(member(e, "programName"));
    r->episodeID = core::json::scalarText(member(e, "episodeId"));
    r->titleName = core::json::scalarText(member(e, "titleName"));
    r->imageUrl = posterFromImageUrl(member(e, "imageUrl"));
    // Milliseconds on the wire, whole seconds here (-1000 stays "watched to the end").
    r->lastPosition = core::json::integerValue(member(e, "lastPosition")) / 1000;
    r->localModifyTime = core::json::scalarText(member(e, "localModifyTime"));
    r->serverModifyTime = core::json::scalarText(member(e, "serverModifyTime"));
    r->status = core::json::integerValue(member(e, "status"));
    return r;
}

ZVLiveRemindInfoPtr ZVCloudUtil::toLiveRemindInfo(const core::Json& e) {
    if (!usableElement(e)) return nullptr;
    auto r = std::make_shared<ZVLiveRemindInfo>();
    r->channelID = core::json::scalarText(member(e, "channelId"));
    r->channelName = core::json::scalarText(member(e, "channelName"));
    r->programId = core::json::scalarText(member(e, "programId"));
    r->programName = core::json::scalarText(member(e, "programName"));
    r->imageUrl = posterFromImageUrl(member(e, "imageUrl"));
    r->localModifyTime = core::json::scalarText(member(e, "localModifyTime"));
    r->serverModifyTime = core::json::scalarText(member(e, "serverModifyTime"));
    r->remindTime = core::json::scalarText(member(e, "remindTime"));
    // A status of -1 makes saveResults remove the booking; other values, including the 0 of a
    // missing status, add one.
    r->status = core::json::integerValue(member(e, "status"));
    return r;
}

// Stricter than the other converters: identifier, name and stamps are taken only from non-empty
// text, so a channelId of 7 or "" stays absent, where the others would turn 7 into "7".
ZVLiveCollectInfoPtr ZVCloudUtil::toLiveCollectInfo(const core::Json& e) {
    if (!usableElement(e)) return nullptr;
    auto r = std::make_shared<ZVLiveCollectInfo>();
    auto presentText = [&](const char* key) { return core::json::presentText(e, key); };
    if (auto v = presentText("channelId")) r->channelID = v;
    if (auto v = presentText("channelName")) r->channelName = v;
    if (auto v = presentText("localModifyTime")) r->localModifyTime = v;
    if (auto v = presentText("serverModifyTime")) r->serverModifyTime = v;
    // A deletion sent as the number -1 is a deletion too: taking only text
    // would bring a channel the user removed elsewhere back as a favourite.
    const core::Json* status = member(e, "status");
    if (core::json::isPresentText(status) || (status && status->is_number()))
        r->status = core::json::integerValue(*status);
    r->imageUrl = posterFromImageUrl(member(e, "imageUrl"));
    return r;
}
