#pragma once
// What the order lists and the business screens call of the pay service and
// the purchase sheet: the portal's pay and business services unless a test
// installs its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVError.h"
#include "model/ZVBusinessInfoItem.h"
#include "pay/ZVGoodsInfo.h"
#include "pay/ZVOrderInfo.h"
#include "platform/core/Error.h"

namespace ui {
class ViewController;
}

class ZVPayServices {
public:
    using Text = std::optional<std::string>;
    template <class T>
    using List = std::optional<std::vector<T>>;

    virtual ~ZVPayServices() = default;

    // The installed services (the portal's until install()).
    static std::shared_ptr<ZVPayServices> shared();
    // nullptr puts the portal's back.
    static void install(std::shared_ptr<ZVPayServices> services);

    virtual List<ZVGoodsInfoPtr> getGoodsList(const Text& businessID, ZVError* error) = 0;
    virtual List<ZVOrderInfoPtr> getOrderList4Kostrel(const Text& startTime, const Text& endTime,
                                                      const Text& orderStatus, const Text& orderType,
                                                      ZVError* error) = 0;
    // 0 cancelled, 1 not.
    virtual int64_t cancellationOfOrder(const Text& orderID, core::ErrorPtr* error) = 0;
    virtual List<ZVBusinessInfoItemPtr> getServicesInfoList(core::ErrorPtr* error) = 0;
    // 0 when the portal accepted the change, else 1.
    virtual int64_t addServiceInfo(const Text& serviceID, const Text& status) = 0;
    // Opens the purchase sheet on an unpaid order over the presenter's
    // navigation controller; the presenter appears again when it closes.
    virtual void presentPurchaseSheetForOrder(const ZVOrderInfoPtr& order,
                                              const std::shared_ptr<ui::ViewController>& presenter) = 0;
};

// The services of the pay and business services of this process.
class ZVPortalPayServices : public ZVPayServices {
public:
    List<ZVGoodsInfoPtr> getGoodsList(const Text& businessID, ZVError* error) override;
    List<ZVOrderInfoPtr> getOrderList4Kostrel(const Text& startTime, const Text& endTime, const Text& orderStatus,
                                              const Text& orderType, ZVError* error) override;
    int64_t cancellationOfOrder(const Text& orderID, core::ErrorPtr* error) override;
    List<ZVBusinessInfoItemPtr> getServicesInfoList(core::ErrorPtr* error) override;
    int64_t addServiceInfo(const Text& serviceID, const Text& status) override;
    void presentPurchaseSheetForOrder(const ZVOrderInfoPtr& order,
                                      const std::shared_ptr<ui::ViewController>& presenter) override;
};
