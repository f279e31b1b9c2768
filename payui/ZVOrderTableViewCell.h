#pragma once
// One order row of the order lists: number, price, goods, count and time,
// with pay and cancel buttons while the order awaits payment.
#include <memory>
#include <string>

#include "pay/ZVOrderInfo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class ZVOrderTableViewCellDelegate {
public:
    virtual ~ZVOrderTableViewCellDelegate() = default;
    virtual void onHitPayButton(const ZVOrderInfoPtr& order) = 0;
    virtual void onHitCancleButton(const ZVOrderInfoPtr& order) = 0;
};

class ZVOrderTableViewCell : public ui::TableViewCell {
public:
    static std::shared_ptr<ZVOrderTableViewCell> initWithCellHeight(double cellHeight, const ZVOrderInfoPtr& order,
                                                                    double width = 320);

    ZVOrderTableViewCell() : ui::TableViewCell(Style::Default) {}
    std::string className() const override { return "ZVOrderTableViewCell"; }

    void setTextInView();
    void onHitPayButtonInView();
    void onHitCancleButtonInView();

    // "yyyyMMddHHmmss" as "yyyy-MM-dd HH:mm:ss"; any other text unchanged.
    static std::string displayTime(const std::string& portalTime);
    // "￥3.35"; "￥--" for a total that is no amount.
    static std::string displayPrice(const std::optional<std::string>& totalPrice);

    std::weak_ptr<ZVOrderTableViewCellDelegate> delegate;
    ZVOrderInfoPtr curOrderInfo;
    std::shared_ptr<ui::Button> payButton, cancleButton;
    std::shared_ptr<ui::Label> orderID, leftOrderPrice, orderPrice, orderName, orderTime;

private:
    void build(double width);
    ZVOrderInfoPtr orderInfo_;
    double cellHeight_ = 0;
};
