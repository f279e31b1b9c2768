#pragma once
// A purchase page titled "付款" for paying an order from the balance: the
// order, the balance before and after, what is still to pay, and a recharge
// by bank card or recharge card. Nothing in the sheet creates it today; it
// is kept whole for the screens that will.
#include <memory>
#include <optional>
#include <string>

#include "pay/ZVMoney.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class ZVBalancePayViewDelegate {
public:
    virtual ~ZVBalancePayViewDelegate() = default;
    // The "充值" button (tag 301 bank card, 300 recharge card) and the
    // amount or the card password.
    virtual void onHitPayButtonBalancePayView(ui::Button& button, const std::string& text) = 0;
};

class ZVBalancePayView : public ui::View, public ui::TextFieldDelegate {
public:
    static constexpr int kTagRechargeCard = 300, kTagBankCard = 301;
    static constexpr int kTagPayEnough = 2001, kTagPayShort = 2002;
    static constexpr size_t kMaxPasswordLength = 20;
    static constexpr const char* kRechargeSuccessNotice = "rechargesuccessInBalanceView";

    using ui::View::View;
    ~ZVBalancePayView() override;
    void init() override;
    std::string className() const override { return "ZVBalancePayView"; }

    void setBalance(const std::string& balance, const std::string& orderID, const std::string& totalPrice);
    void onHitWantChargeBtn();
    void onHitLeftButon();
    void onHitRightButton();
    void onHitBtnRecharge();
    void rechargesuccessInBalanceView(const std::string& cardMoney, const std::string& balance);

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    std::shared_ptr<ui::Button> btnPrev, btnCancel, btnPay, btnWantCharge, btnBankTab, btnCardTab, btnRecharge;
    std::shared_ptr<ui::TextField> password, textFieldPassword, textFieldAmount;
    std::shared_ptr<ui::Label> labelOrder, labelPrice, labelBalance, labelAfter, labelStill, labelResult, labelRemind;
    std::shared_ptr<ui::ImageView> imageSuccess, imageFail, imageRemind;
    std::shared_ptr<ui::View> rechargeArea, content;
    std::weak_ptr<ZVBalancePayViewDelegate> delegate;

private:
    void recompute();
    void lower();

    std::optional<ZVMoney> total_, balance_;
    bool raised_ = false;
    std::shared_ptr<ui::View> amountCaption_, passwordCaption_;
};
