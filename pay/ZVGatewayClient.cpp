/*
 * Sends requests for a verification code or a payment to the card gateway and turns the replies
 * into outcomes for the forms. Both calls prepare the request on the calling thread, send it from
 * a global queue and return to the main queue, where the reply is interpreted, a notification is
 * posted for a usable reply and the callback runs. A payment also takes its order in
 * ZVPaymentGuard before it is queued and settles it once the outcome is known, so a successful
 * begin has to be matched by one finish call. A text returned at once means that nothing was sent
 * and the callback will not run.
 */
#include "pay/ZVGatewayClient.h"

#include <variant>

#include "pay/ZVGatewayResultCodes.h"
#include "pay/ZVGatewaySigner.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPaymentGuard.h"
#include "pay/ZVRequestOrder.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"

namespace {

// One request in two forms: url carries the real values and goes to the gateway, while maskedUrl
// is the one that may be handed to observers.
struct Prepared {
    std::string url;
    std::string maskedUrl;
    double timeoutSeconds = 60;
};

// The order id and the card's tail as they may appear in a log line.
std::string logTag(ZVTradeCode code, const ZVGatewayFields& f) {
    // The id is escaped so that characters such as line breaks can't distort the log line. For
    // order L1 with IFZ0001 the tag starts "IFZ0001 order L1".
    std::string tag = std::string(ZVGatewayRequest::tradeCodeText(code)) + " order " +
                      core::text::percentEscapeAllowing(f.requestId, "-._");
    if (!f.bankAccount.empty())
        tag += " card *" + core::text::percentEscapeAllowing(ZVGatewayRequest::lastFour(f.bankAccount), "");
    return tag;
}

// Gives either a request ready to send or the text to show. Configuration, building with
// signature, and address are tried in that order, and the first failure ends it. Nothing is sent
// or recorded here, so a refusal leaves the order untouched.
std::variant<Prepared, std::string> prepare(ZVTradeCode code, const ZVGatewayFields& fields) {
    auto config = ZVGatewayConfig::load();
    if (!config) return std::string(ZVGatewayConfig::kNotConfiguredText);
    std::string refusal;
    auto query = ZVGatewayRequest::build(code, fields, config->tradeProcess, *ZVGatewaySigner::shared(), &refusal);
    if (!query) return refusal;
    auto url = query->url(config->address);
    if (!url) return std::string("输入内容包含无法识别的字符");
    return Prepared{*url, query->maskedUrl(config->address), config->timeoutSeconds};
}

// Text members become std::string and all others stay core::Json, so an observer has to cast to
// the matching type: a status of "2" and a status of 2 arrive differently.
core::UserInfo toUserInfo(const core::Json& object) {
    core::UserInfo info;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().is_string()) info[it.key()] = it.value().get<std::string>();
        else info[it.key()] = core::Json(it.value());
    }
    return info;
}

}  // namespace

std::optional<std::string> ZVGatewayClient::requestSms(ZVTradeCode code, const ZVGatewayFields& fields,
                                                       std::function<void(const SmsOutcome&)> done) {
    auto prepared = prepare(code, fields);
    if (auto* refusal = std::get_if<std::string>(&prepared)) return *refusal;
    Prepared p = std::get<Prepared>(std::move(prepared));
    core::log::infof("gateway sms request %s", logTag(code, fields).c_str());
    core::dispatch::global().async([p = std::move(p), done = std::move(done)]() mutable {
        auto reply = ZVRequestOrder::sharedSingleton().requestMessageVerification(p.url, p.timeoutSeconds);
        core::dispatch::main().async([reply = std::move(reply), done = std::move(done)] {
            // Interpreted here and not on the global queue, because smsOutcome posts a
            // notification and belongs to the main thread.
            const SmsOutcome outcome = smsOutcome(reply);
            if (done) done(outcome);
        });
    });
    return std::nullopt;
}

std::optional<std::string> ZVGatewayClient::pay(ZVTradeCode code, const ZVGatewayFields& fields,
                                                std::function<void(const PayOutcome&)> done) {
    auto prepared = prepare(code, fields);
    if (auto* refusal = std::get_if<std::string>(&prepared)) return *refusal;
    // Taken after prepare has succeeded, because a refusal from prepare would otherwise leave the
    // order in flight with nothing to finish it. From here on, each path has to reach one of the
    // finish calls below.
    if (auto refusal = ZVPaymentGuard::shared().begin(fields.requestId)) return refusal;
    Prepared p = std::get<Prepared>(std::move(prepared));
    core::log::infof("gateway pay request %s", logTag(code, fields).c_str());
    const std::string orderID = fields.requestId;
    core::dispatch::global().async([p = std::move(p), orderID, done = std::move(done)]() mutable {
        // Written before the request: the order lists must refuse this order
        // even when the reply never comes.
        ZVOrderPayRecord::save(orderID);
        auto reply = ZVRequestOrder::sharedSingleton().pay(p.url, p.timeoutSeconds);
        core::dispatch::main().async(
            [reply = std::move(reply), masked = std::move(p.maskedUrl), orderID, done = std::move(done)] {
                const PayOutcome outcome = payOutcome(reply, masked);
                auto& guard = ZVPaymentGuard::shared();
                // The guard is settled before the callback runs, so the form already sees the new
                // state. Failed frees the order for another attempt, while Paid and Unknown keep
                // it refused.
                switch (outcome.kind) {
                case PayOutcome::Kind::Paid: guard.finishPaid(orderID); break;
                case PayOutcome::Kind::Failed: guard.finishFailed(orderID); break;
                case PayOutcome::Kind::Unknown: guard.finishUnknown(orderID); break;
                }
                // The callback may be empty; the guard is settled and the notification posted all
                // the same.
                if (done) done(outcome);
            });
    });
    return std::nullopt;
}

ZVGatewayClient::SmsOutcome ZVGatewayClient::smsOutcome(const std::optional<core::Json>& reply) {
    SmsOutcome outcome;
    if (!reply || !reply->is_object() || reply->empty()) {
        outcome.message = kSmsNoReplyText;
        return outcome;
    }
    // Posted before the result code is looked at, so observers hear of refusals as well.
    core::NotificationCenter::defaultCenter().post(kNoticeSendMessageRequest, {}, toUserInfo(*reply));
    const std::string result = ZVRequestOrder::textMember(*reply, "result");
    if (ZVGatewayResultCodes::isSuccess(result)) {
        outcome.kind = SmsOutcome::Kind::Sent;
        outcome.message = kSmsSentText;
        outcome.seconds = 1;
        outcome.tradeId = ZVRequestOrder::textMember(*reply, "tradeId");
        outcome.randomValidateId = ZVRequestOrder::textMember(*reply, "randomValidateId");
        return outcome;
    }
    outcome.kind = SmsOutcome::Kind::Refused;
    outcome.message = ZVGatewayResultCodes::display(result, ZVGatewayResultCodes::Context::SmsOrPay);
    return outcome;
}

ZVGatewayClient::PayOutcome ZVGatewayClient::payOutcome(const std::optional<core::Json>& reply,
                                                        const std::string& maskedUrl) {
    PayOutcome outcome;
    // The outcome stays Unknown and not Failed, because the gateway may have taken the payment
    // even though no usable reply came back. Failed would free the order to be paid twice.
    if (!reply || !reply->is_object() || reply->empty()) {
        outcome.message = kPayUnknownText;
        return outcome;
    }
    const std::string result = ZVRequestOrder::textMember(*reply, "result");
    const std::string status = ZVRequestOrder::textMember(*reply, "status");
    // A success code alone does not mean paid: with status "2" it is Paid, with "3" Failed, and
    // with a status such as "1" the outcome keeps its initial Unknown. A refused code is Failed
    // whatever the status says.
    if (!ZVGatewayResultCodes::isSuccess(result)) outcome.kind = PayOutcome::Kind::Failed;
    else if (status == "2") outcome.kind = PayOutcome::Kind::Paid;
    else if (status == "3") outcome.kind = PayOutcome::Kind::Failed;
    // The url is added to a copy and replaces one that the reply may carry itself, so observers
    // get the masked form.
    core::Json notice = *reply;
    notice["url"] = maskedUrl;
    core::NotificationCenter::defaultCenter().post(kNoticeSendePayRequest, {}, toUserInfo(notice));
    return outcome;
}
