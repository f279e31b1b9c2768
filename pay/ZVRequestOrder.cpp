/*
 * Sends signed payment URLs to the card gateway and turns the replies into JSON. ZVGatewayConfig
 * decides where requests may go and yields nothing unless address, merchant number and signer are
 * all usable. The public calls of ZVRequestOrder end in send(), which checks the address once
 * more, performs a blocking GET and decodes the body. Settings are read on each call and no reply
 * is kept, so a changed setting counts from the next request. Failures come back as nullopt with
 * at most a log line, so callers must test the result.
 */
#include "pay/ZVRequestOrder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <vector>

#include "foundation/NSString+HMAC.h"
#include "pay/ZVGatewayRequest.h"
#include "pay/ZVGatewaySigner.h"
#include "platform/core/Json.h"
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
    std::string authority =
        address.substr(authorityStart, end == std::string::npos ? std::string::npos : end - authorityStart);
    // The last '@' counts, since everything before it is user information and the host is what
    // follows.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    // Brackets are handled before the cut at the colon, because an IPv6 literal has colons of its
    // own: "[::1]:8080" gives "::1". Without a closing bracket there is no host, and the address
    // is refused.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return "";
        return authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

bool ZVGatewayConfig::isAllowedAddress(const std::string& address, bool allowPlainHttp) {
    // Spaces and control characters could break up the request line, and a '#' would turn a query
    // appended later into a fragment that is not sent.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F || c == '#') return false;
    const std::string low = lower(address);
    if (low.rfind("https://", 0) == 0) return !hostOf(address, 8).empty();
    if (low.rfind("http://", 0) != 0 || !allowPlainHttp) return false;
    if (address.substr(7).find('@') != std::string::npos && address.find('@') < address.find_first_of("/?", 7))
        return false;  // a user part can only disguise the host
    const std::string host = lower(hostOf(address, 7));
    // The whole host is compared, so a longer name that merely begins with localhost is refused.
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

std::optional<std::string> ZVGatewayConfig::loadAddress() {
    std::string address = core::settings::text(kAddressSetting);
    // The stored configuration is read only when the setting is empty. A setting that is present
    // but not allowed gives nullopt and does not fall back to it.
    if (address.empty()) {
        if (auto dict = ZVPreferenceUtil::getGlobalDictKey(zvpref::kConfig); dict && dict->is_object())
            address = core::json::stringValue(*dict, kConfigAddressKey);
    }
    const bool allowPlain = core::settings::boolean(kAllowPlainHttpSetting, false);
    if (address.empty() || !isAllowedAddress(address, allowPlain)) return std::nullopt;
    return address;
}

std::optional<ZVGatewayConfig> ZVGatewayConfig::load() {
    ZVGatewayConfig config;
    auto address = loadAddress();
    if (!address) return std::nullopt;
    config.address = *address;
    config.tradeProcess = core::settings::text(kTradeProcessSetting);
    config.timeoutSeconds = core::settings::number(kTimeoutSetting, 60);
    // Zero or a negative number would be no usable limit, so it becomes 60 seconds.
    if (config.timeoutSeconds <= 0) config.timeoutSeconds = 60;
    if (config.tradeProcess.empty()) return std::nullopt;
    auto signer = ZVGatewaySigner::shared();
    if (!signer || !signer->ready()) return std::nullopt;
    return config;
}

ZVRequestOrder& ZVRequestOrder::sharedSingleton() {
    static ZVRequestOrder instance;
    return instance;
}

std::optional<core::Json> ZVRequestOrder::requestMessageVerification(const std::string& url, double timeoutSeconds) {
    return send(url, timeoutSeconds, "get_message_return");
}

std::optional<core::Json> ZVRequestOrder::pay(const std::string& url, double timeoutSeconds) {
    return send(url, timeoutSeconds, "get_pay_result_return");
}

const char* ZVRequestOrder::testQueryTemplate() {
    return "tradeCode=IFZ1000&requestId=TEST20140101000001&tradeProcess=800000000&mersignature=%@"
           "&totalBizType=BIZ00001&totalPrice=0.01&passThrough=test&goodsDesc=测试商品"
           "&userIdIdentity=test&rePayTimeOut=30&encode=GBK"
           "&productId=P0001&productName=测试商品&fund=0.01&merAcct=test&bizType=BIZ00001"
           "&productNumber=1&productNumber=1";
}

std::optional<core::Json> ZVRequestOrder::requestOrderFromTrossel() {
    const std::string key = core::settings::text(kTestKeySetting);
    auto address = ZVGatewayConfig::loadAddress();
    if (key.empty() || !address) {
        core::log::info("requestOrderFromTrossel: test request not configured");
        return std::nullopt;
    }
    // The signed values are picked out of the template itself, so the
    // signature always covers what is sent.
    static const char* kSigned[] = {
        "requestId=", "tradeProcess=", "totalBizType=", "totalPrice=", "userIdIdentity=", "passThrough="};
    const std::string query = testQueryTemplate();
    // A list of pairs keeps the template's order and its repeated productNumber, which a map would
    // merge into one.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string picked[std::size(kSigned)];
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find_first_of("&?", start);
        const std::string part = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Values are stored by their place in kSigned, not by where they stand in the query:
        // passThrough comes before userIdIdentity in the template but is signed after it. The '='
        // in each prefix keeps a longer name from matching.
        for (size_t i = 0; i < std::size(kSigned); ++i)
            if (part.rfind(kSigned[i], 0) == 0) picked[i] = part.substr(std::strlen(kSigned[i]));
        const size_t eq = part.find('=');
        if (eq != std::string::npos) pairs.emplace_back(part.substr(0, eq), part.substr(eq + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string signedText;
    for (const std::string& value : picked) signedText += value;
    const std::string signature = NSString_HMAC::HMACWithSecret(signedText, key);
    ZVGatewayQuery signedQuery;
    for (auto& [key, value] : pairs) signedQuery.pairs.emplace_back(key, value == "%@" ? signature : value);
    auto url = signedQuery.url(*address);
    if (!url) return std::nullopt;
    double timeout = core::settings::number(ZVGatewayConfig::kTimeoutSetting, 60);
    if (timeout <= 0) timeout = 60;
    return send(*url, timeout, "get_pay_return");
}

std::optional<core::Json> ZVRequestOrder::send(const std::string& url, double timeoutSeconds, const char* operation) {
    if (url.empty()) return std::nullopt;
    // The address is checked again here: whoever built the URL, card data
    // never leaves over an unverified connection.
    const size_t q = url.find('?');
    const std::string address = url.substr(0, q);
    if (!ZVGatewayConfig::isAllowedAddress(address, core::settings::boolean(ZVGatewayConfig::kAllowPlainHttpSetting))) {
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
    // The HTTP status does not decide the outcome. A reply with an error status is still returned
    // when its body decodes, so callers have to look at its result member.
    auto reply = decodeReply(response.body);
    if (!reply) {
        core::log::infof("%s: unreadable reply (HTTP %d, %zu bytes)", operation, response.status, response.body.size());
        return std::nullopt;
    }
    const std::string result = reply->is_object() ? textMember(*reply, "result") : std::string();
    // The result is text from outside, so it is escaped to keep line breaks and other odd
    // characters out of the log.
    core::log::infof("%s: result %s", operation, core::text::percentEscapeAllowing(result, "-._").c_str());
    return reply;
}

std::optional<core::Json> ZVRequestOrder::decodeReply(std::string_view body) {
    if (body.empty()) return std::nullopt;
    // The text is converted before it is parsed, because the second byte of a GB18030 character
    // can equal a backslash, which a JSON parser would take for an escape.
    auto text = core::text::fromGB18030(body);
    if (!text) return std::nullopt;
    return core::json::parse(*text);
}

std::string ZVRequestOrder::textMember(const core::Json& reply, const char* key) {
    if (!reply.is_object()) return "";
    auto it = reply.find(key);
    if (it == reply.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    // A result sent as the number 0 and one sent as the string "0" both read as "0", so callers
    // compare text only.
    if (it->is_number()) return it->dump();
    return "";
}
