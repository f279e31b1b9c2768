/*
 * Encrypts a short message into a single RSA block by decoding the key, parsing it, checking its
 * type and size, and then running OpenSSL's encryption. Every failure gives the same nullopt, so a
 * caller cannot tell a bad key from oversized data.
 */
#include "foundation/ZVRSA.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/core/Text.h"

std::optional<std::string> ZVRSA::encryptData(std::string_view data, std::string_view publicKeyBase64) {
    auto der = core::text::base64Decode(publicKeyBase64);
    if (!der || der->empty()) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(der->data());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())),
                                                            EVP_PKEY_free);
    // d2i_PUBKEY moves p past the bytes it parsed, so a key followed by extra bytes is refused
    // here.
    const bool consumedAll = p == reinterpret_cast<const unsigned char*>(der->data()) + der->size();
    if (!key || !consumedAll || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return std::nullopt;
    const int blockSize = EVP_PKEY_get_size(key.get());
    // The padding takes at least 11 bytes: a 2048-bit key has a 256-byte block, so 245 bytes pass
    // and 246 do not.
    if (blockSize <= 11 || data.size() > static_cast<size_t>(blockSize - 11)) return std::nullopt;

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
    size_t outLen = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    // With no output buffer this call only reports the size to allocate.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, in, data.size()) != 1) return std::nullopt;
    std::string out(outLen, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen, in, data.size()) != 1) {
        return std::nullopt;
    }
    out.resize(outLen);
    return out;
}
