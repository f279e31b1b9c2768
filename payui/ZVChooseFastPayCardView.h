#pragma once
// The sheet's list of the user's cards bound at the card gateway, ending in
// the row "添加银行卡". A card row announces its card
// (notice_choose_bankcard_payment), the add row a new card
// (notice_add_bankcard_payment); the sheet opens the matching form.
#include <memory>
#include <string>

#include "payui/ZVPurchasePages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

// One bound card: bank, masked number, type and the quick-pay mark.
class ZVBankCardCellView : public ui::Control {
public:
    static constexpr double kHeight = 90;
    using ui::Control::Control;
    void init() override;
    std::string className() const override { return "ZVBankCardCellView"; }

    void setBankName(const std::string& bankName, const std::string& bankCardType, const std::string& bankCardNumber,
                     const std::string& bindId);
    // Every "******" of a number as "**** **** **** ".
    static std::string maskedNumber(const std::string& number);

    std::string bankCode, bankCardType, bankCardNumber, bindId;
    std::shared_ptr<ui::Label> labelBankName, labelBankCardType, labelBankCardNumber;
};

class ZVChooseFastPayCardView : public ZVChooseFastPayCardPage {
public:
    static constexpr double kPrevBtnPosition = 46;
    using ZVChooseFastPayCardPage::ZVChooseFastPayCardPage;
    void init() override;
    std::string className() const override { return "ZVChooseFastPayCardView"; }

    void setRequestID(const std::string& requestID, const std::string& price) override;
    void setRequestID(const std::string& requestID) override { requestID_ = requestID; }
    void setPrice(const std::string& price) override { price_ = price; }
    std::string requestID() const override { return requestID_; }
    std::string price() const override { return price_; }
    void reloadFastPayCard(const core::Json& usedList, const core::Json& bankList, bool isRecharge) override;

    void onHitChooseBankCard(ui::Control& sender);
    void onHitBtnAddBankCard();

    std::shared_ptr<ui::Label> labGoodPrice, labOrderID;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::Button> btnAddCard;

private:
    std::string requestID_, price_;
    bool isRecharge_ = false;
};
