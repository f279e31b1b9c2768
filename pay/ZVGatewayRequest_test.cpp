/*
 * Checks the query builder at three levels: fixed URLs and signatures, the key order and signed
 * fields of each trade code, and the escaping or masking of single values. Most tests fill a
 * ZVGatewayFields, pass it through the local build() helper with a fixed signing key and compare
 * the resulting pairs, signed text or URL. The last test leaves the builder aside and exercises
 * the signer that takes its key from the settings.
 */
#include "pay/ZVGatewayRequest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/NSString+HMAC.h"
#include "pay/ZVGatewaySigner.h"
#include "platform/core/Json.h"
#include "platform/core/Settings.h"

namespace {

// The golden signatures below were made with this key, so changing it means replacing them as
// well.
constexpr const char* kKey = "0123456789abcdef0123456789ABCDEF";

// Signs with a constant key, so the expected signatures do not depend on the settings.
struct FixedKeySigner : ZVGatewaySigner {
    bool ready() const override { return true; }
    std::string sign(std::string_view text) const override { return NSString_HMAC::HMACWithSecret(text, kKey); }
};

ZVGatewayFields boundDebit() {
    ZVGatewayFields f;
    f.requestId = "A17";
    f.bankCode = "0102";
    f.bindId = "B9";
    // A bound card's query does not carry the type, yet build() refuses the fields without it.
    f.bankCardType = "0";
    f.userIdIdentity = "user1";
    return f;
}

ZVGatewayFields newCredit() {
    ZVGatewayFields f;
    f.requestId = "A17";
    f.idNumber = "11010519491231002X";
    // The second character is 95 4E in GB18030, and 4E is also the ASCII letter N, which makes
    // this name a test of escaping trail bytes.
    f.name = "李昇";
    f.mobilePhone = "13800138000";
    f.bankCode = "0102";
    f.bankAccount = "6222021234567890123";
    f.bankCardType = "1";
    f.validDate = "2712";
    f.cvnCode = "123";
    f.userIdIdentity = "user1";
    return f;
}

std::vector<std::string> keysOf(const ZVGatewayQuery& q) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : q.pairs) keys.push_back(k);
    return keys;
}

// EXPECT lets the test run on after a refusal, and value_or then supplies an empty query, so the
// caller's comparisons fail instead of reading an empty optional.
ZVGatewayQuery build(ZVTradeCode code, const ZVGatewayFields& f) {
    auto q = ZVGatewayRequest::build(code, f, "800000001", FixedKeySigner{});
    EXPECT_TRUE(q.has_value());
    return q.value_or(ZVGatewayQuery{});
}

}  // namespace

TEST(ZVGatewayRequest, GoldenQueriesAndSignatures) {
    auto bound = build(ZVTradeCode::SmsBoundCard, boundDebit());
    // The values joined in key order: "A17" as requestId, "A17" again as requestOrderId,
    // "800000001", "0102", "B9" and "user1". tradeCode and encode are sent but not signed.
    EXPECT_EQ(bound.signedText, "A17A178000000010102B9user1");
    EXPECT_EQ(bound.signature, "b3eac3ca2b1ce62be98d889e40b617ae");
    EXPECT_EQ(bound.url("https://gw.example/pay"),
              "https://gw.example/pay?tradeCode=IFY0002&requestId=A17&requestOrderId=A17&tradeProcess=800000001"
              "&mersignature=b3eac3ca2b1ce62be98d889e40b617ae&bankCode=0102&bindId=B9&userIdIdentity=user1"
              "&encode=GBK");

    auto fresh = build(ZVTradeCode::SmsNewCard, newCredit());
    EXPECT_EQ(fresh.signature, "1b4feaeca247c1abe47f99832ceead95");  // over UTF-8, not GB18030
    const std::string query = fresh.query().value();
    // The "&" on either side pins the whole value, so an extra byte before or after it would fail
    // the search.
    EXPECT_NE(query.find("&name=%C0%EE%95%4E&"), std::string::npos) << query;
}

TEST(ZVGatewayRequest, KeyOrderAndSignedFieldsPerTradeCode) {
    using V = std::vector<std::string>;
    // signedKeys must be in signing order, since the test joins their values one after another.
    struct Case {
        ZVTradeCode code;
        bool credit;
        V keys;
        V signedKeys;
    };
    // Debit and credit rows differ only by validDate and cvnCode, which stand before the ID fields
    // or userIdIdentity for new cards and at the very end for bound ones. The debit form of
    // SmsBoundCard is covered by the golden URL above.
    const Case cases[] = {
        {ZVTradeCode::SmsNewCard,
         false,
         {"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "idType", "idNumber", "name",
          "mobilePhone", "bankCode", "bankAccount", "bankCardType", "userIdIdentity", "encode"},
         {"requestId", "requestOrderId", "tradeProcess", "idType", "idNumber", "name", "mobilePhone", "bankCode",
          "bankAccount", "bankCardType", "userIdIdentity"}},
        {ZVTradeCode::SmsNewCard,
         true,
         {"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "idType", "idNumber", "name",
          "mobilePhone", "bankCode", "bankAccount", "bankCardType", "validDate", "cvnCode", "userIdIdentity", "encode"},
         {"requestId", "requestOrderId", "tradeProcess", "idType", "idNumber", "name", "mobilePhone", "bankCode",
          "bankAccount", "bankCardType", "validDate", "cvnCode", "userIdIdentity"}},
        {ZVTradeCode::PayNewCard,
         true,
         {"tradeCode",      "requestId",   "requestOrderId", "tradeProcess",     "mersignature",
          "bankCode",       "bankAccount", "bankCardType",   "validDate",        "cvnCode",
          "idType",         "idNumber",    "name",           "mobilePhone",      "isNeedBind",
          "userIdIdentity", "passThrough", "tradeId",        "randomValidateId", "randomCode",
          "encode"},
         {"requestId", "requestOrderId", "tradeProcess", "bankCode", "bankAccount", "bankCardType", "validDate",
          "cvnCode", "idType", "idNumber", "name", "mobilePhone", "userIdIdentity", "passThrough", "tradeId"}},
        {ZVTradeCode::PayNewCard,
         false,
         {"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "bankCode", "bankAccount",
          "bankCardType", "idType", "idNumber", "name", "mobilePhone", "isNeedBind", "userIdIdentity", "passThrough",
          "tradeId", "randomValidateId", "randomCode", "encode"},
         {"requestId", "requestOrderId", "tradeProcess", "bankCode", "bankAccount", "bankCardType", "idType",
          "idNumber", "name", "mobilePhone", "userIdIdentity", "passThrough", "tradeId"}},
        {ZVTradeCode::SmsBoundCard,
         true,
         {"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "bankCode", "bindId",
          "userIdIdentity", "encode", "validDate", "cvnCode"},
         {"requestId", "requestOrderId", "tradeProcess", "bankCode", "bindId", "userIdIdentity", "validDate",
          "cvnCode"}},
        {ZVTradeCode::PayBoundCard,
         false,
         {"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "bankCode", "bindId",
          "userIdIdentity", "passThrough", "tradeId", "randomValidateId", "randomCode", "encode"},
         {"requestId", "requestOrderId", "tradeProcess", "bankCode", "bindId", "userIdIdentity", "passThrough",
          "tradeId"}},
        {ZVTradeCode::PayBoundCard,
         true,
         {"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "bankCode", "bindId",
          "userIdIdentity", "passThrough", "tradeId", "randomValidateId", "randomCode", "encode", "validDate",
          "cvnCode"},
         {"requestId", "requestOrderId", "tradeProcess", "bankCode", "bindId", "userIdIdentity", "passThrough",
          "tradeId", "validDate", "cvnCode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ZVGatewayRequest::tradeCodeText(c.code)) + (c.credit ? " credit" : " debit"));
        // Every field distinct, so the signed text shows which fields it took.
        ZVGatewayFields f;
        f.requestId = "<rq>";
        // Goes out as "<ID>" because build() upper-cases it. The check below reads values back
        // from the query, so the change of case does not disturb it.
        f.idNumber = "<id>";
        f.name = "<nm>";
        f.mobilePhone = "<mo>";
        f.bankCode = "<bc>";
        f.bankAccount = "<ba>";
        f.bankCardType = c.credit ? "1" : "0";
        f.validDate = "<vd>";
        f.cvnCode = "<cv>";
        f.bindId = "<bi>";
        f.userIdIdentity = "<us>";
        f.isNeedBind = "<nb>";
        f.passThrough = "<pt>";
        f.tradeId = "<ti>";
        f.randomValidateId = "<rv>";
        f.randomCode = "<rc>";
        auto q = build(c.code, f);
        EXPECT_EQ(keysOf(q), c.keys);
        // Built from the query's own values, so this proves which fields were signed and in what
        // order, not that each value is right.
        std::string expected;
        for (const auto& k : c.signedKeys) expected += q.value(k);
        EXPECT_EQ(q.signedText, expected);
        EXPECT_EQ(q.value("requestOrderId"), q.value("requestId"));
        EXPECT_EQ(q.value("mersignature"), q.signature);
        // idType is the constant "0" wherever it is sent, so an empty value means the key is
        // absent, as it is for bound cards.
        EXPECT_EQ(q.value("idType").empty(), std::find(c.keys.begin(), c.keys.end(), "idType") == c.keys.end());
    }
}

TEST(ZVGatewayRequest, ACardTypeOtherThanCreditOrDebitSendsNothing) {
    // "01" shows that the type is compared as text and not as a number.
    for (const char* type : {"2", "", "01"}) {
        SCOPED_TRACE(type);
        ZVGatewayFields f = boundDebit();
        f.bankCardType = type;
        std::string refusal;
        EXPECT_FALSE(ZVGatewayRequest::build(ZVTradeCode::SmsBoundCard, f, "800000001", FixedKeySigner{}, &refusal));
        EXPECT_EQ(refusal, "银行卡类型不正确");
    }
}

TEST(ZVGatewayRequest, EachValueIsEscapedOnItsOwn) {
    struct Case {
        std::string value;
        std::string escaped;
    };
    // A space becomes %20 and a literal plus %2B, so the two cannot be confused by a reader that
    // takes "+" for a space. Characters that would split a query, such as "&", "=" and "#", are
    // escaped, while the unreserved ones pass unchanged.
    const Case cases[] = {
        {"李昇", "%C0%EE%95%4E"},  // a trail byte in the ASCII range is escaped too
        {"张三", "%D5%C5%C8%FD"},
        {"x&bankAccount=1", "x%26bankAccount%3D1"},
        {"a+b c%", "a%2Bb%20c%25"},
        {"&tradeCode=IFZ0001", "%26tradeCode%3DIFZ0001"},
        {"?#/", "%3F%23%2F"},
        {"Az09-._~", "Az09-._~"},
        {"\xF0\x9F\x98\x80", "%94%39%FC%36"},  // four bytes, two of them digits
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ZVGatewayRequest::escapeValue(c.value), c.escaped);
    }
    // The byte FF never occurs in UTF-8, so the conversion fails and no partly escaped text comes
    // back.
    EXPECT_EQ(ZVGatewayRequest::escapeValue("\xFF\xFE"), std::nullopt);  // not UTF-8

    // A hostile pass-through cannot add a parameter; it is still signed raw.
    ZVGatewayFields f = boundDebit();
    f.passThrough = "p&tradeCode=IFY0001";
    // PayBoundCard, because the SMS request for a bound card does not carry passThrough.
    auto q = build(ZVTradeCode::PayBoundCard, f);
    const std::string query = q.query().value();
    // The real tradeCode is the first pair and has no "&" before it, so any match here would be an
    // added parameter.
    EXPECT_EQ(query.find("&tradeCode="), std::string::npos);
    EXPECT_NE(query.find("passThrough=p%26tradeCode%3DIFY0001&"), std::string::npos);
    EXPECT_NE(q.signedText.find("p&tradeCode=IFY0001"), std::string::npos);
}

TEST(ZVGatewayRequest, TheMaskedUrlHoldsNoCardData) {
    ZVGatewayFields f = newCredit();
    f.randomCode = "654321";
    // PayNewCard carries the card fields and randomCode together, so one URL covers all the masked
    // keys.
    auto q = build(ZVTradeCode::PayNewCard, f);
    const std::string masked = q.maskedUrl("https://gw.example/pay");
    // The name is looked for in its escaped form, "%C0%EE" being its first character, as the raw
    // text would not appear in a URL anyway. cvnCode is searched with its key because "123" alone
    // also occurs in the permitted "0123".
    for (const char* secret :
         {"6222021234567890123", "11010519491231002X", "%C0%EE", "13800138000", "2712", "cvnCode=123", "654321"})
        EXPECT_EQ(masked.find(secret), std::string::npos) << secret;
    EXPECT_NE(masked.find("bankAccount=0123&"), std::string::npos) << masked;
    EXPECT_NE(masked.find("name=***&"), std::string::npos);
    // Values that are not secret stay readable, so a masked URL can still be matched to its
    // request.
    EXPECT_NE(masked.find("tradeCode=IFZ0001&requestId=A17&"), std::string::npos);
}

TEST(ZVGatewayRequest, TheMerchantKeySignerSignsWithTheSetting) {
    // Clears any key another test left behind, which would make the first ready() check fail.
    core::settings::reset();
    ZVMerchantKeySigner signer;
    EXPECT_FALSE(signer.ready());
    // The same signer object turns ready after this, so the setting is read at each call and not
    // once at construction.
    core::settings::set(ZVMerchantKeySigner::kKeySetting, "Jefe");
    EXPECT_TRUE(signer.ready());
    // A well-known HMAC-MD5 test vector, so the expected value rests on the algorithm and not on
    // output copied from this code.
    EXPECT_EQ(signer.sign("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738");
    core::settings::reset();
}
