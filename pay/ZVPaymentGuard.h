#pragma once
// Keeps one order from being paid twice (main thread only). A payment of an
// order begins and ends here; while it runs, after it was paid in this
// process, and for a minute after an attempt whose outcome is unknown, a
// new payment of that order is refused with the text to show.
#include <map>
#include <optional>
#include <set>
#include <string>

class ZVPaymentGuard {
public:
    static constexpr double kUnknownLockSeconds = 60;

    static ZVPaymentGuard& shared();
    void resetForTests();

    // Nothing when the payment may start (it is then in flight); otherwise
    // "支付处理中，请勿重复提交", "该订单已支付" or "订单正在处理，请稍后付款".
    std::optional<std::string> begin(const std::string& orderID);
    bool isInFlight(const std::string& orderID) const;
    // End the attempt; false when none was running, so a repeated completion
    // changes nothing.
    bool finishPaid(const std::string& orderID);
    bool finishFailed(const std::string& orderID);
    bool finishUnknown(const std::string& orderID);
    // True only the first time for an order: the purchase is announced once.
    bool markConfirmed(const std::string& orderID);

private:
    ZVPaymentGuard() = default;
    std::set<std::string> inFlight_;
    std::set<std::string> paid_;
    std::set<std::string> confirmed_;
    std::map<std::string, double> unknownSince_;
};
