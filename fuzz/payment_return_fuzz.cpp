// Any application can open the client's URL: reading a payment return and
// checking it must never crash, and nothing unsigned may pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pay/ZVPaymentReturnCheck.h"
#include "platform/core/Json.h"
#include "platform/sdk/PaymentSdk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const sdk::PaymentSdk::KeyPair key = sdk::PaymentSdk::makeKeyPair();
    std::string url(reinterpret_cast<const char*>(bytes), size);
    auto result = sdk::PaymentSdk::processOrderWithPaymentResult(url);
    if (!result) return 0;
    const std::string order = "out_trade_no=\"O1\"";
    for (auto route : {ZVPaymentReturnCheck::Route::Callback, ZVPaymentReturnCheck::Route::UrlReturn}) {
        auto refusal = ZVPaymentReturnCheck::refusal(*result, route, order, key.publicKeyBase64);
        // Nobody but the wallet holds the key: a URL return never passes.
        if (route == ZVPaymentReturnCheck::Route::UrlReturn && !refusal) std::abort();
    }
    return 0;
}
