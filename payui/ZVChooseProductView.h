#pragma once
// The sheet's first page: the goods of a programme ("000000" the basic
// goods) with name, price and description, the account balance and "充值".
// A tapped row goes to the delegate.
#include <memory>
#include <string>
#include <vector>

#include "payui/ZVPurchasePages.h"
#include "platform/core/Json.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class ZVChooseProductView : public ZVChooseProductPage {
public:
    static constexpr int kTagFirstGoods = 1000;
    static constexpr double kRowHeight = 90;
    static constexpr const char* kBasicGoods = "000000";
    using ZVChooseProductPage::ZVChooseProductPage;
    void init() override;
    std::string className() const override { return "ZVChooseProductView"; }

    void reloadProgramInfo(const std::string& programID) override;
    void setBalance(const core::Json& balance) override;
    core::Json balance() const override { return balance_; }
    void onHitBtnProd(ui::Control& sender);

    // The balance as shown: a non-empty text, or a number in its shortest form.
    static std::optional<std::string> balanceText(const core::Json& balance);

    std::shared_ptr<ui::Label> labelTitle, balanceLabel;
    std::shared_ptr<ui::ScrollView> scrollView;
    const std::vector<ZVGoodsInfoPtr>& goodsList() const { return goodsList_; }

private:
    void showNoGoods();
    void showGoods(const std::vector<ZVGoodsInfoPtr>& goods);

    std::string businessID_;
    std::vector<ZVGoodsInfoPtr> goodsList_;
    core::Json balance_;
    double bottom_ = 0;
    uint64_t generation_ = 0;
};
