/*
 * Drives a purchase or a recharge from the first page to the payment result, as pages side by side
 * in a scroll view. An init function stores what the sheet was opened with, viewDidLoad builds
 * pages and observers, and the first viewWillAppear runs the entry. Pages report through delegates
 * and notifications; portal requests run on the global queue and answer on the main queue, where
 * the weakly held sheet is locked first. The order fields filled by one step feed the next
 * request. Balance and SDK payments call begin on ZVPaymentGuard first and a finish function once
 * the outcome is settled.
 */
#include "payui/ZVPurchaseProductsViewController.h"

#include "account/ZVAccountUtil.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "pay/ZVGatewayResultCodes.h"
#include "pay/ZVMoney.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPayUtil.h"
#include "pay/ZVPaymentGuard.h"
#include "pay/ZVPaymentReturnCheck.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/sdk/PaymentSdk.h"
#include "platform/ui/Alert.h"
#include "screens/ZVScreens.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"

using Sheet = ZVPurchaseProductsViewController;

namespace {

std::shared_ptr<ZVProgressHud> hud() { return ZVProgressHud::sharedSingleton(); }

// A notification's user information as JSON (texts, numbers and booleans;
// JSON values as they are).
core::Json userInfoJson(const core::UserInfo& info) {
    core::Json out = core::Json::object();
    for (const auto& [key, value] : info) {
        // The pointer form of any_cast gives null on a mismatch instead of throwing, so the types
        // can be tried in turn. A value of another type, such as a plain const char*, is left out
        // of the result.
        if (auto t = std::any_cast<std::string>(&value)) out[key] = *t;
        else if (auto j = std::any_cast<core::Json>(&value)) out[key] = *j;
        else if (auto b = std::any_cast<bool>(&value)) out[key] = *b;
        else if (auto i = std::any_cast<int>(&value)) out[key] = *i;
        else if (auto l = std::any_cast<long long>(&value)) out[key] = *l;
        else if (auto d = std::any_cast<double>(&value)) out[key] = *d;
    }
    return out;
}

std::string textMember(const core::Json& obj, const char* key) { return core::json::stringValue(obj, key); }

// A non-empty list, or an empty one.
core::Json listMember(const core::Json& obj, const char* key) {
    const core::Json* v = core::json::find(obj, key);
    // A missing key, a value that is no array and an empty array all give an empty array, so
    // callers can loop over the result or take its size unchecked.
    return v && v->is_array() && !v->empty() ? *v : core::Json::array();
}

// A user and a token are both needed; if either is missing or empty, nobody counts as logged in.
bool nobodyLoggedIn() {
    return ZVPreferenceUtil::getGlobalKey("user_current").value_or("").empty() ||
           ZVPreferenceUtil::getKey(zvpref::kUserToken).value_or("").empty();
}

}  // namespace

// ---- entries -------------------------------------------------------------------

std::shared_ptr<Sheet> Sheet::initWithProgramID(const std::string& programID) {
    auto sheet = ui::create<Sheet>(MadeByEntry{});
    sheet->programID_ = programID;
    // The player repeats its play-right check for a programme offered here.
    if (programID != kBasicGoods) ZVPayUtil::sharedSingleton()->setBusinessID(programID);
    return sheet;
}

// The unnamed flag has no effect. isAccountCenter_ has to be set before the view loads, because
// buildPages reads it to turn the goods page's cancel button into the account button.
std::shared_ptr<Sheet> Sheet::initWithProgramIDWithAccountCenter(const std::string& programID, bool) {
    auto sheet = initWithProgramID(programID);
    sheet->isAccountCenter_ = true;
    return sheet;
}

std::shared_ptr<Sheet> Sheet::initWithGoodInfo(const ZVGoodsInfoPtr& goods) {
    auto sheet = ui::create<Sheet>(MadeByEntry{});
    sheet->goodInfo_ = goods;
    return sheet;
}

std::shared_ptr<Sheet> Sheet::initWithOrder(const ZVOrderInfoPtr& order) {
    auto sheet = ui::create<Sheet>(MadeByEntry{});
    sheet->orderInfoFromUserInfo_ = order;
    // Without an order the fields stay empty and runEntry finds nothing to do, so the sheet stays
    // on the goods page.
    if (order) {
        sheet->applyOrder(*order);
        // applyOrder leaves out how the price is split, so both parts are set here; runEntry uses
        // the one that fits the order's pay type.
        sheet->priceOnline_ = order->priceOnline;
        sheet->priceBalance_ = order->priceBalance;
    }
    return sheet;
}

std::shared_ptr<Sheet> Sheet::initWithAccountBalance(const core::Json& balance) {
    auto sheet = ui::create<Sheet>(MadeByEntry{});
    sheet->accounntBalance_ = balance;
    // This flag makes the back button of the recharge page close the sheet, as there was no goods
    // page before it.
    sheet->isRechargeFromUserInfo_ = true;
    return sheet;
}

Sheet::~ZVPurchaseProductsViewController() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    // A payment SDK attempt without an accepted result may still be paid.
    if (sdkOrderID_) ZVPaymentGuard::shared().finishUnknown(*sdkOrderID_);
}

std::shared_ptr<Sheet> Sheet::self() { return std::static_pointer_cast<Sheet>(shared_from_this()); }

// Copies the order into the sheet's own fields, from which the later payment requests are made.
// The online and balance parts are left to the callers, which get them from the stored order or
// from the amounts typed on the confirm page.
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

// Gives a page's button its tag and sends its taps to the shared back or cancel handler. The tag
// is how onHitBtnPrev knows which page it was tapped on, so each back button needs its own. A page
// without the button is skipped.
void Sheet::wire(const std::shared_ptr<ui::Button>& button, int tag, bool back) {
    if (!button) return;
    button->setTag(tag);
    std::weak_ptr<Sheet> weak = self();
    button->addTarget(
        this,
        [weak, back](ui::Control& c) {
            auto s = weak.lock();
            if (!s) return;
            if (back) s->onHitBtnPrev(c);
            else s->onHitBtnCancel(c);
        },
        ui::TouchUpInside);
}

void Sheet::buildPages() {
    auto factory = ZVPurchasePageFactory::current();
    // With a maker missing, nothing is built and pagesBuilt_ stays false; viewWillAppear then runs
    // neither the entry nor the balance request.
    if (!factory || !factory->isComplete()) {
        core::log::info("purchase pages not built");
        return;
    }
    view()->setBackgroundColor(ui::Color::white(0, 0.5));
    // The scroll view starts 20 points down, so its height is 20 less for it to end at the bottom
    // edge.
    const double W = view()->bounds().size.width, H = view()->bounds().size.height - 20;
    scrollView = ui::create<ui::ScrollView>(ui::Rect(0, 20, W, H));
    // The user can't swipe between pages, so a step can't be skipped by hand.
    scrollView->setScrollEnabled(false);
    scrollView->setContentSize({6 * W, H});
    view()->addSubview(scrollView);
    // A page at position k starts k widths to the right, so with a width of 320 position 4 is at x
    // 1280. Positions 1, 4 and 5 hold two pages each, and showInFront picks the one to be seen.
    auto at = [&](int k) { return ui::Rect(k * W, 0, W, H); };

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
        productView->btnCancel->addTarget(
            this,
            [weak](ui::Control&) {
                if (auto s = weak.lock()) s->onHitAccount();
            },
            ui::TouchUpInside);
    } else {
        wire(productView->btnCancel, kTagGoodsCancel, false);
    }
    // The goods page is the first one, so its back button has no page to return to and closes the
    // sheet through the cancel handler.
    if (productView->btnPrev)
        productView->btnPrev->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitBtnCancel(c);
            },
            ui::TouchUpInside);
    if (productView->rechargeBtn)
        productView->rechargeBtn->addTarget(
            this,
            [weak](ui::Control&) {
                if (auto s = weak.lock()) s->onHitRechargeBtnInProductView();
            },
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

    // The delegates are in place before the goods are requested, so a choice can be reported as
    // soon as goods appear.
    productView->delegate = self();
    productCountView->delegate = self();
    rechargeView->delegate = self();
    payMethodView->delegate = self();
    productView->reloadProgramInfo(programID_);

    // Observed for the sheet's whole life: a screen presented over the sheet
    // (the account centre) must not leave it deaf to its pages.
    auto& centre = core::NotificationCenter::defaultCenter();
    centre.addObserver(this, kNoticeSendeRepayRequest, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->sendRepayRequest();
    });
    // Registers a handler that gets the sheet and the notice's data as JSON, and that runs only
    // while the sheet exists. The handlers take the sheet as an argument instead of capturing it,
    // so the notification centre doesn't keep it alive.
    auto observe = [&](const char* name, std::function<void(Sheet&, const core::Json&)> handler) {
        centre.addObserver(this, name, [weak, handler](const core::Notification& n) {
            if (auto s = weak.lock()) handler(*s, userInfoJson(n.userInfo));
        });
    };
    observe(kNoticeChooseBankcardPayment, [](Sheet& s, const core::Json& info) { s.chooseBankCardPayment(info); });
    observe(kNoticeAddBankcardPayment, [](Sheet& s, const core::Json& info) {
        s.addBankCardPayment(core::json::boolValue(info, kPayKeyIsRecharge));
    });
    observe(kNoticeShowPickerView, [](Sheet& s, const core::Json& info) { s.showPickerView(info); });
    observe(kNoticeSendePayRequest, [](Sheet& s, const core::Json& info) { s.sendPayRequest(info); });
    observe(kChooseChuzhiCard, [](Sheet& s, const core::Json&) { s.PayViewByChuzhiCard(); });
    observe(kChooseCreditCard, [](Sheet& s, const core::Json&) { s.PayViewByCreditCard(); });
    // True stands for the URL return; the SDK's direct callback passes false. Both routes may
    // report the same payment, and PaySDKResult sorts out the second report.
    observe(kPaySDKResult, [](Sheet& s, const core::Json& info) { s.PaySDKResult(info, true); });
    // Set last, so code that tests the flag finds all pages and observers in place.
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
    // The balance is asked for at each appearance, because a screen shown over the sheet may have
    // changed it.
    getAccountBalance4Kostrel();
}

// Acts on what the sheet was opened with, testing for an order, then goods, then a recharge
// balance. A sheet opened with a programme ID alone matches none of them and stays on the goods
// page.
void Sheet::runEntry() {
    if (orderInfoFromUserInfo_) {
        // Pay type "0" is an order paid wholly from the balance, so it is paid at once. Any other
        // type goes to the method page with its online part, and without a back button, as no
        // confirm page was filled in before it.
        if (orderInfoFromUserInfo_->payType == "0") {
            payByBalance(orderID_.value_or(""), priceBalance_.value_or(""), true);
        } else {
            payMethodView->btnPrev->setHidden(true);
            payMethodView->setPrice(priceOnline_.value_or(""), orderID_.value_or(""));
            moveTo(2, false);
        }
    } else if (goodInfo_) {
        if (!goodInfo_->goodsID) {
            hud()->showErrorWithStatus("产品信息不正确", 1.0);
            return;
        }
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
            // An empty or failed reply leaves the displayed balance as it is. A reply without the
            // member "balance" hands a JSON null to both pages.
            if (!s || !s->pagesBuilt_ || !data || !data->is_object() || data->empty()) return;
            core::Json balance = data->contains("balance") ? (*data)["balance"] : core::Json(nullptr);
            s->productView->setBalance(balance);
            s->productCountView->setBalance(balance);
        });
    });
}

// ---- moving between pages ------------------------------------------------------

int Sheet::currentPosition() const { return position_; }

// Slides the sheet to a page position; with a width of 320, position 3 means x 960. position_
// changes at once, so currentPosition names the target while the slide still runs. done is called
// when the move has ended, or immediately without animation, but not if the pages were never
// built.
void Sheet::moveTo(int position, bool animated, std::function<void()> done) {
    if (!scrollView) return;
    position_ = position;
    const ui::Point target{position * view()->bounds().size.width, scrollView->contentOffset().y};
    auto scroll = scrollView;
    if (!animated) {
        scroll->setContentOffset(target);
        if (done) done();
        return;
    }
    ui::View::animate(
        kMoveDuration, [scroll, target] { scroll->setContentOffset(target); },
        [done](bool) {
            if (done) done();
        });
}

// Brings one of two pages that share a position to the front and hides the other. Later subviews
// lie above earlier ones, so the two change places only if front comes first: with the picker at
// index 2 and the result page at 3, showing the picker swaps them, and showing it again doesn't.
// An index equal to the number of subviews means not found and leaves the order alone.
void Sheet::showInFront(const std::shared_ptr<ui::View>& front, const std::shared_ptr<ui::View>& back) {
    const auto& subs = scrollView->subviews();
    size_t f = subs.size(), b = subs.size();
    for (size_t i = 0; i < subs.size(); ++i) {
        if (subs[i] == front) f = i;
        if (subs[i] == back) b = i;
    }
    if (f < subs.size() && b < subs.size() && f < b) scrollView->exchangeSubviews(f, b);
    front->setHidden(false);
    back->setHidden(true);
}

// Opening the picker sets the result page's alpha to 0, which showInFront doesn't undo. Both
// alphas are therefore set here, or the result could stay invisible.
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
    // The confirm page gets the balance that the goods page already holds, so no request is needed
    // before the move.
    productCountView->setProductData(goods, productView->balance());
    showInFront(productCountView, rechargeView);
    moveTo(1);
}

void Sheet::onHitPayNowButtonWithCount(const std::string& count, const std::string& total,
                                       const std::string& balancePart) {
    // One order request at a time: a second tap while it runs is no second order.
    if (orderRequestRunning_ || !goodInfo_) return;
    // The back button of the cards page reads these flags to choose between the method page and
    // the recharge page. An earlier recharge must not send this purchase back to the wrong one.
    isRechargeFormProductView_ = false;
    isRechargeFromUserInfo_ = false;

    auto totalMoney = ZVMoney::parse(total);
    std::string method, online, balance;
    // Splits the total into a balance part and an online part. With a total of "20.00", a part of
    // "5" gives method "9" with 15 yuan left to pay online, and a part of "20" gives method "0"
    // with nothing left. With no part the method is "5" and the whole total is paid online. A part
    // that is zero, no amount or above the total is refused.
    if (!balancePart.empty()) {
        auto part = ZVMoney::parse(balancePart);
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
    orderRequestRunning_ = true;
    productCountView->setPayButtonEnabled(false);

    // The request works on its own copy of the goods, since another choice may replace goodInfo_
    // while it runs.
    ZVGoodsInfo goods = *goodInfo_;
    std::weak_ptr<Sheet> weak = self();
    core::dispatch::global().async([weak, goods, count, method, online, balance] {
        // The error is filled in on the worker and read later on the main queue, so both closures
        // share its ownership.
        auto error = std::make_shared<ZVError>();
        auto order = ZVPayUtil::sharedSingleton()->getNewOrderFromBoss4Kostrel(goods.goodsID, count, goods.goodsName,
                                                                               goods.goodsPrices, goods.goodsDes,
                                                                               method, online, balance, error.get());
        core::dispatch::main().async([weak, order, error, method] {
            auto s = weak.lock();
            if (!s) return;
            // The lock and the button are released before the outcome is looked at, so that each
            // way out of this block leaves the page ready for another try.
            s->orderRequestRunning_ = false;
            s->productCountView->setPayButtonEnabled(true);
            if (method == "0") {
                if (!order) {
                    hud()->showErrorWithStatus("请求订单失败", 1.0);
                    return;
                }
                s->orderFromBossInfo_ = order;
                s->applyOrder(*order->orderInfo);
                // The amount comes from the order in the reply, not from the typed text. False
                // because the progress text for the balance payment has been up since the order
                // request.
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
            // The method page shows the online part alone: for a total of 20 with 5 from the
            // balance it offers 15.
            s->payMethodView->setPrice(s->priceOnline_.value_or(""), s->orderID_.value_or(""));
            s->moveTo(2);
        });
    });
}

// ---- balance payment -----------------------------------------------------------

void Sheet::payByBalance(const std::string& orderID, const std::string& amount, bool existingOrder) {
    // The amount is checked before the guard is asked, so a bad one doesn't leave the order marked
    // as being paid.
    if (!ZVMoney::parse(amount)) {
        hud()->showErrorWithStatus("订单金额不正确", 1.5);
        return;
    }
    // A returned text is the reason for refusing the payment. Without one the order is open at the
    // guard, and each path from here has to reach a finish call.
    if (auto refusal = ZVPaymentGuard::shared().begin(orderID)) {
        hud()->showErrorWithStatus(*refusal, 1.5);
        return;
    }
    if (existingOrder) hud()->showWithStatus("正在支付...");
    std::weak_ptr<Sheet> weak = self();
    core::dispatch::global().async([weak, orderID, amount] {
        int64_t result = ZVPayUtil::sharedSingleton()->payByBalance4Kostrel(orderID, amount, nullptr);
        core::dispatch::main().async([weak, orderID, result] {
            // If the sheet was closed in the meantime there is no page to update, but the guard
            // still has to learn the result, or the order would stay open there.
            if (auto s = weak.lock()) s->balancePaymentDone(orderID, result);
            else if (result == 0) ZVPaymentGuard::shared().finishPaid(orderID);
            else ZVPaymentGuard::shared().finishFailed(orderID);
        });
    });
}

void Sheet::balancePaymentDone(const std::string& orderID, int64_t result) {
    hud()->dismiss();
    if (result == 0) {
        // The order is closed at the guard first. The success notice then goes out only if
        // markConfirmed agrees, the same gate that announcePaid uses.
        ZVPaymentGuard::shared().finishPaid(orderID);
        payResultView->setSerialNumber(orderID, "您已成功付款", true);
        // The portal answered the balance payment: the order is paid.
        if (ZVPaymentGuard::shared().markConfirmed(orderID))
            core::NotificationCenter::defaultCenter().post(kNoticePurcharseSuccess, {},
                                                           {{kPayKeyOrderID, orderID}, {kPayKeyProgramID, programID_}});
    } else {
        ZVPaymentGuard::shared().finishFailed(orderID);
        hud()->showErrorWithStatus("未知错误，支付失败", 2.0);
        payResultView->setSerialNumber(std::string(), "购买失败", false);
    }
    payResultView->reload();
    // From the confirm page the slide runs from position 1 to 5 and would pass the pages between
    // them, so these are hidden first.
    addBankCardView->setHidden(true);
    bankFastPayView->setHidden(true);
    payMethodView->setHidden(true);
    chooseBankCardView->setHidden(true);
    showResultPage();
}

void Sheet::saveOrderInfoWithOrderID(const std::string& orderID) { ZVOrderPayRecord::save(orderID); }

// ---- online routes -------------------------------------------------------------

void Sheet::didChoosePayByTrossel(ZVPaymentMethodPage&) {
    // The flag is set until the bank list reply arrives, so a second tap in that time starts no
    // second query. viewDidAppear clears it too.
    if (isJump_) return;
    auto online = ZVMoney::parse(priceOnline_.value_or(""));
    if (!ZVMoney::parse(totalPrice_.value_or("")) || !online || online->isZero()) {
        hud()->showErrorWithStatus("订单金额不正确", 1.5);
        return;
    }
    isJump_ = true;
    hud()->showWithStatus("跳转中...");
    queryOnlinePay(totalPrice_.value_or(""), priceOnline_.value_or(""), false, {});
}

void Sheet::queryOnlinePay(const std::string& totalPrice, const std::string& orderPrice, bool recharge,
                           const std::string& rechargeAmount) {
    std::weak_ptr<Sheet> weak = self();
    // The order fields are copied on the main queue, so the worker doesn't read them while the
    // sheet changes them. The call below picks them by position, so a change to this list has to
    // be made there as well.
    auto o = std::make_tuple(orderID_, orderDes_, encryptKey_, passThrough_, userCode_, orderDate_, goodsName_,
                             goodsAmount_);
    core::dispatch::global().async([weak, o, totalPrice, orderPrice, recharge, rechargeAmount] {
        auto error = std::make_shared<ZVError>();
        auto data = ZVPayUtil::sharedSingleton()->payNewByOnline4Kostrel(
            std::get<0>(o), std::get<1>(o), totalPrice, std::get<2>(o), std::get<3>(o), std::get<4>(o), std::get<5>(o),
            std::get<6>(o), std::get<7>(o), orderPrice, error.get());
        core::dispatch::main().async([weak, data, error, recharge, rechargeAmount] {
            if (auto s = weak.lock()) s->onlinePayAnswered(data, error->errorMessage(), recharge, rechargeAmount);
        });
    });
}

void Sheet::onlinePayAnswered(const std::optional<core::Json>& data, const std::optional<std::string>& message,
                              bool recharge, const std::string& rechargeAmount) {
    isJump_ = false;
    hud()->dismiss();
    // A missing reply becomes an empty object, so the lists below come out empty and the error
    // branch handles it like any other unusable answer.
    const core::Json reply = data.value_or(core::Json::object());
    passThroughFormPayByOnLine_ = textMember(reply, "passThrough");
    // Every list is refilled from this reply alone.
    bankCreditCardList_ = core::Json::array();
    bankChuzhiList_ = core::Json::array();
    arrUsedList_ = listMember(reply, "usedList");
    const core::Json types = listMember(reply, "bankCardTypeList");
    // Debit banks first, credit banks second: fewer entries is no usable answer.
    const bool usable = types.size() >= 2;
    if (usable) {
        if (types[0].is_object()) bankChuzhiList_ = listMember(types[0], "bankList");
        if (types[1].is_object()) bankCreditCardList_ = listMember(types[1], "bankList");
    }
    if (!usable) {
        using C = ZVGatewayResultCodes::Context;
        const C context = recharge ? C::RechargeQuery : C::PurchaseQuery;
        // The portal's own message is preferred, then the text for a known result code, worded for
        // a recharge or a purchase, and last a general text.
        std::string code = textMember(reply, "result");
        if (message && !message->empty()) hud()->showErrorWithStatus(*message, 1.5);
        else if (!code.empty() && ZVGatewayResultCodes::isKnown(code))
            hud()->showErrorWithStatus(ZVGatewayResultCodes::display(code, context), 2.0);
        else hud()->showErrorWithStatus("获取银行列表信息失败");
        return;
    }
    // The bound cards are named from both lists, so a debit card is listed too.
    core::Json banks = bankCreditCardList_;
    for (const auto& b : bankChuzhiList_) banks.push_back(b);
    // The payment result arrives later in sendPayRequest without saying what was paid, so the kind
    // is kept here for confirmPaid.
    cardPaymentIsRecharge_ = recharge;
    if (recharge) {
        chooseBankCardView->setRequestID(orderID_.value_or(""), totalPrice_.value_or(""));
        chooseBankCardView->reloadFastPayCard(arrUsedList_, banks, true);
        chooseBankCardView->setPrice(rechargeAmount);
        chooseBankCardView->setHidden(false);
        // The slide from the recharge page at 1 to the cards at 3 passes the method page at 2. It
        // is hidden for the move and shown again afterwards for a later purchase.
        payMethodView->setHidden(true);
        auto method = payMethodView;
        moveTo(3, true, [method] { method->setHidden(false); });
    } else {
        chooseBankCardView->setHidden(false);
        chooseBankCardView->setRequestID(orderID_.value_or(""), priceOnline_.value_or(""));
        chooseBankCardView->reloadFastPayCard(arrUsedList_, banks, false);
        chooseBankCardView->setPrice(priceOnline_.value_or(""));
        moveTo(3);
    }
}

void Sheet::chooseBankCardPayment(const core::Json& info) {
    const std::string code = textMember(info, kPayKeyBankCode), type = textMember(info, kPayKeyBankCardType);
    bankFastPayView->setRequestID(chooseBankCardView->requestID(), chooseBankCardView->price(),
                                  passThroughFormPayByOnLine_);
    // The card's own kind of bank first, then the other list.
    std::optional<std::string> name;
    // Type "0" searches the debit banks first, any other type the credit banks. The first match is
    // kept, so a code present in both lists takes its name from the card's own kind. A code in
    // neither leaves the name unset.
    const core::Json* lists[] = {type == "0" ? &bankChuzhiList_ : &bankCreditCardList_,
                                 type == "0" ? &bankCreditCardList_ : &bankChuzhiList_};
    for (const core::Json* list : lists) {
        for (const auto& bank : *list)
            if (!name && bank.is_object() && textMember(bank, "bankCode") == code) name = textMember(bank, "bankName");
    }
    // Six stars in a row become groups of four for display: "6222******1234" turns into "6222****
    // **** **** 1234". An account without that run of stars stays as it is.
    std::string account =
        core::text::replaceAllLiteral(textMember(info, kPayKeyBankCardAccount), "******", "**** **** **** ");
    showInFront(bankFastPayView, addBankCardView);
    bankFastPayView->reloadBankName(name, type, code, account, textMember(info, kPayKeyBindId));
    moveTo(4);
}

// Opens the new-card form with the debit banks for a recharge and the credit banks for a purchase.
// The card-type notices can change the list afterwards through the two functions below.
void Sheet::addBankCardPayment(bool isRecharge) {
    addBankCardView->setProduct(goodInfo_, programID_, chooseBankCardView->requestID(),
                                isRecharge ? bankChuzhiList_ : bankCreditCardList_, passThroughFormPayByOnLine_,
                                isRecharge);
    showInFront(addBankCardView, bankFastPayView);
    addBankCardView->reloadPayInfo(chooseBankCardView->price());
    moveTo(4);
}

// Runs when the picker announces a debit card. The form gets the matching bank list before it is
// switched over, and isCreditCard_ is updated so that onHitBtnPicker offers the same kind of
// banks.
void Sheet::PayViewByChuzhiCard() {
    addBankCardView->setProduct(goodInfo_, programID_, chooseBankCardView->requestID(), bankChuzhiList_,
                                passThroughFormPayByOnLine_, isRechargeFormProductView_);
    addBankCardView->reloadPayInfoWithoutCleanInput(chooseBankCardView->price());
    addBankCardView->chooseChuzhiCard();
    isCreditCard_ = false;
}

// The counterpart for a credit card. It passes false for a recharge because the card-type list of
// a recharge offers the debit card alone.
void Sheet::PayViewByCreditCard() {
    addBankCardView->setProduct(goodInfo_, programID_, chooseBankCardView->requestID(), bankCreditCardList_,
                                passThroughFormPayByOnLine_, false);
    addBankCardView->reloadPayInfoWithoutCleanInput(chooseBankCardView->price());
    addBankCardView->chooseCreditCard();
    isCreditCard_ = true;
}

void Sheet::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    isJump_ = false;
}

void Sheet::onHitBtnPlayNow() {
    hud()->dismiss();
    dismissViewControllerAnimated(true);
}

void Sheet::onHitBtnPicker(const std::shared_ptr<ui::Button>& sender) {
    if (!sender || !pickerView) return;
    std::vector<std::string> rows;
    std::string heading;
    int position = 0;
    if (sender->tag() == 1008) {
        rows = {"身份证"};
        heading = "请选择证件类型";
        position = 4;
    } else if (sender->tag() == 1007) {
        for (const auto& b : isCreditCard_ ? bankCreditCardList_ : bankChuzhiList_)
            if (b.is_object()) rows.push_back(textMember(b, "bankName"));
        heading = "请选择银行";
        position = 5;
    } else {
        return;
    }
    payResultView->setAlpha(0);
    pickerView->setAlpha(1);
    pickerView->setDataSource(rows, sender, sender->titleForState(ui::StateNormal).value_or(""), scrollView);
    if (pickerView->labelTitle) pickerView->labelTitle->setText(heading);
    pickerView->reloadTableView();
    showInFront(pickerView, payResultView);
    moveTo(position);
}

// Fills the picker for the form field named in the notice and moves to it. An unknown type returns
// before any page is changed.
void Sheet::showPickerView(const core::Json& info) {
    const std::string type = textMember(info, kPayKeyType);
    const bool recharge = core::json::boolValue(info, kPayKeyIsRecharge);
    std::vector<std::string> rows;
    std::shared_ptr<ui::Button> button;
    std::string heading;
    auto names = [](const core::Json& banks) {
        std::vector<std::string> out;
        for (const auto& b : banks)
            if (b.is_object()) out.push_back(textMember(b, "bankName"));
        return out;
    };
    if (type == "id") {
        rows = {"身份证"};
        button = addBankCardView->btnIdType;
        heading = "请选择证件类型";
    } else if (type == "bank") {
        // The credit banks are used only for a purchase whose card type reads "信用卡". A recharge,
        // or a card type not chosen yet, gets the debit banks.
        rows = names(recharge || textMember(info, kPayKeyTitleCardType) != "信用卡" ? bankChuzhiList_
                                                                                    : bankCreditCardList_);
        button = addBankCardView->btnBank;
        heading = "请选择银行";
    } else if (type == "cardType") {
        rows = recharge ? std::vector<std::string>{"储蓄卡"} : std::vector<std::string>{"信用卡", "储蓄卡"};
        button = addBankCardView->btnCardType;
        heading = "请选择卡类型";
    } else {
        return;
    }
    // The picker and the result page share position 5, so one is made transparent as the other
    // appears. showResultPage reverses this.
    payResultView->setAlpha(0);
    pickerView->setAlpha(1);
    // The button's present title lets the picker mark the current row, and the scroll view lets it
    // slide back to the form by itself.
    pickerView->setDataSource(rows, button, textMember(info, kPayKeyTitle), scrollView);
    if (pickerView->labelTitle) pickerView->labelTitle->setText(heading);
    pickerView->reloadTableView();
    showInFront(pickerView, payResultView);
    moveTo(5);
}

// Fills the result page and moves to it. The card pages stay hidden until a later step shows them
// again: onlinePayAnswered does so for the card list, showInFront for the two pages at position 4.
void Sheet::showOutcome(const std::optional<std::string>& number, const std::string& status, bool success) {
    payResultView->setSerialNumber(number, status, success);
    payResultView->reload();
    addBankCardView->setHidden(true);
    bankFastPayView->setHidden(true);
    chooseBankCardView->setHidden(true);
    showResultPage();
}

void Sheet::sendPayRequest(const core::Json& reply) {
    const core::Json* resultValue = core::json::find(reply, kPayKeyResult);
    // A reply without a result text says nothing about the payment, so the current page stays.
    if (!resultValue || !core::json::isPresentText(*resultValue)) return;
    const std::string result = resultValue->get<std::string>();
    const std::string payId = textMember(reply, kPayKeyPayId);
    const std::string orderID = orderID_.value_or("");
    // A success code covers the request, not the payment, whose state is in the status: "2" is
    // paid and "3" is failed. With another status no result is shown and the user stays on the
    // page.
    if (ZVGatewayResultCodes::isSuccess(result)) {
        const std::string status = textMember(reply, kPayKeyStatus);
        if (status == "2") {
            showOutcome(payId, "您已成功付款", true);
            if (orderInfoFromUserInfo_) payResultView->btnPlayNow->setHidden(true);
            // The success page shows at once, but the purchase is announced only after the portal
            // lists the order as paid.
            confirmPaid(orderID, cardPaymentIsRecharge_);
        } else if (status == "3") {
            showOutcome(payId, "购买失败", false);
        }
        return;
    }
    showOutcome(payId, ZVGatewayResultCodes::display(result, ZVGatewayResultCodes::Context::SmsOrPay), false);
}

void Sheet::didChoosePayByAliPay(ZVPaymentMethodPage&) {
    if (signRequestRunning_) return;
    if (core::settings::text("pay.sdk.partner").empty()) {
        auto alert = ui::create<ui::AlertView>("提示", "缺少partner或者seller。", nullptr, "确定");
        alert->show();
        return;
    }
    auto online = ZVMoney::parse(priceOnline_.value_or(""));
    if (!ZVMoney::parse(totalPrice_.value_or("")) || !online || online->isZero()) {
        hud()->showErrorWithStatus("订单金额不正确", 1.5);
        return;
    }
    const std::string orderID = orderID_.value_or("");
    // The guard comes after the other checks because a return between begin and a finish call
    // would leave the order open.
    if (auto refusal = ZVPaymentGuard::shared().begin(orderID)) {
        hud()->showErrorWithStatus(*refusal, 1.5);
        return;
    }
    core::log::info("SDK pay: order " + orderID);
    signRequestRunning_ = true;
    hud()->showWithStatus("跳转中...");
    std::weak_ptr<Sheet> weak = self();
    // Copied on the main queue for the worker, as in queryOnlinePay, but in a different order: the
    // total is at position 1 here.
    auto o = std::make_tuple(orderID_, totalPrice_, goodsName_, orderDes_, encryptKey_, passThrough_, userCode_,
                             orderDate_, goodsAmount_, priceOnline_);
    core::dispatch::global().async([weak, o, orderID] {
        auto error = std::make_shared<ZVError>();
        auto data = ZVPayUtil::sharedSingleton()->getNewRSASign4Kostrel(
            std::get<0>(o), std::get<1>(o), std::get<2>(o), std::get<3>(o), std::get<3>(o), std::get<4>(o),
            std::get<5>(o), std::get<6>(o), std::get<7>(o), std::get<8>(o), std::get<9>(o), error.get());
        core::dispatch::main().async([weak, data, orderID] {
            auto s = weak.lock();
            if (!s) {
                // With the sheet gone the SDK is never started, so nothing can have been paid and
                // the order is closed as failed, not as unknown.
                ZVPaymentGuard::shared().finishFailed(orderID);
                return;
            }
            s->signRequestRunning_ = false;
            hud()->dismiss();
            const core::Json* payInfo = data ? core::json::find(*data, "payInfo") : nullptr;
            if (!payInfo || !core::json::isPresentText(*payInfo)) {
                ZVPaymentGuard::shared().finishFailed(orderID);
                hud()->showErrorWithStatus("连接失败，请重试", 2.0);
                return;
            }
            // From here on a payment counts as in flight: PaySDKResult checks results against the
            // order string, while cancelling or destroying the sheet reports the order as unknown.
            // Both values are set before the SDK is called, so they are ready for its result.
            s->sdkOrderID_ = orderID;
            s->sdkOrderString_ = payInfo->get<std::string>();
            std::weak_ptr<Sheet> again = s;
            sdk::PaymentSdk::shared().payOrder(*s->sdkOrderString_, "omvela", [again](const core::Json& result) {
                core::dispatch::main().async([again, result] {
                    if (auto sheet = again.lock()) sheet->PaySDKResult(result, false);
                });
            });
        });
    });
}

void Sheet::PaySDKResult(const core::Json& result, bool byUrlReturn) {
    // The order string is handed over only while a payment is in flight. After the first accepted
    // result the check gets none, which is how a second report of the same payment is told apart.
    auto refusal = ZVPaymentReturnCheck::refusal(
        result, byUrlReturn ? ZVPaymentReturnCheck::Route::UrlReturn : ZVPaymentReturnCheck::Route::Callback,
        sdkOrderID_ ? sdkOrderString_ : std::nullopt);
    if (refusal) {
        core::log::info("payment return refused: " + *refusal);
        return;
    }
    const std::string status = textMember(result, kPayKeyResultStatus);
    core::log::info("SDK result: " + status);
    // Reading sdkOrderID_ unchecked relies on the check above giving a reason whenever it gets no
    // order string.
    const std::string orderID = *sdkOrderID_;
    // One result per payment: the other route's report of it is no longer in flight.
    sdkOrderID_.reset();
    sdkOrderString_.reset();
    const bool paid = status == sdk::PaymentSdk::kStatusSuccess;
    showOutcome(orderID, paid ? "您已成功付款" : "支付失败", paid);
    payResultView->labelSerialNumber->setHidden(!paid);
    if (paid) {
        ZVPaymentGuard::shared().finishPaid(orderID);
        // The SDK route pays purchases, so the order is looked for among those and not among the
        // recharges.
        confirmPaid(orderID, false);
    } else {
        ZVPaymentGuard::shared().finishFailed(orderID);
    }
    // The delegate is told last, when the guard and the result page are already up to date.
    if (auto d = purchaseDelegate.lock()) {
        if (paid) d->didPaySuccess(*this);
        else d->didPayFailed(*this);
    }
}

void Sheet::confirmPaid(const std::string& orderID, bool recharge, size_t attempt) {
    // attempt is an index into the table of retry times; past its end the search stops with a log
    // entry. An empty order ID can't be looked up and ends silently.
    if (orderID.empty() || attempt >= std::size(kConfirmRetries)) {
        if (!orderID.empty()) core::log::info("payment of " + orderID + " not confirmed by the portal");
        return;
    }
    const double now = core::nowWall();
    // The search runs from a day before the order to a day after now, 86400 seconds being one day.
    // An order made on Tuesday and checked on Wednesday is looked for from Monday to Thursday.
    // Without a readable order date the present time takes its place.
    const double orderTime = ZVTimeUtil::fullDateForTimeString(orderDate_.value_or("")).value_or(now);
    const std::string start = ZVTimeUtil::formatFullDateFromDate(orderTime - 86400);
    const std::string end = ZVTimeUtil::formatFullDateFromDate(now + 86400);
    std::weak_ptr<Sheet> weak = self();
    auto ask = [weak, orderID, recharge, attempt, start, end] {
        core::dispatch::global().async([weak, orderID, recharge, attempt, start, end] {
            auto orders =
                ZVPayUtil::sharedSingleton()->getOrderList4Kostrel(start, end, "1", recharge ? "2" : "1", nullptr);
            bool found = false;
            if (orders)
                for (const auto& o : *orders) found = found || o->orderID == orderID;
            core::dispatch::main().async([weak, orderID, recharge, attempt, found] {
                auto s = weak.lock();
                if (!s) return;
                // A failed request counts as not found and leads to the next attempt. A recharge
                // that is found only refreshes the balance, while a purchase is announced. If the
                // sheet has been closed, the chain ends above.
                if (!found) {
                    s->confirmPaid(orderID, recharge, attempt + 1);
                } else if (recharge) {
                    s->getAccountBalance4Kostrel();
                } else {
                    s->announcePaid(orderID);
                }
            });
        });
    };
    // The table holds times counted from the start, so the wait is the difference between
    // neighbours: entries of, say, 0, 2 and 5 would give waits of 0, 2 and 3. Without a wait the
    // portal is asked right away.
    const double delay = kConfirmRetries[attempt] - (attempt ? kConfirmRetries[attempt - 1] : 0);
    if (delay <= 0) ask();
    else core::dispatch::after(delay, core::dispatch::main(), ask);
}

void Sheet::announcePaid(const std::string& orderID) {
    // The notice depends on the guard's answer for the order and not on how often a confirmation
    // arrives.
    if (!ZVPaymentGuard::shared().markConfirmed(orderID)) return;
    core::NotificationCenter::defaultCenter().post(kNoticePurcharseSuccess, {},
                                                   {{kPayKeyOrderID, orderID}, {kPayKeyProgramID, programID_}});
}

void Sheet::onHitPayButtonInRecharge(ui::Button& payButton, const std::string& value) {
    const int tag = payButton.tag();
    // The button's tag tells whether value is a recharge card's password or an amount to pay by
    // bank card. Any other tag returns before the running flag is set, which nothing would clear
    // again.
    if (tag != ZVReChargeView::kTagCardPassword && tag != ZVReChargeView::kTagBankAmount) return;
    if (rechargeRunning_) return;
    rechargeRunning_ = true;
    rechargeView->setPayButtonEnabled(false);
    hud()->showWithStatus("正在支付中...");
    std::weak_ptr<Sheet> weak = self();
    // A recharge card is settled by this one reply, so the new balance goes straight to the
    // recharge page and to the two pages that show it.
    if (tag == ZVReChargeView::kTagCardPassword) {
        core::dispatch::global().async([weak, value] {
            core::ErrorPtr error;
            auto data = ZVAccountUtil::sharedSingleton()->recharge4Kostrel(std::string("1"), value, &error);
            core::dispatch::main().async([weak, data] {
                auto s = weak.lock();
                if (!s) return;
                s->rechargeRunning_ = false;
                s->rechargeView->setPayButtonEnabled(true);
                hud()->dismiss();
                if (!data || !data->is_object() || data->empty()) {
                    hud()->showErrorWithStatus("充值卡充值失败，请重试", 1.5);
                    return;
                }
                core::Json balance = data->contains("balance") ? (*data)["balance"] : core::Json(nullptr);
                s->rechargeView->setyRechargeSuccessWithCardMoney(textMember(*data, "cardMoney"),
                                                                  core::json::stringValue(balance));
                s->productView->setBalance(balance);
                s->productCountView->setBalance(balance);
            });
        });
        return;
    }
    // A bank recharge only creates an order here; the payment itself follows through the same bank
    // list query as a card purchase.
    core::dispatch::global().async([weak, value] {
        core::ErrorPtr error;
        auto data = ZVAccountUtil::sharedSingleton()->rechargeOnline4Kostrel(value, &error);
        core::dispatch::main().async([weak, data, value] {
            auto s = weak.lock();
            if (!s) return;
            s->rechargeRunning_ = false;
            s->rechargeView->setPayButtonEnabled(true);
            if (!data || !data->is_object() || data->empty()) {
                hud()->dismiss();
                hud()->showErrorWithStatus("银行卡充值失败，请重试", 1.5);
                return;
            }
            // The recharge order replaces these fields before queryOnlinePay is called, because
            // that function copies them for its request.
            s->orderID_ = ZVPayUtil::fieldText(*data, "orderID");
            s->totalPrice_ = ZVPayUtil::fieldText(*data, "totalPrice");
            s->orderDate_ = ZVPayUtil::fieldText(*data, "orderDate");
            s->orderStatus_ = ZVPayUtil::fieldText(*data, "orderStatus");
            s->orderDes_ = ZVPayUtil::fieldText(*data, "orderDes");
            s->encryptKey_ = ZVPayUtil::fieldText(*data, "encryptKey");
            s->passThrough_ = ZVPayUtil::fieldText(*data, "passThrough");
            s->userCode_ = ZVPayUtil::fieldText(*data, "userCode");
            // A recharge is paid online in full, so the same amount serves as total, online part
            // and recharge amount. The progress display stays up until onlinePayAnswered removes
            // it.
            s->queryOnlinePay(value, value, true, value);
        });
    });
}

// ---- navigation ----------------------------------------------------------------

void Sheet::onHitBtnPrev(ui::Control& sender) {
    hud()->dismiss();
    if (!dynamic_cast<ui::Button*>(&sender)) return;
    switch (sender.tag()) {
    case kTagConfirmBack: moveTo(0); break;
    case kTagRechargeBack:
        // The recharge page goes back to where it was opened from: the goods page, or out of the
        // sheet if the sheet was opened for a recharge.
        if (isRechargeFormProductView_) moveTo(0);
        else if (isRechargeFromUserInfo_) dismissViewControllerAnimated(true);
        break;
    case kTagMethodBack:
        // The recharge page shares position 1 and may be the one in front, so the confirm page is
        // brought forward before the move.
        showInFront(productCountView, rechargeView);
        moveTo(1);
        break;
    case kTagCardsBack:
        // A purchase returns from the cards to the method page. A recharge never used that page,
        // so it slides past it to position 1 with the page hidden until the move has ended.
        if (!isRechargeFormProductView_ && !isRechargeFromUserInfo_) {
            payMethodView->setHidden(false);
            moveTo(2);
        } else {
            payMethodView->setHidden(true);
            auto method = payMethodView;
            moveTo(1, true, [method] { method->setHidden(false); });
        }
        break;
    case kTagFastPayBack:
    case kTagPayBack: moveTo(3); break;
    case kTagPickerBack: {
        // The result page gets its alpha back only after the slide, because it shares position 5
        // with the picker that is still moving out.
        auto result = payResultView;
        moveTo(4, true, [result] { result->setAlpha(1); });
        break;
    }
    default: break;
    }
}

void Sheet::onHitBtnCancel(ui::Control& sender) {
    hud()->dismiss();
    // An SDK payment without a result may still go through, so it is reported as unknown and not
    // as failed. Clearing both values keeps the destructor from reporting it again and leaves a
    // late result without an order to match.
    if (sdkOrderID_) {
        ZVPaymentGuard::shared().finishUnknown(*sdkOrderID_);
        sdkOrderID_.reset();
        sdkOrderString_.reset();
    }
    // Without a login, closing the result page leads to the login screen, while closing from
    // another page only posts a notice.
    if (nobodyLoggedIn()) {
        if (sender.tag() == kTagResultCancel) {
            ZVScreens::open().login(false);
        } else {
            core::NotificationCenter::defaultCenter().post(kNotiNRBlurNotifyShow);
        }
    }
    dismissViewControllerAnimated(true);
}

void Sheet::onHitAccount() {
    if (auto centre = ZVScreens::open().personalCenter()) presentViewController(centre, false);
}

void Sheet::onHitRechargeBtnInProductView() {
    rechargeView->setBalance(productView->balance());
    showInFront(rechargeView, productCountView);
    // Makes the back buttons treat this as a recharge begun on the goods page. The flag holds
    // until the next purchase order is requested.
    isRechargeFormProductView_ = true;
    moveTo(1);
}

// Leads back to the method page. The order fields are still filled, so a route can be chosen again
// for the same order.
void Sheet::sendRepayRequest() {
    if (scrollView) moveTo(2);
}
