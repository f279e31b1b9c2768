#include "platform/sdk/PaymentSdk.h"
#include "platform/core/Json.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using core::Json;
using sdk::PaymentSdk;

class PaymentSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        PaymentSdk::shared().resetForTests();
        // The opener captures `this`, so TearDown has to reset the SDK before the fixture is
        // destroyed.
        PaymentSdk::shared().setUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override { PaymentSdk::shared().resetForTests(); }
    std::vector<std::string> opened;
};

const PaymentSdk::KeyPair& walletKey() {
    // Generating an RSA key is slow, so one pair is made on first use and then shared.
    static PaymentSdk::KeyPair key = PaymentSdk::makeKeyPair();
    return key;
}

TEST_F(PaymentSdkTest, KeepsThePaymentAndAnswersOnlyWhenTheWalletDoes) {
    PaymentSdk& sdk = PaymentSdk::shared();
    std::vector<Json> results;
    sdk.payOrder("partner=\"p\"&out_trade_no=\"O1\"&sign=\"x\"", "omvela",
                 [&](const Json& r) { results.push_back(r); });
    ASSERT_TRUE(sdk.pending().has_value());
    EXPECT_EQ(sdk.pending()->scheme, "omvela");
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(opened.empty());

    EXPECT_TRUE(sdk.answerByCallback(PaymentSdk::kStatusSuccess));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["resultStatus"], "9000");
    EXPECT_EQ(results[0]["result"], "partner=\"p\"&out_trade_no=\"O1\"&sign=\"x\"");
    EXPECT_FALSE(sdk.pending().has_value());
}

TEST_F(PaymentSdkTest, AUrlReturnCarriesTheResultAndItsSignature) {
    PaymentSdk& sdk = PaymentSdk::shared();
    sdk.setWalletKey(walletKey());
    // The order holds quotes, '&', a space, '+', '%', non-ASCII text and its own "&sign=", so it
    // survives the round trip only if it is escaped whole and the split finds the outer signature.
    const std::string order = "a=\"1\"&b=\"二 +%\"&sign=\"s\"";
    sdk.payOrder(order, "omvela", nullptr);
    // This refusal comes before the payment is marked answered, so the URL return below still has
    // a payment to answer.
    EXPECT_FALSE(sdk.answerByCallback("9000"));  // no callback given
    ASSERT_TRUE(sdk.answerByUrlReturn(PaymentSdk::kStatusCancel, "用户取消"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("omvela://safepay/?resultStatus=6001&memo=", 0), 0u);

    auto result = PaymentSdk::processOrderWithPaymentResult(opened[0]);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)["resultStatus"], "6001");
    EXPECT_EQ((*result)["memo"], "用户取消");
    EXPECT_EQ((*result)["result"], order);
    std::string url = opened[0];
    EXPECT_EQ((*result)["signedContent"], url.substr(0, url.rfind("&sign=")));
    EXPECT_FALSE((*result)["sign"].get<std::string>().empty());
}

TEST_F(PaymentSdkTest, ReadsOnlyUrlsThatCarryAResult) {
    struct Case {
        const char* url;
        bool read;
    };
    // Only the presence of "resultStatus" decides: an empty signature, empty pairs, an empty key
    // or a malformed escape such as "%zz" do not make a URL unreadable.
    const Case cases[] = {
        {"omvela://safepay/", false},
        {"omvela://safepay/?memo=x", false},
        {"omvela://safepay/?resultStatus=9000", true},
        {"omvela://safepay/?resultStatus=9000&sign=", true},
        {"omvela://safepay/?&&=&resultStatus=%zz", true},
        {"", false},
        {"?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(PaymentSdk::processOrderWithPaymentResult(c.url).has_value(), c.read);
    }
}

TEST_F(PaymentSdkTest, WithoutAKeyOrAnOpenerNothingIsOpened) {
    PaymentSdk& sdk = PaymentSdk::shared();
    EXPECT_FALSE(sdk.answerByUrlReturn("9000"));  // no payment
    sdk.payOrder("o", "omvela", nullptr);
    EXPECT_FALSE(sdk.answerByUrlReturn("9000"));  // no key
    // The text is no PEM key, so signing yields nothing, the URL stays empty and the recording
    // opener is not called.
    EXPECT_FALSE(sdk.forgeUrlReturn("9000", "o", "not a key"));
    EXPECT_TRUE(opened.empty());
}

}  // namespace
