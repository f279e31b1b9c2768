#pragma once
// Whether a payment SDK result belongs to the payment in flight. Any
// application can open the client's URL, so a URL return counts only when
// its signature verifies under the wallet platform's public key (setting
// "pay.sdk.platformPublicKey", Base64 of a DER SubjectPublicKeyInfo); the
// in-process callback needs no signature. Either way the result must repeat
// the order string handed over for this payment.
#include <optional>
#include <string>

#include "platform/core/JsonFwd.h"

class ZVPaymentReturnCheck {
public:
    static constexpr const char* kPublicKeySetting = "pay.sdk.platformPublicKey";

    enum class Route { Callback, UrlReturn };

    // Nothing when the result is accepted; otherwise the reason, for the
    // log line "payment return refused: <reason>".
    static std::optional<std::string> refusal(const core::Json& result, Route route,
                                              const std::optional<std::string>& orderStringInFlight,
                                              const std::string& publicKeyBase64);
    // The setting's key.
    static std::optional<std::string> refusal(const core::Json& result, Route route,
                                              const std::optional<std::string>& orderStringInFlight);
    // RSA-SHA256 with PKCS#1 v1.5 padding.
    static bool verify(const std::string& content, const std::string& signatureBase64,
                       const std::string& publicKeyBase64);
};
