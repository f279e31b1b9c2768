#include "pay/ZVRequestOrder.h"

#include <algorithm>
#include <cctype>

#include "pay/ZVGatewaySigner.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The host of an absolute URL ("" when there is none); brackets of an IPv6
// literal removed.
std::string hostOf(const std::string& address, size_t authorityStart) {
    size_t end = address.find_first_of("/?#", authorityStart);
    std::string authority = address.substr(authorityStart, end == std::string::npos ? std::string::npos
                                                                                   : end - authorityStart);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return "";
        return authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

bool ZVGatewayConfig::isAllowedAddress(const std::string& address, bool allowPlainHttp) {
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F || c == '#') return false;
    const std::string low = lower(address);
    if (low.rfind("https://", 0) == 0) return !hostOf(address, 8).empty();
    if (low.rfind("http://", 0) != 0 || !allowPlainHttp) return false;
    if (address.substr(7).find('@') != std::string::npos &&
        address.find('@') < address.find_first_of("/?", 7))
        return false;  // a user part can only disguise the host
    const std::string host = lower(hostOf(address, 7));
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

std::optional<ZVGatewayConfig> ZVGatewayConfig::load() {
    ZVGatewayConfig config;
    config.address = core::settings::text(kAddressSetting);
    if (config.address.empty()) {
        if (auto dict = ZVPreferenceUtil::getGlobalDictKey(zvpref::kConfig); dict && dict->is_object())
            config.address = core::json::stringValue(*dict, kConfigAddressKey);
    }
    config.tradeProcess = core::settings::text(kTradeProcessSetting);
    config.timeoutSeconds = core::settings::number(kTimeoutSetting, 60);
    if (config.timeoutSeconds <= 0) config.timeoutSeconds = 60;
    const bool allowPlain = core::settings::boolean(kAllowPlainHttpSetting, false);
    if (config.address.empty() || !isAllowedAddress(config.address, allowPlain)) return std::nullopt;
    if (config.tradeProcess.empty()) return std::nullopt;
    auto signer = ZVGatewaySigner::shared();
    if (!signer || !signer->ready()) return std::nullopt;
    return config;
}

ZVRequestOrder& ZVRequestOrder::sharedSingleton() {
    static ZVRequestOrder instance;
    return instance;
}

std::optional<core::Json> ZVRequestOrder::requestMessageVerification(const std::string& url,
                                                                     double timeoutSeconds) {
    return send(url, timeoutSeconds, "get_message_return");
}

std::optional<core::Json> ZVRequestOrder::pay(const std::string& url, double timeoutSeconds) {
    return send(url, timeoutSeconds, "get_pay_result_return");
}

std::optional<core::Json> ZVRequestOrder::send(const std::string& url, double timeoutSeconds,
                                               const char* operation) {
    if (url.empty()) return std::nullopt;
    // The address is checked again here: whoever built the URL, card data
    // never leaves over an unverified connection.
    const size_t q = url.find('?');
    const std::string address = url.substr(0, q);
    if (!ZVGatewayConfig::isAllowedAddress(address,
                                           core::settings::boolean(ZVGatewayConfig::kAllowPlainHttpSetting))) {
        core::log::infof("%s: address refused", operation);
        return std::nullopt;
    }
    net::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    request.followRedirects = false;  // a redirect would carry the card data elsewhere
    net::HttpResponse response = net::HttpClient::perform(request);
    if (response.error) {
        core::log::infof("%s: transport failed (%ld)", operation, response.error->code);
        return std::nullopt;
    }
    auto reply = decodeReply(response.body);
    if (!reply) {
        core::log::infof("%s: unreadable reply (HTTP %d, %zu bytes)", operation, response.status,
                         response.body.size());
        return std::nullopt;
    }
    const std::string result = reply->is_object() ? textMember(*reply, "result") : std::string();
    core::log::infof("%s: result %s", operation, core::text::percentEscapeAllowing(result, "-._").c_str());
    return reply;
}

std::optional<core::Json> ZVRequestOrder::decodeReply(std::string_view body) {
    if (body.empty()) return std::nullopt;
    auto text = core::text::fromGB18030(body);
    if (!text) return std::nullopt;
    return core::json::parse(*text);
}

std::string ZVRequestOrder::textMember(const core::Json& reply, const char* key) {
    if (!reply.is_object()) return "";
    auto it = reply.find(key);
    if (it == reply.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return "";
}
