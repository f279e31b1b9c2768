/*
 * Pins the encoding, digest, cipher and device-identity helpers to known answers and to the inputs
 * they must refuse. Base64, digest and AES cases compare with fixed vectors, while the RSA cases
 * generate a key pair for each test, encrypt with the helper and decrypt with OpenSSL directly.
 * The device cases replace the process-wide device facts, which their fixture resets after each
 * test.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/EnDecryptUtil.h"
#include "foundation/NSData+Hash.h"
#include "foundation/NSString+HMAC.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "foundation/UIDeviceHardware.h"
#include "foundation/ZVBase64.h"
#include "foundation/ZVRSA.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Text.h"

namespace {

// Throws on malformed hex, since value() is called on an empty optional; a mistyped vector
// therefore fails its test at once.
std::string unhex(std::string_view h) { return core::text::fromHex(h).value(); }

TEST(ZVBase64Test, Rfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // The plain texts grow from 0 to 6 bytes, so each remainder modulo 3 and its padding is
    // covered: 4 bytes end in "==", 5 in "=", 6 in none.
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(ZVBase64::encodeBase64Data(plain), encoded);
        EXPECT_EQ(ZVBase64::encodeBase64String(plain), encoded);
        EXPECT_EQ(ZVBase64::decodeBase64StringToData(encoded), plain);
        EXPECT_EQ(ZVBase64::decodeBase64String(encoded), plain);
    }
    EXPECT_EQ(ZVBase64::encodeBase64String("中文"), "5Lit5paH");
    EXPECT_EQ(ZVBase64::decodeBase64String("5Lit5paH"), "中文");
    // The explicit length 3 keeps the zero byte. The bits of ff fe 00 split into the sextets 63,
    // 63, 56 and 0, which are '/', '/', '4' and 'A'.
    EXPECT_EQ(ZVBase64::encodeBase64Data(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(ZVBase64Test, RejectsWhatIsNotBase64) {
    // In turn: a character outside the alphabet, a lone fifth character that cannot make a byte,
    // too much padding, data after padding, and no valid character at all.
    for (const char* bad : {"Zm9v!", "Zm9vY", "Z===", "Zm9v=Zm9v", "****"}) {
        EXPECT_FALSE(ZVBase64::decodeBase64StringToData(bad).has_value()) << bad;
    }
    // Valid Base64 of bytes that are no UTF-8 text.
    EXPECT_TRUE(ZVBase64::decodeBase64StringToData("//4A").has_value());
    // The string form also requires UTF-8, and the byte ff can't occur in it; the data form above
    // accepts the same input.
    EXPECT_FALSE(ZVBase64::decodeBase64String("//4A").has_value());
}

TEST(DigestTest, Sha1AndMd5Vectors) {
    EXPECT_EQ(core::text::hex(NSData_Hash::dataByHashingWithSHA1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(NSData_Hash::dataByHashingWithSHA1("").size(), 20u);
    EXPECT_EQ(
        core::text::hex(NSData_Hash::dataByHashingWithSHA1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
        "84983e441c3bd26ebaae4aa1f95129e5e54670f1");

    EXPECT_EQ(EnDecryptUtil::md5String(std::string_view("")), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(EnDecryptUtil::md5String(std::string_view("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(EnDecryptUtil::md5String(std::string_view("message digest")), "F96B697D7CB7938D525A2F31AAF161D0");
    // A missing text gives no digest, unlike the empty text above, which has one.
    EXPECT_FALSE(EnDecryptUtil::md5String(std::nullopt).has_value());
}

TEST(DigestTest, HmacMd5Rfc2202Vectors) {
    struct Case {
        std::string key, data, mac;
    };
    // The 80-byte key is longer than MD5's 64-byte block, so HMAC must hash it first; the last row
    // covers an empty key with an empty text.
    const Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"", "", "74e6f7298a9c2d168935f58c001bad88"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSString_HMAC::HMACWithSecret(c.data, c.key), c.mac) << c.data;
}

TEST(AesTest, CbcVectorAndRoundTrip) {
    // SP 800-38A F.2.1 first block; PKCS#7 then adds one full block of 0x10.
    const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    const std::string plain = unhex("6bc1bee22e409f96e93d7e117393172a");
    auto cipher = EnDecryptUtil::aes128CbcEncrypt(plain, key, iv);
    ASSERT_TRUE(cipher);
    // 16 bytes of plain text plus the full padding block make 32; only the first 16 bytes are
    // compared with the published vector.
    ASSERT_EQ(cipher->size(), 32u);
    EXPECT_EQ(core::text::hex(cipher->substr(0, 16)), "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(EnDecryptUtil::aes128CbcDecrypt(*cipher, key, iv), plain);

    const std::string textKey = "0123456789abcdef", textIv = "fedcba9876543210";
    for (const std::string& message :
         {std::string(), std::string("卡号=6222"), std::string(15, 'x'), std::string(16, 'x'), std::string(17, 'x')}) {
        auto sealed = EnDecryptUtil::aes128CbcEncrypt(message, textKey, textIv);
        ASSERT_TRUE(sealed);
        // Padding adds 1 to 16 bytes: lengths 0 and 15 give 16, while 16 and 17 give 32. The card
        // text is 11 bytes in UTF-8, so it gives 16.
        EXPECT_EQ(sealed->size(), (message.size() / 16 + 1) * 16);
        EXPECT_EQ(EnDecryptUtil::aes128CbcDecrypt(*sealed, textKey, textIv), message);
    }
}

TEST(AesTest, RefusesBadKeysAndDamagedText) {
    const std::string key = "0123456789abcdef", iv = "fedcba9876543210";
    EXPECT_FALSE(EnDecryptUtil::aes128CbcEncrypt("x", "short", iv));
    // The IV here has 17 bytes; one byte too many is refused and not cut off.
    EXPECT_FALSE(EnDecryptUtil::aes128CbcEncrypt("x", key, "0123456789abcdef0"));
    auto sealed = EnDecryptUtil::aes128CbcEncrypt("payload", key, iv).value();
    // 15 bytes are not a whole cipher block.
    EXPECT_FALSE(EnDecryptUtil::aes128CbcDecrypt(sealed.substr(0, 15), key, iv));
    // CBC carries no integrity check, so a wrong key shows only through bad padding. The key and
    // message are fixed to keep this result repeatable.
    EXPECT_FALSE(EnDecryptUtil::aes128CbcDecrypt(sealed, "fedcba9876543210", iv));
}

// Holds a fresh RSA key pair and its public half in the form the encrypting helper takes: Base64
// of the DER SubjectPublicKeyInfo. The private half stays here for checking the cipher text.
class RsaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 1024 bits give a 128-byte modulus, from which the size limits in the tests follow.
        key.reset(EVP_RSA_gen(1024));
        ASSERT_TRUE(key);
        unsigned char* der = nullptr;
        // With a null pointer passed in, i2d_PUBKEY allocates the buffer itself; it is released
        // with OPENSSL_free once the bytes are copied.
        int len = i2d_PUBKEY(key.get(), &der);
        ASSERT_GT(len, 0);
        publicKey = core::text::base64Encode(std::string(reinterpret_cast<char*>(der), static_cast<size_t>(len)));
        OPENSSL_free(der);
    }
    std::string decrypt(const std::string& cipher) {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                        EVP_PKEY_CTX_free);
        EXPECT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 1);
        size_t len = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
        // The first call, without an output buffer, only reports the largest possible size. The
        // second decrypts and sets len to the real size, to which the result is cut.
        EXPECT_EQ(EVP_PKEY_decrypt(ctx.get(), nullptr, &len, in, cipher.size()), 1);
        std::string out(len, '\0');
        EXPECT_EQ(EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in, cipher.size()),
                  1);
        out.resize(len);
        return out;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    std::string publicKey;
};

TEST_F(RsaTest, RoundTripUpToTheBlockLimit) {
    // PKCS#1 v1.5 padding takes at least 11 bytes, so a 128-byte block carries up to 117. One byte
    // more, as tried below, is refused and not split into blocks.
    for (const std::string& message : {std::string("4321"), std::string(117, 'm'), std::string()}) {
        auto cipher = ZVRSA::encryptData(message, publicKey);
        ASSERT_TRUE(cipher) << message.size();
        EXPECT_EQ(cipher->size(), 128u);
        EXPECT_EQ(decrypt(*cipher), message);
    }
    EXPECT_FALSE(ZVRSA::encryptData(std::string(118, 'm'), publicKey));
}

TEST_F(RsaTest, RefusesKeysThatAreNoRsaPublicKey) {
    EXPECT_FALSE(ZVRSA::encryptData("x", ""));
    EXPECT_FALSE(ZVRSA::encryptData("x", "not base64!"));
    EXPECT_FALSE(ZVRSA::encryptData("x", core::text::base64Encode("garbage bytes")));
    auto der = core::text::base64Decode(publicKey).value();
    // One byte short, and then four bytes too long: the DER has to fill the decoded data exactly.
    EXPECT_FALSE(ZVRSA::encryptData("x", core::text::base64Encode(der.substr(0, der.size() - 1))));
    EXPECT_FALSE(ZVRSA::encryptData("x", core::text::base64Encode(der + "tail")));

    // A well-formed public key of another algorithm: it parses as a key, so the refusal must come
    // from checking the type.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
    unsigned char* ecDer = nullptr;
    int len = i2d_PUBKEY(ec.get(), &ecDer);
    ASSERT_GT(len, 0);
    std::string ecKey = core::text::base64Encode(std::string(reinterpret_cast<char*>(ecDer), static_cast<size_t>(len)));
    OPENSSL_free(ecDer);
    EXPECT_FALSE(ZVRSA::encryptData("x", ecKey));
}

class DeviceTest : public ::testing::Test {
protected:
    // The device facts are global and would otherwise leak into later tests.
    void TearDown() override { core::resetDevice(); }
};

TEST_F(DeviceTest, IdentifierIsTheMd5OfTheVendorIdentifier) {
    core::DeviceFacts facts;
    facts.vendorIdentifier = "abc";
    core::setDevice(facts);
    // The same MD5 as in the digest test for "abc", but in lower case.
    EXPECT_EQ(UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(DeviceTest, ModelNamesAndTheLargePhones) {
    struct Case {
        const char* hardware;
        const char* model;
        bool large;
    };
    // The rows cover both large phones, a smaller phone, a tablet and the simulator; an unknown or
    // empty hardware string must come back unchanged.
    const Case cases[] = {
        {"iPhone7,2", "iPhone 6", true},
        {"iPhone7,1", "iPhone 6 Plus", true},
        {"iPhone6,1", "iPhone 5s", false},
        {"iPad4,1", "iPad Air", false},
        {"x86_64", "Simulator", false},
        {"Pixel9,9", "Pixel9,9", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        core::DeviceFacts facts;
        facts.vendorIdentifier = "fixed";
        facts.hardware = c.hardware;
        core::setDevice(facts);
        EXPECT_EQ(UIDevice_IdentifierAddition::getCurrentDeviceModel(), c.model) << c.hardware;
        EXPECT_EQ(UIDeviceHardware::sharedSingleton().isIphone6OrIphone6plus(), c.large) << c.hardware;
    }
}

}  // namespace
