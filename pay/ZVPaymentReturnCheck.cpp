/*
 * Decides whether a payment result may be accepted, leaving the signature for last. refusal looks
 * at the shape of the result, then for an order in flight, then at the repeated order string; a
 * callback is done at that point, while a URL return goes on to verify. The overload without a key
 * reads it from the settings on every call.
 */
#include "pay/ZVPaymentReturnCheck.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "foundation/ZVBase64.h"
#include "platform/core/Json.h"
#include "platform/core/Settings.h"

namespace {

// A missing key and a value of another type both read as an empty string, so a malformed result
// fails a later check instead of throwing.
std::string textOf(const core::Json& result, const char* key) {
    auto it = result.find(key);
    return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool ZVPaymentReturnCheck::verify(const std::string& content, const std::string& signatureBase64,
                                  const std::string& publicKeyBase64) {
    auto der = ZVBase64::decodeBase64StringToData(publicKeyBase64);
    auto signature = ZVBase64::decodeBase64StringToData(signatureBase64);
    if (!der || der->empty() || !signature || signature->empty()) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der->data());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())),
                                                            EVP_PKEY_free);
    // A well-formed key of another algorithm, such as EC, parses too and is turned away here.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
    // EVP_DigestVerify gives 0 for a mismatch and can give a negative value on an error, so
    // nothing but 1 counts.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                            reinterpret_cast<const unsigned char*>(content.data()), content.size()) == 1;
}

std::optional<std::string> ZVPaymentReturnCheck::refusal(const core::Json& result, Route route,
                                                         const std::optional<std::string>& orderStringInFlight,
                                                         const std::string& publicKeyBase64) {
    if (!result.is_object()) return std::string("no result");
    // An empty order string counts as none; otherwise a result without "result" text, which also
    // reads as empty, would match it.
    if (!orderStringInFlight || orderStringInFlight->empty()) return std::string("no payment in flight");
    // The whole string: one that merely begins with it names another order
    // ("ORDER-10" is not "ORDER-1").
    if (textOf(result, "result") != *orderStringInFlight) return std::string("another order");
    if (route == Route::Callback) return std::nullopt;
    if (publicKeyBase64.empty()) return std::string("no platform key");
    if (!verify(textOf(result, "signedContent"), textOf(result, "sign"), publicKeyBase64))
        return std::string("bad signature");
    return std::nullopt;
}

std::optional<std::string> ZVPaymentReturnCheck::refusal(const core::Json& result, Route route,
                                                         const std::optional<std::string>& orderStringInFlight) {
    return refusal(result, route, orderStringInFlight, core::settings::text(kPublicKeySetting));
}
