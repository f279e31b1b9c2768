/*
 * Holds the one page factory of the process. install replaces or clears it and current returns a
 * copy, both under the same mutex, so a later install doesn't change a copy already taken.
 */
#include "payui/ZVPurchasePages.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::optional<ZVPurchasePageFactory> gFactory;
}  // namespace

bool ZVPurchasePageFactory::isComplete() const {
    return makeChooseProduct && makeChooseProductCount && makePaymentMethod && makeChooseFastPayCard && makeFastPay &&
           makePay && makePicker;
}

void ZVPurchasePageFactory::install(std::optional<ZVPurchasePageFactory> factory) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFactory = std::move(factory);
}

std::optional<ZVPurchasePageFactory> ZVPurchasePageFactory::current() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gFactory;
}
