#pragma once
// The mobile payment SDK where the system has none: it takes the signed
// order string of a payment and answers nothing by itself. A test, or the
// demo, plays the wallet: it answers a payment through the in-process
// callback, or through the URL return the wallet would open — a URL of the
// application's scheme whose query carries the result and an RSA-SHA256
// signature of everything before "&sign=" under the wallet's key.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonFwd.h"

namespace sdk {

class PaymentSdk {
public:
    // The result dictionary: "resultStatus", "memo", "result"; a URL return
    // adds "sign" (Base64) and "signedContent" (the text it signs).
    using Callback = std::function<void(const core::Json& result)>;
    using UrlOpener = std::function<bool(const std::string& url)>;

    static constexpr const char* kStatusSuccess = "9000";
    static constexpr const char* kStatusFailure = "4000";
    static constexpr const char* kStatusCancel = "6001";

    // A wallet key: the private key as PEM, the public key as Base64 of its
    // DER SubjectPublicKeyInfo.
    struct KeyPair {
        std::string privateKeyPem;
        std::string publicKeyBase64;
    };
    static KeyPair makeKeyPair();

    static PaymentSdk& shared();
    void resetForTests();

    // Keeps the payment for the wallet; calls nothing by itself.
    void payOrder(const std::string& orderString, const std::string& scheme, Callback callback);
    // The result dictionary of a returned URL; nothing when the URL carries
    // none (no query, or no "resultStatus").
    static std::optional<core::Json> processOrderWithPaymentResult(const std::string& url);
    // The wallet's authorisation return ("<scheme>://platformapi/…"): the
    // stand-in grants nothing by itself, so it keeps each return for the
    // wallet's side to read and reports whether the URL carried a result.
    bool processAuthResult(const std::string& url);
    std::vector<std::string> authReturns() const;

    // ---- the wallet ----
    struct Payment {
        std::string orderString;
        std::string scheme;
    };
    // The payment handed over last, until the wallet answers it.
    std::optional<Payment> pending() const;
    // Where URL returns are opened (the application's URL path).
    void setUrlOpener(UrlOpener opener);
    // The key the wallet signs its URL returns with.
    void setWalletKey(KeyPair key);
    const KeyPair& walletKey() const;
    // Answers the last payment through its callback; false without one.
    bool answerByCallback(const std::string& status, const std::string& memo = {});
    // Answers the last payment through a signed URL return; false without a
    // payment, a key or an opener.
    bool answerByUrlReturn(const std::string& status, const std::string& memo = {});
    // Opens a URL return of any order string signed with any key.
    bool forgeUrlReturn(const std::string& status, const std::string& orderString, const std::string& signingKeyPem);
    // "<scheme>://safepay/?resultStatus=…&memo=…&result=…&sign=…"; empty when
    // the key cannot sign.
    static std::string returnUrl(const std::string& scheme, const std::string& status, const std::string& memo,
                                 const std::string& orderString, const std::string& signingKeyPem);

private:
    PaymentSdk() = default;
    bool open(const std::string& url);

    mutable std::mutex mutex_;
    std::optional<Payment> last_;
    bool answered_ = false;
    std::vector<std::string> authReturns_;
    Callback callback_;
    UrlOpener opener_;
    KeyPair key_;
};

}  // namespace sdk
