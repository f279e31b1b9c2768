#pragma once
// The card gateway's four requests: the query of each trade code in its fixed
// key order, its signed text and the URL. Each value is escaped on its own
// (its GB18030 bytes, all but A-Z a-z 0-9 - . _ ~ as %XX), so no typed or
// received value can add or override a parameter; the signature stays over
// the raw UTF-8 values.
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ZVGatewaySigner;

enum class ZVTradeCode {
    SmsNewCard,    // "IFY0001"
    PayNewCard,    // "IFZ0001"
    SmsBoundCard,  // "IFY0002"
    PayBoundCard,  // "IFZ0002"
};

// Every field any request carries; a field a trade code does not carry is
// ignored, a carried one that is empty goes out (and is signed) as "".
struct ZVGatewayFields {
    std::string requestId;  // also sent as requestOrderId
    std::string idNumber;   // upper-cased when sent
    std::string name;
    std::string mobilePhone;
    std::string bankCode;
    std::string bankAccount;
    std::string bankCardType;  // "1" credit, "0" debit
    std::string validDate;     // credit only: year then month
    std::string cvnCode;       // credit only
    std::string bindId;
    std::string userIdIdentity;
    std::string isNeedBind;  // "1" or "0"
    std::string passThrough;
    std::string tradeId;
    std::string randomValidateId;
    std::string randomCode;
};

struct ZVGatewayQuery {
    ZVTradeCode tradeCode = ZVTradeCode::SmsNewCard;
    // In the order they go out, mersignature included, values raw.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string signedText;
    std::string signature;

    // "key=value&…" with each value escaped; nullopt when a value has no
    // GB18030 form.
    std::optional<std::string> query() const;
    // "<address>?<query>".
    std::optional<std::string> url(const std::string& address) const;
    // The URL with the card number cut to its last four digits and every
    // other personal or secret value "***": safe to hand around.
    std::string maskedUrl(const std::string& address) const;
    std::string value(const std::string& key) const;
};

class ZVGatewayRequest {
public:
    static const char* tradeCodeText(ZVTradeCode code);
    static bool isPayment(ZVTradeCode code);

    // The query of `code` signed by `signer` with the merchant number
    // `tradeProcess`. nullopt, with the text to show in `refusal`, when the
    // card type is neither "1" nor "0" ("银行卡类型不正确").
    static std::optional<ZVGatewayQuery> build(ZVTradeCode code, const ZVGatewayFields& fields,
                                               const std::string& tradeProcess, const ZVGatewaySigner& signer,
                                               std::string* refusal = nullptr);

    // One value's escaped form; nullopt when it has no GB18030 form.
    static std::optional<std::string> escapeValue(const std::string& utf8);
    // The last four characters of a card number, for logs and masked URLs.
    static std::string lastFour(const std::string& cardNumber);
};
