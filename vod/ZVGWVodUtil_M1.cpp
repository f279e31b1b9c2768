/*
 * Handles two separate gateway exchanges over HTTP, one in XML and one in JSON. In the XML one,
 * postGetConfig sends the caller's document and hands the reply to the event reader, which calls
 * back into didStartElement; that builds a record, puts it in userInfo_ and schedules a
 * notification in pending_. Nothing is posted until the parse has returned. The JSON exchange
 * reads its server address from a preference and either returns the subscriber record, kept in
 * vodUserInfo_ for later calls, or just logs the reply from a background queue. JSON replies pass
 * through the masking helpers before their bodies are logged.
 */
#include "vod/ZVGWVodUtil_M1.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/GatewayInternal.h"

using core::Json;
using zvgw::attributeOrEmpty;

// Defined here so that the header needs only a forward declaration; shared_ptr allows this because
// its deleter is fixed where make_shared runs, with the type complete.
struct ZVGWVodUtil_M1::Pending {
    zvgw::PendingNotifications notifications;
};

namespace {

// The reply carries the subscriber's admin password; the console never does.
Json redacted(Json value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string key = core::text::toLowerAscii(it.key());
            // "password" matches anywhere in the lowercased key, so "adminPassword" is masked,
            // while "token" and "key" must match whole: "tokenId" would pass through. A matching
            // member is replaced entirely, even if it holds an object; other members are searched
            // recursively.
            if (key.find("password") != std::string::npos || key == "token" || key == "key") it.value() = "***";
            else it.value() = redacted(it.value());
        }
    } else if (value.is_array()) {
        for (auto& element : value) element = redacted(element);
    }
    return value;
}

std::string redactedText(const std::string& body) {
    auto json = core::json::parse(body);
    // Text that can't be parsed has no keys to mask by, so only its size is logged.
    if (!json) return "(" + std::to_string(body.size()) + " bytes, not JSON)";
    return zvgw::forLog(core::json::dump(redacted(*json)));
}

// A JSON member as text: a non-empty string, or a number printed.
std::optional<std::string> textMember(const Json& object, std::string_view key) {
    // Accepting both forms means a port sent as 8080 or as "8080" gives the same text. A missing
    // member, an empty string or another JSON type gives nullopt.
    const Json* value = core::json::find(object, key);
    if (!value) return std::nullopt;
    if (value->is_number()) return core::json::stringValue(*value);
    if (core::json::isPresentText(*value)) return value->get<std::string>();
    return std::nullopt;
}

}  // namespace

void ZVGWVodUtil_M1::postGetConfig(const std::string& url, const std::string& body, std::any controller) {
    userInfo_.clear();
    // Set before the parse, since the callbacks pass userInfo_ along with each notification they
    // schedule.
    if (controller.has_value()) userInfo_["controller"] = controller;
    pending_ = std::make_shared<Pending>();

    net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.emplace_back("Content-Type", "text/xml");
    request.body = body;
    auto response = zvgw::send(request);
    // Without a response no notification is posted, not even the failure one, which needs an
    // ErrorResponse element.
    if (!response) return;
    // An XML declaration is only legal at the very start of a document, so blank lines before it
    // would make the reply malformed.
    const std::string text = zvgw::withoutLeadingBlankLines(response->body);
    core::log::info("Response Code: " + std::to_string(response->status));
    ZVXmlEventReader::parse(text, *this);

    // Moving the batch out leaves pending_ null, the state in which didStartElement schedules
    // nothing.
    auto pending = std::move(pending_);
    // weak_from_this().lock() yields null for an object not owned by a shared_ptr, where
    // shared_from_this() would throw.
    pending->notifications.postAll(weak_from_this().lock());
}

void ZVGWVodUtil_M1::didStartElement(const std::string& name, const ZVXmlEventReader::Attributes& attributes) {
    if (name == "GetConfigResult") {
        auto config = std::make_shared<GWConfigInfo>();
        config->deviceId = attributeOrEmpty(attributes, "deviceId");
        config->client = attributeOrEmpty(attributes, "client");
        config->caRegionCode = attributeOrEmpty(attributes, "caRegionCode");
        config->userType = attributeOrEmpty(attributes, "userType");
        config->account = attributeOrEmpty(attributes, "account");
        config->customerGroup = attributeOrEmpty(attributes, "customerGroup");
        config->areaCode = attributeOrEmpty(attributes, "areaCode");
        core::log::info("deviceId:" + config->deviceId + " client:" + config->client + " caRegionCode:" +
                        config->caRegionCode + " userType:" + config->userType + " account:" + config->account +
                        " customerGroup:" + config->customerGroup + " areaCode:" + config->areaCode);
        // Four of the seven fields go to global preferences; userType, customerGroup and areaCode
        // travel only in the record.
        ZVPreferenceUtil::setGlobalKey("gw_device_id", config->deviceId);
        ZVPreferenceUtil::setGlobalKey("gw_client_id", config->client);
        ZVPreferenceUtil::setGlobalKey("gw_regionCode", config->caRegionCode);
        ZVPreferenceUtil::setGlobalKey("gw_account", config->account);
        userInfo_["GetConfigResult"] = config;
        if (pending_) pending_->notifications.schedule(kConfigNotification, userInfo_);
    } else if (name == "RequestPlayResult") {
        auto play = std::make_shared<GWRequestPlay>();
        play->clientSessionId = zvgw::attribute(attributes, "clientSessionId");
        play->playUrl = zvgw::attribute(attributes, "playUrl");
        // This key differs from the element name; observers depend on this exact spelling, which
        // the header lists.
        userInfo_["RequestPlayReult"] = play;
        if (pending_) pending_->notifications.schedule(kPlayInfoNotification, userInfo_);
    } else if (name == "ErrorResponse") {
        auto error = std::make_shared<GWRequestErrorResponse>();
        error->code = zvgw::attribute(attributes, "code");
        error->message = zvgw::attribute(attributes, "message");
        userInfo_["ErrorResponse"] = error;
        if (pending_) pending_->notifications.schedule(kPlayFailedNotification, userInfo_);
    }
}

// Only logs. Records read before the error stay scheduled, and postGetConfig still posts them
// after the parse.
void ZVGWVodUtil_M1::parseErrorOccurred(const std::string& description) {
    core::log::info("gateway reply not read: " + description);
}

GWVodUserInfoPtr ZVGWVodUtil_M1::syncPostVodInfoFromM3() {
    if (vodUserInfo_) return vodUserInfo_;
    const Json requestObject{
        {"method", "getVodInfo"}, {"type", "3"}, {"user", ""}, {"token", ""}, {"parameters", Json::object()}};
    net::HttpRequest request;
    request.method = "POST";
    request.url = zvgw::preference("gw_vod_m3_server_url").value_or("");
    request.body = core::json::dump(requestObject, 4);
    request.timeoutSeconds = 10;
    // Starting from an empty object lets an unset URL, a failed request, unparsable text and a
    // non-object reply all end the same way: no "data", so nullptr.
    Json reply = Json::object();
    if (!request.url.empty()) {
        if (auto response = zvgw::send(request)) {
            auto parsed = core::json::parse(response->body);
            if (parsed && parsed->is_object()) reply = *parsed;
        }
    }
    core::log::info(zvgw::forLog(core::json::dump(redacted(reply))));

    const Json* data = core::json::find(reply, "data");
    if (!data || !data->is_object() || data->empty()) return nullptr;
    if (const Json* user = core::json::find(*data, "UserInfo"); user && user->is_object()) {
        // The account is what makes a record count as success. Without it vodUserInfo_ stays null
        // and the next call asks the server again; the other two fields may be absent.
        if (auto account = core::json::presentText(*user, "account")) {
            auto info = std::make_shared<GWVodUserInfo>();
            info->account = *account;
            info->customerGroup = core::json::presentText(*user, "customerGroup");
            info->adminPassword = core::json::presentText(*user, "adminPassword");
            vodUserInfo_ = info;
        }
    }
    // Handled independently of UserInfo: a reply with a portal but no account still stores the
    // address, yet the method returns nullptr. Both address and port are needed, otherwise the
    // stored preference is left as it was.
    if (const Json* portal = core::json::find(*data, "Portal"); portal && portal->is_object()) {
        auto address = textMember(*portal, "address");
        auto port = textMember(*portal, "port");
        if (address && port)
            ZVPreferenceUtil::setGlobalKey("gw_vod_m3_portal_address", "http://" + *address + ":" + *port);
    }
    return vodUserInfo_;
}

void ZVGWVodUtil_M1::asyncGetVodInfoFromM3() {
    const std::string url = zvgw::preference("gw_vod_m3_server_url").value_or("");
    if (url.empty()) return;
    // The task uses no members, but holding this reference keeps the object alive until it
    // finishes. The URL is read beforehand on the calling thread and captured by value.
    auto keepAlive = weak_from_this().lock();
    core::dispatch::global(core::dispatch::Priority::Default).async([url, keepAlive] {
        net::HttpRequest request;
        request.url = url;
        request.timeoutSeconds = 10;
        request.maxBodyBytes = zvgw::replyLimit();
        net::HttpResponse response = net::HttpClient::perform(request);
        if (response.error) {
            core::log::info(response.error->localizedDescription);
            return;
        }
        for (const auto& [name, value] : response.headers) core::log::info(name + ": " + value);
        core::log::info(redactedText(response.body));
    });
}

long long ZVGWVodUtil_M1::getPortalType(const std::string& code) {
    const long long n = core::text::integerValue(code);
    static constexpr long long kRanges[][2] = {{1000, 2099}, {2400, 2599}, {3000, 3199}, {3400, 4199}, {6400, 6999}};
    // Both ends are inclusive and the gaps count as outside: 2099 and 2400 give 99, while 2100 and
    // 2399 give 100.
    for (const auto& range : kRanges)
        if (n >= range[0] && n <= range[1]) return 99;
    return 100;
}
