#pragma once
// The purchase sheet: every screen that sells the operator's goods opens it
// modally. Its pages stand side by side in one scroll view that only code
// moves: goods (0), confirm order or recharge (1), pay method (2), bound
// cards (3), the card forms (4), the result or the picker (5).
//
// The sheet observes its pages' notifications for its whole life, runs the
// entry of an opened order on its first appearance only, and lets no order
// be paid twice (ZVPaymentGuard). A paid goods order is announced with
// "notice_purcharse_success" once the portal confirmed it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pay/ZVGoodsInfo.h"
#include "pay/ZVOrderInfo.h"
#include "pay/ZVPayRecords.h"
#include "payui/ZVPayResultView.h"
#include "payui/ZVPurchasePages.h"
#include "payui/ZVReChargeView.h"
#include "platform/core/Json.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class ZVPurchaseProductsViewController;

class ZVPurchaseProductsViewControllerDelegate {
public:
    virtual ~ZVPurchaseProductsViewControllerDelegate() = default;
    virtual void didPaySuccess(ZVPurchaseProductsViewController& /*sheet*/) {}
    virtual void didPayFailed(ZVPurchaseProductsViewController& /*sheet*/) {}
};

class ZVPurchaseProductsViewController : public ui::ViewController,
                                         public ZVChooseProductViewDelegate,
                                         public ZVChooseProductCountViewDelegate,
                                         public ZVReChargeViewDelegate,
                                         public ZVPaymentMethodViewDelegate {
public:
    // Button tags, by page.
    enum Tag {
        kTagGoodsCancel = 1000,
        kTagMethodCancel = 1001,
        kTagMethodBack = 1002,
        kTagPayCancel = 1003,
        kTagPayBack = 1004,
        kTagResultCancel = 1005,
        kTagPickerBack = 1006,
        kTagCardsCancel = 1009,
        kTagCardsBack = 1010,
        kTagFastPayBack = 1011,
        kTagFastPayCancel = 1012,
        kTagConfirmBack = 1015,
        kTagConfirmCancel = 1017,
        kTagRechargeCancel = 1018,
        kTagRechargeBack = 1019,
    };
    static constexpr double kMoveDuration = 0.5;
    static constexpr const char* kBasicGoods = "000000";

    // ---- the five entries ----
    static std::shared_ptr<ZVPurchaseProductsViewController> initWithProgramID(const std::string& programID);
    static std::shared_ptr<ZVPurchaseProductsViewController> initWithProgramIDWithAccountCenter(
        const std::string& programID, bool accountCenter);
    static std::shared_ptr<ZVPurchaseProductsViewController> initWithGoodInfo(const ZVGoodsInfoPtr& goods);
    static std::shared_ptr<ZVPurchaseProductsViewController> initWithOrder(const ZVOrderInfoPtr& order);
    static std::shared_ptr<ZVPurchaseProductsViewController> initWithAccountBalance(const core::Json& balance);

    ~ZVPurchaseProductsViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Coming into view ends a gateway query still marked as under way.
    void viewDidAppear(bool animated) override;
    // The sheet stays in portrait.
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return ui::MaskPortrait; }

    // ---- pages ----
    void didChooseGoods(const ZVGoodsInfoPtr& goods) override;
    void onHitPayNowButtonWithCount(const std::string& count, const std::string& total,
                                    const std::string& balancePart) override;
    void onHitPayButtonInRecharge(ui::Button& payButton, const std::string& value) override;
    void didChoosePayByAliPay(ZVPaymentMethodPage& page) override;
    void didChoosePayByTrossel(ZVPaymentMethodPage& page) override;

    // ---- navigation ----
    void onHitBtnPrev(ui::Control& sender);
    void onHitBtnCancel(ui::Control& sender);
    void onHitAccount();
    void onHitRechargeBtnInProductView();
    void sendRepayRequest();
    // The page the scroll view rests on (or moves to).
    int currentPosition() const;

    // ---- online routes ----
    void chooseBankCardPayment(const core::Json& info);
    void addBankCardPayment(bool isRecharge);
    void PayViewByChuzhiCard();
    void PayViewByCreditCard();
    void showPickerView(const core::Json& info);
    // The picker for a card form's button given as sender: 1008 the ID types, 1007 the banks.
    void onHitBtnPicker(const std::shared_ptr<ui::Button>& sender);
    // Closes the HUD and the sheet.
    void onHitBtnPlayNow();
    // A card form's gateway reply ("result", "payId", "status").
    void sendPayRequest(const core::Json& reply);
    // A payment SDK result, by callback or by URL return.
    void PaySDKResult(const core::Json& result, bool byUrlReturn);
    // The days around an order that its confirmation looks at.
    static constexpr double kConfirmRetries[] = {0, 2, 5};

    // ---- balance ----
    void getAccountBalance4Kostrel();
    void saveOrderInfoWithOrderID(const std::string& orderID);

    std::weak_ptr<ZVPurchaseProductsViewControllerDelegate> purchaseDelegate;

    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ZVChooseProductPage> productView;
    std::shared_ptr<ZVChooseProductCountPage> productCountView;
    std::shared_ptr<ZVReChargeView> rechargeView;
    std::shared_ptr<ZVPaymentMethodPage> payMethodView;
    std::shared_ptr<ZVChooseFastPayCardPage> chooseBankCardView;
    std::shared_ptr<ZVFastPayPage> bankFastPayView;
    std::shared_ptr<ZVPayPage> addBankCardView;
    std::shared_ptr<ZVPayResultView> payResultView;
    std::shared_ptr<ZVPickerPage> pickerView;

    // The sheet's state, readable for the screens that open it.
    const std::string& programID() const { return programID_; }
    const std::optional<std::string>& payMethod() const { return payMethod_; }
    const std::optional<std::string>& priceOnline() const { return priceOnline_; }
    const std::optional<std::string>& priceBalance() const { return priceBalance_; }
    const std::optional<std::string>& orderID() const { return orderID_; }

    // Made only by the entries above (through ui::create, which runs init()):
    // the key is private, so no caller builds a sheet without its entry's state.
    class MadeByEntry {
        friend class ZVPurchaseProductsViewController;
        MadeByEntry() = default;
    };
    explicit ZVPurchaseProductsViewController(MadeByEntry) {}

private:
    std::shared_ptr<ZVPurchaseProductsViewController> self();
    void buildPages();
    void wire(const std::shared_ptr<ui::Button>& button, int tag, bool back);
    void moveTo(int position, bool animated = true, std::function<void()> done = {});
    // Brings `front` before `back` at a shared position and shows only it.
    void showInFront(const std::shared_ptr<ui::View>& front, const std::shared_ptr<ui::View>& back);
    void showResultPage();
    void runEntry();
    void payByBalance(const std::string& orderID, const std::string& amount, bool existingOrder);
    void balancePaymentDone(const std::string& orderID, int64_t result);
    void applyOrder(const ZVOrderInfo& order);
    // The card gateway's query for a purchase (recharge false) or a recharge.
    void queryOnlinePay(const std::string& totalPrice, const std::string& orderPrice, bool recharge,
                        const std::string& rechargeAmount);
    void onlinePayAnswered(const std::optional<core::Json>& data, const std::optional<std::string>& message,
                           bool recharge, const std::string& rechargeAmount);
    // Looks for the paid order among the completed ones, then announces it
    // (goods orders) or refreshes the balance (recharges).
    void confirmPaid(const std::string& orderID, bool recharge, size_t attempt = 0);
    void announcePaid(const std::string& orderID);
    void showOutcome(const std::optional<std::string>& number, const std::string& status, bool success);

    core::Json bankCreditCardList_ = core::Json::array();
    core::Json bankChuzhiList_ = core::Json::array();
    core::Json arrUsedList_ = core::Json::array();
    std::string passThroughFormPayByOnLine_;
    bool isCreditCard_ = true;
    bool isJump_ = false;
    bool signRequestRunning_ = false;
    bool rechargeRunning_ = false;
    std::optional<std::string> orderStatus_;
    // The payment SDK payment in flight: its order and the string handed over.
    std::optional<std::string> sdkOrderID_, sdkOrderString_;
    // The order the card forms pay.
    bool cardPaymentIsRecharge_ = false;

    std::string programID_;
    ZVGoodsInfoPtr goodInfo_;
    ZVOrderInfoPtr orderInfoFromUserInfo_;
    ZVOrderFromBossPtr orderFromBossInfo_;
    std::optional<core::Json> accounntBalance_;
    std::optional<std::string> orderID_, orderDes_, totalPrice_, encryptKey_, passThrough_, userCode_, orderDate_,
        goodsName_, goodsAmount_;
    std::optional<std::string> payMethod_, priceOnline_, priceBalance_;
    bool isRechargeFromUserInfo_ = false;
    bool isRechargeFormProductView_ = false;
    bool isAccountCenter_ = false;
    bool entryDone_ = false;
    bool orderRequestRunning_ = false;
    int position_ = 0;
    bool pagesBuilt_ = false;
};
