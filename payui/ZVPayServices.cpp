/*
 * Keeps the one service object the process uses and forwards the portal version's calls to the pay
 * and business singletons. The object is made on first use or set by install(), both under the
 * same mutex. Callers get a shared pointer, so an object that is replaced lives on while someone
 * still holds it. Results come back unchanged, and the error pointers are handed on as they were
 * given.
 */
#include "payui/ZVPayServices.h"

#include <mutex>

#include "pay/ZVBusinessUtil.h"
#include "pay/ZVPayUtil.h"
#include "payui/ZVPurchaseProductsViewController.h"

namespace {

std::mutex gMutex;
std::shared_ptr<ZVPayServices> gInstalled;

}  // namespace

std::shared_ptr<ZVPayServices> ZVPayServices::shared() {
    std::lock_guard<std::mutex> lock(gMutex);
    // The check and the creation happen under one lock, so two threads asking first at the same
    // time get the same object.
    if (!gInstalled) gInstalled = std::make_shared<ZVPortalPayServices>();
    return gInstalled;
}

void ZVPayServices::install(std::shared_ptr<ZVPayServices> services) {
    std::lock_guard<std::mutex> lock(gMutex);
    // The pointer is tested before it is moved from. A null one is replaced by a new portal
    // object, so the installed pointer is not left empty.
    gInstalled = services ? std::move(services) : std::make_shared<ZVPortalPayServices>();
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
    // Without an order or a presenter nothing opens, and the caller is not told.
    if (!order || !presenter) return;
    auto sheet = ZVPurchaseProductsViewController::initWithOrder(order);
    auto nav = presenter->navigationController();
    // The navigation controller presents the sheet when there is one; a presenter outside any
    // navigation controller does it itself.
    if (nav) nav->presentViewController(sheet, true);
    else presenter->presentViewController(sheet, true);
}
