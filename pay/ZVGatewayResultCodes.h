#pragma once
// The card gateway's result codes and the texts shown for them.
#include <string>

class ZVGatewayResultCodes {
public:
    enum class Context {
        // The reply to an SMS-code or a pay request of the card forms.
        SmsOrPay,
        // The online-pay query of a purchase, and of a recharge.
        PurchaseQuery,
        RechargeQuery,
    };

    // "00000" is success; nothing else is.
    static bool isSuccess(const std::string& result);
    // Any other text is read as an integer (text that is no number is 0).
    static long long code(const std::string& result);
    // The text of a code; a code outside the table gives "支付失败，请重试"
    // for a reply, "获取银行列表信息失败" for a query.
    static std::string text(const std::string& result, Context context);
    // "<code as received>:<text>"; for a query, a code outside the table
    // gives the fallback text alone.
    static std::string display(const std::string& result, Context context);
    // Whether the code is one of the table's.
    static bool isKnown(const std::string& result);
};
