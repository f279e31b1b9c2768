/*
 * Runs a purchase as one sheet of pages side by side in a scroll view that only code moves. An
 * init method records what the sheet was opened for, viewDidLoad builds the pages, and the first
 * viewWillAppear acts on that record. Choosing goods leads to the count page, whose pay button
 * requests an order and then pays it from the balance or shows the payment methods. Requests run
 * on the global queue and hold the sheet weakly; their replies return to the main queue, where the
 * sheet's state changes. Balance payments pass through ZVPaymentGuard.
 */
#include "pay/ZVPurchaseProductsViewController.h"

#include <mutex>

#include "account/ZVAccountUtil.h"
#include "foundation/ZVProgressHud.h"
#include "pay/ZVMoney.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPayUtil.h"
#include "pay/ZVPaymentGuard.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"

using Sheet = ZVPurchaseProductsViewController;

namespace {

// Guards both hooks. Readers copy a hook under the lock and call the copy after releasing it, so a
// hook may itself set a hook without a deadlock.
std::mutex gHookMutex;
std::function<void()> gShowLoginAfterPurchase;
std::function<std::shared_ptr<ui::ViewController>()> gMakeAccountCenter;

std::shared_ptr<ZVProgressHud> hud() { return ZVProgressHud::sharedSingleton(); }

// Either value missing or empty is enough to count as logged out.
bool nobodyLoggedIn() {
    return ZVPreferenceUtil::getGlobalKey("user_current").value_or("").empty() ||
           ZVPreferenceUtil::getKey(zvpref::kUserToken).value_or("").empty();
}

}  // namespace

// ---- entries -------------------------------------------------------------------

std::shared_ptr<Sheet> Sheet::initWithProgramID(const std::string& programID) {
    auto sheet = std::shared_ptr<Sheet>(new Sheet());
    sheet->init();
    sheet->programID_ = programID;
    // The player repeats its play-right check for a programme offered here.
    if (programID != kBasicGoods) ZVPayUtil::sharedSingleton()->setBusinessID(programID);
    return sheet;
}

std::shared_ptr<Sheet> Sheet::initWithProgramIDWithAccountCenter(const std::string& programID, bool) {
    auto sheet = initWithProgramID(programID);
    // Has to be set before viewDidLoad, because buildPages reads it to turn the product page's
    // cancel button into the one that opens the account centre.
    sheet->isAccountCenter_ = true;
    return sheet;
}

std::shared_ptr<Sheet> Sheet::initWithGoodInfo(const ZVGoodsInfoPtr& goods) {
    auto sheet = std::shared_ptr<Sheet>(new Sheet());
    sheet->init();
    sheet->goodInfo_ = goods;
    return sheet;
}

std::shared_ptr<Sheet> Sheet::initWithOrder(const ZVOrderInfoPtr& order) {
    auto sheet = std::shared_ptr<Sheet>(new Sheet());
    sheet->init();
    sheet->orderInfoFromUserInfo_ = order;
    // With a null order nothing is recorded, so runEntry finds no entry to act on and the sheet
    // stays on the product page.
    if (order) {
        sheet->applyOrder(*order);
        sheet->priceOnline_ = order->priceOnline;
        sheet->priceBalance_ = order->priceBalance;
    }
    return sheet;
}

std::shared_ptr<Sheet> Sheet::initWithAccountBalance(const core::Json& balance) {
    auto sheet = std::shared_ptr<Sheet>(new Sheet());
    sheet->init();
    sheet->accounntBalance_ = balance;
    // There is no product page to return to in this entry, so the flag makes Back on the recharge
    // page dismiss the sheet.
    sheet->isRechargeFromUserInfo_ = true;
    return sheet;
}

void Sheet::setShowLoginAfterPurchase(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gShowLoginAfterPurchase = std::move(hook);
}

void Sheet::setMakeAccountCenter(std::function<std::shared_ptr<ui::ViewController>()> hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gMakeAccountCenter = std::move(hook);
}

// The observer is registered under this address, so it is removed before the address can belong to
// another object.
Sheet::~ZVPurchaseProductsViewController() { core::NotificationCenter::defaultCenter().removeObserver(this); }

// Needs a shared_ptr that already owns the sheet, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<Sheet> Sheet::self() { return std::static_pointer_cast<Sheet>(shared_from_this()); }

// Leaves priceOnline_ and priceBalance_ alone: in the goods flow they were worked out before the
// order was requested, and initWithOrder copies them itself.
void Sheet::applyOrder(const ZVOrderInfo& order) {
    orderID_ = order.orderID;
    orderDes_ = order.orderDes;
    totalPrice_ = order.totalPrice;
    encryptKey_ = order.encryptKey;
    passThrough_ = order.passThrough;
    userCode_ = order.userCode;
    orderDate_ = order.orderDate;
    goodsName_ = order.goodsName;
    goodsAmount_ = order.goodsAmount;
}

// ---- building ------------------------------------------------------------------

void Sheet::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    buildPages();
}

// The tag tells the two shared handlers which page the button belongs to. The target holds the
// sheet weakly, since the sheet keeps the page and the page its button, and a strong reference
// would close a cycle.
void Sheet::wire(const std::shared_ptr<ui::Button>& button, int tag, bool back) {
    if (!button) return;
    button->setTag(tag);
    std::weak_ptr<Sheet> weak = self();
    button->addTarget(this, [weak, back](ui::Control& c) {
        auto s = weak.lock();
        if (!s) return;
        if (back) s->onHitBtnPrev(c);
        else s->onHitBtnCancel(c);
    }, ui::TouchUpInside);
}

void Sheet::buildPages() {
    auto factory = ZVPurchasePageFactory::current();
    // Leaving here keeps scrollView null and pagesBuilt_ unset, which later methods test before
    // they touch a page.
    if (!factory || !factory->isComplete()) {
        core::log::info("purchase pages not built");
        return;
    }
    view()->setBackgroundColor(ui::Color::white(0, 0.5));
    const double W = view()->bounds().size.width, H = view()->bounds().size.height - 20;
    scrollView = ui::create<ui::ScrollView>(ui::Rect(0, 20, W, H));
    scrollView->setScrollEnabled(false);
    // Six positions, 0 to 5, each one view wide: with W = 320 the content is 1920 wide and
    // position 2 starts at 640.
    scrollView->setContentSize({6 * W, H});
    view()->addSubview(scrollView);
    auto at = [&](int k) { return ui::Rect(k * W, 0, W, H); };

    // Nine pages share the six positions: count and recharge at 1, fast pay and card entry at 4,
    // result and picker at 5. Scrolling to a shared position is therefore not enough; the right
    // page must also be the one in front or visible.
    productView = factory->makeChooseProduct(at(0));
    productCountView = factory->makeChooseProductCount(at(1));
    rechargeView = ui::create<ZVReChargeView>(at(1));
    payMethodView = factory->makePaymentMethod(at(2));
    chooseBankCardView = factory->makeChooseFastPayCard(at(3));
    bankFastPayView = factory->makeFastPay(at(4));
    addBankCardView = factory->makePay(at(4));
    payResultView = ui::create<ZVPayResultView>(at(5));
    pickerView = factory->makePicker(at(5));

    // Back to front; at a shared position the view in use is brought in front.
    for (const std::shared_ptr<ui::View>& page :
         std::vector<std::shared_ptr<ui::View>>{productView, addBankCardView, pickerView, payResultView, payMethodView,
                                                productCountView, rechargeView, chooseBankCardView, bankFastPayView})
        scrollView->addSubview(page);

    std::weak_ptr<Sheet> weak = self();
    if (isAccountCenter_) {
        productView->btnCancel->setTitle("");
        productView->btnCancel->setImage(UIImage_ZVThemeManager::ZVimageNamed("commen_button_personalcernter.png"));
        productView->btnCancel->setTag(kTagGoodsCancel);
        productView->btnCancel->addTarget(this, [weak](ui::Control&) { if (auto s = weak.lock()) s->onHitAccount(); },
                                          ui::TouchUpInside);
    } else {
        wire(productView->btnCancel, kTagGoodsCancel, false);
    }
    // Nothing lies before the first page, so its Back closes the sheet as Cancel does.
    if (productView->btnPrev)
        productView->btnPrev->addTarget(this, [weak](ui::Control& c) { if (auto s = weak.lock()) s->onHitBtnCancel(c); },
                                        ui::TouchUpInside);
    if (productView->rechargeBtn)
        productView->rechargeBtn->addTarget(
            this, [weak](ui::Control&) { if (auto s = weak.lock()) s->onHitRechargeBtnInProductView(); },
            ui::TouchUpInside);
    wire(productCountView->btnPrev, kTagConfirmBack, true);
    wire(productCountView->btnCancel, kTagConfirmCancel, false);
    wire(rechargeView->btnPrev, kTagRechargeBack, true);
    wire(rechargeView->btnCancel, kTagRechargeCancel, false);
    wire(payMethodView->btnPrev, kTagMethodBack, true);
    wire(payMethodView->btnCancel, kTagMethodCancel, false);
    wire(chooseBankCardView->btnPrev, kTagCardsBack, true);
    wire(chooseBankCardView->btnCancel, kTagCardsCancel, false);
    wire(bankFastPayView->btnPrev, kTagFastPayBack, true);
    wire(bankFastPayView->btnCancel, kTagFastPayCancel, false);
    wire(addBankCardView->btnPrev, kTagPayBack, true);
    wire(addBankCardView->btnCancel, kTagPayCancel, false);
    wire(payResultView->btnCancel, kTagResultCancel, false);
    wire(pickerView->btnPrev, kTagPickerBack, true);
    payResultView->btnPlayNow->setHidden(true);

    productView->delegate = self();
    productCountView->delegate = self();
    rechargeView->delegate = self();
    payMethodView->delegate = self();
    productView->reloadProgramInfo(programID_);

    // Observed for the sheet's whole life: a screen presented over the sheet
    // (the account centre) must not leave it deaf to its pages.
    core::NotificationCenter::defaultCenter().addObserver(this, kNoticeSendeRepayRequest,
                                                          [weak](const core::Notification&) {
                                                              if (auto s = weak.lock()) s->sendRepayRequest();
                                                          });
    // Set last, so viewWillAppear and a balance reply go ahead only once the pages and their
    // wiring are complete.
    pagesBuilt_ = true;
}

// ---- appearance ----------------------------------------------------------------

void Sheet::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (!pagesBuilt_) return;
    // The entry acts once: appearing again (after the account centre) must
    // not pay an order a second time.
    if (!entryDone_) {
        entryDone_ = true;
        runEntry();
    }
    // Runs at each appearance, not just the first, so the balance is fetched again after a visit
    // to the account centre.
    getAccountBalance4Kostrel();
}

// An order is looked for first, then goods, then a balance to recharge. A sheet opened by
// programme ID has none of these and stays at position 0.
void Sheet::runEntry() {
    if (orderInfoFromUserInfo_) {
        if (orderInfoFromUserInfo_->payType == "0") {
            payByBalance(orderID_.value_or(""), priceBalance_.value_or(""), true);
        } else {
            // The sheet was opened on an existing order, so there is no count page behind this one
            // to go back to.
            payMethodView->btnPrev->setHidden(true);
            payMethodView->setPrice(priceOnline_.value_or(""), orderID_.value_or(""));
            moveTo(2, false);
        }
    } else if (goodInfo_) {
        if (!goodInfo_->goodsID) {
            hud()->showErrorWithStatus("产品信息不正确", 1.0);
            return;
        }
        // The goods came from outside the sheet, so Back would lead to a product page the user
        // never opened.
        productCountView->btnPrev->setHidden(true);
        productCountView->setProductData(goodInfo_, productView->balance());
        showInFront(productCountView, rechargeView);
        moveTo(1);
    } else if (accounntBalance_) {
        rechargeView->setBalance(*accounntBalance_);
        showInFront(rechargeView, productCountView);
        moveTo(1, false);
    }
}

void Sheet::getAccountBalance4Kostrel() {
    std::weak_ptr<Sheet> weak = self();
    core::dispatch::global().async([weak] {
        core::ErrorPtr error;
        auto data = ZVAccountUtil::sharedSingleton()->getAccountBalance4Kostrel(&error);
        core::dispatch::main().async([weak, data] {
            auto s = weak.lock();
            // A failed, malformed or empty reply leaves the balance on the pages as it was. A
            // non-empty object without "balance" passes on a JSON null instead.
            if (!s || !s->pagesBuilt_ || !data || !data->is_object() || data->empty()) return;
            core::Json balance = data->contains("balance") ? (*data)["balance"] : core::Json(nullptr);
            s->productView->setBalance(balance);
            s->productCountView->setBalance(balance);
        });
    });
}

// ---- moving between pages ------------------------------------------------------

int Sheet::currentPosition() const { return position_; }

// position_ changes at once, so currentPosition names the target while the scroll is still
// running. Without animation done runs before this returns; with it, done runs when the animation
// completes.
void Sheet::moveTo(int position, bool animated, std::function<void()> done) {
    if (!scrollView) return;
    position_ = position;
    const ui::Point target{position * view()->bounds().size.width, scrollView->contentOffset().y};
    // The animation captures the scroll view and not the sheet, so it stays valid if the sheet
    // goes away midway.
    auto scroll = scrollView;
    if (!animated) {
        scroll->setContentOffset(target);
        if (done) done();
        return;
    }
    ui::View::animate(kMoveDuration, [scroll, target] { scroll->setContentOffset(target); },
                      [done](bool) { if (done) done(); });
}

void Sheet::showInFront(const std::shared_ptr<ui::View>& front, const std::shared_ptr<ui::View>& back) {
    const auto& subs = scrollView->subviews();
    // The size stands for "not found", so a view that is no subview here causes no exchange.
    size_t f = subs.size(), b = subs.size();
    for (size_t i = 0; i < subs.size(); ++i) {
        if (subs[i] == front) f = i;
        if (subs[i] == back) b = i;
    }
    // Later subviews are drawn on top, so the two trade places only when front lies below. In the
    // order of buildPages the count page is directly below the recharge page: bringing it to the
    // front swaps them once, and a second call leaves them where they are.
    if (f < subs.size() && b < subs.size() && f < b) scrollView->exchangeSubviews(f, b);
    front->setHidden(false);
    back->setHidden(true);
}

// The picker shares position 5, so it is hidden and made transparent before the move brings that
// position into view.
void Sheet::showResultPage() {
    showInFront(payResultView, pickerView);
    pickerView->setAlpha(0);
    payResultView->setAlpha(1);
    moveTo(5);
}

// ---- choosing and ordering -----------------------------------------------------

void Sheet::didChooseGoods(const ZVGoodsInfoPtr& goods) {
    goodInfo_ = goods;
    if (!goods || !goods->goodsID) {
        hud()->showErrorWithStatus("产品信息不正确", 1.5);
        return;
    }
    // The count page gets its goods and balance before it scrolls in, so it does not appear with
    // the data of an earlier choice.
    productCountView->setProductData(goods, productView->balance());
    showInFront(productCountView, rechargeView);
    moveTo(1);
}

void Sheet::onHitPayNowButtonWithCount(const std::string& count, const std::string& total,
                                       const std::string& balancePart) {
    // One order request at a time: a second tap while it runs is no second order.
    if (orderRequestRunning_ || !goodInfo_) return;
    // Marks this as a purchase of goods, so that Back on the card page leads to the payment
    // methods and not to the recharge page.
    isRechargeFormProductView_ = false;
    isRechargeFromUserInfo_ = false;

    auto totalMoney = ZVMoney::parse(total);
    std::string method, online, balance;
    // The balance part selects the method. For a total of 30, a part of 30 gives "0" with nothing
    // online, a part of 10 gives "9" with 20 online, and an empty part gives "5" with the whole 30
    // online.
    if (!balancePart.empty()) {
        auto part = ZVMoney::parse(balancePart);
        // Both amounts must have parsed before they are dereferenced, so the null tests come
        // first. A part of zero or above the total is refused, which keeps the subtraction below
        // positive.
        if (!totalMoney || !part || part->isZero() || *part > *totalMoney) {
            hud()->showErrorWithStatus("订单金额不正确", 1.5);
            return;
        }
        if (*part == *totalMoney) {
            method = "0";
            online = "0";
        } else {
            method = "9";
            online = totalMoney->minus(*part)->text();
        }
        balance = balancePart;
    } else {
        if (!totalMoney) {
            hud()->showErrorWithStatus("订单金额不正确", 1.5);
            return;
        }
        method = "5";
        online = total;
        balance = "0";
    }
    payMethod_ = method;
    priceOnline_ = online;
    priceBalance_ = balance;
    hud()->showWithStatus(method == "0" ? "余额支付进行中..." : "正在请求订单...");
    // The flag and the button change together. The reply resets both before it looks at the
    // outcome, so a failed request can be tried again.
    orderRequestRunning_ = true;
    productCountView->setPayButtonEnabled(false);

    // A copy of the goods as they were at the tap; choosing other goods meanwhile replaces
    // goodInfo_ but not what this request orders.
    ZVGoodsInfo goods = *goodInfo_;
    std::weak_ptr<Sheet> weak = self();
    core::dispatch::global().async([weak, goods, count, method, online, balance] {
        // Shared, because the main queue block reads the message after the block that filled it
        // has ended.
        auto error = std::make_shared<ZVError>();
        auto order = ZVPayUtil::sharedSingleton()->getNewOrderFromBoss4Kostrel(
            goods.goodsID, count, goods.goodsName, goods.goodsPrices, goods.goodsDes, method, online, balance,
            error.get());
        core::dispatch::main().async([weak, order, error, method] {
            auto s = weak.lock();
            if (!s) return;
            s->orderRequestRunning_ = false;
            s->productCountView->setPayButtonEnabled(true);
            if (method == "0") {
                if (!order) {
                    hud()->showErrorWithStatus("请求订单失败", 1.0);
                    return;
                }
                s->orderFromBossInfo_ = order;
                s->applyOrder(*order->orderInfo);
                // Pays the total stated in the new order. The last argument is false because the
                // progress text for a balance payment has been up since the tap.
                s->payByBalance(order->orderInfo->orderID.value_or(""), order->orderInfo->totalPrice.value_or(""),
                                false);
                return;
            }
            if (!order) {
                auto message = error->errorMessage();
                hud()->showErrorWithStatus(message && !message->empty() ? *message : "请求失败", 1.0);
                return;
            }
            hud()->showSuccessWithStatus("请求订单成功", 1.0);
            s->getAccountBalance4Kostrel();
            s->orderFromBossInfo_ = order;
            s->applyOrder(*order->orderInfo);
            // Shows the online share and not the total: an order of 30 with 10 from the balance
            // asks for 20 here.
            s->payMethodView->setPrice(s->priceOnline_.value_or(""), s->orderID_.value_or(""));
            s->moveTo(2);
        });
    });
}

// ---- balance payment -----------------------------------------------------------

void Sheet::payByBalance(const std::string& orderID, const std::string& amount, bool existingOrder) {
    // Checked before begin, so a bad amount cannot leave the order in flight.
    if (!ZVMoney::parse(amount)) {
        hud()->showErrorWithStatus("订单金额不正确", 1.5);
        return;
    }
    // Once begin has accepted the order, a finish call must follow; without one the order would
    // stay in flight and be refused until the process ends.
    if (auto refusal = ZVPaymentGuard::shared().begin(orderID)) {
        hud()->showErrorWithStatus(*refusal, 1.5);
        return;
    }
    if (existingOrder) hud()->showWithStatus("正在支付...");
    std::weak_ptr<Sheet> weak = self();
    core::dispatch::global().async([weak, orderID, amount] {
        int64_t result = ZVPayUtil::sharedSingleton()->payByBalance4Kostrel(orderID, amount, nullptr);
        core::dispatch::main().async([weak, orderID, result] {
            // The payment goes on when the sheet is closed meanwhile, so its outcome is still
            // recorded in the guard, though no page is left to show it.
            if (auto s = weak.lock()) s->balancePaymentDone(orderID, result);
            else if (result == 0) ZVPaymentGuard::shared().finishPaid(orderID);
            else ZVPaymentGuard::shared().finishFailed(orderID);
        });
    });
}

void Sheet::balancePaymentDone(const std::string& orderID, int64_t result) {
    // Comes before the branches, so it clears the progress text and not the error that a failure
    // puts up.
    hud()->dismiss();
    if (result == 0) {
        ZVPaymentGuard::shared().finishPaid(orderID);
        payResultView->setSerialNumber(orderID, "您已成功付款", true);
        // The portal answered the balance payment: the order is paid.
        if (ZVPaymentGuard::shared().markConfirmed(orderID))
            core::NotificationCenter::defaultCenter().post(
                kNoticePurcharseSuccess, {},
                {{kPayKeyOrderID, orderID}, {kPayKeyProgramID, programID_}});
    } else {
        ZVPaymentGuard::shared().finishFailed(orderID);
        hud()->showErrorWithStatus("未知错误，支付失败", 2.0);
        payResultView->setSerialNumber(std::string(), "购买失败", false);
    }
    payResultView->reload();
    // The move to position 5 scrolls across the positions between, from the count page across 2, 3
    // and 4. Their pages are hidden so they do not flash by.
    addBankCardView->setHidden(true);
    bankFastPayView->setHidden(true);
    payMethodView->setHidden(true);
    chooseBankCardView->setHidden(true);
    showResultPage();
}

void Sheet::saveOrderInfoWithOrderID(const std::string& orderID) { ZVOrderPayRecord::save(orderID); }

// ---- online routes -------------------------------------------------------------

void Sheet::onHitPayButtonInRecharge(ui::Button&, const std::string&) {
    core::log::info("online payment not built");
}

void Sheet::didChoosePayByAliPay(ZVPaymentMethodPage&) { core::log::info("online payment not built"); }

void Sheet::didChoosePayByTrossel(ZVPaymentMethodPage&) { core::log::info("online payment not built"); }

// ---- navigation ----------------------------------------------------------------

void Sheet::onHitBtnPrev(ui::Control& sender) {
    hud()->dismiss();
    if (!dynamic_cast<ui::Button*>(&sender)) return;
    switch (sender.tag()) {
        case kTagConfirmBack:
            moveTo(0);
            break;
        case kTagRechargeBack:
            if (isRechargeFormProductView_) moveTo(0);
            else if (isRechargeFromUserInfo_) dismissViewControllerAnimated(true);
            break;
        case kTagMethodBack:
            showInFront(productCountView, rechargeView);
            moveTo(1);
            break;
        case kTagCardsBack:
            // With neither recharge flag set this is a purchase, and the payment methods, which
            // the result page may have hidden, are shown again.
            if (!isRechargeFormProductView_ && !isRechargeFromUserInfo_) {
                payMethodView->setHidden(false);
                moveTo(2);
            } else {
                // In a recharge, Back goes from 3 to 1 and passes the payment methods at 2. They
                // are hidden for the move and shown again by the callback, which holds the page
                // and not the sheet.
                payMethodView->setHidden(true);
                auto method = payMethodView;
                moveTo(1, true, [method] { method->setHidden(false); });
            }
            break;
        // Both pages sit at position 4 and were reached from the cards at 3.
        case kTagFastPayBack:
        case kTagPayBack:
            moveTo(3);
            break;
        case kTagPickerBack: {
            auto result = payResultView;
            // Set only after the move, when position 5 has left the view, so the result page does
            // not appear over the picker as it slides away.
            moveTo(4, true, [result] { result->setAlpha(1); });
            break;
        }
        default:
            break;
    }
}

void Sheet::onHitBtnCancel(ui::Control& sender) {
    hud()->dismiss();
    // With nobody logged in, closing the result page calls the login hook, whether the payment
    // succeeded or failed, and closing any other page posts a notice instead. The sheet is
    // dismissed in either case, as it is for a logged-in user.
    if (nobodyLoggedIn()) {
        if (sender.tag() == kTagResultCancel) {
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(gHookMutex);
                hook = gShowLoginAfterPurchase;
            }
            if (hook) hook();
        } else {
            core::NotificationCenter::defaultCenter().post(kNotiNRBlurNotifyShow);
        }
    }
    dismissViewControllerAnimated(true);
}

void Sheet::onHitAccount() {
    std::function<std::shared_ptr<ui::ViewController>()> make;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        make = gMakeAccountCenter;
    }
    // Without a hook, or when the hook returns null, the sheet simply stays. Otherwise it will
    // appear again once the centre closes, and entryDone_ keeps that from repeating the entry.
    if (auto centre = make ? make() : nullptr) presentViewController(centre, false);
}

void Sheet::onHitRechargeBtnInProductView() {
    rechargeView->setBalance(productView->balance());
    showInFront(rechargeView, productCountView);
    // Sends Back on the recharge page to the product page. The flag stays set until the pay button
    // on the count page clears it.
    isRechargeFormProductView_ = true;
    moveTo(1);
}

void Sheet::sendRepayRequest() {
    // Changes only the position; the order and price last given to the payment method page stay as
    // they are. A sheet without pages ignores the request.
    if (scrollView) moveTo(2);
}
