#pragma once
// The card gateway's transport and replies. A request is a GET of the signed
// URL; the reply is GB18030 text holding a JSON object. Only https (verified)
// is spoken, plain http only to this machine when "pay.gateway.allowPlainHttp"
// is set. Nothing personal is logged: the lines name the trade code, the
// order and the result code.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/JsonFwd.h"

// Where and as whom the requests go; read from the settings and the stored
// configuration each time a request is built.
struct ZVGatewayConfig {
    static constexpr const char* kAddressSetting = "pay.gateway.address";
    static constexpr const char* kTradeProcessSetting = "pay.gateway.tradeProcess";
    static constexpr const char* kAllowPlainHttpSetting = "pay.gateway.allowPlainHttp";
    static constexpr const char* kTimeoutSetting = "pay.gateway.timeoutSeconds";
    // The portal configuration's entry for the gateway address.
    static constexpr const char* kConfigAddressKey = "11";
    static constexpr const char* kNotConfiguredText = "支付网关未配置";

    std::string address;
    std::string tradeProcess;
    double timeoutSeconds = 60;

    // nullopt when there is no usable address, no merchant number or no
    // signer able to sign: nothing may be sent.
    static std::optional<ZVGatewayConfig> load();
    // The gateway address alone (setting, else configuration "11"), when it
    // is one requests may go to.
    static std::optional<std::string> loadAddress();
    // https with a host; http only when allowed and the host is 127.0.0.1,
    // ::1 or localhost.
    static bool isAllowedAddress(const std::string& address, bool allowPlainHttp);
};

class ZVRequestOrder {
public:
    static ZVRequestOrder& sharedSingleton();

    // The parsed reply, or nullopt when nothing usable came back (no
    // transport, a refused address, a body that is not GB18030 or not JSON).
    // Blocks the calling thread; call it off the main thread.
    std::optional<core::Json> requestMessageVerification(const std::string& url, double timeoutSeconds = 60);
    std::optional<core::Json> pay(const std::string& url, double timeoutSeconds = 60);
    // The gateway's test payment "IFZ1000" with fixed test values, signed
    // with the test key of the setting "pay.gateway.testKey"; nullopt, with
    // nothing sent, when that key or the gateway address is missing.
    std::optional<core::Json> requestOrderFromTrossel();
    static constexpr const char* kTestKeySetting = "pay.gateway.testKey";
    // The test request's query with "%@" where its signature goes.
    static const char* testQueryTemplate();

    // A reply body as the gateway sends it: GB18030 text of JSON.
    static std::optional<core::Json> decodeReply(std::string_view body);
    // A reply member as text: a string as it is, a number in its shortest
    // form, anything else "".
    static std::string textMember(const core::Json& reply, const char* key);

private:
    std::optional<core::Json> send(const std::string& url, double timeoutSeconds, const char* operation);
};
