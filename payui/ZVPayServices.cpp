#include "payui/ZVPayServices.h"

#include <atomic>
#include <mutex>

#include "pay/ZVBusinessUtil.h"
#include "pay/ZVPayUtil.h"
#include "payui/ZVPurchaseProductsViewController.h"
#include "platform/core/Log.h"

namespace {

class UnbuiltPayServices final : public ZVPayServices {
public:
    List<ZVGoodsInfoPtr> getGoodsList(const Text&, ZVError*) override { return unbuilt<List<ZVGoodsInfoPtr>>(); }
    List<ZVOrderInfoPtr> getOrderList4Kostrel(const Text&, const Text&, const Text&, const Text&, ZVError*) override {
        return unbuilt<List<ZVOrderInfoPtr>>();
    }
    int64_t cancellationOfOrder(const Text&, core::ErrorPtr*) override { return unbuilt<int64_t>(1); }
    List<ZVBusinessInfoItemPtr> getServicesInfoList(core::ErrorPtr*) override {
        return unbuilt<List<ZVBusinessInfoItemPtr>>();
    }
    int64_t addServiceInfo(const Text&, const Text&) override { return unbuilt<int64_t>(1); }
    void presentPurchaseSheetForOrder(const ZVOrderInfoPtr&, const std::shared_ptr<ui::ViewController>&) override {
        unbuilt<int>();
    }

private:
    template <class R>
    R unbuilt(R value = R{}) {
        if (!logged_.exchange(true)) core::log::info("pay services not built");
        return value;
    }
    std::atomic<bool> logged_{false};
};

std::mutex gMutex;
std::shared_ptr<ZVPayServices> gInstalled;

}  // namespace

std::shared_ptr<ZVPayServices> ZVPayServices::shared() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gInstalled) gInstalled = std::make_shared<UnbuiltPayServices>();
    return gInstalled;
}

void ZVPayServices::install(std::shared_ptr<ZVPayServices> services) {
    std::lock_guard<std::mutex> lock(gMutex);
    gInstalled = services ? std::move(services) : std::make_shared<UnbuiltPayServices>();
}

ZVPayServices::List<ZVGoodsInfoPtr> ZVPortalPayServices::getGoodsList(const Text& businessID, ZVError* error) {
    return ZVPayUtil::sharedSingleton()->getGoodsList(businessID, error);
}

ZVPayServices::List<ZVOrderInfoPtr> ZVPortalPayServices::getOrderList4Kostrel(const Text& startTime,
                                                                              const Text& endTime,
                                                                              const Text& orderStatus,
                                                                              const Text& orderType, ZVError* error) {
    return ZVPayUtil::sharedSingleton()->getOrderList4Kostrel(startTime, endTime, orderStatus, orderType, error);
}

int64_t ZVPortalPayServices::cancellationOfOrder(const Text& orderID, core::ErrorPtr* error) {
    return ZVPayUtil::sharedSingleton()->cancellationOfOrder(orderID, error);
}

ZVPayServices::List<ZVBusinessInfoItemPtr> ZVPortalPayServices::getServicesInfoList(core::ErrorPtr* error) {
    return ZVBusinessUtil::sharedSingleton()->getServicesInfoList(error);
}

int64_t ZVPortalPayServices::addServiceInfo(const Text& serviceID, const Text& status) {
    return ZVBusinessUtil::sharedSingleton()->addServiceInfo(serviceID, status);
}

void ZVPortalPayServices::presentPurchaseSheetForOrder(const ZVOrderInfoPtr& order,
                                                       const std::shared_ptr<ui::ViewController>& presenter) {
    if (!order || !presenter) return;
    auto sheet = ZVPurchaseProductsViewController::initWithOrder(order);
    auto nav = presenter->navigationController();
    if (nav) nav->presentViewController(sheet, true);
    else presenter->presentViewController(sheet, true);
}
