#include "portal/ZVNetworkUtil.h"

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

ZVNetworkResult post(const std::string& endpoint, const std::string& ns, const core::Json& request) {
    const std::string method = methodOf(request);
    if (endpoint.empty()) {
        core::log::infof("portal request \"%s\": no address to send it to", method.c_str());
        return ZVNetworkResult::withError(std::make_shared<core::Error>(
            core::kURLErrorDomain, core::urlerror::BadURL, "The portal address is not set."));
    }
    net::HttpRequest http;
    http.method = "POST";
    http.url = endpoint;
    http.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
    http.body = portal::soap::buildCall(kOperation, ns, kArgument, core::json::dump(request));
    http.timeoutSeconds = timeoutSeconds();
    // A redirected POST would silently become a GET elsewhere; a portal that
    // redirects is answered as giving no JSON.
    http.followRedirects = false;
    http.maxBodyBytes = core::settings::integer("portal.maxReplyBytes", 16LL * 1024 * 1024);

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

core::Json withClientFields(const core::Json& request, const std::string& address) {
    core::Json out = baseOf(request);
    out["type"] = core::settings::text("portal.clientType", core::device().model);
    out["version"] = core::settings::text("portal.clientVersion", "1.0.0");
    out["location"] = portal::prefs::globalText("user_location_code");
    out["user"] = portal::prefs::currentUser();
    out["token"] = portal::prefs::currentUserToken();
    out["sessionId"] = ZVNetworkUtil::sessionId();
    out["serverAddress"] = address;
    out["serialNumber"] = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    return out;
}

}  // namespace

std::string ZVNetworkUtil::sessionId() {
    static const std::string id = core::makeUuid();
    return id;
}

ZVNetworkResult ZVNetworkUtil::doRequestToHost(const core::Json& request, const std::string& address) {
    return post(ZVNetworkHostUtil::portalEndpointFor(address), portalNamespace(), withClientFields(request, address));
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
