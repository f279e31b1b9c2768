#pragma once
// What the card forms do with the gateway: build and sign a request on the
// main thread, send it from the default global queue, and hand the outcome
// back on the main queue with the notice to show. A payment goes through
// ZVPaymentGuard and writes the pay record before it leaves.
#include <functional>
#include <optional>
#include <string>

#include "pay/ZVGatewayRequest.h"
#include "platform/core/JsonFwd.h"

class ZVGatewayClient {
public:
    static constexpr const char* kSmsSentText = "短信已发送，请查收";
    static constexpr const char* kSmsNoReplyText = "短信请求失败，请重试";
    static constexpr const char* kPayUnknownText = "支付结果未知，请稍后在“我的订单”中查看";

    struct SmsOutcome {
        enum class Kind { NoReply, Sent, Refused };
        Kind kind = Kind::NoReply;
        std::string message;
        double seconds = 2;
        // Both set on Sent; both empty otherwise (a refused code clears them).
        std::string tradeId;
        std::string randomValidateId;
    };

    struct PayOutcome {
        enum class Kind { Paid, Failed, Unknown };
        Kind kind = Kind::Unknown;
        // Shown by the form only when nothing usable came back; the sheet
        // shows the result page of a reply.
        std::string message;
        double seconds = 2;
    };

    // A text to show (2 s) when nothing was sent: the gateway is not set up,
    // the card type is wrong, or the guard refuses the payment. Otherwise
    // nullopt, and `done` runs later on the main queue.
    static std::optional<std::string> requestSms(ZVTradeCode code, const ZVGatewayFields& fields,
                                                 std::function<void(const SmsOutcome&)> done);
    static std::optional<std::string> pay(ZVTradeCode code, const ZVGatewayFields& fields,
                                          std::function<void(const PayOutcome&)> done);

    // The reply's meaning; posts notice_send_message_request for a
    // non-empty object. Main thread.
    static SmsOutcome smsOutcome(const std::optional<core::Json>& reply);
    // The reply's meaning; posts notice_sende_pay_request (a copy of the
    // reply plus the masked "url") for a non-empty object. Main thread.
    static PayOutcome payOutcome(const std::optional<core::Json>& reply, const std::string& maskedUrl);
};
