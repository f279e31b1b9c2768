/*
 * Turns bytes into raw MD5, SHA-1 or HMAC-MD5 output through OpenSSL's one-shot EVP calls, and
 * throws std::runtime_error when a call fails, so a failure can't pass for a digest.
 */
#include "foundation/ZVDigest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ZVDigest {
namespace {

std::string digest(const EVP_MD* md, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    // The length is given because a raw digest may contain zero bytes, which would cut off a
    // string built from the pointer alone.
    return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace

std::string md5(std::string_view bytes) { return digest(EVP_md5(), bytes); }

std::string sha1(std::string_view bytes) { return digest(EVP_sha1(), bytes); }

std::string hmacMd5(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t len = 0;
    // An empty key is legal for HMAC; OpenSSL wants a non-null pointer for it.
    static const unsigned char kEmpty = 0;
    const unsigned char* keyPtr = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
    // The hash is chosen by name as the sub-algorithm of HMAC. The call returns null on failure,
    // so out and len are used only after this test.
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "MD5", nullptr, keyPtr, key.size(),
                  reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, sizeof out, &len) == nullptr) {
        throw std::runtime_error("hmac failed");
    }
    return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace ZVDigest
