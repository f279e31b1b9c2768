/*
 * Fetches adverts and notices and turns the JSON replies into model objects. The portal list is
 * sorted into kinds and kept in dicAdAll_ under mutex_, where an empty map means that nothing has
 * been fetched yet. Advert-server and notice calls keep nothing: they read a base address from the
 * configuration, append the query pairs, run a GET, parse the body and convert its entries,
 * skipping those that give no object. The list and notice calls turn a failure into an empty list,
 * while the start-up call can hand the error back.
 */
#include "home/ZVAdvertiseUtil.h"

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVLog.h"
#include "home/HomeReplies.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "portal/ZVNetworkUtil+Advertisement.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

using core::Json;
using namespace zvhome;

namespace {

// A query key or value: only the unreserved characters stay as they are.
std::string queryComponent(std::string_view text) { return core::text::percentEscapeAllowing(text, "-._~"); }

bool isWebAddress(const std::string& address) { return ZVCommonUtil::isWebAddress(address); }

// The address as logged: no query, which carries the user.
std::string withoutQuery(const std::string& address) { return address.substr(0, address.find('?')); }

// One entry of the configuration: the stored "config", else a fetch of the
// whole configuration (its error ignored).
std::string configEntry(const std::string& key) {
    std::optional<Json> config = ZVPreferenceUtil::getGlobalDictKey("config");
    // The fetch runs just when no dictionary is stored. A stored one that lacks the key gives ""
    // without a fetch, and callers treat that as no address.
    if (!config) config = ZVSystemUtil::sharedSingleton().getConfig(ZVSystemUtil::kConfigAllKey);
    if (!config) return "";
    return core::json::scalarText(core::json::find(*config, key)).value_or("");
}

// An unset key and a stored empty string both come back as "", so callers need a single empty()
// test.
std::string presentGlobal(const char* key) { return ZVPreferenceUtil::getGlobalKey(key).value_or(""); }

// The reply body of a GET, or nothing and the error.
std::optional<std::string> get(const char* operation, const std::string& address, core::ErrorPtr* error) {
    net::HttpRequest request;
    request.url = address;
    request.timeoutSeconds = core::settings::number("advert.timeoutSeconds", 10);
    // A redirect target has to pass the same test as the configured address, so a reply cannot
    // lead the request to another scheme.
    request.onRedirect = [](const std::string& url) { return isWebAddress(url); };
    const net::HttpResponse response = net::HttpClient::perform(request);
    if (response.error || !response.ok()) {
        // A reply with a bad status may carry no error of its own, so one is made: a 404 gives
        // BadServerResponse with the text "HTTP status 404". A caller that passed an error pointer
        // therefore finds it set whenever nothing is returned.
        core::ErrorPtr failure = response.error;
        if (!failure)
            failure = std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::BadServerResponse,
                                                    "HTTP status " + std::to_string(response.status));
        core::log::info(std::string(operation) + " " + withoutQuery(address) +
                        " failed: " + failure->localizedDescription);
        if (error) *error = failure;
        return std::nullopt;
    }
    return response.body;
}

std::optional<Json> parseBody(const std::string& body) { return core::json::parse(body); }

// Picks one of four slot ids by device and type. Just the exact text "1" selects a "first" id;
// "2", "x" and "" all select the other. For the channel call on a phone, "1" gives "27" and "2"
// gives "28".
std::string slotId(const char* padFirst, const char* padOther, const char* phoneFirst, const char* phoneOther,
                   const std::string& type) {
    const bool first = type == "1";
    if (core::isPad()) return first ? padFirst : padOther;
    return first ? phoneFirst : phoneOther;
}

// Leaves the pair out when nobody is stored as the user, so the server never sees an empty userId.
// The pair goes to the end, so call this after the fixed pairs to keep the order sent.
void addUser(ZVAdvertiseUtil::QueryPairs& pairs) {
    const std::string user = presentGlobal("user_current");
    if (!user.empty()) pairs.emplace_back("userId", user);
}

}  // namespace

ZVAdvertiseUtil& ZVAdvertiseUtil::sharedSingleton() {
    // The instance is created on first use, which C++ makes thread-safe, and is never deleted.
    // Threads still running at exit can thus go on using its mutex and list.
    static ZVAdvertiseUtil* instance = new ZVAdvertiseUtil();
    return *instance;
}

void ZVAdvertiseUtil::resetForTests() {
    std::lock_guard lock(mutex_);
    // Clearing the map brings back the "not fetched" state, so the next cached getter asks the
    // portal again.
    dicAdAll_.clear();
}

std::string ZVAdvertiseUtil::buildAddress(const std::string& base, const QueryPairs& pairs) {
    std::string address = ZVCommonUtil::escapeUrlAddress(base);
    bool first = true;
    for (const auto& [key, value] : pairs) {
        address += first ? "?" : "&";
        address += queryComponent(key) + "=" + queryComponent(value);
        first = false;
    }
    return address;
}

// ---- the portal's list ----

ZVAdvertiseUtil::AdvertKinds ZVAdvertiseUtil::kindsOfPortalReply(const Json& reply) {
    // All four kinds are present from the start, even when the reply has no list. This makes the
    // map of a successful fetch non-empty, which is how the cache tells "fetched, but no adverts"
    // from "not fetched".
    AdvertKinds kinds = {{kRecommend, {}}, {kPlayerBegin, {}}, {kPlayerPause, {}}, {kPlayerBeginVideo, {}}};
    const Json* list = dataMember(reply, "advertisements");
    if (!list || !list->is_array()) return kinds;
    for (const Json& entry : *list) {
        ZVAdvertisementPtr advert = ZVAdvertisement::toAdvertisement(entry);
        if (!advert) continue;
        // adType is text, so it is converted before the switch. Types without a case, such as "4"
        // or "5", are dropped.
        switch (core::text::integerValue(advert->adType)) {
        case 1: kinds[kRecommend].push_back(advert); break;
        case 2: kinds[kPlayerBegin].push_back(advert); break;
        case 3: kinds[kPlayerPause].push_back(advert); break;
        case 6: kinds[kPlayerBeginVideo].push_back(advert); break;
        default: break;
        }
    }
    return kinds;
}

std::optional<ZVAdvertiseUtil::AdvertKinds> ZVAdvertiseUtil::getAdvertisementList(core::ErrorPtr* error) {
    return zvGuard(
        "getAdvertisementList", std::optional<AdvertKinds>(AdvertKinds()), [&]() -> std::optional<AdvertKinds> {
            auto reply = replyObject(ZVNetworkUtil_Advertisement::getAdvertisementList(Json::object()), error);
            // Leaving before the assignment below keeps the earlier list in place when a fetch
            // fails.
            if (!reply) return std::nullopt;
            AdvertKinds kinds = kindsOfPortalReply(*reply);
            // The lock is taken after the request and the parsing, so readers do not wait for the
            // network. The whole map is replaced at once, and no reader sees a half-filled one.
            std::lock_guard lock(mutex_);
            dicAdAll_ = kinds;
            return kinds;
        });
}

std::optional<ZVAdvertiseUtil::AdvertKinds> ZVAdvertiseUtil::getAdvertisementListCached(core::ErrorPtr* error) {
    {
        // The inner block frees the mutex before getAdvertisementList locks it again; std::mutex
        // is not recursive, so holding it across that call would deadlock. Two threads that both
        // find the map empty may both fetch, and the later result stays.
        std::lock_guard lock(mutex_);
        if (!dicAdAll_.empty()) return dicAdAll_;
    }
    return getAdvertisementList(error);
}

std::optional<std::vector<ZVAdvertisementPtr>> ZVAdvertiseUtil::kindOfCached(const char* kind) {
    core::ErrorPtr ignored;
    // Run just to fill dicAdAll_; the result is then read from the member under the lock. After a
    // failed first fetch the map is still empty and the caller gets nothing, whereas a fetched
    // kind without adverts gives an empty vector.
    getAdvertisementListCached(&ignored);
    std::lock_guard lock(mutex_);
    if (dicAdAll_.empty()) return std::nullopt;
    auto it = dicAdAll_.find(kind);
    if (it == dicAdAll_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<ZVAdvertisementPtr>> ZVAdvertiseUtil::getAdPlayerBeginList() {
    return kindOfCached(kPlayerBegin);
}
std::optional<std::vector<ZVAdvertisementPtr>> ZVAdvertiseUtil::getAdPlayerPauseList() {
    return kindOfCached(kPlayerPause);
}
std::optional<std::vector<ZVAdvertisementPtr>> ZVAdvertiseUtil::getVideoAdPlayerBeginList() {
    return kindOfCached(kPlayerBeginVideo);
}

bool ZVAdvertiseUtil::isGotVideoAd() const {
    std::lock_guard lock(mutex_);
    // Uses find, since an inserted key would make the map non-empty and pass for a fetched list.
    auto it = dicAdAll_.find(kPlayerBeginVideo);
    return it != dicAdAll_.end() && !it->second.empty();
}

ZVAdvertiseUtil::AdvertKinds ZVAdvertiseUtil::dicAdAll() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while another thread replaces
    // the list.
    return dicAdAll_;
}

// ---- the advert server ----

std::vector<ZVAdvertisementPtr> ZVAdvertiseUtil::advertsOfListReply(const Json& reply,
                                                                    const std::string& creativeBase) {
    std::vector<ZVAdvertisementPtr> adverts;
    if (!reply.is_object()) return adverts;
    // The creative type stands once in the reply, beside "adList", and is copied into each advert.
    // A number is accepted too: 3 becomes "3".
    const std::string creativeType = core::json::scalarText(core::json::find(reply, "creativeType")).value_or("");
    const Json* list = core::json::find(reply, "adList");
    if (!list || !list->is_array()) return adverts;
    for (const Json& creative : *list) {
        ZVAdvertisementPtr advert = ZVAdvertisement::toAdvertisementNew(creative, creativeBase);
        if (!advert) continue;
        advert->adType = creativeType;
        adverts.push_back(std::move(advert));
    }
    return adverts;
}

// Shared path of the four list calls. A missing address, a failed request and an unreadable body
// all end in an empty vector, so callers cannot tell them from a reply without adverts; the first
// two leave a log line.
std::vector<ZVAdvertisementPtr> ZVAdvertiseUtil::requestList(const char* operation, const QueryPairs& pairs) {
    return zvGuard(operation, [&]() -> std::vector<ZVAdvertisementPtr> {
        const std::string base = configEntry("207");
        if (base.empty() || !isWebAddress(base)) {
            core::log::info(std::string(operation) + ": no advert server address");
            return {};
        }
        const std::string address = buildAddress(base, pairs);
        auto body = get(operation, address, nullptr);
        if (!body) return {};
        auto reply = parseBody(*body);
        if (!reply) return {};
        return advertsOfListReply(*reply, configEntry("209"));
    });
}

std::vector<ZVAdvertisementPtr> ZVAdvertiseUtil::getAdRecommendList() {
    QueryPairs pairs = {{"bizId", "4"}, {"hostOpptId", core::isPad() ? "17" : "32"}};
    addUser(pairs);
    return requestList("getAdRecommendList", pairs);
}

std::vector<ZVAdvertisementPtr> ZVAdvertiseUtil::getAdvertisementListWithChannelId(const std::string& channelId,
                                                                                   const std::string& type) {
    QueryPairs pairs = {{"bizId", "2"}, {"hostOpptId", slotId("21", "18", "27", "28", type)}, {"channelId", channelId}};
    addUser(pairs);
    // The region is added for the channel call alone, after the user, and left out when it is
    // empty.
    const std::string region = presentGlobal("user_location_code");
    if (!region.empty()) pairs.emplace_back("regioncode", region);
    return requestList("getAdvertisementListWithChannelId", pairs);
}

std::vector<ZVAdvertisementPtr> ZVAdvertiseUtil::getAdvertisementListWithColumnId(const std::string& columnId,
                                                                                  const std::string& type) {
    QueryPairs pairs = {{"bizId", "1"}, {"hostOpptId", slotId("8", "4", "5", "9", type)}, {"columnId", columnId}};
    addUser(pairs);
    return requestList("getAdvertisementListWithColumnId", pairs);
}

std::vector<ZVAdvertisementPtr> ZVAdvertiseUtil::getAdvertisementListWithAbsTime(const std::string& absTime,
                                                                                 const std::string& channelId,
                                                                                 const std::string& type) {
    QueryPairs pairs = {{"bizId", "3"},
                        {"hostOpptId", slotId("22", "19", "38", "39", type)},
                        {"channelId", channelId},
                        {"absTime", absTime}};
    addUser(pairs);
    return requestList("getAdvertisementListWithAbsTime", pairs);
}

Json ZVAdvertiseUtil::startUpResult(const Json& reply, const std::string& creativeBase) {
    if (!reply.is_object()) return Json::object();
    Json result = reply;
    // An empty object goes back unchanged, without "adListNew". Any other object gets that key, as
    // an empty array if "adList" is missing or holds nothing usable, while its own members stay as
    // they were.
    if (reply.empty()) return result;
    Json adverts = Json::array();
    const Json* list = core::json::find(reply, "adList");
    if (list && list->is_array()) {
        for (const Json& creative : *list) {
            ZVAdvertisementPtr advert = ZVAdvertisement::toAdvertisementNew(creative, creativeBase);
            if (!advert) continue;
            adverts.push_back(Json{{"adID", advert->adID},
                                   {"adTitle", advert->adTitle},
                                   {"adShowUrl", advert->adShowUrl},
                                   {"adTargetUrl", advert->adTargetUrl},
                                   {"adDuration", advert->adDuration}});
        }
    }
    result["adListNew"] = std::move(adverts);
    return result;
}

// Has three outcomes: nothing plus the error when the request fails, {} when there is no usable
// address or the body is not JSON, and otherwise the extended reply. Callers must check the
// optional before reading it.
std::optional<Json> ZVAdvertiseUtil::getAdvertisementStartUp(core::ErrorPtr* error) {
    return zvGuard("getAdvertisementStartUp", std::optional<Json>(Json::object()), [&]() -> std::optional<Json> {
        const std::string base = configEntry("207");
        if (base.empty() || !isWebAddress(base)) {
            core::log::info("getAdvertisementStartUp: no advert server address");
            return Json::object();
        }
        QueryPairs pairs = {{"bizId", "4"}, {"hostOpptId", core::isPad() ? "33" : "31"}};
        addUser(pairs);
        auto body = get("getAdvertisementStartUp", buildAddress(base, pairs), error);
        if (!body) return std::nullopt;
        auto reply = parseBody(*body);
        if (!reply) return Json::object();
        return startUpResult(*reply, configEntry("209"));
    });
}

// ---- notices ----

ZVNoticeInfomationPtr ZVAdvertiseUtil::toNoticeInfo(const Json& entry) {
    if (!entry.is_object() || entry.empty()) return nullptr;
    auto notice = std::make_shared<ZVNoticeInfomation>();
    notice->noticeID = textOr(entry, "noticeId");
    notice->noticeTitle = textOr(entry, "noticeTitle");
    notice->noticeContent = textOr(entry, "noticeContent");
    // The level and the count are read as integers even from text, so "3" and 3 both give 3.
    notice->levelID = core::json::integerValue(core::json::find(entry, "levelId"));
    notice->levelName = textOr(entry, "levelName");
    notice->showNum = core::json::integerValue(core::json::find(entry, "showNum"));
    notice->startTime = textOr(entry, "startTime");
    notice->endTime = textOr(entry, "endTime");
    return notice;
}

std::vector<ZVNoticeInfomationPtr> ZVAdvertiseUtil::noticesOfReply(const Json& reply) {
    std::vector<ZVNoticeInfomationPtr> notices;
    // An object or a scalar gives no notices. Within an array, entries such as {}, null or 7 are
    // skipped and the others keep their order.
    if (!reply.is_array()) return notices;
    for (const Json& entry : reply)
        if (auto notice = toNoticeInfo(entry)) notices.push_back(std::move(notice));
    return notices;
}

std::vector<ZVNoticeInfomationPtr> ZVAdvertiseUtil::getNoticeInfos(const std::string& positionId,
                                                                   const std::string& userId,
                                                                   const std::string& noticeId) {
    return zvGuard("getNoticeInfos", [&]() -> std::vector<ZVNoticeInfomationPtr> {
        const std::string base = configEntry("208");
        if (base.empty() || !isWebAddress(base)) {
            core::log::info("getNoticeInfos: no notice service address");
            return {};
        }
        QueryPairs pairs = {{"noticeType", "1"},
                            {"platformType", core::isPad() ? "4" : "3"},
                            {"positionId", positionId},
                            {"noticeId", noticeId}};
        // The user comes from the parameter here, not from the stored "user_current". An empty
        // noticeId is still sent, unlike an empty userId.
        if (!userId.empty()) pairs.emplace_back("userId", userId);
        auto body = get("getNoticeInfos", buildAddress(base, pairs), nullptr);
        if (!body) return {};
        auto reply = parseBody(*body);
        if (!reply) return {};
        return noticesOfReply(*reply);
    });
}

std::string ZVAdvertiseUtil::getFullTargetUrlAddUserId(const std::string& target) {
    std::string user = presentGlobal("user_current");
    if (user.empty()) user = "freeuser";
    return target + (target.find('?') != std::string::npos ? "&userid=" : "?userid=") + queryComponent(user);
}
