#pragma once
// The pages the purchase sheet stacks and the factory that makes them. The
// pages themselves are built beside the sheet; the sheet knows them only
// through these interfaces. Each page is a view with its back (btnPrev) and
// cancel (btnCancel) buttons, which the sheet wires and tags.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pay/ZVGoodsInfo.h"
#include "platform/core/JsonFwd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class ZVPurchasePage : public ui::View {
public:
    using ui::View::View;
    std::shared_ptr<ui::Button> btnPrev;
    std::shared_ptr<ui::Button> btnCancel;
};

class ZVChooseProductViewDelegate {
public:
    virtual ~ZVChooseProductViewDelegate() = default;
    virtual void didChooseGoods(const ZVGoodsInfoPtr& goods) = 0;
};

// The goods of a programme.
class ZVChooseProductPage : public ZVPurchasePage {
public:
    using ZVPurchasePage::ZVPurchasePage;
    virtual void reloadProgramInfo(const std::string& programID) = 0;
    virtual void setBalance(const core::Json& balance) = 0;
    virtual core::Json balance() const = 0;
    std::shared_ptr<ui::Button> rechargeBtn;
    std::weak_ptr<ZVChooseProductViewDelegate> delegate;
};

class ZVChooseProductCountViewDelegate {
public:
    virtual ~ZVChooseProductCountViewDelegate() = default;
    // The count as typed, the total ("%.2f"), the balance part as typed.
    virtual void onHitPayNowButtonWithCount(const std::string& count, const std::string& total,
                                            const std::string& balancePart) = 0;
};

// Confirming the order: count and the part paid from the balance.
class ZVChooseProductCountPage : public ZVPurchasePage {
public:
    using ZVPurchasePage::ZVPurchasePage;
    virtual void setProductData(const ZVGoodsInfoPtr& goods, const core::Json& balance) = 0;
    virtual void setBalance(const core::Json& balance) = 0;
    // "立即购买" is off while the sheet creates the order.
    virtual void setPayButtonEnabled(bool enabled) = 0;
    std::weak_ptr<ZVChooseProductCountViewDelegate> delegate;
};

class ZVPaymentMethodPage;
class ZVPaymentMethodViewDelegate {
public:
    virtual ~ZVPaymentMethodViewDelegate() = default;
    virtual void didChoosePayByAliPay(ZVPaymentMethodPage& page) = 0;
    virtual void didChoosePayByTrossel(ZVPaymentMethodPage& page) = 0;
};

class ZVPaymentMethodPage : public ZVPurchasePage {
public:
    using ZVPurchasePage::ZVPurchasePage;
    virtual void setPrice(const std::string& price, const std::string& orderID) = 0;
    std::weak_ptr<ZVPaymentMethodViewDelegate> delegate;
};

// The user's bound cards and the add-card row.
class ZVChooseFastPayCardPage : public ZVPurchasePage {
public:
    using ZVPurchasePage::ZVPurchasePage;
    virtual void setRequestID(const std::string& requestID, const std::string& price) = 0;
    virtual void setRequestID(const std::string& requestID) = 0;
    virtual void setPrice(const std::string& price) = 0;
    virtual std::string requestID() const = 0;
    virtual std::string price() const = 0;
    virtual void reloadFastPayCard(const core::Json& usedList, const core::Json& bankList, bool isRecharge) = 0;
};

// Paying with a bound card.
class ZVFastPayPage : public ZVPurchasePage {
public:
    using ZVPurchasePage::ZVPurchasePage;
    virtual void setRequestID(const std::string& requestID, const std::string& price,
                              const std::string& passThrough) = 0;
    virtual void reloadBankName(const std::optional<std::string>& bankName, const std::string& bankCardType,
                                const std::string& bankCode, const std::string& bankCardAccount,
                                const std::string& bindId) = 0;
};

// Paying with a new card.
class ZVPayPage : public ZVPurchasePage {
public:
    using ZVPurchasePage::ZVPurchasePage;
    virtual void setProduct(const ZVGoodsInfoPtr& goods, const std::string& programID, const std::string& requestID,
                            const core::Json& bankList, const std::string& passThrough, bool isRecharge) = 0;
    virtual void reloadPayInfo(const std::string& price) = 0;
    virtual void reloadPayInfoWithoutCleanInput(const std::string& price) = 0;
    virtual void chooseChuzhiCard() = 0;
    virtual void chooseCreditCard() = 0;
    std::shared_ptr<ui::Button> btnIdType, btnBank, btnCardType;
};

// The list picker of the new-card form.
class ZVPickerPage : public ZVPurchasePage {
public:
    using ZVPurchasePage::ZVPurchasePage;
    virtual void setDataSource(const std::vector<std::string>& rows, const std::shared_ptr<ui::Button>& receivingView,
                               const std::string& title, const std::shared_ptr<ui::ScrollView>& sheetScrollView) = 0;
    virtual void reloadTableView() = 0;
    std::shared_ptr<ui::Label> labelTitle;
};

// Makes the pages, each with the sheet's page frame.
struct ZVPurchasePageFactory {
    std::function<std::shared_ptr<ZVChooseProductPage>(ui::Rect)> makeChooseProduct;
    std::function<std::shared_ptr<ZVChooseProductCountPage>(ui::Rect)> makeChooseProductCount;
    std::function<std::shared_ptr<ZVPaymentMethodPage>(ui::Rect)> makePaymentMethod;
    std::function<std::shared_ptr<ZVChooseFastPayCardPage>(ui::Rect)> makeChooseFastPayCard;
    std::function<std::shared_ptr<ZVFastPayPage>(ui::Rect)> makeFastPay;
    std::function<std::shared_ptr<ZVPayPage>(ui::Rect)> makePay;
    std::function<std::shared_ptr<ZVPickerPage>(ui::Rect)> makePicker;

    // Whether every page can be made.
    bool isComplete() const;
    // nullopt takes the factory away again.
    static void install(std::optional<ZVPurchasePageFactory> factory);
    static std::optional<ZVPurchasePageFactory> current();
    // The factory of the pages built in this folder.
    static ZVPurchasePageFactory builtPages();
    // Installs builtPages(); the application's composition calls it.
    static void installBuiltPages();
};
