#pragma once
// The sheet's confirm-order page: one goods item, its quantity (1 to 99),
// the part paid from the balance, and "立即购买", which hands the count, the
// total and the balance part to the sheet. Amounts go through ZVMoney.
#include <memory>
#include <optional>
#include <string>

#include "pay/ZVMoney.h"
#include "payui/ZVPurchasePages.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class ZVChooseProductCountView : public ZVChooseProductCountPage,
                                 public ui::TextFieldDelegate,
                                 public ui::AlertViewDelegate {
public:
    static constexpr int kMaxCount = 99;
    using ZVChooseProductCountPage::ZVChooseProductCountPage;
    void init() override;
    std::string className() const override { return "ZVChooseProductCountView"; }

    void setProductData(const ZVGoodsInfoPtr& goods, const core::Json& balance) override;
    void setBalance(const core::Json& balance) override;
    void setPayButtonEnabled(bool enabled) override;

    void onHitButtonSub();
    void onHitButtonAdd();
    void onHitBtnBalanceInProductCountView();
    void onHitBtnPay();
    void handleTapGesture();

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    // The whole text, blanks around it skipped, is an integer / a number.
    static bool isPureInt(const std::string& text);
    static bool isPureFloat(const std::string& text);

    int64_t currentCount() const { return count_; }
    bool payResponds() const { return payResponds_; }
    bool isBalanceOn() const { return btnBalance->isSelected(); }
    const std::string& balance() const { return balance_; }

    std::shared_ptr<ui::Label> productPrice, productName, productDes, labBalance, money, countCaption;
    std::shared_ptr<ui::TextField> productCount, balanceField;
    std::shared_ptr<ui::Button> btnSub, btnAdd, btnBalance, btnPay;
    std::shared_ptr<ui::ScrollView> scrollView;

private:
    enum class Editing { None, Count, Balance };
    // The total for `count` (the unit price alone for consumeType "9").
    std::optional<ZVMoney> totalFor(int64_t count) const;
    void showTotal();
    void confirmCount();
    // The balance part's checks; the first failing notice, or nothing.
    std::optional<std::string> checkBalancePart(bool againstTotal, int64_t count) const;
    void placeBalanceField();
    void callDelegate();
    bool isConsumeOnce() const;

    ZVGoodsInfoPtr goods_;
    int64_t count_ = 1;
    std::string balance_;
    ZVMoney numericBalance_;
    bool payResponds_ = true;
    Editing editing_ = Editing::None;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    ui::Rect balanceFieldHome_;
    ui::Rect payHome_;
    std::string pendingCount_;
};
