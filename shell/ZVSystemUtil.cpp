/*
 * Asks the portal for system data, such as configuration, regions, resolution bitrates and server
 * time, and turns the JSON replies into plain values, reporting failures through an optional error
 * slot. One mutex guards the in-memory configuration, regions, clock offset and epoch; it is held
 * for short copies and never across a request. Background work holds a handle tied to the epoch,
 * so replacing the epoch cancels what was posted earlier. The play-right check works differently:
 * it takes a service address from the configuration, posts a form there and reads key=value lines,
 * which checkServiceRight then narrows down to one service.
 */
#include "shell/ZVSystemUtil.h"

#include <set>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "foundation/ZVLog.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/BindWeak.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "portal/ZVNetworkHostUtil.h"
#include "portal/ZVNetworkUtil.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

constexpr const char* kServerTimeFormat = "yyyyMMddHHmmss";

void setError(core::ErrorPtr* slot, core::ErrorPtr error) {
    // The slot is optional: background callers pass null and the error is dropped.
    if (slot) *slot = std::move(error);
}

core::ErrorPtr badReply(const std::string& description) {
    return std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::BadServerResponse, description);
}

bool statusOk(const core::Json& reply) {
    const core::Json* status = core::json::find(reply, "status");
    // A reply without a status counts as refused, the same as one with a status other than "0".
    return status && core::json::stringValue(*status) == "0";
}

const core::Json* dataOf(const core::Json& reply) { return core::json::find(reply, "data"); }

// A usable reply: status "0" with an object as data. Otherwise the error says why.
const core::Json* okData(const ZVNetworkResult& result, core::ErrorPtr* error) {
    if (result.isError()) {
        setError(error, result.error());
        return nullptr;
    }
    // The shape is tested before json() is dereferenced below, so this order must stay.
    if (!result.isDictionary()) {
        setError(error, badReply("the portal's reply is unreadable"));
        return nullptr;
    }
    const core::Json& reply = *result.json();
    if (!statusOk(reply)) {
        std::string message = core::json::stringValue(reply, "errorMessage");
        // The portal's own message is preferred; the fixed text stands in when there is none.
        setError(error, badReply(message.empty() ? "the portal refused the request" : message));
        return nullptr;
    }
    const core::Json* data = dataOf(reply);
    if (!data || !data->is_object()) {
        setError(error, badReply("the portal's reply holds no data"));
        return nullptr;
    }
    // The pointer reaches into the JSON held by result, so a caller must keep result alive for as
    // long as it reads the data.
    return data;
}

// Each character of separators splits on its own, and empty items are kept: "a,,b" gives "a", ""
// and "b", and an empty text gives one empty item. Callers trim or skip what they cannot use.
std::vector<std::string> splitItems(const std::string& text, const std::string& separators) {
    std::vector<std::string> items;
    std::string current;
    for (char c : text) {
        if (separators.find(c) != std::string::npos) {
            items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    items.push_back(current);
    return items;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The tablet shows the richest picture, the phone the lightest; among equal
// ranks the earliest wins.
std::string imageForDevice(const core::Json* images) {
    if (!images) return "";
    if (images->is_string()) return images->get<std::string>();
    if (!images->is_array() || images->empty()) return "";
    // The ranks are the bitrates that getSupportedResolution stored, keyed by resolution id. With
    // ranks 500 for "1" and 2000 for "2", a tablet takes the picture under "2" and a phone the one
    // under "1". If nothing was stored, all ranks are 0 and the first usable picture is taken.
    core::Json ranks = ZVPreferenceUtil::getGlobalDictKey(zvpref::kSupportedResolution).value_or(core::Json::object());
    auto rankOf = [&](const std::string& id) -> long long {
        const core::Json* r = core::json::find(ranks, id);
        // An id without a stored bitrate ranks 0, below the known positive ones.
        return r ? core::json::integerValue(*r) : 0;
    };
    bool pad = core::isPad();
    std::string chosen;
    long long best = 0;
    bool have = false;
    for (const core::Json& element : *images) {
        if (!element.is_object() || element.empty()) continue;
        // An element is read as a single pair of resolution id and picture address; further pairs
        // in it are ignored.
        auto first = element.begin();
        long long rank = rankOf(first.key());
        // The have flag admits the first element whatever its rank. Without it a phone would
        // compare with the starting 0, and a rank of 500 would never be chosen.
        if (!have || (pad ? rank > best : rank < best)) {
            chosen = core::json::stringValue(first.value());
            best = rank;
            have = true;
        }
    }
    return chosen;
}

}  // namespace

ZVSystemUtil::ZVSystemUtil() {}

ZVSystemUtil& ZVSystemUtil::sharedSingleton() {
    // Lives for the whole process: work on global queues may still refer to it at exit.
    static ZVSystemUtil* instance = new ZVSystemUtil();
    static std::once_flag seams;
    // The host code gets its configuration lookup on the first use of the singleton. The callback
    // asks for the singleton only when it runs, not while it is being installed.
    std::call_once(seams, [] { installConfigurationLookup(); });
    return *instance;
}

void ZVSystemUtil::resetForTests() {
    ZVSystemUtil& util = sharedSingleton();
    {
        std::lock_guard<std::mutex> lock(util.mutex_);
        // Only the memory copy is emptied. Preferences stay, so configEntry can still answer from
        // the configuration stored there.
        util.config_ = core::Json::object();
        util.locations_.clear();
        util.serverOffset_ = kUnknownServerOffset;
        // Work posted before the reset finds its handle expired and does nothing.
        util.epoch_ = std::make_shared<const bool>(true);
    }
    // The call_once in sharedSingleton will not run again, so a lookup that a test has replaced is
    // put back here.
    installConfigurationLookup();
}

std::shared_ptr<ZVSystemUtil> ZVSystemUtil::current() {
    // The lock is needed because resetForTests swaps the epoch. Work bound weakly to the handle
    // expires when the old epoch loses its last owner.
    std::lock_guard<std::mutex> lock(mutex_);
    // The instance itself is never freed; the handle shares the epoch's life.
    return std::shared_ptr<ZVSystemUtil>(epoch_, this);
}

void ZVSystemUtil::installConfigurationLookup() {
    ZVNetworkHostUtil::setConfigurationLookup(
        [](const std::string& key) { return ZVSystemUtil::sharedSingleton().configEntry(key); });
}

// ---- configuration -----------------------------------------------------------

std::optional<core::Json> ZVSystemUtil::getConfig(const std::string& key, core::ErrorPtr* error) {
    return zvGuard("getConfig", std::optional<core::Json>(), [&]() -> std::optional<core::Json> {
        ZVNetworkResult result = ZVNetworkUtil::sendRequest("getConfig", core::Json{{"key", key}});
        const core::Json* data = okData(result, error);
        if (!data) return std::nullopt;
        core::Json config = *data;
        // Only the whole dictionary may stand for the configuration.
        if (key != kConfigAllKey) return config;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            config_ = config;
        }
        // The stored copy lets configEntry answer before the first fetch of a later run has come
        // back.
        ZVPreferenceUtil::setGlobalDictKey(zvpref::kConfig, config);
        // The grouped-episode columns are read from their own preference.
        const core::Json* grouped = core::json::find(config, "32");
        // If the entry is missing or is not a string, the column ids stored earlier stay in force.
        if (grouped && grouped->is_string()) {
            // Items are trimmed and empty ones dropped, so "12, ,15" is stored as the array "12",
            // "15".
            core::Json ids = core::Json::array();
            for (const std::string& id : splitItems(grouped->get<std::string>(), ","))
                if (std::string t = core::text::trim(id); !t.empty()) ids.push_back(t);
            ZVPreferenceUtil::setGlobalArrayKey(zvpref::kVodEpisodeGroupColumnId, ids);
        }
        return config;
    });
}

// Returns the whole dictionary, not the entry for the key, so callers still look the key up in it.
// Asking for kConfigAllKey skips the cache and always sends a request, and so does a key the cache
// lacks. A failed fetch gives an empty object.
core::Json ZVSystemUtil::getConfigUseCache(const std::string& key, core::ErrorPtr* error) {
    if (key != kConfigAllKey) {
        // The inner scope releases the mutex before getConfig runs. getConfig takes the same
        // mutex, which is not recursive, so holding it here would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (config_.contains(key)) return config_;
    }
    return getConfig(kConfigAllKey, error).value_or(core::Json::object());
}

core::Json ZVSystemUtil::getConfigAllNoRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

// Answers from memory first and from preferences second, without sending a request, so the host
// lookup can call it at any time. A value that is not a string counts as absent.
std::optional<std::string> ZVSystemUtil::configEntry(const std::string& key) const {
    core::Json config;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A copy is taken so that the preference read below happens with the mutex free.
        config = config_;
    }
    if (!config.contains(key))
        config = ZVPreferenceUtil::getGlobalDictKey(zvpref::kConfig).value_or(core::Json::object());
    const core::Json* v = core::json::find(config, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

void ZVSystemUtil::refreshConfigInBackground() {
    // kConfigAllKey makes this a real fetch even when the cache is filled. The returned dictionary
    // is ignored; what matters is that getConfig stores it.
    core::dispatch::global().async(
        core::bindWeak(current(), [](ZVSystemUtil& util) { util.getConfigUseCache(kConfigAllKey, nullptr); }));
}

// ---- portal address ----------------------------------------------------------

std::vector<std::string> ZVSystemUtil::portalAddressCandidates() const {
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto add = [&](std::string address) {
        address = core::text::trim(address);
        // insert reports false for an address already seen, so a duplicate keeps its earliest
        // place. With host A, default B and failover "B, C" the list is A, B, C.
        if (address.empty() || !seen.insert(address).second) return;
        out.push_back(address);
    };
    add(ZVNetworkHostUtil::networkHost());
    add(ZVNetworkHostUtil::defaultNetworkHost());
    // The setting may be an array of strings or one comma-separated string. Other types are
    // ignored, and so are array elements that are not strings.
    auto more = core::settings::value("portal.failoverAddresses");
    if (more && more->is_array()) {
        for (const core::Json& a : *more)
            if (a.is_string()) add(a.get<std::string>());
    } else if (more && more->is_string()) {
        for (const std::string& a : splitItems(more->get<std::string>(), ",")) add(a);
    }
    return out;
}

std::string ZVSystemUtil::checkPortalAddressWithFailover(core::ErrorPtr* error) {
    return zvGuard("checkPortalAddressWithFailover", std::string(), [&] {
        // The probe is built from the same method and parameters that getServerTime sends.
        core::Json probe = ZVNetworkUtil::makeRequest("getServerTime", core::Json{{"dateFormat", kServerTimeFormat}});
        std::vector<std::string> candidates = portalAddressCandidates();
        std::string chosen = ZVNetworkHostUtil::selectNetworkHost(candidates, probe);
        // An empty string means that no candidate answered, and only then is the error filled in.
        if (chosen.empty()) {
            setError(error, std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::CannotConnectToHost,
                                                          "no portal address answers"));
            core::log::infof("portal address check: none of %zu addresses answers", candidates.size());
        } else {
            core::log::info("portal address in use: " + chosen);
        }
        return chosen;
    });
}

// ---- regions -------------------------------------------------------------------

std::optional<std::vector<ZVLocationPtr>> ZVSystemUtil::getLocationList(core::ErrorPtr* error) {
    using List = std::optional<std::vector<ZVLocationPtr>>;
    return zvGuard("getLocationList", List(), [&]() -> List {
        ZVNetworkResult result = ZVNetworkUtil::sendRequest("getLocationList", std::nullopt);
        const core::Json* data = okData(result, error);
        // Returning here leaves the regions of the last good reply in the cache.
        if (!data) return std::nullopt;
        std::vector<ZVLocationPtr> list;
        // A good reply without a locations array still counts as success, and it replaces the
        // cached regions with an empty list.
        const core::Json* entries = core::json::find(*data, "locations");
        if (entries && entries->is_array()) {
            for (const core::Json& e : *entries) {
                if (!e.is_object()) continue;
                auto location = std::make_shared<ZVLocation>();
                location->name = core::json::stringValue(e, "name");
                location->code = core::json::stringValue(e, "code");
                list.push_back(location);
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        locations_ = list;
        return list;
    });
}

std::vector<ZVLocationPtr> ZVSystemUtil::getLocationListForShow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The vector is a copy, but its location objects are shared with the cache, so a caller that
    // changes one changes it for everyone.
    return locations_;
}

bool ZVSystemUtil::ensureLocationStored(core::ErrorPtr* error) {
    // The return value is ignored on purpose: a stored code, or regions cached earlier, can still
    // satisfy the method. It may therefore return true with the error slot filled.
    getLocationList(error);
    // A region already stored is never replaced, even if the new list no longer contains it.
    if (!ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode).value_or("").empty()) return true;
    for (const ZVLocationPtr& location : getLocationListForShow()) {
        // A region without a code would leave the client without one.
        if (location->code.empty()) continue;
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationCode, location->code);
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationName, location->name);
        return true;
    }
    return false;
}

// ---- supported resolutions ---------------------------------------------------

std::optional<core::Json> ZVSystemUtil::getSupportedResolution(core::ErrorPtr* error) {
    return zvGuard("getSupportedResolution", std::optional<core::Json>(), [&]() -> std::optional<core::Json> {
        ZVNetworkResult result = ZVNetworkUtil::sendRequest("getSupportedResolution", std::nullopt);
        const core::Json* data = okData(result, error);
        if (!data) return std::nullopt;
        core::Json levels = core::Json::object();
        const core::Json* list = core::json::find(*data, "resolutions");
        if (list && list->is_array()) {
            for (const core::Json& r : *list) {
                if (!r.is_object()) continue;
                std::string id = core::json::stringValue(r, "resolutionId");
                if (id.empty()) continue;
                // The bitrate is kept as text and turned into a number only when imageForDevice
                // ranks pictures. If an id comes twice, the later entry wins.
                levels[id] = core::json::stringValue(r, "bitrate");
            }
        }
        // An empty result is stored as well and replaces the earlier levels.
        ZVPreferenceUtil::setGlobalDictKey(zvpref::kSupportedResolution, levels);
        return levels;
    });
}

// ---- server clock ------------------------------------------------------------

double ZVSystemUtil::serverOffset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serverOffset_;
}

std::optional<std::string> ZVSystemUtil::getServerTime(core::ErrorPtr* error) {
    return zvGuard("getServerTime", std::optional<std::string>(std::string()), [&]() -> std::optional<std::string> {
        ZVNetworkResult result =
            ZVNetworkUtil::sendRequest("getServerTime", core::Json{{"dateFormat", kServerTimeFormat}});
        if (result.isError()) {
            setError(error, result.error());
            return std::nullopt;
        }
        if (!result.isDictionary()) {
            setError(error, badReply("the portal's reply is unreadable"));
            return std::nullopt;
        }
        const core::Json* data = dataOf(*result.json());
        const core::Json* time = data ? core::json::find(*data, "serverTime") : nullptr;
        // What makes the reply good here is a serverTime string. Its length and digits are left to
        // the caller, and getTimeIntervalBetweenServer tests both.
        if (!time || !time->is_string()) {
            setError(error, badReply("the portal's reply holds no time"));
            return std::nullopt;
        }
        return time->get<std::string>();
    });
}

// With a known offset the handler runs at once on the caller's thread. Otherwise the request runs
// on a global queue and the handler on the main queue. If the request fails or the answer cannot
// be parsed, the handler is not called at all, so callers must not wait for it.
void ZVSystemUtil::getTimeIntervalBetweenServer(ServerTimeHandler handler) {
    if (!handler) return;
    double offset = serverOffset();
    // The exact comparison of doubles works because the marker is only ever assigned, never the
    // result of arithmetic on the clock.
    if (offset != kUnknownServerOffset) {
        // The offset is server time minus local time. If the server read 1090 when the local clock
        // read 1000, the offset is 90, and at local 2000 the server time is taken as 2090.
        double server = core::nowWall() + offset;
        handler(ZVTimeUtil::formatFullDateFromDate(server), offset, server);
        return;
    }
    core::dispatch::global().async(core::bindWeak(current(), [handler](ZVSystemUtil& util) {
        std::optional<std::string> answer = util.getServerTime(nullptr);
        core::dispatch::main().async(core::bindWeak(util.current(), [handler, answer](ZVSystemUtil& util) {
            // The requested format has a four-digit year and five two-digit fields, 4 + 5 * 2 = 14
            // characters. The test also turns away an empty answer.
            if (!answer || core::text::utf16Length(*answer) != 14) return;
            std::optional<double> server = ZVTimeUtil::fullDateForTimeString(*answer);
            if (!server) return;
            double offset = *server - core::nowWall();
            {
                // The inner scope frees the mutex before the handler runs, so a handler may call
                // back into this class without a deadlock.
                std::lock_guard<std::mutex> lock(util.mutex_);
                util.serverOffset_ = offset;
            }
            handler(*answer, offset, *server);
        }));
    }));
}

// ---- play rights -----------------------------------------------------------

std::string ZVSystemUtil::checkRightRequestBody(const std::string& info) {
    // Values are escaped because a bare & or = would be read as the end of a field or of its name,
    // and a bare + as a space in form data.
    auto escape = [](const std::string& v) { return core::text::percentEscape(v, "&=+?#/"); };
    std::string body = "user=" + escape(ZVPreferenceUtil::currentUser());
    body += "&token=" + escape(ZVPreferenceUtil::getKey(zvpref::kUserToken).value_or(""));
    body += "&serialNumber=" + escape(UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32());
    body += "&location=" + escape(ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode).value_or(""));
    if (info.empty()) return body;
    // Callers give their items with or without the leading separator.
    if (info.front() != '&') body += '&';
    // The extra items go in unescaped so that their own & and = keep their meaning; callers must
    // escape the values inside. Both "a=1" and "&a=1" end up as "&a=1" at the end of the body.
    body += info;
    return body;
}

ZVAuthErrorInfoPtr ZVSystemUtil::getCheckRightResultWithAppendingInfo(const std::string& info) {
    auto result = std::make_shared<ZVAuthErrorInfo>();
    try {
        core::ErrorPtr configError;
        // Entry "4" holds the address of the play-right service. The call returns the whole
        // dictionary, so the entry is looked up again below.
        core::Json config = getConfigUseCache("4", &configError);
        const core::Json* url = core::json::find(config, "4");
        if (!url || !url->is_string() || url->get<std::string>().empty()) {
            core::log::info("play-right check: the service address is unknown");
            result->setErrorCode(zvauth::kFailUnknow);
            return result;
        }
        net::HttpRequest request;
        request.method = "POST";
        request.url = url->get<std::string>();
        request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"});
        request.body = checkRightRequestBody(info);
        // The defaults are 10 seconds and 1024 * 1024 = 1048576 bytes; both can be changed in the
        // settings.
        request.timeoutSeconds = core::settings::number("shell.playRightTimeoutSeconds", 10.0);
        request.maxBodyBytes = core::settings::integer("shell.maxPlayRightReplyBytes", 1024 * 1024);
        net::HttpResponse response = net::HttpClient::perform(request);
        if (!response.ok()) {
            // Only the status is logged, not the request body, which carries the user's token.
            core::log::infof("play-right check failed: HTTP status %d%s", response.status,
                             response.error ? ", no answer" : "");
            result->setErrorCode(zvauth::kFailUnknow);
            return result;
        }
        for (std::string line : splitItems(response.body, "\n")) {
            // Lines may end in CRLF; the split on \n leaves the \r behind, and it would otherwise
            // become part of the value.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The split is at the first = only, since an appendix has more of them. The line
            // "strPlayAppending=acl=4&errorReason=2" gives the value "acl=4&errorReason=2".
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = core::text::trim(line.substr(0, eq));
            std::string value = line.substr(eq + 1);
            // The code is trimmed because it is later compared with the zvauth constants as a
            // whole string. The two appendices are stored just as they came.
            if (key == "errorCode") result->setErrorCode(core::text::trim(value));
            else if (key == "strPlayAppending") result->setStrPlayAppending(value);
            else if (key == "strPreviewAppending") result->setStrPreviewAppending(value);
            else if (key == "previewDuration") result->setPreviewDuration(core::text::trim(value));
        }
        // An answer without a code must not read as "allowed".
        if (result->errorCode().empty()) result->setErrorCode(zvauth::kFailUnknow);
    } catch (const std::exception& e) {
        ZVLog::printException(e, "getCheckRightResultWithAppendingInfo");
    } catch (...) {
        ZVLog::printUnknownException("getCheckRightResultWithAppendingInfo");
    }
    return result;
}

bool ZVSystemUtil::isACLWithRightInAuthorizationMask(long long mask, const std::optional<std::string>& stringWithACL) {
    try {
        // Only the rights are shown: the rest of an appendix may identify the session.
        std::string shown = "(null)";
        std::vector<std::string> items;
        if (stringWithACL) {
            // Without an appendix the list stays empty, so the answer is false.
            items = splitItems(*stringWithACL, "&?");
            shown.clear();
            for (const std::string& item : items)
                if (startsWith(item, "acl=")) shown += (shown.empty() ? "" : "&") + item;
        }
        core::log::info("************************ strWithACL: " + shown + " ****************************");
        for (const std::string& item : items) {
            if (!startsWith(item, "acl=")) continue;
            long long value = core::text::integerValue(std::string_view(item).substr(4));
            // A single acl item must hold every bit of the mask; bits are not added up across
            // items. With acl=6 a mask of 2 passes, as 6 & 2 is 2, but a mask of 3 fails, as 6 & 3
            // is 2.
            if ((value & mask) == mask) return true;
        }
        return false;
    } catch (const std::exception& e) {
        ZVLog::printException(e, "isACLWithRightInAuthorizationMask");
    } catch (...) {
        ZVLog::printUnknownException("isACLWithRightInAuthorizationMask");
    }
    // An exception ends here too, so a failed check denies the right.
    return false;
}

// Asks the general play-right question, then narrows an "allowed" answer to one service: aclMask
// holds the bits that the service needs, and reasonShift tells where its refusal reason sits in
// errorReason.
ZVAuthErrorInfoPtr ZVSystemUtil::checkServiceRight(const std::string& info, long long aclMask, int reasonShift) {
    auto result = std::make_shared<ZVAuthErrorInfo>();
    ZVAuthErrorInfoPtr answer = getCheckRightResultWithAppendingInfo(info);
    if (!answer) {
        result->setErrorCode(zvauth::kFailUnknow);
        return result;
    }
    result->setErrorCode(answer->errorCode());
    result->setStrPreviewAppending(answer->strPreviewAppending());
    result->setStrPlayAppending(answer->strPlayAppending());
    result->setPreviewDuration(answer->previewDuration());
    // A refusal is passed on with its own code; only an allowed answer needs the closer look
    // below.
    if (result->errorCode() != zvauth::kOk) return result;
    const std::string appendix = result->strPlayAppending();
    std::optional<long long> reasons;
    for (const std::string& item : splitItems(appendix, "&?")) {
        if (startsWith(item, "errorReason=")) {
            // The prefix "errorReason=" is 12 characters long. Only the first such item counts.
            reasons = core::text::integerValue(std::string_view(item).substr(12));
            break;
        }
    }
    // The answer stays allowed in three cases: no errorReason was sent, it is -1, or the appendix
    // holds the needed rights.
    if (!reasons || *reasons == -1 || isACLWithRightInAuthorizationMask(aclMask, appendix)) return result;
    // Each reason takes four bits. For errorReason=48 and a shift of 4, 48 >> 4 is 3, and 3 & 0xF
    // is 3, which converts to kNoRight.
    result->setErrorCode(convertAuthenticateResult((*reasons >> reasonShift) & 0xF));
    // A refused result must not carry play parameters. The preview appendix and duration are kept.
    result->setStrPlayAppending("");
    return result;
}

std::string ZVSystemUtil::convertAuthenticateResult(long long result) {
    switch (result) {
    case 1: return zvauth::kNeedLogin;
    case 2: return zvauth::kNeedRelogin;
    case 3: return zvauth::kNoRight;
    case 4: return zvauth::kNeedReBuyForExpire;
    case 5: return zvauth::kNeedReBuyForTimesUseUp;
    case 6: return zvauth::kProgramUnboundProduct;
    case 7: return zvauth::kUserNotExist;
    // A reason of 0, or one above 7, still ends as a failure, so a refusal without a known reason
    // never turns into kOk.
    default: return zvauth::kFailUnknow;
    }
}

// ---- other portal services ---------------------------------------------------

int ZVSystemUtil::getNetworkTypeByDNSWithChannelId(const std::string& channelId, const std::string& programId,
                                                   core::ErrorPtr* error) {
    // The value 2 is the answer whenever the type cannot be found out, so callers cannot tell it
    // from a real 2 by the return value alone.
    return zvGuard("getNetworkTypeByDNSWithChannelId", 2, [&] {
        core::Json params = core::Json::object();
        // An empty id is left out of the request instead of being sent as an empty string.
        if (!channelId.empty()) params["channelId"] = channelId;
        if (!programId.empty()) params["programId"] = programId;
        ZVNetworkResult result = ZVNetworkUtil::sendRequest("getNetWorkTypeByDNS", params);
        if (result.isError()) {
            setError(error, result.error());
            return 2;
        }
        // A refused or unreadable reply gives 2 without touching the error slot; only a failed
        // request fills it.
        if (!result.isDictionary() || !statusOk(*result.json())) return 2;
        const core::Json& reply = *result.json();
        const core::Json* data = dataOf(reply);
        const core::Json* type = data ? core::json::find(*data, "networkType") : nullptr;
        // The type may sit inside data or at the top level of the reply; the one inside data wins.
        if (!type) type = core::json::find(reply, "networkType");
        if (!type) return 2;
        return static_cast<int>(core::json::integerValue(*type));
    });
}

// The live and video-on-demand calls differ only in the portal method, which also serves as the
// guard's label. A null result with no error set means that the portal did answer, but
// voiceKeywordOf could not use the reply.
ZVVoiceKeywordPtr ZVSystemUtil::voiceKeyWords(const std::string& method, const std::string& version,
                                              core::ErrorPtr* error) {
    return zvGuard(method, ZVVoiceKeywordPtr(), [&]() -> ZVVoiceKeywordPtr {
        ZVNetworkResult result = ZVNetworkUtil::sendRequest(method, core::Json{{"version", version}});
        if (result.isError()) {
            setError(error, result.error());
            return nullptr;
        }
        return voiceKeywordOf(result);
    });
}

ZVVoiceKeywordPtr ZVSystemUtil::voiceKeywordOf(const ZVNetworkResult& result) {
    if (!result.isDictionary() || !statusOk(*result.json())) return nullptr;
    const core::Json* data = dataOf(*result.json());
    if (!data || !data->is_object()) return nullptr;
    auto keyword = std::make_shared<ZVVoiceKeyword>();
    keyword->version = core::json::stringValue(*data, "version");
    const core::Json* words = core::json::find(*data, "keyWords");
    // Without a keyWords object the result is still returned, with its version and an empty map,
    // so callers should not take non-null to mean that there are words.
    if (words && words->is_object())
        for (auto it = words->begin(); it != words->end(); ++it)
            keyword->keywords[it.key()] = core::json::stringValue(it.value());
    return keyword;
}

ZVVoiceKeywordPtr ZVSystemUtil::getLiveVoiceKeyWords(const std::string& version, core::ErrorPtr* error) {
    return voiceKeyWords("getLiveVoiceKeyWords", version, error);
}

ZVVoiceKeywordPtr ZVSystemUtil::getVodVoiceKeyWords(const std::string& version, core::ErrorPtr* error) {
    return voiceKeyWords("getVodVoiceKeyWords", version, error);
}

std::optional<std::vector<ZVBusinessInfoPtr>> ZVSystemUtil::getRemoteBusiness(core::ErrorPtr* error) {
    using List = std::optional<std::vector<ZVBusinessInfoPtr>>;
    return zvGuard("getRemoteBusiness", List(std::vector<ZVBusinessInfoPtr>()), [&]() -> List {
        ZVNetworkResult result = ZVNetworkUtil::sendRequest("getRemoteBusiness", std::nullopt);
        if (result.isError()) {
            // Only a failed request is reported as nullopt with an error. A reply that is
            // unreadable or has no services array gives an empty list.
            setError(error, result.error());
            return std::nullopt;
        }
        std::vector<ZVBusinessInfoPtr> list;
        if (!result.isDictionary()) return list;
        const core::Json* data = dataOf(*result.json());
        const core::Json* services = data ? core::json::find(*data, "services") : nullptr;
        if (!services || !services->is_array()) return list;
        for (const core::Json& s : *services) {
            if (!s.is_object() || s.empty()) continue;
            auto info = std::make_shared<ZVBusinessInfo>();
            info->name = core::json::stringValue(s, "name");
            info->url = core::json::stringValue(s, "url");
            // The picture may be one address or a list by resolution; imageForDevice settles
            // which, and gives an empty string if there is none.
            info->imageUrl = imageForDevice(core::json::find(s, "imageUrl"));
            list.push_back(info);
        }
        return list;
    });
}

void ZVSystemUtil::uploadDeviceAndSTBInfo(const std::string& serialNumber, const std::string& caCardNumber,
                                          const std::string& address, const std::string& longitude,
                                          const std::string& latitude) {
    zvGuard("uploadDeviceAndSTBInfo", [&] {
        // The reply is dropped, so a caller does not learn whether the upload worked. The request
        // runs on the calling thread.
        ZVNetworkUtil::sendRequest("uploadDeviceAndSTBInfo", core::Json{{"serialNumber", serialNumber},
                                                                        {"caCardNumber", caCardNumber},
                                                                        {"address", address},
                                                                        {"longitude", longitude},
                                                                        {"latitude", latitude}});
    });
}
