/*
 * Runs ZVPaymentReturnCheck::refusal over a table of results, routes, orders in flight and keys,
 * and compares the reason it gives. Most results for the URL route are built as a return URL with
 * a private key and parsed back, so the check meets real signatures. The key pairs are made at run
 * time and shared by the rows.
 */
#include "pay/ZVPaymentReturnCheck.h"

#include <gtest/gtest.h>

#include "platform/core/Json.h"
#include "platform/sdk/PaymentSdk.h"

namespace {

using core::Json;
using Route = ZVPaymentReturnCheck::Route;
using sdk::PaymentSdk;

// Made on first use and then kept, so the private key that signs and the public key that verifies
// belong to one pair.
const PaymentSdk::KeyPair& platformKey() {
    static PaymentSdk::KeyPair key = PaymentSdk::makeKeyPair();
    return key;
}
// A second pair: what it signs is well formed, yet fails under the public key of platformKey.
const PaymentSdk::KeyPair& otherKey() {
    static PaymentSdk::KeyPair key = PaymentSdk::makeKeyPair();
    return key;
}

Json urlReturn(const std::string& status, const std::string& order, const std::string& pem) {
    return PaymentSdk::processOrderWithPaymentResult(PaymentSdk::returnUrl("omvela", status, "", order, pem)).value();
}

TEST(ZVPaymentReturnCheck, AcceptsOnlyTheSignedReturnOfThePaymentInFlight) {
    const std::string order = "partner=\"2088\"&out_trade_no=\"O1\"&sign=\"abc\"";
    const std::string key = platformKey().publicKeyBase64;
    Json good = urlReturn("9000", order, platformKey().privateKeyPem);
    Json tampered = good;
    // One character more in the signed text, with "sign" and "result" left alone, so the row
    // passes the order comparison and fails at the signature.
    tampered["signedContent"] = good["signedContent"].get<std::string>() + "x";
    // refusal does not read the status, so 6001 is accepted just as 9000 is.
    Json failure = urlReturn("6001", order, platformKey().privateKeyPem);
    struct Case {
        const char* label;
        Json result;
        Route route;
        std::optional<std::string> inFlight;
        std::string key;
        std::optional<std::string> refusal;
    };
    // The expected reason follows the order of the checks. An empty key stops before verify, while
    // "AAAA" is not empty and so fails inside it, which reads as a bad signature.
    const Case cases[] = {
        {"signed return", good, Route::UrlReturn, order, key, std::nullopt},
        {"a signed failure is still this payment's", failure, Route::UrlReturn, order, key, std::nullopt},
        {"nothing in flight", good, Route::UrlReturn, std::nullopt, key, "no payment in flight"},
        {"another order", urlReturn("9000", "partner=\"2088\"&out_trade_no=\"O2\"", platformKey().privateKeyPem),
         Route::UrlReturn, order, key, "another order"},
        {"a shorter order string", urlReturn("9000", "partner", platformKey().privateKeyPem), Route::UrlReturn, order,
         key, "another order"},
        {"a longer order string", urlReturn("9000", order + "0", platformKey().privateKeyPem), Route::UrlReturn, order,
         key, "another order"},
        {"callback of a longer order", Json{{"resultStatus", "9000"}, {"result", order + "&x=\"1\""}}, Route::Callback,
         order, "", "another order"},
        {"signed by someone else", urlReturn("9000", order, otherKey().privateKeyPem), Route::UrlReturn, order, key,
         "bad signature"},
        {"tampered", tampered, Route::UrlReturn, order, key, "bad signature"},
        {"unsigned", Json{{"resultStatus", "9000"}, {"result", order}}, Route::UrlReturn, order, key, "bad signature"},
        {"no key configured", good, Route::UrlReturn, order, "", "no platform key"},
        {"a key that is no key", good, Route::UrlReturn, order, "AAAA", "bad signature"},
        {"callback of this order", Json{{"resultStatus", "9000"}, {"result", order}}, Route::Callback, order, "",
         std::nullopt},
        {"callback of another order", Json{{"resultStatus", "9000"}, {"result", "x"}}, Route::Callback, order, key,
         "another order"},
        {"no dictionary", Json("9000"), Route::Callback, order, key, "no result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ZVPaymentReturnCheck::refusal(c.result, c.route, c.inFlight, c.key), c.refusal);
    }
}

}  // namespace
