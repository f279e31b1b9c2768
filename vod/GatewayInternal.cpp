/*
 * Implements the steps the gateway clients share: reading attributes and preferences, sending a
 * request under the reply limit, shortening text for the log, and holding notifications back until
 * a parse is over. A client sends, parses while it calls schedule, and then calls postAll once.
 */
#include "vod/GatewayInternal.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "shell/ZVPreferenceUtil.h"

namespace zvgw {

std::optional<std::string> attribute(const ZVXmlEventReader::Attributes& attributes, const std::string& name) {
    auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    return it->second;
}

std::string attributeOrEmpty(const ZVXmlEventReader::Attributes& attributes, const std::string& name) {
    return attribute(attributes, name).value_or("");
}

bool isNonEmpty(const std::optional<std::string>& value) { return value && !value->empty(); }

std::optional<std::string> preference(const std::string& key) { return ZVPreferenceUtil::getGlobalKey(key); }

int64_t replyLimit() { return core::settings::integer("gateway.maxXmlBytes", 16LL * 1024 * 1024); }

std::optional<net::HttpResponse> send(net::HttpRequest request) {
    // Replaces any limit the caller set in the request.
    request.maxBodyBytes = replyLimit();
    net::HttpResponse response = net::HttpClient::perform(request);
    // An HTTP error status is not a failure here: such a response is returned like any other.
    if (response.error) {
        core::log::info("gateway request failed: " + response.error->localizedDescription);
        return std::nullopt;
    }
    return response;
}

std::string withoutLeadingBlankLines(std::string body) {
    if (body.size() >= 4 && body.compare(0, 4, "\r\n\r\n") == 0) body.erase(0, 4);
    return body;
}

std::string forLog(std::string_view text) {
    constexpr size_t kMax = 4000;
    if (text.size() <= kMax) return std::string(text);
    // The count is that of the whole text: 5000 bytes give the first 4000 and "… (5000 bytes)".
    return std::string(text.substr(0, kMax)) + "… (" + std::to_string(text.size()) + " bytes)";
}

void PendingNotifications::schedule(std::string name, core::UserInfo userInfo) {
    pending_.emplace_back(std::move(name), std::move(userInfo));
}

void PendingNotifications::postAll(std::shared_ptr<const void> keepAlive) {
    for (auto& [name, userInfo] : pending_) {
        // Each block owns its name, its dictionary and a share of keepAlive, since it may run
        // after the caller has returned.
        core::dispatch::main().async([name = std::move(name), userInfo = std::move(userInfo), keepAlive]() mutable {
            core::NotificationCenter::defaultCenter().post(name, {}, std::move(userInfo));
        });
    }
    pending_.clear();
}

}  // namespace zvgw
