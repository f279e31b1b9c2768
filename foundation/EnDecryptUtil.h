#pragma once
// File-name digests and the symmetric cipher of the card gateway envelope.
#include <optional>
#include <string>
#include <string_view>

class EnDecryptUtil {
public:
    // 32 upper-case hex digits; nullopt for nullopt.
    static std::optional<std::string> md5String(std::optional<std::string_view> text);

    // AES-128-CBC with PKCS#7 padding. Key and IV are the UTF-8 bytes of the
    // given texts and must be exactly 16 bytes each; nullopt otherwise or when
    // the cipher fails (a wrong key or a damaged text on decryption).
    static std::optional<std::string> aes128CbcEncrypt(std::string_view plain, std::string_view key,
                                                       std::string_view iv);
    static std::optional<std::string> aes128CbcDecrypt(std::string_view cipher, std::string_view key,
                                                       std::string_view iv);
};
