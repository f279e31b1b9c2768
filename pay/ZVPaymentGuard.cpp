/*
 * Tracks an order ID through a payment attempt: begin refuses it or puts it in flight, and one of
 * the three finish calls takes it out again, recording it as paid, as unknown since now, or not at
 * all.
 */
#include "pay/ZVPaymentGuard.h"

#include "platform/core/Clock.h"

ZVPaymentGuard& ZVPaymentGuard::shared() {
    static ZVPaymentGuard guard;
    return guard;
}

void ZVPaymentGuard::resetForTests() {
    inFlight_.clear();
    paid_.clear();
    confirmed_.clear();
    unknownSince_.clear();
}

std::optional<std::string> ZVPaymentGuard::begin(const std::string& orderID) {
    if (inFlight_.count(orderID)) return std::string("支付处理中，请勿重复提交");
    if (paid_.count(orderID)) return std::string("该订单已支付");
    auto unknown = unknownSince_.find(orderID);
    if (unknown != unknownSince_.end()) {
        // With a lock of 60, an attempt that ended unknown 59.9 seconds ago is still refused; at
        // exactly 60 the entry is erased and the payment starts.
        if (core::nowMonotonic() - unknown->second < kUnknownLockSeconds)
            return std::string("订单正在处理，请稍后付款");
        unknownSince_.erase(unknown);
    }
    inFlight_.insert(orderID);
    return std::nullopt;
}

bool ZVPaymentGuard::isInFlight(const std::string& orderID) const { return inFlight_.count(orderID) > 0; }

bool ZVPaymentGuard::finishPaid(const std::string& orderID) {
    if (!inFlight_.erase(orderID)) return false;
    paid_.insert(orderID);
    return true;
}

bool ZVPaymentGuard::finishFailed(const std::string& orderID) { return inFlight_.erase(orderID) > 0; }

bool ZVPaymentGuard::finishUnknown(const std::string& orderID) {
    if (!inFlight_.erase(orderID)) return false;
    unknownSince_[orderID] = core::nowMonotonic();
    return true;
}

// A set of its own, so the answer does not depend on finishPaid having run.
bool ZVPaymentGuard::markConfirmed(const std::string& orderID) { return confirmed_.insert(orderID).second; }
