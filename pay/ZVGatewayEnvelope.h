#pragma once
// The card forms' parameter envelope: the parameters under AES-128-CBC with
// the envelope key, and that key under the gateway's RSA public key, both in
// Base64 with "=" written as "@". The key, its IV and the gateway's public
// key are settings; without all three there is no envelope.
#include <optional>
#include <string>

class ZVGatewayEnvelope {
public:
    static constexpr const char* kKeySetting = "pay.gateway.envelopeKey";         // 16 characters
    static constexpr const char* kIvSetting = "pay.gateway.envelopeIV";           // 16 characters
    static constexpr const char* kPublicKeySetting = "pay.gateway.rsaPublicKey";  // Base64 of the DER key

    // "A=<cipher>&B=<wrapped key>"; nullopt when a setting is missing or
    // unusable.
    static std::optional<std::string> encryptionWithAppendString(const std::string& parameters);
};
