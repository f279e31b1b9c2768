#pragma once
// The sheet's page for paying with a card not yet bound at the card
// gateway: holder, ID, card type and bank (chosen in the sheet's picker),
// card number, reserved mobile, CVN and expiry of a credit card, whether to
// bind the card, the SMS code with its 120 s resend lock, and "立即支付".
// The payment's reply goes to the sheet as notice_sende_pay_request.
#include <memory>
#include <optional>
#include <string>

#include "pay/ZVGatewayEnvelope.h"
#include "pay/ZVGatewayRequest.h"
#include "payui/ZVPurchasePages.h"
#include "payui/ZVSmsResendLock.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class ZVPayView : public ZVPayPage, public ui::TextFieldDelegate, public ui::GestureRecognizerDelegate {
public:
    static constexpr int kResendSeconds = 120;
    // The tags the form's handlers and its lifting test.
    static constexpr int kTagIdType = 1000, kTagBank = 1001, kTagCardType = 1004;
    static constexpr int kTagYes = 1000, kTagNo = 1001;
    static constexpr int kTagBankAccount = 2000, kTagMobile = 2001, kTagCVN = 2002, kTagMonth = 2003, kTagYear = 2004,
                         kTagVerifyCode = 2005;

    using ZVPayPage::ZVPayPage;
    ~ZVPayView() override;
    void init() override;
    std::string className() const override { return "ZVPayView"; }

    void setProduct(const ZVGoodsInfoPtr& goods, const std::string& programID, const std::string& requestID,
                    const core::Json& bankList, const std::string& passThrough, bool isRecharge) override;
    void reloadPayInfo(const std::string& price) override;
    void reloadPayInfoWithoutCleanInput(const std::string& price) override;
    void chooseChuzhiCard() override;
    void chooseCreditCard() override;

    void onHitbtnPicker(ui::Control& sender);
    void onHitBtnRadioGroup(ui::Control& sender);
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
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool shouldReceiveTouch(ui::GestureRecognizer& g, const ui::Touch& touch) override;

    // The bank code of the bank button's title: the last bank of that name.
    std::string bankCode() const;
    bool isCreditCard() const;
    std::string isNeedBind() const;
    bool isCountingDown() const { return resendLock_->isCountingDown(); }
    const std::string& tradeID() const { return tradeID_; }
    const std::string& randomValidateID() const { return randomValidateID_; }
    const std::string& price() const { return price_; }

    std::shared_ptr<ui::Label> labelRequest, labelPrice, labelBankAccount, labelMobilePhone, labelCVN, labelValidate,
        labelMonth, labelYear, labelIfBind, labelVerifyCode, labelSendMsgCountDown;
    std::shared_ptr<ui::TextField> textName, textIdNum, textBankAccount, textMobilePhone, textCVN, textMonth, textYear,
        textVerifyCode;
    std::shared_ptr<ui::Button> btnYes, btnNo, btnSendMessage, btnPay;
    std::shared_ptr<ui::ScrollView> scrollView;

private:
    void build();
    void layoutForCardType(bool credit);
    void resetResendLock();
    void stopTimer();
    ZVGatewayFields fields() const;

    ZVGoodsInfoPtr good_;
    std::string programID_, requestID_, passThrough_, price_;
    core::Json bankList_ = core::Json::array();
    bool isRecharge_ = false;
    std::string tradeID_, randomValidateID_;
    bool smsInFlight_ = false;
    std::shared_ptr<ZVSmsResendLock> resendLock_ = std::make_shared<ZVSmsResendLock>();
    std::weak_ptr<ui::TextField> textNow_;
    std::shared_ptr<ui::View> textCVNLayer_, textMonthLayer_, textYearLayer_, textVerifyCodeLayer_, mobileLayer_;
};
