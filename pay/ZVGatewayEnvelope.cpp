/*
 * Turns a parameter string into the two-part envelope by reading the settings afresh on each call,
 * encrypting, logging a decrypt check and then wrapping the AES key. A failed step ends the call
 * with nullopt, while the decrypt check changes only the log line.
 */
#include "pay/ZVGatewayEnvelope.h"

#include <algorithm>

#include "foundation/EnDecryptUtil.h"
#include "foundation/ZVRSA.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"

namespace {

// The gateway reads "@" where Base64 pads with "=".
std::string gatewayBase64(std::string_view bytes) {
    std::string text = core::text::base64Encode(bytes);
    std::replace(text.begin(), text.end(), '=', '@');
    return text;
}

}  // namespace

std::optional<std::string> ZVGatewayEnvelope::encryptionWithAppendString(const std::string& parameters) {
    const std::string key = core::settings::text(kKeySetting);
    const std::string iv = core::settings::text(kIvSetting);
    const std::string publicKey = core::settings::text(kPublicKeySetting);
    // size() counts bytes, and AES-128-CBC needs exactly 16 for key and IV alike, so an 8-byte
    // "SHORTKEY" stops here before anything is encrypted.
    if (key.size() != 16 || iv.size() != 16 || publicKey.empty()) {
        core::log::info("gateway envelope: not configured");
        return std::nullopt;
    }
    auto cipher = EnDecryptUtil::aes128CbcEncrypt(parameters, key, iv);
    if (!cipher) return std::nullopt;
    // The self-check says only whether the round trip held: the parameters
    // carry card data and never reach a log line.
    auto back = EnDecryptUtil::aes128CbcDecrypt(*cipher, key, iv);
    core::log::infof("gateway envelope: %zu bytes, round trip %s", cipher->size(),
                     back && *back == parameters ? "ok" : "failed");
    auto wrapped = ZVRSA::encryptData(key, publicKey);
    if (!wrapped) {
        core::log::info("gateway envelope: the gateway key is unusable");
        return std::nullopt;
    }
    // Neither part can hold "&", so "&B=" marks the boundary.
    return "A=" + gatewayBase64(*cipher) + "&B=" + gatewayBase64(*wrapped);
}
