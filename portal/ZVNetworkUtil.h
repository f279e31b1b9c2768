#pragma once
// The one path of every portal request: a JSON request object wrapped in the
// portal's SOAP operation, sent synchronously, and the JSON reply unwrapped.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/core/Error.h"
#include "platform/core/Json.h"

// What a portal request gives: the parsed JSON reply, the transport error, or
// nothing (no JSON in the reply, a SOAP fault, an HTTP error status).
class ZVNetworkResult {
public:
    ZVNetworkResult() = default;
    static ZVNetworkResult withJson(core::Json json) { return ZVNetworkResult(std::move(json)); }
    static ZVNetworkResult withError(core::ErrorPtr error) { return ZVNetworkResult(std::move(error)); }

    bool isNone() const { return std::holds_alternative<std::monostate>(value_); }
    bool hasJson() const { return std::holds_alternative<core::Json>(value_); }
    bool isError() const { return std::holds_alternative<core::ErrorPtr>(value_); }
    // A JSON object reply (the usual {"status", "errorMessage", "data"}).
    bool isDictionary() const { return hasJson() && std::get<core::Json>(value_).is_object(); }

    // nullptr unless the result is JSON.
    const core::Json* json() const { return std::get_if<core::Json>(&value_); }
    // nullptr unless the result is a transport error.
    core::ErrorPtr error() const {
        auto e = std::get_if<core::ErrorPtr>(&value_);
        return e ? *e : nullptr;
    }

private:
    explicit ZVNetworkResult(core::Json json) : value_(std::move(json)) {}
    explicit ZVNetworkResult(core::ErrorPtr error) : value_(std::move(error)) {}
    std::variant<std::monostate, core::Json, core::ErrorPtr> value_;
};

namespace core::json {
class Document;
}

// The same outcomes with the JSON reply kept as it was read (see
// platform/core/JsonView.h), for callers that take their models straight
// from it instead of from a value tree.
class ZVNetworkDocumentResult {
public:
    ZVNetworkDocumentResult() = default;
    static ZVNetworkDocumentResult withDocument(std::shared_ptr<const core::json::Document> document) {
        ZVNetworkDocumentResult r;
        r.document_ = std::move(document);
        return r;
    }
    static ZVNetworkDocumentResult withError(core::ErrorPtr error) {
        ZVNetworkDocumentResult r;
        r.error_ = std::move(error);
        return r;
    }

    bool isNone() const { return !document_ && !error_; }
    bool isError() const { return error_ != nullptr; }
    // nullptr unless the result is JSON (an object or an array, as for ZVNetworkResult).
    const core::json::Document* document() const { return document_.get(); }
    core::ErrorPtr error() const { return error_; }

private:
    std::shared_ptr<const core::json::Document> document_;
    core::ErrorPtr error_;
};

// A request group's argument: the caller's parameter object, or nothing.
using ZVRequestParameters = std::optional<core::Json>;

class ZVNetworkUtil {
public:
    // Adds the client fields (type, version, location, user, token, sessionId,
    // serverAddress, serialNumber) to {"method", "parameters"} and sends it to
    // the portal in use. Does not look at "status". Blocks the calling thread
    // (setting "portal.timeoutSeconds", 10 s); safe from any number of threads.
    static ZVNetworkResult doRequest(const core::Json& request);
    // The same against the portal at `address` instead of the one in use
    // (the failover probe).
    static ZVNetworkResult doRequestToHost(const core::Json& request, const std::string& address);
    // The group service: adds only "user" ("freeuser" when nobody is logged
    // in) and "token" ("" when none).
    static ZVNetworkResult doRequestForXmpp(const core::Json& request);

    // {"method": wire name, "parameters": the object}, the member left out
    // when given nothing.
    static core::Json makeRequest(const std::string& method, const ZVRequestParameters& parameters);
    // The request groups' common body.
    static ZVNetworkResult sendRequest(const std::string& method, const ZVRequestParameters& parameters);
    static ZVNetworkResult sendXmppRequest(const std::string& method, const ZVRequestParameters& parameters);
    // sendRequest with the reply kept as read.
    static ZVNetworkDocumentResult sendRequestForDocument(const std::string& method,
                                                          const ZVRequestParameters& parameters);

    // The client session this process runs under, sent as "sessionId".
    static std::string sessionId();
};
