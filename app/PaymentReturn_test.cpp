// The payment SDK as the client is put together: a wallet's URL return comes
// back through the application delegate and passes the sheet's check.
#include <gtest/gtest.h>

#include "app/ZVAppComposition.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPaymentReturnCheck.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/sdk/PaymentSdk.h"

namespace {

using core::Json;

// Runs one order through the SDK twice, first with a return signed by the wallet's own key and
// then with one signed by a fresh key; only the first may pass the check.
TEST(PaymentReturn, TheWalletsSignedReturnReachesTheSheetAndPassesItsCheck) {
    core::settings::reset();
    core::NotificationCenter::defaultCenter().reset();
    ZVAppDelegate::resetForTests();
    sdk::PaymentSdk::shared().resetForTests();
    ZVAppComposition::installPaymentSdk();
    // The delegate needs its services before the wallet answers, since the URL return comes back
    // through it.
    ZVAppDelegate::sharedSingleton()->setServices(ZVAppComposition::makeServices());

    std::vector<Json> posted;
    int observer = 0;
    // The address of `observer` serves as the registration's identity. The handler writes to the
    // local `posted`, so it is removed before the test ends.
    core::NotificationCenter::defaultCenter().addObserver(&observer, kPaySDKResult, [&](const core::Notification& n) {
        Json result = Json::object();
        // any_cast throws for a value that is not a std::string, so this also pins the type of
        // each entry.
        for (const auto& [key, value] : n.userInfo) result[key] = std::any_cast<std::string>(value);
        posted.push_back(result);
    });
    const std::string order = "partner=\"2088\"&out_trade_no=\"O1\"&sign=\"abc\"";
    sdk::PaymentSdk::shared().payOrder(order, "omvela", nullptr);
    ASSERT_TRUE(sdk::PaymentSdk::shared().answerByUrlReturn(sdk::PaymentSdk::kStatusSuccess));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["resultStatus"], "9000");
    // nullopt means that the check found no reason to refuse.
    EXPECT_EQ(ZVPaymentReturnCheck::refusal(posted[0], ZVPaymentReturnCheck::Route::UrlReturn, order), std::nullopt);

    // Another wallet's key does not pass.
    auto forger = sdk::PaymentSdk::makeKeyPair();
    // Status and order are the same as before and only the key differs. The return is still
    // posted; it is the check that turns it down.
    ASSERT_TRUE(sdk::PaymentSdk::shared().forgeUrlReturn("9000", order, forger.privateKeyPem));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(ZVPaymentReturnCheck::refusal(posted[1], ZVPaymentReturnCheck::Route::UrlReturn, order), "bad signature");

    core::NotificationCenter::defaultCenter().removeObserver(&observer);
    sdk::PaymentSdk::shared().resetForTests();
    ZVAppDelegate::resetForTests();
    core::settings::reset();
}

}  // namespace
