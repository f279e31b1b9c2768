#pragma once
#include <optional>
#include <string>
#include <string_view>

class ZVRSA {
public:
    // One RSA block with PKCS#1 v1.5 padding under the public key given as
    // Base64 of its DER SubjectPublicKeyInfo. nullopt when the key is no RSA
    // public key or the data exceeds the key size less 11 bytes.
    static std::optional<std::string> encryptData(std::string_view data, std::string_view publicKeyBase64);
};
