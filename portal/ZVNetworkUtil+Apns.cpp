/*
 * Sends push service requests as JSON over HTTP POST and hands the outcome to a completion. The
 * address comes from configuration entry "pushService", the paths from settings. The blocking
 * request runs on the global queue, and the completion is then queued on the main one, so callers
 * get their answer later on the main queue, even when no address is configured.
 */
#include "portal/ZVNetworkUtil+Apns.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "portal/ZVNetworkHostUtil.h"

namespace {

// A failure passes an error and an empty reply. The completion may be empty, in which case the
// request is still sent and its result dropped.
void postJson(const std::string& path, const core::Json& parameters, ZVNetworkUtil_Apns::Completion complete) {
    // The address is resolved before the work is queued, so a configuration change made afterwards
    // does not affect this request.
    std::string url = ZVNetworkUtil_Apns::pushServiceUrl(path);
    core::dispatch::global().async([url, path, parameters, complete = std::move(complete)] {
        std::optional<core::Json> reply;
        core::ErrorPtr error;
        // A missing address takes the same way back as a network failure, so callers need only one
        // error path.
        if (url.empty()) {
            error = std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::BadURL,
                                                  "The push service address is not configured.");
        } else {
            net::HttpRequest http;
            http.method = "POST";
            http.url = url;
            http.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Accept", "application/json"}};
            http.body = core::json::dump(parameters);
            http.timeoutSeconds = core::settings::number("push.timeoutSeconds", 10.0);
            net::HttpResponse res = net::HttpClient::perform(http);
            if (res.error) {
                error = res.error;
            } else if (res.status < 200 || res.status >= 300) {
                // An error page is no reply; say so instead of answering with nothing at all.
                error = std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::BadServerResponse,
                                                      "HTTP " + std::to_string(res.status));
            } else {
                reply = core::json::parse(res.body);
            }
            if (error) core::log::infof("push service %s failed: %ld", path.c_str(), error->code);
        }
        // Everything is captured by value because the worker's locals are gone by the time the
        // main queue runs this.
        core::dispatch::main().async([complete, reply = std::move(reply), error] {
            if (complete) complete(reply, error);
        });
    });
}

}  // namespace

std::string ZVNetworkUtil_Apns::pushServiceUrl(const std::string& path) {
    std::string base = ZVNetworkHostUtil::configurationEntry("pushService").value_or("");
    if (base.empty()) return "";
    if (base.back() != '/') base += '/';
    return base + path;
}

void ZVNetworkUtil_Apns::deviceTokenRegister(const core::Json& parameters, Completion complete) {
    postJson(core::settings::text("push.registerPath", "httpservice/terminal/insert"), parameters, std::move(complete));
}

void ZVNetworkUtil_Apns::getPushResource(const core::Json& parameters, Completion complete) {
    postJson(core::settings::text("push.resourcePath", "httpservice/push/getPushResource"), parameters,
             std::move(complete));
}
