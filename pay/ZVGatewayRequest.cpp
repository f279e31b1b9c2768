/*
 * Builds signed gateway queries from a table. build() walks the key list of the trade code, looks
 * up each value by key name, adds it to the pairs and, where the table says so, to the signed
 * text; then it signs that text and fills the place kept for mersignature. The query object holds
 * raw values, and query(), url() and maskedUrl() escape them only while writing text. Changing a
 * signed pair after build() therefore leaves the signature out of step.
 */
#include "pay/ZVGatewayRequest.h"

#include <algorithm>
#include <cctype>

#include "pay/ZVGatewaySigner.h"
#include "platform/core/Text.h"

namespace {

// signedField decides whether the value joins the signed text; the pair goes out either way. For
// mersignature the flag is not consulted, as build() handles that key first.
struct KeySpec {
    const char* key;
    bool signedField;
};

// The keys of each trade code in query order; a null key marks where the two
// credit-card keys stand.
constexpr const char* kCreditSlot = nullptr;

// Row order counts twice: it is the order in the URL and the order in which signed values are
// joined, so moving a signed row past another changes the signature. The credit slot stands
// mid-list for new cards and last, after encode, for bound ones.
std::vector<KeySpec> keysOf(ZVTradeCode code) {
    switch (code) {
    case ZVTradeCode::SmsNewCard:
        return {{"tradeCode", false},    {"requestId", true},      {"requestOrderId", true}, {"tradeProcess", true},
                {"mersignature", false}, {"idType", true},         {"idNumber", true},       {"name", true},
                {"mobilePhone", true},   {"bankCode", true},       {"bankAccount", true},    {"bankCardType", true},
                {kCreditSlot, true},     {"userIdIdentity", true}, {"encode", false}};
    case ZVTradeCode::PayNewCard:
        return {{"tradeCode", false},   {"requestId", true},     {"requestOrderId", true},
                {"tradeProcess", true}, {"mersignature", false}, {"bankCode", true},
                {"bankAccount", true},  {"bankCardType", true},  {kCreditSlot, true},
                {"idType", true},       {"idNumber", true},      {"name", true},
                {"mobilePhone", true},  {"isNeedBind", false},   {"userIdIdentity", true},
                {"passThrough", true},  {"tradeId", true},       {"randomValidateId", false},
                {"randomCode", false},  {"encode", false}};
    case ZVTradeCode::SmsBoundCard:
        return {{"tradeCode", false},    {"requestId", true}, {"requestOrderId", true}, {"tradeProcess", true},
                {"mersignature", false}, {"bankCode", true},  {"bindId", true},         {"userIdIdentity", true},
                {"encode", false},       {kCreditSlot, true}};
    case ZVTradeCode::PayBoundCard:
        return {{"tradeCode", false},   {"requestId", true},         {"requestOrderId", true},
                {"tradeProcess", true}, {"mersignature", false},     {"bankCode", true},
                {"bindId", true},       {"userIdIdentity", true},    {"passThrough", true},
                {"tradeId", true},      {"randomValidateId", false}, {"randomCode", false},
                {"encode", false},      {kCreditSlot, true}};
    }
    return {};
}

std::string upper(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char above 0x7F may be. An ID ending in "x" goes out, and is signed, with "X".
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Gives the raw value for a key. An unknown key yields "", so a key added to keysOf() needs a line
// here too or it goes out empty.
std::string fieldValue(const std::string& key, ZVTradeCode code, const ZVGatewayFields& f,
                       const std::string& tradeProcess) {
    if (key == "tradeCode") return ZVGatewayRequest::tradeCodeText(code);
    if (key == "requestId" || key == "requestOrderId") return f.requestId;
    if (key == "tradeProcess") return tradeProcess;
    if (key == "idType") return "0";
    if (key == "idNumber") return upper(f.idNumber);
    if (key == "name") return f.name;
    if (key == "mobilePhone") return f.mobilePhone;
    if (key == "bankCode") return f.bankCode;
    if (key == "bankAccount") return f.bankAccount;
    if (key == "bankCardType") return f.bankCardType;
    if (key == "validDate") return f.validDate;
    if (key == "cvnCode") return f.cvnCode;
    if (key == "bindId") return f.bindId;
    if (key == "userIdIdentity") return f.userIdIdentity;
    if (key == "isNeedBind") return f.isNeedBind;
    if (key == "passThrough") return f.passThrough;
    if (key == "tradeId") return f.tradeId;
    if (key == "randomValidateId") return f.randomValidateId;
    if (key == "randomCode") return f.randomCode;
    if (key == "encode") return "GBK";
    return "";
}

bool isUnreserved(unsigned char c) {
    // Spelled-out ranges, unlike isalnum, do not vary with the locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

const char* ZVGatewayRequest::tradeCodeText(ZVTradeCode code) {
    switch (code) {
    case ZVTradeCode::SmsNewCard: return "IFY0001";
    case ZVTradeCode::PayNewCard: return "IFZ0001";
    case ZVTradeCode::SmsBoundCard: return "IFY0002";
    case ZVTradeCode::PayBoundCard: return "IFZ0002";
    }
    return "";
}

bool ZVGatewayRequest::isPayment(ZVTradeCode code) {
    return code == ZVTradeCode::PayNewCard || code == ZVTradeCode::PayBoundCard;
}

std::optional<std::string> ZVGatewayRequest::escapeValue(const std::string& utf8) {
    auto bytes = core::text::toGB18030(utf8);
    if (!bytes) return std::nullopt;
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes->size() * 3);
    auto escape = [&](unsigned char c) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    };
    const std::string& b = *bytes;
    for (size_t i = 0; i < b.size(); ++i) {
        // Unsigned, so that a byte such as 0x95 cannot turn negative and pass the ASCII test
        // below.
        const unsigned char c = b[i];
        if (c < 0x80) {
            if (isUnreserved(c)) out += static_cast<char>(c);
            else escape(c);
            continue;
        }
        // A multi-byte character is escaped whole: its trail bytes can lie
        // in the ASCII range ("昇" is 95 4E) and must not stand as letters.
        size_t length = 2;
        // In GB18030 a second byte of 0x30 to 0x39 marks a four-byte character, and a two-byte one
        // has 0x40 or more there. So 95 4E has length 2, and 94 39 FC 36 has length 4.
        if (i + 1 < b.size() && static_cast<unsigned char>(b[i + 1]) >= 0x30 &&
            static_cast<unsigned char>(b[i + 1]) <= 0x39)
            length = 4;
        for (size_t k = 0; k < length && i + k < b.size(); ++k) escape(static_cast<unsigned char>(b[i + k]));
        // The loop's own ++i takes the last step: four bytes move i by 3 here and 1 there.
        i += length - 1;
    }
    return out;
}

std::string ZVGatewayRequest::lastFour(const std::string& cardNumber) {
    // Short input returns whole, since size() - 4 would wrap around for fewer than four
    // characters. A 19-digit number is cut from index 15.
    return cardNumber.size() <= 4 ? cardNumber : cardNumber.substr(cardNumber.size() - 4);
}

std::optional<ZVGatewayQuery> ZVGatewayRequest::build(ZVTradeCode code, const ZVGatewayFields& fields,
                                                      const std::string& tradeProcess, const ZVGatewaySigner& signer,
                                                      std::string* refusal) {
    // Checked for bound cards too: their queries carry no bankCardType, but it still decides
    // whether the credit keys are sent.
    if (fields.bankCardType != "1" && fields.bankCardType != "0") {
        if (refusal) *refusal = "银行卡类型不正确";
        return std::nullopt;
    }
    const bool credit = fields.bankCardType == "1";
    ZVGatewayQuery query;
    query.tradeCode = code;
    // An index rather than a pointer, because pairs may move its elements as it grows. It becomes
    // 4 in each of the four key lists.
    size_t signaturePlace = 0;
    for (const KeySpec& spec : keysOf(code)) {
        std::vector<std::string> keys;
        // Tested before any string is made from the key, as a std::string must not be built from
        // null. For a debit card both keys are left out, not sent empty.
        if (spec.key == kCreditSlot) {
            if (!credit) continue;
            keys = {"validDate", "cvnCode"};
        } else {
            keys = {spec.key};
        }
        for (const std::string& key : keys) {
            if (key == "mersignature") {
                signaturePlace = query.pairs.size();
                query.pairs.emplace_back(key, "");
                continue;
            }
            std::string value = fieldValue(key, code, fields, tradeProcess);
            // Values are joined with no names or separators. This has to precede the std::move
            // below, which gives the text away.
            if (spec.signedField) query.signedText += value;
            query.pairs.emplace_back(key, std::move(value));
        }
    }
    // Signed only after the loop, because signed fields also follow the mersignature place.
    query.signature = signer.sign(query.signedText);
    query.pairs[signaturePlace].second = query.signature;
    return query;
}

std::optional<std::string> ZVGatewayQuery::query() const {
    std::string out;
    for (const auto& [key, value] : pairs) {
        auto escaped = ZVGatewayRequest::escapeValue(value);
        if (!escaped) return std::nullopt;
        if (!out.empty()) out += '&';
        out += key;
        out += '=';
        out += *escaped;
    }
    return out;
}

std::optional<std::string> ZVGatewayQuery::url(const std::string& address) const {
    auto q = query();
    if (!q) return std::nullopt;
    return address + "?" + *q;
}

// Keys not listed in kSecret or handled below are shown in full, so a new personal field must be
// added here. Unlike query(), a value with no GB18030 form shows as empty instead of failing the
// whole URL.
std::string ZVGatewayQuery::maskedUrl(const std::string& address) const {
    static const char* kSecret[] = {"idNumber", "name", "mobilePhone", "validDate", "cvnCode", "randomCode"};
    std::string out = address + "?";
    bool first = true;
    for (const auto& [key, value] : pairs) {
        bool secret = false;
        for (const char* name : kSecret) secret = secret || key == name;
        // Cut before escaping, so no %XX group is split.
        const std::string shown = key == "bankAccount" ? ZVGatewayRequest::lastFour(value) : value;
        if (!first) out += '&';
        first = false;
        out += key + "=" + (secret ? std::string("***") : ZVGatewayRequest::escapeValue(shown).value_or(""));
    }
    return out;
}

// An absent key and an empty value both give "".
std::string ZVGatewayQuery::value(const std::string& key) const {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return "";
}
