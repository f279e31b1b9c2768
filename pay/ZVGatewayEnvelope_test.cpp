/*
 * Plays the gateway's part against the envelope: it opens the wrapped key with the RSA private
 * key, then uses that key to decrypt the parameters. The fixture stores a working key, IV and
 * public key before each test. The tests then either open the result or spoil one setting and
 * expect nullopt.
 */
#include "pay/ZVGatewayEnvelope.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/EnDecryptUtil.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/sdk/PaymentSdk.h"

namespace {

constexpr const char* kKey = "0A1B2C3D4E5F6071";
constexpr const char* kIv = "1234567890123456";

// The gateway's side: Base64 with "@" for "=".
std::string unwrapBase64(std::string text) {
    std::replace(text.begin(), text.end(), '@', '=');
    // Text that does not decode becomes "", so it fails the caller's comparison.
    return core::text::base64Decode(text).value_or("");
}

std::string rsaDecrypt(const std::string& cipher, const std::string& privateKeyPem) {
    // The memory BIO reads the PEM in place without a copy, so the string must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &length, in, cipher.size()) != 1)
        return {};
    // The first decrypt call, given no buffer, reports only the largest size the plaintext can
    // have; the second sets length to the real one, 16 for the AES key, and the result is cut to
    // that.
    std::vector<unsigned char> out(length);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, in, cipher.size()) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

class EnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, because making an RSA pair is slow: one pair serves every SetUp call.
        static const sdk::PaymentSdk::KeyPair pair = sdk::PaymentSdk::makeKeyPair();
        keys = pair;
        core::settings::set(ZVGatewayEnvelope::kKeySetting, std::string(kKey));
        core::settings::set(ZVGatewayEnvelope::kIvSetting, std::string(kIv));
        core::settings::set(ZVGatewayEnvelope::kPublicKeySetting, keys.publicKeyBase64);
    }
    void TearDown() override {
        // Settings outlive the fixture, so they are blanked for the tests that follow.
        for (const char* name :
             {ZVGatewayEnvelope::kKeySetting, ZVGatewayEnvelope::kIvSetting, ZVGatewayEnvelope::kPublicKeySetting})
            core::settings::set(name, std::string());
    }
    sdk::PaymentSdk::KeyPair keys;
};

TEST_F(EnvelopeTest, TheGatewayOpensBothPartsWithItsPrivateKey) {
    const std::string parameters = "name=张三&bankAccount=6222020200112233445&cvnCode=123";
    std::vector<std::string> lines;
    core::log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    auto envelope = ZVGatewayEnvelope::encryptionWithAppendString(parameters);
    // Reset before the first ASSERT: a failed one returns at once and would leave the sink holding
    // a reference to a dead vector.
    core::log::resetSink();
    ASSERT_TRUE(envelope);
    ASSERT_EQ(envelope->rfind("A=", 0), 0u);
    const size_t b = envelope->find("&B=");
    ASSERT_NE(b, std::string::npos);
    const std::string partA = envelope->substr(2, b - 2);
    const std::string partB = envelope->substr(b + 3);
    // "=" would end the value early at the gateway: padding is written "@".
    EXPECT_EQ(partA.find('='), std::string::npos);
    EXPECT_EQ(partB.find('='), std::string::npos);
    const std::string aesKey = rsaDecrypt(unwrapBase64(partB), keys.privateKeyPem);
    EXPECT_EQ(aesKey, kKey);
    EXPECT_EQ(EnDecryptUtil::aes128CbcDecrypt(unwrapBase64(partA), aesKey, kIv), parameters);
    // The self-check is logged, the card data never.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("6222020200112233445"), std::string::npos) << line;
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    }
}

TEST_F(EnvelopeTest, AMissingOrUnusableSettingGivesNoEnvelope) {
    struct Case {
        const char* setting;
        std::string value;
    };
    // The last value is not empty, so it gets past the first check and has to be refused when the
    // key is wrapped.
    const Case cases[] = {
        {ZVGatewayEnvelope::kKeySetting, ""},
        {ZVGatewayEnvelope::kKeySetting, "SHORTKEY"},
        {ZVGatewayEnvelope::kIvSetting, "12345"},
        {ZVGatewayEnvelope::kPublicKeySetting, ""},
        {ZVGatewayEnvelope::kPublicKeySetting, "bm90IGEga2V5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        // Restores all three settings, so each case spoils just one. Without it a bad key would
        // linger and make the IV and public key cases pass for the wrong reason.
        SetUp();
        core::settings::set(c.setting, c.value);
        EXPECT_EQ(ZVGatewayEnvelope::encryptionWithAppendString("a=1"), std::nullopt);
    }
}

}  // namespace
