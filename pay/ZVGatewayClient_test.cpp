/*
 * Drives ZVGatewayClient end to end against a fake card gateway, covering code requests, payments,
 * configuration checks and logging. The fixture starts each test with a virtual clock, a reset
 * notification centre and payment guard, and working gateway settings. Its sms and pay helpers run
 * the main loop until the callback arrives, since requests leave from a global queue and finish on
 * the main one. The tests then compare the outcome with what the gateway received and with the
 * state left in the guard and the pay record.
 */
#include "pay/ZVGatewayClient.h"

#include <gtest/gtest.h>

#include <mutex>

#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPaymentGuard.h"
#include "pay/ZVRequestOrder.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/FakeCardGateway.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using zvtest::Answer;
using zvtest::FakeCardGateway;
using Json = core::Json;
using Sms = ZVGatewayClient::SmsOutcome;
using Pay = ZVGatewayClient::PayOutcome;

// Shared set-up for the gateway tests. The guard and the notification centre are shared by the
// whole process, so both are reset before and after each test; an order left in flight by one test
// would otherwise be refused in the next.
class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = core::RunLoop::main().resetWithVirtualClock();
        core::NotificationCenter::defaultCenter().reset();
        ZVPaymentGuard::shared().resetForTests();
        ASSERT_TRUE(gateway.start());
        gateway.installSettings();
        auto& centre = core::NotificationCenter::defaultCenter();
        // Rebuilds each payment notification as one JSON object. Text members arrive as
        // std::string and the others as Json, so both casts are tried, and a value of a third type
        // would be left out.
        centre.addObserver(this, kNoticeSendePayRequest, [this](const core::Notification& n) {
            Json info = Json::object();
            for (const auto& [k, v] : n.userInfo) {
                if (auto s = std::any_cast<std::string>(&v)) info[k] = *s;
                else if (auto j = std::any_cast<Json>(&v)) info[k] = *j;
            }
            payNotices.push_back(info);
        });
        centre.addObserver(this, kNoticeSendMessageRequest, [this](const core::Notification&) { ++smsNotices; });
    }
    void TearDown() override {
        // The hold is lifted first, because a test that stopped halfway may have left it on and
        // the wait below needs the work to run.
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::waitForGlobalWork(30);
        // The observers capture this, so they have to go before the fixture is destroyed.
        core::NotificationCenter::defaultCenter().reset();
        ZVPaymentGuard::shared().resetForTests();
    }

    // A bound-card request that passes the local checks. Its passThrough holds "&" and "=", which
    // would split the query if they were not escaped.
    static ZVGatewayFields bound(const std::string& order = "A17") {
        ZVGatewayFields f;
        f.requestId = order;
        f.bankCode = "0102";
        f.bindId = "B9";
        f.bankCardType = "0";
        f.userIdIdentity = "user1";
        f.passThrough = "pt&x=1";
        return f;
    }

    // Sends a code request and runs the main loop until the outcome is there; merely blocking this
    // thread would keep the callback from being delivered. A refusal or a timeout fails the test
    // and yields the default outcome, NoReply.
    Sms sms(ZVTradeCode code, const ZVGatewayFields& f) {
        std::optional<Sms> out;
        auto refused = ZVGatewayClient::requestSms(code, f, [&](const Sms& o) { out = o; });
        EXPECT_EQ(refused, std::nullopt);
        if (refused) return {};
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return out.has_value(); }, 30));
        return out.value_or(Sms{});
    }
    // Works like sms, but the default after a refusal or timeout is Unknown. A test that expects
    // Unknown therefore depends on the two expectations in here to notice a callback that never
    // came.
    Pay pay(ZVTradeCode code, const ZVGatewayFields& f) {
        std::optional<Pay> out;
        auto refused = ZVGatewayClient::pay(code, f, [&](const Pay& o) { out = o; });
        EXPECT_EQ(refused, std::nullopt);
        if (refused) return {};
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return out.has_value(); }, 30));
        return out.value_or(Pay{});
    }
    // An SMS request that succeeded, its ids put into the fields.
    ZVGatewayFields withCode(ZVGatewayFields f, ZVTradeCode code = ZVTradeCode::SmsBoundCard) {
        Sms s = sms(code, f);
        EXPECT_EQ(s.kind, Sms::Kind::Sent);
        f.tradeId = s.tradeId;
        f.randomValidateId = s.randomValidateId;
        f.randomCode = "654321";
        return f;
    }

    // Members are destroyed in reverse order, so the gateway goes before the environment it was
    // started in.
    zvtest::PortalTestEnvironment env;
    std::shared_ptr<core::VirtualClock> clock;
    FakeCardGateway gateway;
    std::vector<Json> payNotices;
    int smsNotices = 0;
};

TEST_F(GatewayTest, BoundCardSmsThenPaymentAreAcceptedByTheGateway) {
    ZVGatewayFields f = bound();
    Sms s = sms(ZVTradeCode::SmsBoundCard, f);
    EXPECT_EQ(s.kind, Sms::Kind::Sent);
    EXPECT_EQ(s.message, "短信已发送，请查收");
    EXPECT_EQ(s.seconds, 1);
    EXPECT_FALSE(s.tradeId.empty());
    EXPECT_FALSE(s.randomValidateId.empty());
    EXPECT_EQ(smsNotices, 1);

    // The ids from the code reply have to travel with the payment, together with the code the user
    // typed in.
    f.tradeId = s.tradeId;
    f.randomValidateId = s.randomValidateId;
    f.randomCode = "654321";
    Pay p = pay(ZVTradeCode::PayBoundCard, f);
    EXPECT_EQ(p.kind, Pay::Kind::Paid);
    EXPECT_TRUE(p.message.empty());

    auto requests = gateway.requests();
    // One code request and one payment, in that order, so index 1 below is the payment.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        SCOPED_TRACE(r.rawQuery);
        EXPECT_TRUE(r.accepted());
    }
    // The separators inside the value survived escaping and came back as one member.
    EXPECT_EQ(requests[1].value("passThrough"), "pt&x=1");
    ASSERT_EQ(payNotices.size(), 1u);
    EXPECT_EQ(payNotices[0]["result"], "00000");
    EXPECT_EQ(payNotices[0]["status"], "2");
    EXPECT_FALSE(payNotices[0]["payId"].get<std::string>().empty());
    const std::string url = payNotices[0]["url"];
    // rfind from position 0 can match only at the very start, so this tests the prefix. The typed
    // code must not show up anywhere in the masked address.
    EXPECT_EQ(url.rfind(gateway.address() + "?tradeCode=IFZ0002&", 0), 0u) << url;
    EXPECT_EQ(url.find("654321"), std::string::npos);
    // Recorded before it went out; paid orders are refused from then on.
    EXPECT_TRUE(ZVOrderPayRecord::isLocked("A17"));
    // A refusal text from begin means that the order was not taken; nullopt would have put it in
    // flight.
    EXPECT_EQ(ZVPaymentGuard::shared().begin("A17"), "该订单已支付");
}

TEST_F(GatewayTest, NewCreditCardWithAChineseNameIsDecodedAndVerifiedByTheGateway) {
    ZVGatewayFields f;
    f.requestId = "N1";
    // The lower-case x has to reach the gateway as a capital X, which is checked on both requests
    // below.
    f.idNumber = "11010519491231002x";
    f.name = "李昇";
    f.mobilePhone = "13800138000";
    f.bankCode = "0102";
    f.bankAccount = "6222021234567890123";
    f.bankCardType = "1";
    f.validDate = "2712";
    f.cvnCode = "123";
    f.userIdIdentity = "user1";
    f.isNeedBind = "1";
    // A new card uses its own trade code for the code request, so the helper's bound-card default
    // is overridden.
    f = withCode(f, ZVTradeCode::SmsNewCard);
    EXPECT_EQ(pay(ZVTradeCode::PayNewCard, f).kind, Pay::Kind::Paid);
    auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_TRUE(r.accepted()) << r.rawQuery;
        EXPECT_EQ(r.value("name"), "李昇");
        EXPECT_EQ(r.value("idNumber"), "11010519491231002X");
    }
    EXPECT_EQ(requests[1].value("isNeedBind"), "1");
}

TEST_F(GatewayTest, SmsRepliesAndWhatTheFormShows) {
    struct Case {
        const char* label;
        Answer answer;
        Sms::Kind kind;
        std::string message;
        int notices;
    };
    // A non-empty object posts a notification even when its result is refused; an empty object, a
    // list, unreadable text and a closed connection post none. A code sent as a number is shown
    // like text, so 310040003 gives "310040003:银行卡余额不足", and a code with no text of its own gets
    // the general one.
    const Case cases[] = {
        {"bank refused", FakeCardGateway::reply({{"result", "310040004"}}), Sms::Kind::Refused,
         "310040004:银行支付失败", 1},
        {"numeric code", FakeCardGateway::reply({{"result", 310040003}}), Sms::Kind::Refused,
         "310040003:银行卡余额不足", 1},
        {"unknown code", FakeCardGateway::reply({{"result", "123"}}), Sms::Kind::Refused, "123:支付失败，请重试", 1},
        {"not a number", FakeCardGateway::reply({{"result", "abc"}}), Sms::Kind::Refused, "abc:支付失败，请重试", 1},
        {"empty object", FakeCardGateway::reply(Json::object()), Sms::Kind::NoReply, "短信请求失败，请重试", 0},
        {"a list", FakeCardGateway::reply(Json::array({1})), Sms::Kind::NoReply, "短信请求失败，请重试", 0},
        {"not JSON", FakeCardGateway::text("系统繁忙"), Sms::Kind::NoReply, "短信请求失败，请重试", 0},
        {"not GB18030", FakeCardGateway::bytes("{\"result\":\"\x81\x20\"}"), Sms::Kind::NoReply, "短信请求失败，请重试",
         0},
        {"closed", Answer::closeConnection(), Sms::Kind::NoReply, "短信请求失败，请重试", 0},
        {"GB18030 text", FakeCardGateway::reply({{"result", "00000"}, {"tradeId", "交易1"}, {"randomValidateId", "v"}}),
         Sms::Kind::Sent, "短信已发送，请查收", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The observer stays registered for the whole test, so the counter has to start from 0 in
        // each case.
        smsNotices = 0;
        gateway.script("IFY0002", c.answer);
        Sms s = sms(ZVTradeCode::SmsBoundCard, bound());
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.message, c.message);
        // A sent code is announced for 1 second, everything else for 2.
        EXPECT_EQ(s.seconds, c.kind == Sms::Kind::Sent ? 1 : 2);
        EXPECT_EQ(smsNotices, c.notices);
        if (c.kind == Sms::Kind::Sent) {
            EXPECT_EQ(s.tradeId, "交易1");
        } else {
            // A failed reply leaves no ids to pay with.
            EXPECT_TRUE(s.tradeId.empty());
            EXPECT_TRUE(s.randomValidateId.empty());
        }
    }
}

TEST_F(GatewayTest, PaymentRepliesFinishTheAttempt) {
    struct Case {
        const char* label;
        Answer answer;
        Pay::Kind kind;
        bool notice;
        std::optional<std::string> thenRefused;  // what a new attempt gets
    };
    // Failed frees the order, so a new attempt gets nullopt, while Unknown and Paid keep refusing
    // it, each with its own text. Result "00000" with status "1" is Unknown and still posts a
    // notification, because the reply itself was usable.
    const Case cases[] = {
        {"status 3", FakeCardGateway::reply({{"result", "00000"}, {"status", "3"}}), Pay::Kind::Failed, true,
         std::nullopt},
        {"refused code", FakeCardGateway::reply({{"result", "310040002"}}), Pay::Kind::Failed, true, std::nullopt},
        {"other status", FakeCardGateway::reply({{"result", "00000"}, {"status", "1"}}), Pay::Kind::Unknown, true,
         "订单正在处理，请稍后付款"},
        {"empty object", FakeCardGateway::reply(Json::object()), Pay::Kind::Unknown, false, "订单正在处理，请稍后付款"},
        {"not JSON", FakeCardGateway::text("<html>"), Pay::Kind::Unknown, false, "订单正在处理，请稍后付款"},
        {"closed", Answer::closeConnection(), Pay::Kind::Unknown, false, "订单正在处理，请稍后付款"},
        {"paid", FakeCardGateway::reply({{"result", "00000"}, {"status", "2"}, {"payId", "P1"}}), Pay::Kind::Paid, true,
         "该订单已支付"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        payNotices.clear();
        // Each case pays an order of its own, O1 to O7, because one that ended as Paid or Unknown
        // would be refused in the next case.
        const std::string order = "O" + std::to_string(++n);
        ZVGatewayFields f = withCode(bound(order));
        gateway.script("IFZ0002", c.answer);
        Pay p = pay(ZVTradeCode::PayBoundCard, f);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(payNotices.size(), c.notice ? 1u : 0u);
        // Only a reply that says nothing is the form's to explain.
        EXPECT_EQ(p.message, c.notice ? "" : "支付结果未知，请稍后在“我的订单”中查看");
        // The record is written before the request leaves and a failure does not take it back, so
        // the order is locked in every case, even where the guard allows another attempt.
        EXPECT_TRUE(ZVOrderPayRecord::isLocked(order));
        // This call is itself a new attempt. Where the guard allows it, the order is in flight
        // again, and the next line ends that.
        EXPECT_EQ(ZVPaymentGuard::shared().begin(order), c.thenRefused);
        if (!c.thenRefused) ZVPaymentGuard::shared().finishFailed(order);
    }
}

TEST_F(GatewayTest, ARequestSignedWithAnotherKeyIsRefusedByTheGateway) {
    // Only the signing key changes; address and fields stay valid, so the signature is the one
    // thing the gateway can object to.
    core::settings::set("pay.gateway.merchantKey", "another-key-another-key-another!");
    Sms s = sms(ZVTradeCode::SmsBoundCard, bound());
    EXPECT_EQ(s.kind, Sms::Kind::Refused);
    EXPECT_EQ(s.message, "310040001:认证信息不匹配");
    // The request did leave, which shows that the refusal came from the gateway and not from a
    // local check.
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_FALSE(gateway.requests()[0].signatureOk);
}

TEST_F(GatewayTest, NothingIsSentWithoutAUsableGatewaySetUp) {
    struct Case {
        const char* label;
        const char* key;
        Json value;
    };
    const Case cases[] = {
        {"no key", "pay.gateway.merchantKey", ""},
        {"no merchant number", "pay.gateway.tradeProcess", ""},
        {"no plain http", "pay.gateway.allowPlainHttp", false},
        {"file address", "pay.gateway.address", "file:///etc/passwd"},
        {"other host", "pay.gateway.address", "http://192.0.2.1/pay"},
        {"disguised host", "pay.gateway.address", "http://127.0.0.1@192.0.2.1/pay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Working settings are put back first, so a row can't fail because of the one before it.
        gateway.installSettings();
        core::settings::set(c.key, c.value);
        bool called = false;
        EXPECT_EQ(ZVGatewayClient::requestSms(ZVTradeCode::SmsBoundCard, bound(), [&](const Sms&) { called = true; }),
                  "支付网关未配置");
        EXPECT_EQ(ZVGatewayClient::pay(ZVTradeCode::PayBoundCard, bound(), [&](const Pay&) { called = true; }),
                  "支付网关未配置");
        // Gives a callback queued on the main loop the chance to run before the flag is read.
        core::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(called);
        // A refused start leaves the order free.
        EXPECT_FALSE(ZVPaymentGuard::shared().isInFlight("A17"));
    }
    // Checked once after all rows: neither call sent a request, and no payment got as far as
    // writing the record.
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_FALSE(ZVOrderPayRecord::isLocked("A17"));
}

TEST_F(GatewayTest, TheAddressComesFromTheStoredConfigurationUnlessTheSettingNamesOne) {
    // An empty setting counts as not set, and with nothing stored either there is no address to
    // use.
    core::settings::set("pay.gateway.address", "");
    EXPECT_EQ(ZVGatewayClient::requestSms(ZVTradeCode::SmsBoundCard, bound(), nullptr), "支付网关未配置");
    // The stored configuration keeps the address under "11". The same request now goes through
    // with the setting still empty.
    ZVPreferenceUtil::setGlobalDictKey(zvpref::kConfig, Json{{"11", gateway.address()}});
    EXPECT_EQ(sms(ZVTradeCode::SmsBoundCard, bound()).kind, Sms::Kind::Sent);
    EXPECT_EQ(gateway.requests().size(), 1u);
}

TEST(ZVGatewayConfig, OnlyVerifiedOrLoopbackAddressesAreAllowed) {
    struct Case {
        const char* address;
        bool allowPlain;
        bool allowed;
    };
    const Case cases[] = {
        {"https://gw.example/pay", false, true},
        {"HTTPS://gw.example:8443/pay", false, true},
        {"https://", false, false},
        {"http://gw.example/pay", true, false},
        {"http://127.0.0.1:8080/pay", false, false},
        {"http://127.0.0.1:8080/pay", true, true},
        {"http://localhost/pay", true, true},
        {"http://[::1]:81/pay", true, true},
        {"http://127.0.0.1.example/pay", true, false},
        {"http://127.0.0.1@gw.example/pay", true, false},
        {"http://gw.example/127.0.0.1", true, false},
        {"file:///tmp/x", true, false},
        {"ftp://127.0.0.1/x", true, false},
        {"https://gw.example/pay#frag", false, false},
        {"https://gw.example/ pay", false, false},
        {"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ZVGatewayConfig::isAllowedAddress(c.address, c.allowPlain), c.allowed);
    }
}

TEST_F(GatewayTest, UnreachableGatewayIsNoReply) {
    // Starting and stopping a second gateway yields a well-formed local address with nothing
    // listening on it, so the request passes the checks and fails only when it is sent.
    FakeCardGateway gone;
    ASSERT_TRUE(gone.start());
    const std::string address = gone.address();
    gone.stop();
    core::settings::set("pay.gateway.address", address);
    Sms s = sms(ZVTradeCode::SmsBoundCard, bound());
    EXPECT_EQ(s.kind, Sms::Kind::NoReply);
    EXPECT_EQ(s.message, "短信请求失败，请重试");
}

TEST_F(GatewayTest, ABoundCardOfAnotherTypeIsRefusedLocally) {
    ZVGatewayFields f = bound();
    // Type "2" is refused while the request is being built, before the guard and the pay record
    // come into play, so the order stays unlocked.
    f.bankCardType = "2";
    EXPECT_EQ(ZVGatewayClient::requestSms(ZVTradeCode::SmsBoundCard, f, nullptr), "银行卡类型不正确");
    EXPECT_EQ(ZVGatewayClient::pay(ZVTradeCode::PayBoundCard, f, nullptr), "银行卡类型不正确");
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_FALSE(ZVOrderPayRecord::isLocked("A17"));
}

TEST_F(GatewayTest, ASecondPaymentOfAnOrderInFlightSendsNothing) {
    // The code is fetched before the hold is set, because that request needs the global queue too
    // and would never finish under it.
    ZVGatewayFields f = withCode(bound());
    // With global work held, the first payment stays queued, so the order is certain to be in
    // flight when the second call comes.
    core::dispatch::setHoldGlobalWork(true);
    int completions = 0;
    EXPECT_EQ(ZVGatewayClient::pay(ZVTradeCode::PayBoundCard, f, [&](const Pay&) { ++completions; }), std::nullopt);
    EXPECT_EQ(ZVGatewayClient::pay(ZVTradeCode::PayBoundCard, f, [&](const Pay&) { ++completions; }),
              "支付处理中，请勿重复提交");
    // Just the first payment was queued; the second ended at the guard and its callback never
    // runs.
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
    core::dispatch::setHoldGlobalWork(false);
    core::dispatch::runHeldGlobalWork();
    EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return completions == 1; }, 30));
    // Counted by trade code, since the gateway has also received the earlier code request.
    EXPECT_EQ(gateway.requestsOf("IFZ0002").size(), 1u);
    EXPECT_EQ(payNotices.size(), 1u);
}

TEST_F(GatewayTest, NoCardDataReachesTheLog) {
    std::mutex mutex;
    std::string logged;
    // Lines may be logged from the global queue as well as from the main thread, so the buffer is
    // filled under a lock.
    core::log::setSink([&](std::string_view line) {
        std::lock_guard lock(mutex);
        logged.append(line).append("\n");
    });
    ZVGatewayFields f;
    f.requestId = "L1";
    f.idNumber = "11010519491231002X";
    f.name = "李昇";
    f.mobilePhone = "13800138000";
    f.bankCode = "0102";
    f.bankAccount = "6222021234567890123";
    f.bankCardType = "1";
    f.validDate = "2712";
    f.cvnCode = "987";
    f.userIdIdentity = "user1";
    // The sink is already in place, so the lines of the code request are searched along with those
    // of the payment.
    f = withCode(f, ZVTradeCode::SmsNewCard);
    f.randomCode = "246813";
    EXPECT_EQ(pay(ZVTradeCode::PayNewCard, f).kind, Pay::Kind::Paid);
    // The sink refers to local variables, so it has to be removed before they go out of scope.
    core::log::resetSink();

    std::lock_guard lock(mutex);
    // Proves that the payment was logged at all; with an empty log the searches below would pass
    // without showing anything.
    EXPECT_NE(logged.find("IFZ0001 order L1"), std::string::npos) << logged;
    // Parts and escaped forms are searched as well as whole values: "622202" is the start of the
    // card number, and "%C0%EE" is the first character of the name in GB18030 escapes. Short
    // values are looked for with "=" in front, because bare digits could turn up by chance.
    for (const char* secret :
         {"6222021234567890123", "622202", "11010519491231002X", "李昇", "%C0%EE", "13800138000", "=2712", "=987",
          "cvnCode", "validDate", "246813", FakeCardGateway::kTestKey, "mersignature", "L1L1800000001"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << "\n" << logged;
}

TEST_F(GatewayTest, TheTestPaymentIsSignedWithTheTestKeyOverItsSixValues) {
    // This call hands its reply back directly, so the main loop need not run here.
    auto reply = ZVRequestOrder::sharedSingleton().requestOrderFromTrossel();
    ASSERT_TRUE(reply);
    EXPECT_EQ(ZVRequestOrder::textMember(*reply, "result"), "00000");
    auto sent = gateway.requestsOf("IFZ1000");
    ASSERT_EQ(sent.size(), 1u);
    // The peer checks the key order, the GB18030 escapes and the signature.
    EXPECT_TRUE(sent[0].accepted()) << sent[0].rawQuery;
    EXPECT_EQ(sent[0].value("productName"), "测试商品");
    EXPECT_EQ(sent[0].value("totalPrice"), "0.01");
}

TEST_F(GatewayTest, TheTestPaymentWithoutItsKeyOrAnAddressSendsNothing) {
    struct Case {
        const char* setting;
        const char* value;
    };
    // A missing key, plain http to a host that is not local, and a scheme other than http or https
    // each have to stop the test payment.
    const Case cases[] = {
        {ZVRequestOrder::kTestKeySetting, ""},
        {ZVGatewayConfig::kAddressSetting, "http://gateway.example/pay"},  // plain http leaves the machine
        {ZVGatewayConfig::kAddressSetting, "ftp://127.0.0.1/pay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        // Reinstalled for each row, so that only the setting named by the row is spoiled.
        gateway.installSettings();
        core::settings::set(c.setting, std::string(c.value));
        EXPECT_EQ(ZVRequestOrder::sharedSingleton().requestOrderFromTrossel(), std::nullopt);
    }
    // A lost reply could give nullopt too, so the empty request list is what shows that nothing
    // was sent.
    EXPECT_TRUE(gateway.requestsOf("IFZ1000").empty());
}

}  // namespace
