#pragma once
// The purchase sheet's recharge page: the balance, a choice between topping
// up by bank card (an amount the sheet then pays online) and by recharge
// card (the card's password, which the sheet redeems), and the success line
// after a card recharge. The panel sends no request itself.
#include <memory>
#include <string>

#include "platform/core/JsonFwd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class ZVReChargeViewDelegate {
public:
    virtual ~ZVReChargeViewDelegate() = default;
    // The pay button (tag 200: a recharge-card password, 201: a bank-card
    // amount) and the value.
    virtual void onHitPayButtonInRecharge(ui::Button& payButton, const std::string& value) = 0;
};

class ZVReChargeView : public ui::View, public ui::TextFieldDelegate {
public:
    static constexpr int kTagCardPassword = 200;
    static constexpr int kTagBankAmount = 201;
    static constexpr size_t kMaxPasswordLength = 20;
    static constexpr const char* kRechargeSuccess = "rechargesuccess";

    using ui::View::View;
    ~ZVReChargeView() override;
    void init() override;
    std::string className() const override { return "ZVReChargeView"; }

    // A non-empty text, or a number (shown in its shortest form); anything
    // else leaves the label as it is.
    void setBalance(const core::Json& balance);
    void setyRechargeSuccessWithCardMoney(const std::string& cardMoney, const std::optional<std::string>& balance);

    void onHitLeftButon();
    void onHitRightButton();
    // Checks the value and hands it to the delegate. The password leaves the
    // field once handed over.
    void onHitBtnRechargePay();
    // While a recharge runs the owner turns the pay button off, so a second
    // tap sends nothing.
    void setPayButtonEnabled(bool enabled);

    bool isBankCardMode() const { return leftButton->isSelected(); }

    bool textFieldShouldReturn(ui::TextField& field) override;
    void touchesBegan(const ui::TouchSet& t, const ui::Event& e) override;

    std::shared_ptr<ui::Button> btnPrev, btnCancel, btnPay;
    std::shared_ptr<ui::TextField> textFieldAmount, textFieldPassword;
    std::weak_ptr<ZVReChargeViewDelegate> delegate;

    std::shared_ptr<ui::Label> myBalance, labAmount, labPassword, labSuccess, labelTitle;
    std::shared_ptr<ui::Button> leftButton, rightButton;
    std::shared_ptr<ui::View> leftLine, rightLine;
    std::shared_ptr<ui::ImageView> successView;

private:
    void build();
    void showMode(bool bankCard);
    void handOver(int tag, const std::string& value);
};
