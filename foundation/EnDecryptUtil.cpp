/*
 * Produces upper-case MD5 text and encrypts or decrypts with AES-128-CBC. Both cipher directions
 * share one routine that differs only in a flag, and each failure becomes nullopt, so callers
 * never see partial output.
 */
#include "foundation/EnDecryptUtil.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "foundation/ZVDigest.h"
#include "platform/core/Text.h"

namespace {

std::optional<std::string> aesCbc(bool encrypt, std::string_view input, std::string_view key, std::string_view iv) {
    // OpenSSL reads 16 bytes from each pointer without knowing its length, so shorter input must
    // be stopped here.
    if (key.size() != 16 || iv.size() != 16) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) return std::nullopt;
    // EVP lengths are int; the margin keeps the size plus 32 within that range too.
    if (input.size() > static_cast<size_t>(INT32_MAX) - 32) return std::nullopt;
    // Room for the padding block: 16 bytes of plain text become 32, within the 48 reserved.
    std::string out(input.size() + 32, '\0');
    int written = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1) {
        return std::nullopt;
    }
    // Writes the last block after the bytes already produced; on decryption this is where bad
    // padding or an incomplete block is detected.
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &tail) != 1) return std::nullopt;
    out.resize(static_cast<size_t>(written + tail));
    return out;
}

}  // namespace

std::optional<std::string> EnDecryptUtil::md5String(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return core::text::hex(ZVDigest::md5(*text), true);
}

std::optional<std::string> EnDecryptUtil::aes128CbcEncrypt(std::string_view plain, std::string_view key,
                                                           std::string_view iv) {
    return aesCbc(true, plain, key, iv);
}

std::optional<std::string> EnDecryptUtil::aes128CbcDecrypt(std::string_view cipher, std::string_view key,
                                                           std::string_view iv) {
    return aesCbc(false, cipher, key, iv);
}
