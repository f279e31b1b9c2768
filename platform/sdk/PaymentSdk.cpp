/*
 * Stands in for a wallet payment: it remembers the last order and lets the caller play the
 * wallet's answer. An order enters through payOrder and is answered either by the stored callback
 * or by a signed URL handed to the stored opener. The URL is built and signed here with OpenSSL,
 * and processOrderWithPaymentResult takes such a URL apart again. One mutex guards the singleton's
 * state, and callbacks and openers are copied out and run after it is released, so they may call
 * back into the object.
 */
#include "platform/sdk/PaymentSdk.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "platform/core/Json.h"
#include "platform/core/Text.h"

namespace sdk {

namespace {

std::string base64(const unsigned char* data, size_t size) {
    return core::text::base64Encode(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Escapes everything a query value must not carry as it is.
std::string queryValue(const std::string& text) { return core::text::percentEscapeAllowing(text, "-_.~"); }

// Signs with SHA-256 and the key's own algorithm, and returns the signature as Base64. An empty
// string stands for any failure, such as a PEM text that does not parse; returnUrl relies on that.
std::string sign(const std::string& content, const std::string& privateKeyPem) {
    // The BIO reads straight from privateKeyPem without copying it, so the string must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())), BIO_free);
    if (!bio) return {};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    // With no output buffer, EVP_DigestSign only reports the largest size the signature can have.
    // The second call below signs and sets `length` to the size really used.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(content.data()),
                       content.size()) != 1)
        return {};
    std::vector<unsigned char> signature(length);
    if (EVP_DigestSign(ctx.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(content.data()),
                       content.size()) != 1)
        return {};
    return base64(signature.data(), length);
}

}  // namespace

// A step that fails leaves its field empty, so callers should check both strings before using the
// pair.
PaymentSdk::KeyPair PaymentSdk::makeKeyPair() {
    KeyPair pair;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key) return pair;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (bio && PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char* data = nullptr;
        // `data` points into the BIO's own memory, so the text is copied out before the BIO is
        // freed.
        long size = BIO_get_mem_data(bio.get(), &data);
        pair.privateKeyPem.assign(data, static_cast<size_t>(size));
    }
    // Without a buffer, i2d_PUBKEY only returns the encoded size.
    int derSize = i2d_PUBKEY(key.get(), nullptr);
    if (derSize > 0) {
        std::vector<unsigned char> der(static_cast<size_t>(derSize));
        // i2d_PUBKEY moves the pointer it is given past the bytes it writes, so it gets a copy and
        // `der` still marks the start.
        unsigned char* p = der.data();
        i2d_PUBKEY(key.get(), &p);
        pair.publicKeyBase64 = base64(der.data(), der.size());
    }
    return pair;
}

PaymentSdk& PaymentSdk::shared() {
    static PaymentSdk sdk;
    return sdk;
}

void PaymentSdk::resetForTests() {
    std::lock_guard<std::mutex> lock(mutex_);
    last_.reset();
    answered_ = false;
    authReturns_.clear();
    callback_ = nullptr;
    opener_ = nullptr;
    key_ = KeyPair();
}

// A new order replaces the previous one even if that was never answered; the earlier callback is
// then dropped without being called.
void PaymentSdk::payOrder(const std::string& orderString, const std::string& scheme, Callback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = Payment{orderString, scheme};
    answered_ = false;
    callback_ = std::move(callback);
}

// Splits the raw query first and unescapes each part afterwards, so an escaped '&' or '=' inside a
// value cannot break the split. Keys other than the three known ones are ignored, and a repeated
// key keeps its last value. The signature is passed on, not checked: verifying it is up to the
// caller.
std::optional<core::Json> PaymentSdk::processOrderWithPaymentResult(const std::string& url) {
    size_t query = url.find('?');
    if (query == std::string::npos) return std::nullopt;
    core::Json result = core::Json::object();
    // The last raw "&sign=" starts the signature. One inside the order string does not count,
    // because returnUrl escapes that string.
    size_t signAt = url.rfind("&sign=");
    std::string fields =
        url.substr(query + 1, signAt == std::string::npos || signAt < query ? std::string::npos : signAt - query - 1);
    size_t start = 0;
    while (start <= fields.size()) {
        size_t end = fields.find('&', start);
        std::string pair = fields.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            std::string key = core::text::percentUnescape(pair.substr(0, eq));
            if (key == "resultStatus" || key == "memo" || key == "result")
                result[key] = core::text::percentUnescape(pair.substr(eq + 1));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!result.contains("resultStatus")) return std::nullopt;
    if (signAt != std::string::npos && signAt > query) {
        result["sign"] = core::text::percentUnescape(url.substr(signAt + 6));
        // The signed text stays escaped, since the signature covers those exact bytes; unescaping
        // it would make verification fail.
        result["signedContent"] = url.substr(0, signAt);
    }
    return result;
}

bool PaymentSdk::processAuthResult(const std::string& url) {
    // Only the result part is kept: the stand-in has no account to grant
    // anything to, and a return without a query carries nothing to read.
    const bool carriesResult = url.find('?') != std::string::npos;
    std::lock_guard<std::mutex> lock(mutex_);
    // The URL is stored whole, including one for which false is returned.
    authReturns_.push_back(url);
    return carriesResult;
}

std::vector<std::string> PaymentSdk::authReturns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return authReturns_;
}

std::optional<PaymentSdk::Payment> PaymentSdk::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // last_ is kept after an answer, so the flag decides whether the payment is still open.
    if (answered_) return std::nullopt;
    return last_;
}

void PaymentSdk::setUrlOpener(UrlOpener opener) {
    std::lock_guard<std::mutex> lock(mutex_);
    opener_ = std::move(opener);
}

void PaymentSdk::setWalletKey(KeyPair key) {
    std::lock_guard<std::mutex> lock(mutex_);
    key_ = std::move(key);
}

const PaymentSdk::KeyPair& PaymentSdk::walletKey() const { return key_; }

// The payment is marked answered before the callback runs, so pending() is already empty inside
// it. The order and callback are kept, so a further call answers the same payment again.
bool PaymentSdk::answerByCallback(const std::string& status, const std::string& memo) {
    Callback callback;
    core::Json result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!last_ || !callback_) return false;
        answered_ = true;
        callback = callback_;
        result = {{"resultStatus", status}, {"memo", memo}, {"result", last_->orderString}};
    }
    callback(result);
    return true;
}

bool PaymentSdk::answerByUrlReturn(const std::string& status, const std::string& memo) {
    std::string url;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!last_ || key_.privateKeyPem.empty()) return false;
        answered_ = true;
        // returnUrl is static and takes no lock, so it can be called while the mutex is held;
        // open() locks by itself and has to wait until the block ends.
        url = returnUrl(last_->scheme, status, memo, last_->orderString, key_.privateKeyPem);
    }
    return open(url);
}

// Leaves the pending payment and the wallet key untouched. Without a payment a fixed scheme is
// used, so a return can be opened that answers no order.
bool PaymentSdk::forgeUrlReturn(const std::string& status, const std::string& orderString,
                                const std::string& signingKeyPem) {
    std::string scheme;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scheme = last_ ? last_->scheme : "omvela";
    }
    return open(returnUrl(scheme, status, {}, orderString, signingKeyPem));
}

std::string PaymentSdk::returnUrl(const std::string& scheme, const std::string& status, const std::string& memo,
                                  const std::string& orderString, const std::string& signingKeyPem) {
    std::string content = scheme + "://safepay/?resultStatus=" + queryValue(status) + "&memo=" + queryValue(memo) +
                          "&result=" + queryValue(orderString);
    // The signature covers the escaped text, which is what processOrderWithPaymentResult later
    // hands back as "signedContent".
    std::string signature = sign(content, signingKeyPem);
    if (signature.empty()) return {};
    return content + "&sign=" + queryValue(signature);
}

bool PaymentSdk::open(const std::string& url) {
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opener = opener_;
    }
    // An empty URL means that returnUrl could not sign, so the opener is not bothered with it.
    if (url.empty() || !opener) return false;
    return opener(url);
}

}  // namespace sdk
