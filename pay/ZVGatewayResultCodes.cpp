/*
 * Turns the text the card gateway sent back into what the user reads. A text other than success is
 * read as an integer and looked up in one switch, which both text() and isKnown() go through, so a
 * new case there reaches every caller. display() builds on these two and puts the received text,
 * not the parsed number, in front.
 */
#include "pay/ZVGatewayResultCodes.h"

#include "platform/core/Text.h"

namespace {

const char* knownText(long long code, ZVGatewayResultCodes::Context context) {
    switch (code) {
    case 200200000:
    case 200300026:
    case 200300027:
        return context == ZVGatewayResultCodes::Context::RechargeQuery ? "请重新充值并支付" : "请重新生成订单并支付";
    case 200300089: return "银行处理超时";
    case 310012122: return "银行通信异常";
    case 310013603:
    case 310040004: return "银行支付失败";
    case 310030001: return "银行通讯异常，请联系Trossel客服";
    case 310040001: return "认证信息不匹配";
    case 310040002: return "支付金额超过银行卡每日限额";
    case 310040003: return "银行卡余额不足";
    default: return nullptr;
    }
}

}  // namespace

bool ZVGatewayResultCodes::isSuccess(const std::string& result) { return result == "00000"; }

long long ZVGatewayResultCodes::code(const std::string& result) { return core::text::integerValue(result); }

bool ZVGatewayResultCodes::isKnown(const std::string& result) {
    // Any context would do: it changes the wording of three codes, never whether a code has a
    // text.
    return knownText(code(result), Context::SmsOrPay) != nullptr;
}

std::string ZVGatewayResultCodes::text(const std::string& result, Context context) {
    if (const char* t = knownText(code(result), context)) return t;
    return context == Context::SmsOrPay ? "支付失败，请重试" : "获取银行列表信息失败";
}

std::string ZVGatewayResultCodes::display(const std::string& result, Context context) {
    if (context != Context::SmsOrPay && !isKnown(result)) return text(result, context);
    return result + ":" + text(result, context);
}
