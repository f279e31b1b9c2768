#include "portal/ZVNetworkUtil.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "portal/PortalPreferences.h"
#include "portal/ZVNetworkHostUtil.h"
#include "portal/ZVSoapEnvelope.h"

namespace {

constexpr const char* kOperation = "doRequest";
constexpr const char* kArgument = "arg0";
constexpr const char* kResult = "return";

std::string portalNamespace() { return core::settings::text("portal.soapNamespace", "urn:zvclient:portal"); }
std::string groupNamespace() { return core::settings::text("portal.snsSoapNamespace", "urn:zvclient:sns"); }
double timeoutSeconds() { return core::settings::number("portal.timeoutSeconds", 10.0); }

std::string methodOf(const core::Json& request) {
    const core::Json* m = core::json::find(request, "method");
    return m ? core::json::stringValue(*m) : std::string();
}

// The request must reach the wire as an object even when a caller hands over
// something else; its own members come first, in the caller's order.
core::Json baseOf(const core::Json& request) {
    return request.is_object() ? request : core::Json::object();
}

// The envelope around a request's text: built once per namespace (a setting)
// and again only when that changes.
std::shared_ptr<const portal::soap::CallTemplate> callTemplateFor(const std::string& ns) {
    static std::mutex mutex;
    static std::string builtFor;
    static std::shared_ptr<const portal::soap::CallTemplate> built;
    std::lock_guard<std::mutex> guard(mutex);
    if (!built || builtFor != ns) {
        built = std::make_shared<const portal::soap::CallTemplate>(portal::soap::callTemplate(kOperation, ns, kArgument));
        builtFor = ns;
    }
    return built;
}

ZVNetworkResult post(const std::string& endpoint, const std::string& ns, const std::string& method,
                     const std::string& requestText) {
    if (endpoint.empty()) {
        core::log::infof("portal request \"%s\": no address to send it to", method.c_str());
        return ZVNetworkResult::withError(std::make_shared<core::Error>(
            core::kURLErrorDomain, core::urlerror::BadURL, "The portal address is not set."));
    }
    net::HttpRequest http;
    http.method = "POST";
    http.url = endpoint;
    http.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
    http.body = callTemplateFor(ns)->fill(requestText);
    http.timeoutSeconds = timeoutSeconds();
    // A redirected POST would silently become a GET elsewhere; a portal that
    // redirects is answered as giving no JSON.
    http.followRedirects = false;

    net::HttpResponse reply = net::HttpClient::perform(http);
    if (reply.error) {
        // The envelope carries the token; only the method and the error are logged.
        core::log::infof("portal request \"%s\" failed: %ld %s", method.c_str(), reply.error->code,
                         reply.error->localizedDescription.c_str());
        return ZVNetworkResult::withError(reply.error);
    }
    auto message = portal::soap::parse(reply.body, kResult);
    if (!message || message->fault || !message->value) {
        core::log::infof("portal request \"%s\": HTTP %d without a result%s", method.c_str(), reply.status,
                         message && message->fault ? " (SOAP fault)" : "");
        return {};
    }
    if (reply.status < 200 || reply.status >= 300) {
        core::log::infof("portal request \"%s\": HTTP %d", method.c_str(), reply.status);
        return {};
    }
    auto json = core::json::parse(*message->value);
    // Only a container counts as a reply, as the platform's JSON reader
    // refuses bare fragments.
    if (!json || !(json->is_object() || json->is_array())) {
        core::log::infof("portal request \"%s\": the result is not JSON", method.c_str());
        return {};
    }
    return ZVNetworkResult::withJson(std::move(*json));
}

ZVNetworkResult post(const std::string& endpoint, const std::string& ns, const core::Json& request) {
    return post(endpoint, ns, methodOf(request), core::json::dump(request));
}

// The device identifier as the portal's serial number: a digest, worked out
// once and again only when the device's identifier changes.
std::string serialNumber() {
    static std::mutex mutex;
    static std::string vendorId;
    static std::string serial;
    const std::string current = core::device().vendorIdentifier;
    std::lock_guard<std::mutex> guard(mutex);
    if (serial.empty() || current != vendorId) {
        serial = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
        vendorId = current;
    }
    return serial;
}

constexpr const char* kClientFields[] = {"type",  "version",   "location",      "user",
                                         "token", "sessionId", "serverAddress", "serialNumber"};

// The client fields' values, in the order they follow the request's own members.
std::array<std::string, 8> clientFieldValues(const std::string& address) {
    return {core::settings::text("portal.clientType", core::device().model),
            core::settings::text("portal.clientVersion", "1.0.0"),
            portal::prefs::globalText("user_location_code"),
            portal::prefs::currentUser(),
            portal::prefs::currentUserToken(),
            ZVNetworkUtil::sessionId(),
            address,
            serialNumber()};
}

// The request's text with the client fields added, as the dump of the request
// object with them set reads. A request that already names one of them has
// it replaced in place, so it takes the general way.
std::string requestTextWithClientFields(const core::Json& request, const std::string& address) {
    const std::array<std::string, 8> values = clientFieldValues(address);
    const bool namesAField =
        request.is_object() && std::any_of(std::begin(kClientFields), std::end(kClientFields),
                                           [&](const char* key) { return request.contains(key); });
    std::string own = request.is_object() && !namesAField ? core::json::dump(request) : std::string();
    if (own.size() < 2 || own.back() != '}') {
        core::Json out = baseOf(request);
        for (size_t i = 0; i < values.size(); ++i) out[kClientFields[i]] = values[i];
        return core::json::dump(out);
    }
    own.pop_back();
    for (size_t i = 0; i < values.size(); ++i) {
        if (own.size() > 1) own += ',';
        own += '"';
        own += kClientFields[i];
        own += "\":";
        own += core::json::dump(core::Json(values[i]));
    }
    own += '}';
    return own;
}

}  // namespace

std::string ZVNetworkUtil::sessionId() {
    static const std::string id = core::makeUuid();
    return id;
}

ZVNetworkResult ZVNetworkUtil::doRequestToHost(const core::Json& request, const std::string& address) {
    return post(ZVNetworkHostUtil::portalEndpointFor(address), portalNamespace(), methodOf(request),
                requestTextWithClientFields(request, address));
}

ZVNetworkResult ZVNetworkUtil::doRequest(const core::Json& request) {
    return doRequestToHost(request, ZVNetworkHostUtil::networkHost());
}

ZVNetworkResult ZVNetworkUtil::doRequestForXmpp(const core::Json& request) {
    core::Json out = baseOf(request);
    std::string user = portal::prefs::currentUser();
    out["user"] = user.empty() ? std::string("freeuser") : user;
    out["token"] = portal::prefs::currentUserToken();
    return post(ZVNetworkHostUtil::getSNSServerHost(), groupNamespace(), out);
}

core::Json ZVNetworkUtil::makeRequest(const std::string& method, const ZVRequestParameters& parameters) {
    core::Json request = core::Json::object();
    request["method"] = method;
    if (parameters && !parameters->is_null()) request["parameters"] = *parameters;
    return request;
}

ZVNetworkResult ZVNetworkUtil::sendRequest(const std::string& method, const ZVRequestParameters& parameters) {
    return doRequest(makeRequest(method, parameters));
}

ZVNetworkResult ZVNetworkUtil::sendXmppRequest(const std::string& method, const ZVRequestParameters& parameters) {
    return doRequestForXmpp(makeRequest(method, parameters));
}
