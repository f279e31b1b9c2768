#include "portal/ZVNetworkUtil.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/JsonView.h"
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
core::Json baseOf(const core::Json& request) { return request.is_object() ? request : core::Json::object(); }

// The envelope around a request's text: built once per namespace (a setting;
// the portal and the group service have one each) and kept while it is in use.
std::shared_ptr<const portal::soap::CallTemplate> callTemplateFor(const std::string& ns) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const portal::soap::CallTemplate>> built;
    std::lock_guard<std::mutex> guard(mutex);
    auto found = built.find(ns);
    if (found != built.end()) return found->second;
    // Namespaces no longer in use are not kept without end.
    if (built.size() >= 4) built.clear();
    auto made =
        std::make_shared<const portal::soap::CallTemplate>(portal::soap::callTemplate(kOperation, ns, kArgument));
    built.emplace(ns, made);
    return made;
}

// What the exchange gives before the result's JSON is read: a transport
// error, the result's text, or neither (the reply holds no result).
struct Exchanged {
    core::ErrorPtr error;
    std::optional<std::string> result;
};

Exchanged exchange(const std::string& endpoint, const std::string& ns, const std::string& method,
                   const std::string& requestText) {
    if (endpoint.empty()) {
        core::log::infof("portal request \"%s\": no address to send it to", method.c_str());
        return {std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::BadURL,
                                              "The portal address is not set."),
                std::nullopt};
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
    http.maxBodyBytes = core::settings::integer("portal.maxReplyBytes", 16LL * 1024 * 1024);

    net::HttpResponse reply = net::HttpClient::perform(http);
    if (reply.error) {
        // The envelope carries the token; only the method and the error are logged.
        core::log::infof("portal request \"%s\" failed: %ld %s", method.c_str(), reply.error->code,
                         reply.error->localizedDescription.c_str());
        return {reply.error, std::nullopt};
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
    return {nullptr, std::move(message->value)};
}

// Only a container counts as a reply, as the platform's JSON reader refuses
// bare fragments.
bool isContainer(const core::Json& json) { return json.is_object() || json.is_array(); }

bool isContainer(const core::json::Document& document) {
    const core::Json* tree = document.tree();
    return tree ? isContainer(*tree) : document.root().is_object() || document.root().is_array();
}

// The result read as `Read` gives it (a JSON value or a document), wrapped as `Result` wraps it.
template <class Result, class Read>
Result post(const std::string& endpoint, const std::string& ns, const std::string& method,
            const std::string& requestText, const Read& read) {
    Exchanged exchanged = exchange(endpoint, ns, method, requestText);
    if (exchanged.error) return Result::withError(exchanged.error);
    if (!exchanged.result) return {};
    auto json = read(*exchanged.result);
    if (!json || !isContainer(*json)) {
        core::log::infof("portal request \"%s\": the result is not JSON", method.c_str());
        return {};
    }
    if constexpr (std::is_same_v<Result, ZVNetworkResult>) {
        return Result::withJson(std::move(*json));
    } else {
        return Result::withDocument(std::make_shared<const core::json::Document>(std::move(*json)));
    }
}

ZVNetworkResult post(const std::string& endpoint, const std::string& ns, const std::string& method,
                     const std::string& requestText) {
    return post<ZVNetworkResult>(endpoint, ns, method, requestText,
                                 [](const std::string& text) { return core::json::parse(text); });
}

ZVNetworkResult post(const std::string& endpoint, const std::string& ns, const core::Json& request) {
    return post(endpoint, ns, methodOf(request), core::json::dump(request));
}

constexpr const char* kClientFields[] = {"type",  "version",   "location",      "user",
                                         "token", "sessionId", "serverAddress", "serialNumber"};

// "\"key\":" followed by the value as JSON text.
void appendMember(std::string& out, const char* key, const std::string& value) {
    out += '"';
    out += key;
    out += "\":";
    out += core::json::dump(core::Json(value));
}

// The client fields that stay the same from request to request, as JSON text:
// written once and again only when what they come from (two settings, the
// device, the portal's address) changes. The serial number is a digest of the
// device identifier.
struct SteadyFields {
    std::string type, version, vendorId, address;  // what they were written from
    std::string serial;
    std::string head;  // "type", "version"
    std::string tail;  // "sessionId", "serverAddress", "serialNumber"
};

std::shared_ptr<const SteadyFields> steadyFields(const std::string& address) {
    static std::mutex mutex;
    static std::shared_ptr<const SteadyFields> built;
    const core::DeviceFacts& device = core::device();
    std::string type = core::settings::text("portal.clientType", device.model);
    std::string version = core::settings::text("portal.clientVersion", "1.0.0");
    std::lock_guard<std::mutex> guard(mutex);
    if (built && built->type == type && built->version == version && built->vendorId == device.vendorIdentifier &&
        built->address == address)
        return built;
    auto f = std::make_shared<SteadyFields>();
    f->serial = built && built->vendorId == device.vendorIdentifier
                    ? built->serial
                    : UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    f->type = std::move(type);
    f->version = std::move(version);
    f->vendorId = device.vendorIdentifier;
    f->address = address;
    appendMember(f->head, "type", f->type);
    f->head += ',';
    appendMember(f->head, "version", f->version);
    appendMember(f->tail, "sessionId", ZVNetworkUtil::sessionId());
    f->tail += ',';
    appendMember(f->tail, "serverAddress", f->address);
    f->tail += ',';
    appendMember(f->tail, "serialNumber", f->serial);
    built = std::move(f);
    return built;
}

// The request's text with the client fields added, as the dump of the request
// object with them set reads. A request that already names one of them has
// it replaced in place, so it takes the general way.
std::string requestTextWithClientFields(const core::Json& request, const std::string& address) {
    const auto steady = steadyFields(address);
    const std::string location = portal::prefs::globalText("user_location_code");
    const std::string user = portal::prefs::currentUser();
    const std::string token = user.empty() ? std::string() : portal::prefs::userToken(user).value_or("");
    const bool namesAField = request.is_object() && std::any_of(std::begin(kClientFields), std::end(kClientFields),
                                                                [&](const char* key) { return request.contains(key); });
    std::string own = request.is_object() && !namesAField ? core::json::dump(request) : std::string();
    if (own.size() < 2 || own.back() != '}') {
        core::Json out = baseOf(request);
        const std::string values[] = {
            steady->type,    steady->version, location, user, token, ZVNetworkUtil::sessionId(),
            steady->address, steady->serial};
        for (size_t i = 0; i < std::size(values); ++i) out[kClientFields[i]] = values[i];
        return core::json::dump(out);
    }
    own.pop_back();
    if (own.size() > 1) own += ',';
    own += steady->head;
    own += ',';
    appendMember(own, "location", location);
    own += ',';
    appendMember(own, "user", user);
    own += ',';
    appendMember(own, "token", token);
    own += ',';
    own += steady->tail;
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

ZVNetworkDocumentResult ZVNetworkUtil::sendRequestForDocument(const std::string& method,
                                                              const ZVRequestParameters& parameters) {
    const core::Json request = makeRequest(method, parameters);
    const std::string address = ZVNetworkHostUtil::networkHost();
    return post<ZVNetworkDocumentResult>(ZVNetworkHostUtil::portalEndpointFor(address), portalNamespace(), method,
                                         requestTextWithClientFields(request, address),
                                         [](const std::string& text) { return core::json::Document::read(text); });
}

ZVNetworkResult ZVNetworkUtil::sendXmppRequest(const std::string& method, const ZVRequestParameters& parameters) {
    return doRequestForXmpp(makeRequest(method, parameters));
}
