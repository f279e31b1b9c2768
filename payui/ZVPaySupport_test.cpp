// The pay record, the payment guard, the gateway's texts and the installed
// services.
#include "pay/ZVGatewayResultCodes.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPaymentGuard.h"
#include "pay/testing/PayTestFixture.h"
#include "payui/ZVPayServices.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "shell/ZVPreferenceUtil.h"

namespace paytest {
namespace {

using core::Json;

// Saves records of different ages and then asks about them at chosen times; the time is passed in,
// so the test needs no clock.
TEST_F(PayTest, ThePayRecordLocksAnOrderForAMinute) {
    const double t = 1767225600;
    ZVOrderPayRecord::save("O1", t);
    // This record is already 100 seconds old at t, so O2 counts as free there.
    ZVOrderPayRecord::save("O2", t - 100);
    // An empty order number is not stored: it is not locked below, and the dictionary holds two
    // entries, not three.
    ZVOrderPayRecord::save("", t);
    struct Case {
        const char* order;
        double now;
        bool locked;
    };
    // The limit is inclusive: 60 seconds after the record the order is still locked, at 61 it is
    // free. O3 was never saved.
    const Case cases[] = {
        {"O1", t, true},  {"O1", t + 30, true}, {"O1", t + 60, true}, {"O1", t + 61, false},
        {"O2", t, false}, {"O3", t, false},     {"", t, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + std::to_string(c.now - t));
        EXPECT_EQ(ZVOrderPayRecord::isLocked(c.order, c.now), c.locked);
    }
    // Pins the stored form, a dictionary from order number to an object with a numeric "date". The
    // key has three c's and must be spelled this way to find the records.
    auto stored = ZVPreferenceUtil::getGlobalDictKey("orderPaySucccess");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)["O1"], Json({{"date", t}}));
    // The same order is replaced, the others stay.
    ZVOrderPayRecord::save("O2", t + 500);
    // O2's new record is 20 seconds old here and locks again, while O1's is 520 seconds old. O1's
    // entry is still counted below, so saving does not drop expired records.
    EXPECT_TRUE(ZVOrderPayRecord::isLocked("O2", t + 520));
    EXPECT_FALSE(ZVOrderPayRecord::isLocked("O1", t + 520));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("orderPaySucccess")->size(), 2u);
}

TEST_F(PayTest, AMalformedPayRecordLocksNothing) {
    const double t = 1767225600;
    // The bad entries are a string in place of the object, a date held as text, an object without
    // a date, and a null date.
    for (const Json& entry : {Json("x"), Json({{"date", "1767225600"}}), Json::object(), Json({{"date", nullptr}})}) {
        SCOPED_TRACE(entry.dump());
        ZVPreferenceUtil::setGlobalDictKey("orderPaySucccess", Json{{"O1", entry}});
        EXPECT_FALSE(ZVOrderPayRecord::isLocked("O1", t));
        // A new record still goes in beside it.
        ZVOrderPayRecord::save("O9", t);
        EXPECT_TRUE(ZVOrderPayRecord::isLocked("O9", t));
    }
}

// The guard is one object for the process, so its state is reset at the start and again at the
// end. The virtual clock lets the test cross the minute's lock without waiting.
TEST(ZVPaymentGuard, RefusesWhatWouldPayTwice) {
    auto clock = core::RunLoop::main().resetWithVirtualClock();
    ZVPaymentGuard& guard = ZVPaymentGuard::shared();
    guard.resetForTests();

    EXPECT_EQ(guard.begin("A"), std::nullopt);
    EXPECT_EQ(guard.begin("A"), "支付处理中，请勿重复提交");
    EXPECT_EQ(guard.begin("B"), std::nullopt);  // other orders are free
    // The first completion returns true and later ones false, whichever way they report, so a
    // caller can act on the result once. From then on begin() answers that the order is paid.
    EXPECT_TRUE(guard.finishPaid("A"));
    EXPECT_FALSE(guard.finishPaid("A"));  // a repeated completion is ignored
    EXPECT_FALSE(guard.finishFailed("A"));
    EXPECT_EQ(guard.begin("A"), "该订单已支付");

    EXPECT_TRUE(guard.finishFailed("B"));
    EXPECT_EQ(guard.begin("B"), std::nullopt);  // a failed attempt may be repeated
    // An unknown outcome ends the attempt but holds the order back: it is refused after 59 seconds
    // and free after 59 + 2 = 61.
    EXPECT_TRUE(guard.finishUnknown("B"));
    EXPECT_FALSE(guard.isInFlight("B"));
    EXPECT_EQ(guard.begin("B"), "订单正在处理，请稍后付款");
    clock->advance(59);
    EXPECT_EQ(guard.begin("B"), "订单正在处理，请稍后付款");
    clock->advance(2);
    EXPECT_EQ(guard.begin("B"), std::nullopt);

    EXPECT_TRUE(guard.markConfirmed("A"));
    EXPECT_FALSE(guard.markConfirmed("A"));
    guard.resetForTests();
}

// The display text is the code, a colon and a message, and the context can change the message: the
// query for a purchase says to make a new order, the one for a recharge to recharge again. An
// unlisted code such as "123" keeps its number for SMS or payment, but in both queries gives way
// to a general text without it.
TEST(ZVGatewayResultCodes, TextsByContext) {
    using C = ZVGatewayResultCodes::Context;
    struct Case {
        const char* result;
        C context;
        const char* display;
    };
    const Case cases[] = {
        {"310040003", C::SmsOrPay, "310040003:银行卡余额不足"},
        {"200200000", C::SmsOrPay, "200200000:请重新生成订单并支付"},
        {"200300026", C::PurchaseQuery, "200300026:请重新生成订单并支付"},
        {"200300027", C::RechargeQuery, "200300027:请重新充值并支付"},
        {"200300089", C::SmsOrPay, "200300089:银行处理超时"},
        {"310012122", C::SmsOrPay, "310012122:银行通信异常"},
        {"310013603", C::SmsOrPay, "310013603:银行支付失败"},
        {"310040004", C::SmsOrPay, "310040004:银行支付失败"},
        {"310030001", C::SmsOrPay, "310030001:银行通讯异常，请联系Trossel客服"},
        {"310040001", C::SmsOrPay, "310040001:认证信息不匹配"},
        {"310040002", C::SmsOrPay, "310040002:支付金额超过银行卡每日限额"},
        {"123", C::SmsOrPay, "123:支付失败，请重试"},
        {"abc", C::SmsOrPay, "abc:支付失败，请重试"},
        {"123", C::PurchaseQuery, "获取银行列表信息失败"},
        {"123", C::RechargeQuery, "获取银行列表信息失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(ZVGatewayResultCodes::display(c.result, c.context), c.display);
    }
    EXPECT_TRUE(ZVGatewayResultCodes::isSuccess("00000"));
    // Success is decided on the exact text, since "0" and "00000" would be equal as numbers. A
    // text that is no number has code 0, so a code of 0 must not be read as success.
    EXPECT_FALSE(ZVGatewayResultCodes::isSuccess("0"));
    EXPECT_EQ(ZVGatewayResultCodes::code("abc"), 0);
}

TEST_F(PayTest, TheDefaultServicesReachThePortal) {
    // Puts the portal's services back first, in case an earlier test left its own installed.
    ZVPayServices::install(nullptr);
    portal.answerOnce("getGoodsList", Answer::ok({{"goodsList", Json::array({{{"goodsID", "g"}}})}}));
    EXPECT_EQ(ZVPayServices::shared()->getGoodsList("000000", nullptr).value().size(), 1u);
    portal.answerOnce("cancellationOfOrder", Answer::ok());
    EXPECT_EQ(ZVPayServices::shared()->cancellationOfOrder("O1", nullptr), 0);
    // A portal status of "1" stands for a refusal here and has to arrive as the return value 1.
    portal.answerOnce("addServiceInfo", Answer::status("1", "no"));
    EXPECT_EQ(ZVPayServices::shared()->addServiceInfo("S1", "1"), 1);
}

}  // namespace
}  // namespace paytest
