// The card gateway's reply body is outside input: decoding it as GB18030,
// parsing its JSON and reading it as an SMS or a payment reply must never
// throw or crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pay/ZVGatewayClient.h"
#include "pay/ZVRequestOrder.h"
#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto reply = ZVRequestOrder::decodeReply(body);
    auto& centre = core::NotificationCenter::defaultCenter();
    centre.reset();
    centre.addObserver(nullptr, "", [](const core::Notification&) {});
    const auto sms = ZVGatewayClient::smsOutcome(reply);
    if (sms.message.empty()) std::abort();
    if (sms.kind != ZVGatewayClient::SmsOutcome::Kind::Sent && !sms.tradeId.empty()) std::abort();
    const auto pay = ZVGatewayClient::payOutcome(reply, "https://gw.invalid/pay?x=1");
    (void)pay;
    if (reply) (void)ZVRequestOrder::textMember(*reply, "result");
    return 0;
}
