#pragma once
// The sheet's choice of how to pay an order online: by bank card through the
// card gateway (shown only from ￥1) or through the payment SDK. The page
// only reports the tapped row to its delegate.
#include <memory>
#include <string>

#include "payui/ZVPurchasePages.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class ZVPaymentMethodView : public ZVPaymentMethodPage {
public:
    static constexpr int kTagTrossel = 3001, kTagAliPay = 3003;
    static constexpr double kRowHeight = 74;
    using ZVPaymentMethodPage::ZVPaymentMethodPage;
    void init() override;
    std::string className() const override { return "ZVPaymentMethodView"; }

    void setPrice(const std::string& price, const std::string& orderID) override;
    void onHitBtnTrossel();
    void onHitBtnAliPay();

    // Never set: the page has no balance row.
    std::shared_ptr<ui::Button> btnBalance;
    std::shared_ptr<ui::Label> labGoodPrice, labOrderID;
    std::shared_ptr<ui::Button> btnTrossel, btnAliPay;
    std::shared_ptr<ui::ScrollView> scrollView;
};
