/*
 * Fetches programme data from the portal and turns the JSON replies into model objects. A read
 * packs its parameters, goes through send(), looks up its part of the reply and maps it, element
 * by element where it is a list. Where a list is optional, nullopt and an empty list are different
 * answers, and the method decides which one an empty reply gives. The singleton's own state, an
 * update flag and a list of episode counts, is kept under mutex_ and refreshed by
 * favoriteEpisodeUpdateNumber. The load balancer lookup at the end stands apart: it asks the play
 * URL's own host for another host.
 */
#include "vod/ZVVodUtil.h"

#include <functional>
#include <stdexcept>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVLog.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "portal/ZVNetworkUtil+Vod.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

using core::Json;

namespace {

// Text stays as it is, even when empty, and a number becomes its text, so 7 gives "7". Null,
// objects, arrays and a missing key give nullopt.
std::optional<std::string> text(const Json& record, std::string_view key) {
    return core::json::scalarText(core::json::find(record, key));
}

// A number field: text read with the text rules, numbers as numbers; null
// and other kinds count as absent (0) rather than failing the whole list.
long long integer(const Json& record, std::string_view key) {
    return core::json::integerValue(core::json::find(record, key));
}

// An object without keys counts as unusable, so the mappers treat {} like null and the lists built
// from them drop it.
bool isUsableObject(const Json& value) { return value.is_object() && !value.empty(); }
bool isUsableArray(const Json* value) { return value && value->is_array() && !value->empty(); }
bool isUsableText(const std::optional<std::string>& value) { return value && !value->empty(); }

// Stricter than text(): a number is not converted and an empty text counts as absent, so both 5
// and "" give nullopt.
std::optional<std::string> usableText(const Json& record, std::string_view key) {
    const Json* value = core::json::find(record, key);
    if (!value || !core::json::isPresentText(*value)) return std::nullopt;
    return value->get<std::string>();
}

// Image lists: [{resolution: URL}, …] → the URL this device shows.
std::optional<std::string> chooseImage(const Json* list) {
    // A poster sent as plain text instead of a list ends here too and gives no image.
    if (!isUsableArray(list)) return std::nullopt;
    const bool pad = core::isPad();
    // The stored preference maps a resolution id to its bitrate. Without it, or for an id it does
    // not hold, the rank is 0.
    const std::optional<Json> ranks = ZVPreferenceUtil::getGlobalDictKey("supported_resolution");
    auto rankOf = [&](const std::string& resolution) -> long long {
        return ranks ? core::json::integerValue(*ranks, resolution) : 0;
    };
    std::optional<std::string> chosen;
    long long best = 0;
    // The first usable entry has to be taken whatever its rank. Compared with the starting 0
    // instead, a phone would find no positive rank lower, and a tablet would refuse a list whose
    // ranks are all 0.
    bool first = true;
    for (const Json& entry : *list) {
        if (!entry.is_object() || entry.empty()) continue;
        // Only the first key of an entry is looked at, as the lists carry one resolution per
        // object.
        auto it = entry.begin();
        const long long rank = rankOf(it.key());
        // Strict comparison keeps the earliest among equals. With ranks 800, 2000, 2000 a tablet
        // moves from the first to the second and stays there, while a phone stays with the first.
        if (first || (pad ? rank > best : rank < best)) {
            chosen = core::json::scalarText(&it.value());
            best = rank;
            first = false;
        }
    }
    return chosen;
}

// URL lists: [{resolution: URL}, …] → {resolution: URL}; a later entry of the
// same resolution replaces an earlier one.
void fillUrls(Json& target, const Json* list) {
    // The target is left as it was when there is no list, so a fresh item keeps its empty object
    // and does not end up with null.
    if (!list || !list->is_array()) return;
    for (const Json& entry : *list) {
        if (!entry.is_object() || entry.empty()) continue;
        auto it = entry.begin();
        // A value that is neither text nor number is passed over and does not erase a URL already
        // stored for that resolution.
        if (auto url = core::json::scalarText(&it.value())) target[it.key()] = *url;
    }
}

// Cuts at each character found in the separators and keeps empty parts: "a,,b," gives "a", "", "b"
// and "". Even an empty value gives one empty part, so callers may read element 0 without checking
// the size.
std::vector<std::string> splitAny(std::string_view value, std::string_view separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is closed by the same
    // code. The test for the end must stay in front of the separator test, since value[i] does not
    // exist there.
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || separators.find(value[i]) != std::string_view::npos) {
            parts.emplace_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Required parameters go in through this, so a missing one ends the
// operation through its guard, as a failed insert would.
void put(Json& parameters, const char* key, const std::optional<std::string>& value) {
    if (!value) throw std::invalid_argument(std::string("missing parameter ") + key);
    parameters[key] = *value;
}

using Sender = ZVNetworkResult (*)(const ZVRequestParameters&);

// The portal's status is not acted on, but a failure is worth a console line
// since the caller only sees an empty list.
void noteStatus(const char* method, const Json& reply) {
    // A reply without a status passes silently. With any status the reply is still mapped as
    // usual.
    const Json* status = core::json::find(reply, "status");
    if (status && core::json::stringValue(*status) != "0")
        core::log::info(std::string("vod ") + method + " status " + core::json::stringValue(*status));
}

// Sends and applies the common reply rules; the reply object, or nullopt for
// nothing, a transport error or a reply that is no object.
std::optional<Json> send(const char* method, Sender sender, const Json& parameters, core::ErrorPtr* error) {
    // The caller's error is filled for a transport failure alone. A reply that is no object also
    // gives nullopt but leaves the error untouched, so nullopt does not imply that an error was
    // set.
    ZVNetworkResult result = sender(parameters);
    if (result.isError()) {
        if (error) *error = result.error();
        return std::nullopt;
    }
    if (!result.isDictionary()) return std::nullopt;
    noteStatus(method, *result.json());
    // The reply goes out by value because the result ends with this function. Pointers that
    // dataList finds later point into the caller's own object, which has to outlive them.
    return *result.json();
}

// "data" → listKey of a reply; nullptr when either is not there as expected.
const Json* dataList(const Json& reply, std::string_view listKey) {
    // The returned pointer refers to memory inside the reply. An array without elements is still
    // returned as a list; a caller that wants to refuse it has to check for itself.
    const Json* data = core::json::find(reply, "data");
    if (!data || !data->is_object()) return nullptr;
    const Json* list = core::json::find(*data, listKey);
    if (!list || !list->is_array()) return nullptr;
    return list;
}

// Keeps the order of the list and drops elements that convert to null, so the result holds no null
// models but may be shorter than the list. A missing list gives an empty vector.
template <class T>
std::vector<T> mapList(const Json* list, const std::function<T(const Json&)>& convert) {
    std::vector<T> out;
    if (!list) return out;
    for (const Json& element : *list)
        if (auto model = convert(element)) out.push_back(std::move(model));
    return out;
}

// nullopt means that no usable reply came. A reply whose "data" or list is missing gives an empty
// vector instead, so {"data": {}} reads as a successful answer with nothing in it.
template <class T>
std::optional<std::vector<T>> fetchList(const char* method, Sender sender, const Json& parameters,
                                        std::string_view listKey, const std::function<T(const Json&)>& convert,
                                        core::ErrorPtr* error) {
    auto reply = send(method, sender, parameters, error);
    if (!reply) return std::nullopt;
    return mapList<T>(dataList(*reply, listKey), convert);
}

}  // namespace

// ---------------------------------------------------------------- singleton

ZVVodUtil& ZVVodUtil::sharedSingleton() {
    // Built on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static ZVVodUtil instance;
    return instance;
}

// Empties the one instance in place, so references handed out earlier stay valid. The fields are
// written directly under the lock: the setters lock the same mutex, which must not be locked twice
// by one thread.
void ZVVodUtil::resetSharedSingleton() {
    ZVVodUtil& util = sharedSingleton();
    std::lock_guard<std::mutex> guard(util.mutex_);
    util.episodeUpdate_ = false;
    util.arrEpisodesUpdate_.reset();
}

bool ZVVodUtil::hasEpisodeUpdate() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return episodeUpdate_;
}

void ZVVodUtil::setEpisodeUpdate(bool value) {
    std::lock_guard<std::mutex> guard(mutex_);
    episodeUpdate_ = value;
}

// Hands out a copy of the list made under the lock, but the copy's pointers lead to the same
// records as the stored ones. nullopt tells that the last check got no totals, which is not the
// same as an empty list.
std::optional<std::vector<ZVVodUpdateItemPtr>> ZVVodUtil::arrEpisodesUpdate() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return arrEpisodesUpdate_;
}

void ZVVodUtil::setArrEpisodesUpdate(std::optional<std::vector<ZVVodUpdateItemPtr>> value) {
    std::lock_guard<std::mutex> guard(mutex_);
    arrEpisodesUpdate_ = std::move(value);
}

// ---------------------------------------------------------------- mapping

ZVVodColumnPtr ZVVodUtil::toVodColumn(const Json& record) {
    // Only a record that is no object or has no keys gives nullptr; single missing keys just leave
    // their fields absent. The parent column and the sub-items are not read from the record.
    if (!isUsableObject(record)) return nullptr;
    auto column = std::make_shared<ZVVodColumn>();
    column->columnID = text(record, "columnId");
    column->columnName = text(record, "columnName");
    column->columnDes = text(record, "columnDes");
    column->imageUrl = text(record, "imageUrl");
    column->otherInfo = text(record, "otherInfo");
    return column;
}

ZVVodServicePtr ZVVodUtil::toVodService(const Json& record) {
    if (!isUsableObject(record)) return nullptr;
    auto service = std::make_shared<ZVVodService>();
    service->serviceID = text(record, "serviceId");
    service->serviceName = text(record, "serviceName");
    service->serviceURL = text(record, "serviceURL");
    service->serviceImageURL = text(record, "serviceImageURL");
    service->serviceDes = text(record, "serviceDes");
    // Text is accepted for the sort value as well as a number, and trailing characters are
    // ignored: "12x" sorts as 12.
    service->serviceSort = integer(record, "serviceSort");
    service->searchURL = text(record, "searchURL");
    return service;
}

ZVVodCategoryPtr ZVVodUtil::toVodCategory(const Json& record) {
    if (!isUsableObject(record)) return nullptr;
    auto category = std::make_shared<ZVVodCategory>();
    category->categoryID = text(record, "categoryId");
    category->categoryName = text(record, "categoryName");
    // The count stays text even when the portal sends a number, so 12 becomes "12".
    category->count = text(record, "count");
    category->adId = text(record, "adId");
    return category;
}

ZVVodInfoPtr ZVVodUtil::toVodInfo(const Json& record) {
    if (!isUsableObject(record)) return nullptr;
    auto info = std::make_shared<ZVVodInfo>();
    info->programID = text(record, "programID");
    // The portal spells this key "assertID". With the spelling corrected here the field would stay
    // absent without any error.
    info->assetID = text(record, "assertID");
    info->providerID = text(record, "providerID");
    info->programType = text(record, "programType");
    info->programName = text(record, "programName");
    info->programDes = text(record, "programDes");
    info->columnID = text(record, "columnID");
    info->columnName = text(record, "columnName");
    info->categoryID = text(record, "categoryID");
    info->categoryName = text(record, "categoryName");
    // The list is reduced to one URL now, for the present device and preference; the other
    // resolutions are not kept in the model.
    info->imageUrl = chooseImage(core::json::find(record, "imageUrl"));
    info->time = text(record, "time");
    // The value passes through float, so "8.1" becomes about 8.1000004 as a double. Compare ranks
    // with that in mind. A missing key leaves the field's default.
    if (const Json* rank = core::json::find(record, "rank"))
        info->rank = static_cast<double>(core::json::floatValue(*rank));
    info->updateTime = text(record, "updateTime");
    info->actors = text(record, "actors");
    info->director = text(record, "director");
    info->otherInfo = text(record, "otherInfo");
    info->hdFlag = integer(record, "hdFlag");
    info->location = text(record, "location");
    // The number of viewers arrives under another name than the field's, and a fraction is cut
    // off: 42.9 gives 42.
    info->watchTimes = integer(record, "peopleCount");
    const Json* labels = core::json::find(record, "programLabels");
    // Only a text is split. An array or a number leaves the labels empty, while an empty text
    // gives one empty label.
    if (labels && labels->is_string()) info->arrProgramLabels = splitAny(labels->get<std::string>(), ",");
    const Json* charges = core::json::find(record, "charges");
    // Unlike the other number fields this one is read from text alone: "2" gives 2, but the number
    // 2 gives 0.
    info->charges = charges && charges->is_string() ? core::text::integerValue(charges->get<std::string>()) : 0;
    info->adId = text(record, "adId");
    info->isFromGW = false;
    return info;
}

// Maps one playable item by the same rules as toVodInfo. Its three URL maps keep every listed
// resolution, whereas the poster is narrowed to one URL for the device.
ZVVodItemPtr ZVVodUtil::toVodItem(const Json& record) {
    if (!isUsableObject(record)) return nullptr;
    auto item = std::make_shared<ZVVodItem>();
    item->programItemID = text(record, "programItemID");
    item->programID = text(record, "programID");
    item->titleName = text(record, "titleName");
    item->posterUrl = chooseImage(core::json::find(record, "posterUrl"));
    fillUrls(item->previewUrl, core::json::find(record, "previewUrl"));
    item->previewAssetID = text(record, "previewAssetID");
    item->previewProviderID = text(record, "previewProviderID");
    fillUrls(item->movieUrl, core::json::find(record, "movieUrl"));
    // The key has a capital L, unlike the field it fills. The key for movieAssetID below is
    // likewise the portal's own spelling.
    fillUrls(item->downloadUrl, core::json::find(record, "downLoadUrl"));
    item->movieAssetID = text(record, "movieAssertID");
    item->movieProviderID = text(record, "movieProviderID");
    item->movieLength = integer(record, "movieLength");
    item->time = text(record, "time");
    item->episodeID = text(record, "episodeID");
    item->episodeName = text(record, "episodeName");
    item->updateTime = text(record, "updateTime");
    item->isFromGW = false;
    return item;
}

ZVVodStatusPtr ZVVodUtil::toVodStatus(const Json& record) {
    if (!isUsableObject(record)) return nullptr;
    auto status = std::make_shared<ZVVodStatus>();
    status->programID = text(record, "programID");
    status->status = text(record, "status");
    return status;
}

ZVVodColumnFilterListPtr ZVVodUtil::toVodColumnFilterList(const Json& record) {
    if (!isUsableObject(record)) return nullptr;
    auto filter = std::make_shared<ZVVodColumnFilterList>();
    // Filter names and ids go through the stricter reading, so a number or an empty text leaves
    // the value absent.
    filter->categoryName = usableText(record, "name");
    const Json* list = core::json::find(record, "list");
    // A filter whose list is missing, empty or no array is still returned, with its name and no
    // values.
    if (isUsableArray(list)) {
        for (const Json& element : *list) {
            // Only elements that are no object or have no keys are left out. One such as {"id":
            // ""} is kept as a value without an id, so users of the list must expect absent
            // fields.
            if (!isUsableObject(element)) continue;
            auto value = std::make_shared<ZVVodCategory>();
            value->categoryID = usableText(element, "id");
            value->categoryName = usableText(element, "name");
            filter->arrVodCategory.push_back(std::move(value));
        }
    }
    return filter;
}

// ---------------------------------------------------------------- browsing

std::optional<std::vector<ZVVodColumnPtr>> ZVVodUtil::getColumnInfoList(core::ErrorPtr* error) {
    return zvGuard("getColumnInfoList", std::optional<std::vector<ZVVodColumnPtr>>(std::vector<ZVVodColumnPtr>{}),
                   [&]() -> std::optional<std::vector<ZVVodColumnPtr>> {
                       auto columns =
                           fetchList<ZVVodColumnPtr>("getColumnInfoList", &ZVNetworkUtil_Vod::getColumnInfoList,
                                                     Json::object(), "columns", &ZVVodUtil::toVodColumn, error);
                       // On a tablet one more column is put at the end for the partner video
                       // sites. It is made here and not sent by the portal, and it is added
                       // whenever a reply came, even if that reply held no columns. After a failed
                       // request there is no list to add it to.
                       if (columns && core::isPad()) {
                           auto sites = std::make_shared<ZVVodColumn>();
                           sites->columnID = kServicesColumnId;
                           sites->columnName = core::localized("视频网站");
                           sites->columnDes = core::localized("互联网视频网站聚合");
                           sites->imageUrl = "";
                           sites->otherInfo = "";
                           columns->push_back(std::move(sites));
                       }
                       return columns;
                   });
}

std::optional<std::vector<ZVVodServicePtr>> ZVVodUtil::getVodServicesList(core::ErrorPtr* error) {
    return zvGuard("getVodServicesList", std::optional<std::vector<ZVVodServicePtr>>(std::vector<ZVVodServicePtr>{}),
                   [&]() -> std::optional<std::vector<ZVVodServicePtr>> {
                       auto reply =
                           send("getVodServicesList", &ZVNetworkUtil_Vod::getVodServicesList, Json::object(), error);
                       if (!reply) return std::nullopt;
                       const Json* list = dataList(*reply, "services");
                       // A list that is missing or empty gives nullopt here, where the methods
                       // built on fetchList would return an empty vector.
                       if (!isUsableArray(list)) return std::nullopt;
                       return mapList<ZVVodServicePtr>(list, &ZVVodUtil::toVodService);
                   });
}

std::optional<std::vector<ZVVodCategoryPtr>> ZVVodUtil::getCategoryInfoList(const std::optional<std::string>& columnId,
                                                                            core::ErrorPtr* error) {
    return zvGuard("getCategoryInfoList", std::optional<std::vector<ZVVodCategoryPtr>>(std::vector<ZVVodCategoryPtr>{}),
                   [&]() -> std::optional<std::vector<ZVVodCategoryPtr>> {
                       Json parameters = Json::object();
                       // A missing column id throws inside put(), before anything is sent, so the
                       // guard ends the call and no request goes out.
                       put(parameters, "columnId", columnId);
                       // "categorys" is the portal's spelling of the list key; with another
                       // spelling the list would not be found and the result would be empty.
                       return fetchList<ZVVodCategoryPtr>("getCategoryInfoList",
                                                          &ZVNetworkUtil_Vod::getCategoryInfoList, parameters,
                                                          "categorys", &ZVVodUtil::toVodCategory, error);
                   });
}

std::optional<std::vector<ZVVodInfoPtr>> ZVVodUtil::getProgramInfoList(
    const std::optional<std::string>& columnId, const std::optional<std::string>& categoryId, long long start,
    long long end, const std::optional<std::string>& programName, const std::optional<std::string>& queryValue,
    long long sortType, const std::optional<std::string>& year, long long location, core::ErrorPtr* error) {
    return zvGuard("getProgramInfoList", std::optional<std::vector<ZVVodInfoPtr>>(std::vector<ZVVodInfoPtr>{}),
                   [&]() -> std::optional<std::vector<ZVVodInfoPtr>> {
                       // All five texts must be present, but they may be empty. A missing one is
                       // logged and gives nullopt, without a request and with the caller's error
                       // untouched; it does not go through the throwing put() as in
                       // getCategoryInfoList.
                       if (!columnId || !categoryId || !programName || !queryValue || !year) {
                           core::log::info("必要参数为空");
                           return std::nullopt;
                       }
                       Json parameters = Json::object();
                       parameters["columnId"] = *columnId;
                       parameters["categoryId"] = *categoryId;
                       // The numbers travel as text, so a start of 0 is sent as "0", not as a JSON
                       // number.
                       parameters["start"] = std::to_string(start);
                       parameters["end"] = std::to_string(end);
                       parameters["programName"] = *programName;
                       parameters["queryValue"] = *queryValue;
                       parameters["sortType"] = std::to_string(sortType);
                       parameters["year"] = *year;
                       parameters["location"] = std::to_string(location);
                       return fetchList<ZVVodInfoPtr>("getProgramInfoList", &ZVNetworkUtil_Vod::getProgramInfoList,
                                                      parameters, "programs", &ZVVodUtil::toVodInfo, error);
                   });
}

ZVVodInfoPtr ZVVodUtil::getProgramInfo(const std::string& programId, const std::string& assetID,
                                       const std::string& providerID, core::ErrorPtr* error) {
    // Guarded although the original had no guard: a malformed reply must not
    // take the caller's thread down.
    return zvGuard("getProgramInfo", ZVVodInfoPtr(), [&]() -> ZVVodInfoPtr {
        Json parameters{{"programId", programId}, {"assetID", assetID}, {"providerID", providerID}};
        auto reply = send("getProgramInfo", &ZVNetworkUtil_Vod::getProgramInfo, parameters, error);
        if (!reply) return nullptr;
        const Json* list = dataList(*reply, "programinfos");
        // The emptiness check has to come before front(), which must not be called on an empty
        // array. Only the first programme is mapped, and an unusable one gives nullptr like the
        // other failures.
        if (!list || list->empty()) return nullptr;
        return toVodInfo(list->front());
    });
}

std::optional<std::vector<ZVVodItemPtr>> ZVVodUtil::getProgramInfoItem(const std::string& programId,
                                                                       const std::string& assetId,
                                                                       const std::string& providerId,
                                                                       const std::string& episodeId,
                                                                       core::ErrorPtr* error) {
    return zvGuard(
        "getProgramInfoItem", std::optional<std::vector<ZVVodItemPtr>>(std::vector<ZVVodItemPtr>{}),
        [&]() -> std::optional<std::vector<ZVVodItemPtr>> {
            // The four ids are plain strings and are sent as given, empty ones included; nothing
            // is checked before the request.
            Json parameters{
                {"programId", programId}, {"assetID", assetId}, {"providerID", providerId}, {"episodeID", episodeId}};
            return fetchList<ZVVodItemPtr>("getProgramInfoItem", &ZVNetworkUtil_Vod::getProgramInfoItem, parameters,
                                           "programItems", &ZVVodUtil::toVodItem, error);
        });
}

// ---------------------------------------------------------------- play right

ZVAuthErrorInfoPtr ZVVodUtil::getAuthAndStatisticsAppendingInfoWithProgramId(
    const std::optional<std::string>& programId) {
    auto result = std::make_shared<ZVAuthErrorInfo>();
    // A missing id is answered with a filled error object and not with nullptr, and no right check
    // is made for it.
    if (!programId) {
        core::log::info("auth program id nil");
        result->setErrorCode(zvauth::kFailUnknow);
        return result;
    }
    // The id is escaped because it is joined into a name=value text, where a character such as "&"
    // or "=" inside it could be taken for a separator.
    return ZVSystemUtil::sharedSingleton().checkServiceRight(
        "programid=" + ZVCommonUtil::encodeToPercentEscapeString(*programId), zvauth::kAclVod, 12);
}

// ---------------------------------------------------------------- further services

std::optional<std::vector<ZVVodStatusPtr>> ZVVodUtil::getProgramStatus(const std::optional<std::string>& programId,
                                                                       const std::optional<std::string>& columnId,
                                                                       core::ErrorPtr* error) {
    return zvGuard("getProgramStatus", std::optional<std::vector<ZVVodStatusPtr>>(std::vector<ZVVodStatusPtr>{}),
                   [&]() -> std::optional<std::vector<ZVVodStatusPtr>> {
                       Json parameters = Json::object();
                       // The programme id is required and ends the call when missing. Both keys
                       // here end in a capital "ID", unlike "programId" in most of the other
                       // requests.
                       put(parameters, "programID", programId);
                       // The column only narrows the question, so an absent or empty one leaves
                       // the key out of the request altogether.
                       if (isUsableText(columnId)) parameters["columnID"] = *columnId;
                       return fetchList<ZVVodStatusPtr>("getProgramStatus", &ZVNetworkUtil_Vod::getProgramStatus,
                                                        parameters, "programStatus", &ZVVodUtil::toVodStatus, error);
                   });
}

void ZVVodUtil::setProgramPrizeStatus(const std::optional<std::string>& programId,
                                      const std::optional<std::string>& comment, core::ErrorPtr*) {
    // Nothing is sent unless both texts are present and not empty. The caller is told neither that
    // nor how the request went: the answer is not looked at and the error argument has no name.
    zvGuard("setProgramPrizeStatus", [&] {
        if (!isUsableText(programId) || !isUsableText(comment)) return;
        ZVNetworkUtil_Vod::setProgramPrizeStatus(Json{{"programId", *programId}, {"comment", *comment}});
    });
}

std::optional<Json> ZVVodUtil::getProgramPrizeStatus(const std::optional<std::string>& programId,
                                                     core::ErrorPtr* error) {
    return zvGuard("getProgramPrizeStatus", std::optional<Json>(Json::object()), [&]() -> std::optional<Json> {
        if (!isUsableText(programId)) return std::nullopt;
        auto reply = send("getProgramPrizeStatus", &ZVNetworkUtil_Vod::getProgramPrizeStatus,
                          Json{{"programId", *programId}}, error);
        if (!reply) return std::nullopt;
        // The "status" wanted here lies inside "data" and is an object, so dataList, which accepts
        // arrays only, cannot find it. It is not the reply's top-level status that send() notes.
        const Json* data = core::json::find(*reply, "data");
        if (!data || !data->is_object()) return std::nullopt;
        const Json* status = core::json::find(*data, "status");
        if (!status || !isUsableObject(*status)) return std::nullopt;
        return *status;
    });
}

std::optional<std::vector<ZVVodUpdateItemPtr>> ZVVodUtil::getTotalEpisodes(const std::vector<std::string>& programIds,
                                                                           core::ErrorPtr* error) {
    return zvGuard(
        "getTotalEpisodes", std::optional<std::vector<ZVVodUpdateItemPtr>>(std::vector<ZVVodUpdateItemPtr>{}),
        [&]() -> std::optional<std::vector<ZVVodUpdateItemPtr>> {
            // With no ids there is nothing to ask, so the answer is nullopt without a request.
            // favoriteEpisodeUpdateNumber relies on this when none of its favourites has an id.
            if (programIds.empty()) return std::nullopt;
            Json ids = Json::array();
            // Each id is wrapped in an object of its own, so "a" and "b" go out as {"programIds":
            // [{"programId": "a"}, {"programId": "b"}]}.
            for (const std::string& id : programIds) ids.push_back(Json{{"programId", id}});
            return fetchList<ZVVodUpdateItemPtr>(
                "getTotalEpisodes", &ZVNetworkUtil_Vod::getTotalEpisodes, Json{{"programIds", ids}}, "totalEpisodes",
                [](const Json& record) -> ZVVodUpdateItemPtr {
                    // An object without keys is accepted here, unlike in the other mappers, and
                    // gives a record without an id and with a total of 0. The number gained stays
                    // 0 until favoriteEpisodeUpdateNumber works it out.
                    if (!record.is_object()) return nullptr;
                    auto item = std::make_shared<ZVVodUpdateItem>();
                    item->programId = text(record, "programId");
                    // The list is called "totalEpisodes" but the count in each element is
                    // "totalEpisode", without the s.
                    item->totalEpisodes = integer(record, "totalEpisode");
                    return item;
                },
                error);
        });
}

std::optional<std::vector<ZVVodUpdateItemPtr>> ZVVodUtil::favoriteEpisodeUpdateNumber(
    const std::vector<ZVVodFavoriteInfoPtr>& favorites, core::ErrorPtr* error) {
    return zvGuard("favoriteEpisodeUpdateNumber", std::optional<std::vector<ZVVodUpdateItemPtr>>(),
                   [&]() -> std::optional<std::vector<ZVVodUpdateItemPtr>> {
                       // The flag is lowered before the request, so while it runs, or if it ends
                       // in an exception, hasEpisodeUpdate does not keep reporting the result of
                       // an earlier check.
                       setEpisodeUpdate(false);
                       std::vector<std::string> ids;
                       // Null favourites and those without an id are left out of the question, and
                       // the loop below has to skip them again because it walks the whole list.
                       for (const auto& favorite : favorites)
                           if (favorite && favorite->programID) ids.push_back(*favorite->programID);
                       auto totals = getTotalEpisodes(ids, error);
                       bool anyUpdate = false;
                       if (totals) {
                           for (const auto& record : *totals) {
                               for (const auto& favorite : favorites) {
                                   // The favourite's id is known to be present by the third test,
                                   // so a record without an id matches nothing and keeps a gain of
                                   // 0.
                                   if (!favorite || !favorite->programID || favorite->programID != record->programId)
                                       continue;
                                   // A programme with 12 episodes now and 10 when stored gained 2
                                   // and raises the flag; one that went from 10 to 9 gets -1 and
                                   // does not. If several favourites share an id, the record keeps
                                   // the difference of the last one, while one positive difference
                                   // is enough for the flag.
                                   record->updatedEpisodes = record->totalEpisodes - favorite->totalEpisode;
                                   if (record->updatedEpisodes >= 1) anyUpdate = true;
                               }
                           }
                       }
                       setEpisodeUpdate(anyUpdate);
                       // Stored only after the gains are worked out, since the stored list and the
                       // returned one share their records. A failed request stores nullopt and so
                       // replaces the totals of an earlier check.
                       setArrEpisodesUpdate(totals);
                       return totals;
                   });
}

std::optional<std::vector<ZVRecommendProgramPtr>> ZVVodUtil::getRecommendPrograms(core::ErrorPtr* error) {
    return zvGuard("getRecommendPrograms", std::optional<std::vector<ZVRecommendProgramPtr>>(),
                   [&]() -> std::optional<std::vector<ZVRecommendProgramPtr>> {
                       auto reply = send("getRecommendPrograms", &ZVNetworkUtil_Vod::getRecommendPrograms,
                                         Json::object(), error);
                       if (!reply) return std::nullopt;
                       const Json* data = core::json::find(*reply, "data");
                       // Missing or empty "data" gives nullopt, whereas data that merely lacks the
                       // list of recommendations gives an empty list below.
                       if (!data || !isUsableObject(*data)) return std::nullopt;
                       std::vector<ZVRecommendProgramPtr> out;
                       const Json* list = core::json::find(*data, "recommendPrograms");
                       if (!isUsableArray(list)) return out;
                       for (const Json& element : *list) {
                           if (!isUsableObject(element)) continue;
                           auto program = std::make_shared<ZVRecommendProgram>();
                           // These are read strictly, so an id sent as a number is absent in the
                           // model. The entry itself is kept even if none of the three texts can
                           // be used.
                           program->programId = usableText(element, "programId");
                           program->programName = usableText(element, "programName");
                           program->imageUrl = usableText(element, "imageUrl");
                           out.push_back(std::move(program));
                       }
                       return out;
                   });
}

std::vector<ZVVodColumnFilterListPtr> ZVVodUtil::getColumnFilterList(const std::optional<std::string>& columnId,
                                                                     core::ErrorPtr* error) {
    return zvGuard("getColumnFilterList", [&]() -> std::vector<ZVVodColumnFilterListPtr> {
        std::vector<ZVVodColumnFilterListPtr> out;
        // The result is a plain vector, so a missing column id, a failed request and a column
        // without filters all look the same to the caller; only a transport failure also sets the
        // error.
        if (!isUsableText(columnId)) return out;
        auto reply = send("getColumnFilterList", &ZVNetworkUtil_Vod::getColumnFilterList,
                          Json{{"columnInfoID", *columnId}}, error);
        if (!reply) return out;
        const Json* data = core::json::find(*reply, "data");
        if (!data || !isUsableObject(*data)) return out;
        // The list is nested under the same name twice, as "data" within "data".
        const Json* list = core::json::find(*data, "data");
        if (!isUsableArray(list)) return out;
        for (const Json& element : *list) {
            if (!isUsableObject(element)) continue;
            if (auto filter = toVodColumnFilterList(element)) out.push_back(std::move(filter));
        }
        return out;
    });
}

namespace {

// Only a plain host name or IPv4 literal may replace the play URL's host:
// the answer comes over plain HTTP and must not inject a path, credentials,
// a port or a query.
bool isPlainHost(std::string_view host) {
    // 253 characters is the longest a host name can be in DNS.
    if (host.empty() || host.size() > 253) return false;
    // "node-1.cdn" passes. "node:8080", "node/path" and "user@node" fail on the colon, slash and
    // at sign, and an IPv6 literal fails on its colons as well.
    for (char c : host)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    return true;
}

}  // namespace

std::string ZVVodUtil::getProgramLoadBalancerAddress(const std::string& url) {
    return zvGuard("getProgramLoadBalancerAddress", std::string(), [&]() -> std::string {
        const std::vector<std::string> parts = splitAny(url, "/");
        if (parts.size() < 3) return url;
        const std::string& authority = parts[2];
        if (authority.empty()) return url;

        net::HttpRequest request;
        request.method = "POST";
        request.url = "http://" + authority + "/loadbalancer";
        // The caller waits for this request, so the limit bounds how long the lookup can hold up
        // playing. After a timeout or another network error the URL is simply used as it was.
        request.timeoutSeconds = 2;
        request.followRedirects = false;
        net::HttpResponse response = net::HttpClient::perform(request);
        if (response.error) {
            core::log::info("get balance net error:" + response.error->localizedDescription);
            return url;
        }
        core::log::info("program loadbalance return:" + response.body);
        // The answer is expected in the form name=host, and the part after the first "=" is taken
        // and trimmed. An answer without "=" leaves a single part and keeps the old URL.
        const std::vector<std::string> answer = splitAny(response.body, "=");
        if (answer.size() < 2) return url;
        const std::string newHost = core::text::trim(answer[1]);
        if (!isPlainHost(newHost)) {
            core::log::info("loadbalance answer is no host name; url kept");
            return url;
        }

        // The old host is the authority up to its port; only that span of
        // the URL is replaced (the same text elsewhere in the path stays).
        const std::string oldHost = splitAny(authority, ":")[0];
        const size_t authorityAt = parts[0].size() + 1 + parts[1].size() + 1;
        std::string rewritten = url;
        rewritten.replace(authorityAt, oldHost.size(), newHost);
        core::log::info("after loadbalance program:" + rewritten);
        return rewritten;
    });
}
