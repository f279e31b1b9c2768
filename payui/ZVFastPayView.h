#pragma once
// The sheet's page for paying with a card already bound at the card
// gateway: the order and the card, the SMS code with its 120 s resend lock,
// the CVN and expiry of a credit card, and "立即支付". The payment's reply
// goes to the sheet as notice_sende_pay_request.
#include <memory>
#include <optional>
#include <string>

#include "pay/ZVGatewayEnvelope.h"
#include "payui/ZVPurchasePages.h"
#include "payui/ZVSmsResendLock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class ZVFastPayView : public ZVFastPayPage, public ui::TextFieldDelegate {
public:
    static constexpr double kMargin = 40;
    static constexpr double kPrevBtnPosition = 57;
    static constexpr int kResendSeconds = 120;

    using ZVFastPayPage::ZVFastPayPage;
    ~ZVFastPayView() override;
    void init() override;
    std::string className() const override { return "ZVFastPayView"; }

    void setRequestID(const std::string& requestID, const std::string& price, const std::string& passThrough) override;
    void reloadBankName(const std::optional<std::string>& bankName, const std::string& bankCardType,
                        const std::string& bankCode, const std::string& bankCardAccount,
                        const std::string& bindId) override;
    void showCreditCardInput();
    void hiddenCreditCardInput();

    void onHitBtnSendMessage();
    void sendMessageCountDown();
    void onHitBtnPay();
    void hideKeyboard();
    // The gateway's parameter envelope over `parameters`; no request of the
    // form carries it.
    static std::optional<std::string> encryptionWithAppendString(const std::string& parameters) {
        return ZVGatewayEnvelope::encryptionWithAppendString(parameters);
    }
    bool textFieldShouldReturn(ui::TextField& field) override;

    bool isCountingDown() const { return resendLock_->isCountingDown(); }
    const std::string& randomValidateID() const { return randomValidateID_; }
    const std::string& tradeID() const { return tradeID_; }

    std::shared_ptr<ui::Label> labelRequest, labelPrice, labelBankName, labelBankCardType, bankCardNumber;
    std::shared_ptr<ui::Label> labelVerifyCode, labelSendMsgCountDown, cvnLable, validDateLable, monthLable, yearLable;
    std::shared_ptr<ui::TextField> textBankAccount, textVerifyCode, textCVNCode, monthTextField, yearTextField;
    std::shared_ptr<ui::Button> btnSendMessage, btnPay;
    std::shared_ptr<ui::ScrollView> scrollView;

private:
    void build();
    // Whether the request may go out; shows why not.
    bool checkSmsInputs();
    void resetResendLock();
    void stopTimer();

    std::string requestID_, price_, passThrough_, bankCode_, bankCardType_, bankCardAccount_, bindID_;
    std::string randomValidateID_, tradeID_;
    std::shared_ptr<ZVSmsResendLock> resendLock_ = std::make_shared<ZVSmsResendLock>();
};
