#pragma once
// The record of recently paid orders (global preference "orderPaySucccess":
// order id → {"date": seconds since 1970}). An order recorded less than a
// minute ago is not offered for payment or cancellation again.
#include <string>

class ZVOrderPayRecord {
public:
    static constexpr const char* kPreferenceKey = "orderPaySucccess";
    static constexpr double kLockSeconds = 60;

    // Records the order at the current time; an empty id records nothing.
    // Other orders' entries stay; the order's older entry is replaced.
    static void save(const std::string& orderID);
    static void save(const std::string& orderID, double nowSeconds);
    // True while the order's record is at most a minute old. A missing or
    // malformed entry locks nothing.
    static bool isLocked(const std::string& orderID);
    static bool isLocked(const std::string& orderID, double nowSeconds);
};
