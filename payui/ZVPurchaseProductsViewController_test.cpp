// The purchase sheet on its recording pages against the fake portal: the
// entries, the moves between pages, ordering and the balance payment.
#include "payui/ZVPurchaseProductsViewController.h"

#include "foundation/ZVProgressHud.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPayUtil.h"
#include "pay/ZVPaymentGuard.h"
#include "payui/testing/PayRenderSupport.h"
#include "payui/testing/PayTestSupport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/testing/ShellTestFixture.h"
#include "testing/ScreensRecorder.h"

namespace {

using core::Json;
using zvtest::Answer;
using Sheet = ZVPurchaseProductsViewController;

// The price has three decimals on purpose: three pieces cost 3 × 1.115 = 3.345, which the confirm
// page's total gives as 3.35, so a unit price sent to the portal can be told from a rounded one. A
// null id leaves goodsID as ZVGoodsInfo sets it up.
ZVGoodsInfoPtr goods(const char* id = "G1", const char* price = "1.115") {
    auto g = std::make_shared<ZVGoodsInfo>();
    if (id) g->goodsID = id;
    g->goodsName = "高清包";
    g->goodsPrices = price;
    g->goodsDes = "一个月";
    return g;
}

// Puts a sheet on a real window and presenter, with recording pages in place of the drawn ones and
// canned portal answers. Tests drive it through the pages or its own methods, then read the
// portal's requests, the recorded page calls and the announcements.
class SheetTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // On the virtual clock the 0.5 s moves and the waits between confirmations run by
        // driver.advance(), without real time passing.
        core::RunLoop::main().resetWithVirtualClock();
        // These singletons outlive a test. Without the resets an order paid in one test, such as
        // A17, would be refused as already paid in the next one.
        ZVProgressHud::resetSharedSingleton();
        ZVPayUtil::resetForTests();
        ZVPaymentGuard::shared().resetForTests();
        env->logIn("alice", "T-1");
        // Must be in place before a sheet is opened: a sheet that finds no factory builds no pages
        // and has no scroll view.
        ZVPurchasePageFactory::install(pages.factory());
        portal().answer("getAccountBalance", Answer::ok({{"balance", "80.00"}}));
        // The default order: its id A17 is what the balance payment, the result page and the
        // announcement are expected to carry. Tests that need a refused order replace this answer.
        portal().answer(
            "getOrderFromBoss",
            Answer::ok({{"orderID", "A17"}, {"totalPrice", "3.35"}, {"encryptKey", "K"}, {"passThrough", "PT"}}));
        portal().answer("payByBalance", Answer::ok());
        // Keeps each announcement as "orderID/programID", so one comparison of the vector checks
        // the order, the programme and the number of announcements. A sheet opened without a
        // programme gives an empty second half, as in "B5/". Both values must be posted as
        // std::string, or any_cast throws.
        core::NotificationCenter::defaultCenter().addObserver(
            this, kNoticePurcharseSuccess, [this](const core::Notification& n) {
                announced.push_back(std::any_cast<std::string>(n.userInfo.at("orderID")) + "/" +
                                    std::any_cast<std::string>(n.userInfo.at("programID")));
            });
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        presenter = ui::create<ui::ViewController>();
        // The presenter has to be in a visible window before the first sheet is presented on it.
        window->setRootViewController(presenter);
        driver.settle();
    }
    void TearDown() override {
        // The observer's callback captures this fixture, so it is removed before anything else is
        // taken down. Observers that a test adds under the same key go with it.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        ZVPurchasePageFactory::install(std::nullopt);
        ZVPaymentGuard::shared().resetForTests();
        sheet.reset();
        window.reset();
        presenter.reset();
        ZVProgressHud::resetSharedSingleton();
        ShellTest::TearDown();
    }
    // Returns once the sheet's entry has run and its requests are answered, so tests can check
    // pages and requests directly. The presenter shows one sheet at a time: a test that opens a
    // second one closes the first beforehand.
    void open(std::shared_ptr<Sheet> s) {
        sheet = std::move(s);
        presenter->presentViewController(sheet, false);
        settle();
    }
    // Runs the requests and what they hand back; notices stay up.
    void settle() {
        // Two rounds, because what the first one delivers can start new work, as when an order's
        // reply leads to its balance payment.
        driver.settle();
        pump();
        driver.settle();
        pump();
    }
    // Lets the 0.5 s moves and the notices run out.
    void wait(double seconds) {
        driver.advance(seconds);
        pump();
    }
    // An empty result means that no error notice is up; the text of a progress or success notice
    // is not returned, so it can't pass for an error.
    std::string hudError() {
        auto h = ZVProgressHud::sharedSingleton();
        return h->kind() == ZVProgressHud::Kind::Error ? h->status() : "";
    }
    // Records what the sheet tells its pages as lines of text, the call's name followed by its
    // values; calls() returns the lines that match a name. The page members also let a test act as
    // the user, as with choose() and payNow().
    paytest::RecordingPurchasePages pages;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    std::shared_ptr<Sheet> sheet;
    std::vector<std::string> announced;
};

TEST_F(SheetTest, WithoutPagesTheSheetOpensNothing) {
    // Takes back the factory that SetUp installed, so the sheet has nothing to build its pages
    // with.
    ZVPurchasePageFactory::install(std::nullopt);
    std::vector<std::string> lines;
    core::log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    open(Sheet::initWithProgramID("000000"));
    // The sink writes to a local vector, so it is taken out before the test ends.
    core::log::resetSink();
    EXPECT_EQ(sheet->scrollView, nullptr);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "purchase pages not built"), lines.end());
}

// The whole path of a goods order: programme, goods page, confirm page, order request, balance
// payment, result page, announcement. The balance part equals the total, so nothing is left to pay
// online and the pay-method page is skipped.
TEST_F(SheetTest, GoodsOfAProgrammeThenConfirmThenABalancePaymentAnnouncedOnce) {
    open(Sheet::initWithProgramID("C7"));
    EXPECT_EQ(ZVPayUtil::sharedSingleton()->businessID(), "C7");
    EXPECT_EQ(pages.calls("goods.reloadProgramInfo"), std::vector<std::string>{"goods.reloadProgramInfo C7"});
    EXPECT_EQ(pages.calls("goods.setBalance"), std::vector<std::string>{"goods.setBalance 80.00"});
    EXPECT_EQ(sheet->currentPosition(), 0);
    EXPECT_TRUE(paytest::drawPicture(*sheet->view(), "sheet-goods.png"));

    pages.goods->choose(goods());
    settle();
    EXPECT_EQ(sheet->currentPosition(), 1);
    EXPECT_EQ(pages.calls("confirm.setProductData"), std::vector<std::string>{"confirm.setProductData G1 80.00"});
    // Pages are one view width apart, so page 1 rests at an offset of exactly one width.
    EXPECT_EQ(sheet->scrollView->contentOffset().x, sheet->view()->bounds().size.width);
    EXPECT_TRUE(paytest::drawPicture(*sheet->view(), "sheet-confirm.png"));

    // The values are the count, the total and the part to take from the balance.
    pages.confirm->payNow("3", "3.35", "3.35");
    settle();
    auto order = portal().lastRequest("getOrderFromBoss")->parameters().value();
    // A balance part that covers the total gives payType "0" and an online price of "0". The split
    // test below goes through the other types.
    EXPECT_EQ(order["payType"], "0");
    EXPECT_EQ(order["priceOnline"], "0");
    EXPECT_EQ(order["priceBalance"], "3.35");
    EXPECT_EQ(order["goodsPrices"], "1.115");  // the unit price
    EXPECT_EQ(order["count"], "3");
    auto paid = portal().lastRequest("payByBalance")->parameters().value();
    // Compares the whole object, so an extra or missing parameter fails too. The order id comes
    // from the portal's reply, not from the sheet.
    EXPECT_EQ(paid, Json({{"orderId", "A17"}, {"totalPrice", "3.35"}}));
    EXPECT_EQ(sheet->currentPosition(), 5);
    EXPECT_EQ(sheet->payResultView->labelResultStatus->text(), "您已成功付款");
    EXPECT_EQ(sheet->payResultView->labelSerialNumber->text(), "订单号: A17");
    EXPECT_EQ(announced, std::vector<std::string>{"A17/C7"});
    // The pay button is off while an order is requested and has to come back once the order is
    // done.
    EXPECT_TRUE(pages.confirm->payEnabled);
}

TEST_F(SheetTest, TheBasicGoodsDoNotNameAProgrammeToRecheck) {
    // "000000" is kBasicGoods. Unlike "C7" above, it leaves the business id unset rather than
    // storing the basic goods as a programme.
    open(Sheet::initWithProgramID("000000"));
    EXPECT_FALSE(ZVPayUtil::sharedSingleton()->businessID().has_value());
}

// Checks how the total and the balance part become payType, priceOnline and priceBalance. An empty
// part means all online ("5"), a part equal to the total means all from the balance ("0"), and a
// part in between means a split ("9").
TEST_F(SheetTest, ThePriceSplitIsExactAndRefusesWhatIsNoAmount) {
    struct Case {
        const char* total;
        const char* part;
        const char* payType;  // nullptr: refused, nothing sent
        const char* online;
        const char* balance;
    };
    // The amounts are compared by value, so "100" covers "100.00". The split must be exact: 10.00
    // − 3.30 gives 6.70, and 100.00 − 99.99 gives 0.01 without a rounding error. A part above the
    // total, zero, negative or not a number is refused; "0" is therefore not the same as an empty
    // part.
    const Case cases[] = {
        {"100.00", "100", "0", "0", "100"},
        {"10.00", "3.30", "9", "6.70", "3.30"},
        {"3.35", "", "5", "3.35", "0"},
        {"100.00", "99.99", "9", "0.01", "99.99"},
        {"10.00", "10.01", nullptr, nullptr, nullptr},
        {"10.00", "0", nullptr, nullptr, nullptr},
        {"10.00", "abc", nullptr, nullptr, nullptr},
        {"abc", "1", nullptr, nullptr, nullptr},
        {"10.00", "-1", nullptr, nullptr, nullptr},
    };
    // The refused order ends each valid case right after its request. Nothing gets paid and the
    // sheet stays usable, so one sheet serves all the cases.
    portal().answer("getOrderFromBoss", Answer::status("1", "下单失败"));
    open(Sheet::initWithGoodInfo(goods()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.total) + "/" + c.part);
        // Clears the notice and the requests of the case before, so that what is read below
        // belongs to this one.
        ZVProgressHud::resetSharedSingleton();
        portal().clearRecord();
        pages.confirm->payNow("1", c.total, c.part);
        settle();
        auto sent = portal().requestsFor("getOrderFromBoss");
        if (!c.payType) {
            // The check comes before the request: a bad amount must not create an order at the
            // portal.
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(hudError(), "订单金额不正确");
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        auto p = sent[0].parameters().value();
        EXPECT_EQ(p["payType"], c.payType);
        EXPECT_EQ(p["priceOnline"], c.online);
        EXPECT_EQ(p["priceBalance"], c.balance);
        // With a failed order the notice depends on the payType: an order paid wholly from the
        // balance gets a fixed text, the others show the portal's own message.
        EXPECT_EQ(hudError(), std::string(c.payType) == "0" ? "请求订单失败" : "下单失败");
    }
}

TEST_F(SheetTest, TwoPayNowsWhileTheOrderIsRequestedGiveOneOrder) {
    open(Sheet::initWithGoodInfo(goods()));
    // All three calls come before settle(), so the first order request is still unanswered when
    // the others arrive.
    pages.confirm->payNow("1", "3.35", "");
    pages.confirm->payNow("1", "3.35", "");
    sheet->onHitPayNowButtonWithCount("1", "3.35", "");  // even past the disabled button
    EXPECT_FALSE(pages.confirm->payEnabled);
    settle();
    // The sheet itself drops the repeated calls; the disabled button alone would not stop the
    // direct one. The button is on again after the reply.
    EXPECT_EQ(portal().requestsFor("getOrderFromBoss").size(), 1u);
    EXPECT_TRUE(pages.confirm->payEnabled);
    // An online order goes on to the pay-method page.
    EXPECT_EQ(sheet->currentPosition(), 2);
    // The price is the online part, here the full 3.35 because no balance part was given, and the
    // id is taken from the order reply.
    EXPECT_EQ(pages.calls("method.setPrice"), std::vector<std::string>{"method.setPrice 3.35 A17"});
    EXPECT_TRUE(paytest::drawPicture(*sheet->view(), "sheet-paymethod.png"));
}

TEST_F(SheetTest, AFailedBalancePaymentShowsItsResultAndAnnouncesNothing) {
    // The order itself succeeds and the payment for it fails, so the sheet goes to the result page
    // instead of staying on the confirm page.
    portal().answer("payByBalance", Answer::status("1", "余额不足"));
    open(Sheet::initWithGoodInfo(goods()));
    pages.confirm->payNow("1", "3.35", "3.35");
    settle();
    EXPECT_EQ(sheet->currentPosition(), 5);
    EXPECT_EQ(sheet->payResultView->labelResultStatus->text(), "购买失败");
    // A failed balance payment leaves the number empty, though the order A17 exists.
    EXPECT_EQ(sheet->payResultView->labelSerialNumber->text(), "订单号: ");
    // The portal's message for the refused payment is not shown; the sheet uses its own text.
    EXPECT_EQ(hudError(), "未知错误，支付失败");
    EXPECT_TRUE(announced.empty());
    // The repay button goes back to the pay-method page.
    wait(2.5);
    ASSERT_TRUE(driver.tap(sheet->payResultView->btnRePay));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 2);
}

// Covers two separate guards. Within one sheet the entry runs on the first appearance only; across
// sheets ZVPaymentGuard remembers the paid order.
TEST_F(SheetTest, AnOrderPaidFromTheBalancePaysItsBalancePartOnceOnly) {
    auto order = std::make_shared<ZVOrderInfo>();
    order->orderID = "B5";
    order->totalPrice = "30.00";
    order->priceBalance = "20.00";
    order->priceOnline = "10.00";
    order->payType = "0";
    open(Sheet::initWithOrder(order));
    // The amount is the order's priceBalance, 20.00, and not its total of 30.00.
    EXPECT_EQ(portal().lastRequest("payByBalance")->parameters().value(),
              Json({{"orderId", "B5"}, {"totalPrice", "20.00"}}));
    EXPECT_EQ(announced, std::vector<std::string>{"B5/"});
    // Appearing again (after a screen over it) pays nothing more.
    auto cover = ui::create<ui::ViewController>();
    // Covering and uncovering the sheet makes it appear a second time, which must not run the
    // entry again.
    sheet->presentViewController(cover, false);
    settle();
    cover->dismissViewControllerAnimated(false);
    settle();
    EXPECT_EQ(portal().requestsFor("payByBalance").size(), 1u);
    // Another sheet for the paid order is refused.
    sheet->dismissViewControllerAnimated(false);
    settle();
    // A new sheet has not run its entry yet, so here it is the payment guard that stops the second
    // payment. The order object is the same and carries no sign of having been paid.
    open(Sheet::initWithOrder(order));
    EXPECT_EQ(portal().requestsFor("payByBalance").size(), 1u);
    EXPECT_EQ(hudError(), "该订单已支付");
    EXPECT_EQ(announced.size(), 1u);
}

// payType "9" sends the entry straight to the pay-method page. The back button is hidden there
// because no confirm page came before it.
TEST_F(SheetTest, AnOnlineOrderOpensOnThePayMethodPageWithoutBack) {
    auto order = std::make_shared<ZVOrderInfo>();
    order->orderID = "B6";
    order->totalPrice = "30.00";
    order->priceOnline = "10.00";
    order->priceBalance = "20.00";
    order->payType = "9";
    open(Sheet::initWithOrder(order));
    EXPECT_EQ(sheet->currentPosition(), 2);
    EXPECT_TRUE(pages.method->btnPrev->isHidden());
    // The user is asked for the online part, 10.00 of 30.00. The balance part is not paid on
    // opening, as the check on payByBalance shows.
    EXPECT_EQ(pages.calls("method.setPrice"), std::vector<std::string>{"method.setPrice 10.00 B6"});
    EXPECT_TRUE(portal().requestsFor("payByBalance").empty());
}

TEST_F(SheetTest, BackButtonsByPage) {
    open(Sheet::initWithGoodInfo(goods()));
    EXPECT_EQ(sheet->currentPosition(), 1);
    EXPECT_TRUE(pages.confirm->btnPrev->isHidden());
    // The goods entry starts on the confirm page with its back button hidden, so the handler is
    // called directly. It works from the button's tag and leads to the goods page.
    sheet->onHitBtnPrev(*pages.confirm->btnPrev);  // 1015
    settle();
    EXPECT_EQ(sheet->currentPosition(), 0);
    ASSERT_TRUE(driver.tap(pages.goods->rechargeBtn));
    settle();
    // The confirm and recharge pages share position 1, so the position alone does not tell which
    // one is shown; the hidden flags do.
    EXPECT_EQ(sheet->currentPosition(), 1);
    EXPECT_FALSE(sheet->rechargeView->isHidden());
    EXPECT_TRUE(pages.confirm->isHidden());
    ASSERT_TRUE(driver.tap(sheet->rechargeView->btnPrev));  // 1019 from the goods page
    settle();
    EXPECT_EQ(sheet->currentPosition(), 0);
}

// The same back button as in the test above, with another result: a sheet that was opened for a
// recharge has no page to return to and closes.
TEST_F(SheetTest, TheRechargeEntrysBackClosesTheSheet) {
    open(Sheet::initWithAccountBalance(Json("12.50")));
    EXPECT_EQ(sheet->currentPosition(), 1);
    // The balance handed to the entry is shown, not the 80.00 that the portal would answer.
    EXPECT_EQ(sheet->rechargeView->myBalance->text(), "12.50");
    ASSERT_TRUE(driver.tap(sheet->rechargeView->btnPrev));
    wait(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(SheetTest, ClosingWhileLoggedOutAsksForALogin) {
    // Undoes the login of SetUp; the sheet then sees no current user when it closes.
    ZVPreferenceUtil::setGlobalKey("user_current", std::nullopt);
    int blur = 0;
    zvtest::ScreensRecorder screens;
    // Registered under the fixture as key, so TearDown removes it together with the announcement
    // observer.
    core::NotificationCenter::defaultCenter().addObserver(this, kNotiNRBlurNotifyShow,
                                                          [&](const core::Notification&) { ++blur; });
    open(Sheet::initWithProgramID("000000"));
    // The result page's cancel button leads to the login screen and posts no blur notification.
    // The goods page's cancel button, tapped further down, does post it. The tags tell the two
    // apart.
    sheet->onHitBtnCancel(*sheet->payResultView->btnCancel);
    wait(1);
    EXPECT_EQ(screens.calls, std::vector<std::string>{"login without register"});
    EXPECT_EQ(blur, 0);
    open(Sheet::initWithProgramID("000000"));
    ASSERT_TRUE(driver.tap(pages.goods->btnCancel));
    wait(1);
    EXPECT_EQ(blur, 1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

}  // namespace

#include "payui/ZVPayServices.h"

namespace {

// Opens the sheet the way the order lists do, through the pay services and not through open(). The
// fixture's own sheet stays null here, so the sheet is fetched from the presenter.
TEST_F(SheetTest, TheOrderListsOpenTheSheetThroughThePayServices) {
    auto order = std::make_shared<ZVOrderInfo>();
    order->orderID = "B7";
    order->priceOnline = "10.00";
    order->payType = "5";
    ZVPortalPayServices().presentPurchaseSheetForOrder(order, presenter);
    settle();
    auto opened = std::dynamic_pointer_cast<Sheet>(presenter->presentedViewController());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->currentPosition(), 2);
    EXPECT_EQ(opened->orderID(), "B7");
}

}  // namespace

#include "platform/core/Settings.h"
#include "platform/sdk/PaymentSdk.h"

namespace {

// Made once and kept, because the public half goes into the settings and the private half signs
// the wallet's answers: both must come from the same pair.
const sdk::PaymentSdk::KeyPair& walletKey() {
    static sdk::PaymentSdk::KeyPair key = sdk::PaymentSdk::makeKeyPair();
    return key;
}

// A split order: 10.00 online and 20.00 from the balance make up the 30.00. With payType "9" it
// opens on the pay-method page, where the online routes start.
ZVOrderInfoPtr onlineOrder(const char* id = "B9") {
    auto order = std::make_shared<ZVOrderInfo>();
    order->orderID = id;
    order->totalPrice = "30.00";
    order->priceOnline = "10.00";
    order->priceBalance = "20.00";
    order->payType = "9";
    order->orderDes = "包月";
    order->encryptKey = "K";
    order->passThrough = "PT";
    order->orderDate = "20260101000000";
    order->goodsName = "高清包";
    return order;
}

// Adds the payment SDK to the sheet fixture: a partner, a wallet that signs with a known key, and
// the way a payment URL takes back into the app.
class OnlineSheetTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        core::settings::set("pay.sdk.partner", "2088");
        // Results returned by URL are checked against this key, so it must match the key pair that
        // the wallet signs with.
        core::settings::set("pay.sdk.platformPublicKey", walletKey().publicKeyBase64);
        sdk::PaymentSdk::shared().resetForTests();
        sdk::PaymentSdk::shared().setWalletKey(walletKey());
        // A URL return takes the same way as in the app: the opener hands it to the app delegate,
        // whose processPaymentResult service passes it to the SDK for checking.
        sdk::PaymentSdk::shared().setUrlOpener(
            [](const std::string& url) { return ZVAppDelegate::sharedSingleton()->openURL(url); });
        ZVAppServices services;
        services.processPaymentResult = [](const std::string& url) {
            return sdk::PaymentSdk::processOrderWithPaymentResult(url);
        };
        ZVAppDelegate::sharedSingleton()->setServices(services);
        // payInfo is the signed order string that is handed to the SDK unchanged. The order list
        // below already holds B9, so a paid order is confirmed at the first look.
        portal().answer("getRSASign", Answer::ok({{"payInfo", "partner=\"2088\"&out_trade_no=\"B9\"&sign=\"x\""}}));
        portal().answer("getOrderList", Answer::ok({{"orderList", Json::array({{{"orderID", "B9"}}})}}));
    }
    void TearDown() override {
        // The online parts go first and the base fixture last, the reverse of SetUp. A null value
        // takes a setting out again.
        sdk::PaymentSdk::shared().resetForTests();
        core::settings::set("pay.sdk.partner", nullptr);
        core::settings::set("pay.sdk.platformPublicKey", nullptr);
        SheetTest::TearDown();
    }
    void chooseSdk() {
        // Stands for the user's choice on the pay-method page. After settle() the order is signed
        // and, if that worked, the SDK has a pending payment.
        sheet->didChoosePayByAliPay(*pages.method);
        settle();
    }
};

TEST_F(OnlineSheetTest, WithoutAPartnerThereIsNoSdkPayment) {
    // An empty partner counts as none. The sheet checks it before asking for a signature, so no
    // request goes out and an alert says what is missing.
    core::settings::set("pay.sdk.partner", "");
    open(Sheet::initWithOrder(onlineOrder()));
    chooseSdk();
    EXPECT_TRUE(portal().requestsFor("getRSASign").empty());
    auto dialogs = ui::DialogBase::visibleDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::AlertView>(dialogs[0])->message(), "缺少partner或者seller。");
}

// A payment can report its result twice, by callback and by URL. The first report ends the payment
// in flight, so the second one finds nothing to settle and is refused.
TEST_F(OnlineSheetTest, ThePaidCallbackShowsOneResultAndTheConfirmedOrderIsAnnouncedOnce) {
    std::vector<std::string> lines;
    core::log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    open(Sheet::initWithOrder(onlineOrder()));
    chooseSdk();
    auto sign = portal().lastRequest("getRSASign")->parameters().value();
    // Both description fields are filled from the order's orderDes. The price is the online part,
    // since the balance part is not the wallet's to collect.
    EXPECT_EQ(sign["goodsDes"], "包月");
    EXPECT_EQ(sign["orderDes"], "包月");
    EXPECT_EQ(sign["orderPrice"], "10.00");
    auto pending = sdk::PaymentSdk::shared().pending();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->scheme, "omvela");
    EXPECT_EQ(pending->orderString, "partner=\"2088\"&out_trade_no=\"B9\"&sign=\"x\"");

    ASSERT_TRUE(sdk::PaymentSdk::shared().answerByCallback("9000"));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 5);
    EXPECT_EQ(sheet->payResultView->labelResultStatus->text(), "您已成功付款");
    EXPECT_FALSE(sheet->payResultView->labelSerialNumber->isHidden());
    auto confirm = portal().lastRequest("getOrderList")->parameters().value();
    // The confirmation looks among the completed orders, starting one day before the order's own
    // date, here across the end of a year.
    EXPECT_EQ(confirm["orderStatus"], "1");
    EXPECT_EQ(confirm["orderType"], "1");
    EXPECT_EQ(confirm["startTime"], "20251231000000");
    EXPECT_EQ(announced, std::vector<std::string>{"B9/"});

    // The URL return of the same payment is no second result.
    ASSERT_TRUE(sdk::PaymentSdk::shared().answerByUrlReturn("9000"));
    settle();
    EXPECT_EQ(announced.size(), 1u);
    core::log::resetSink();
    bool refused = false;
    for (auto& l : lines) {
        refused = refused || l == "payment return refused: no payment in flight";
        // The order string must stay out of the log, also in the line that reports the refused
        // return.
        EXPECT_EQ(l.find("out_trade_no"), std::string::npos) << l;  // no order description in the log
    }
    EXPECT_TRUE(refused);
}

TEST_F(OnlineSheetTest, FailureCancelAndForgedReturns) {
    open(Sheet::initWithOrder(onlineOrder()));
    chooseSdk();
    const std::string order = sdk::PaymentSdk::shared().pending()->orderString;
    // Forged: another wallet's key, or another order's string. Nothing shown.
    auto forger = sdk::PaymentSdk::makeKeyPair();
    // Two forgeries, each wrong in one point: the right order string signed by a foreign key, then
    // the right key over another order's string. Both the signature and the match with the order
    // in flight have to be checked to stop them.
    ASSERT_TRUE(sdk::PaymentSdk::shared().forgeUrlReturn("9000", order, forger.privateKeyPem));
    ASSERT_TRUE(sdk::PaymentSdk::shared().forgeUrlReturn("9000", "out_trade_no=\"X\"", walletKey().privateKeyPem));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 2);
    // A refused return must not end the payment, or the wallet's real answer that follows would
    // find nothing in flight.
    EXPECT_TRUE(ZVPaymentGuard::shared().isInFlight("B9"));
    // A signed cancel is this payment's failure.
    ASSERT_TRUE(sdk::PaymentSdk::shared().answerByUrlReturn(sdk::PaymentSdk::kStatusCancel));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 5);
    EXPECT_EQ(sheet->payResultView->labelResultStatus->text(), "支付失败");
    // A failed SDK payment hides the order number, while a failed balance payment shows the label
    // with an empty number.
    EXPECT_TRUE(sheet->payResultView->labelSerialNumber->isHidden());
    EXPECT_TRUE(announced.empty());
    // The failure releases the order, so it can be paid by another attempt.
    EXPECT_FALSE(ZVPaymentGuard::shared().isInFlight("B9"));
    EXPECT_TRUE(paytest::drawPicture(*sheet->payResultView, "sheet-result-sdk-failure.png"));
}

TEST_F(OnlineSheetTest, TwoSdkChoicesGiveOneSignedOrderRequest) {
    open(Sheet::initWithOrder(onlineOrder()));
    // The second choice arrives while the first signature is still being requested and is dropped.
    sheet->didChoosePayByAliPay(*pages.method);
    sheet->didChoosePayByAliPay(*pages.method);
    settle();
    EXPECT_EQ(portal().requestsFor("getRSASign").size(), 1u);
}

TEST_F(OnlineSheetTest, NoPayInfoIsAConnectionFailure) {
    // The portal reports success but sends no payInfo. The sheet treats this as a failed
    // connection, starts no SDK payment and releases the order, so that a retry is possible.
    portal().answer("getRSASign", Answer::ok({{"other", 1}}));
    open(Sheet::initWithOrder(onlineOrder()));
    chooseSdk();
    EXPECT_EQ(hudError(), "连接失败，请重试");
    EXPECT_FALSE(sdk::PaymentSdk::shared().pending().has_value());
    EXPECT_FALSE(ZVPaymentGuard::shared().isInFlight("B9"));
}

// The looks take place at 0, 2 and 5 seconds after the payment (kConfirmRetries), counted from the
// start and not from the look before. That is why waiting 2 and then 3 seconds reaches the last
// one.
TEST_F(OnlineSheetTest, TheConfirmationAsksAgainAfterTwoAndFiveSeconds) {
    struct Case {
        int foundAt;  // 0, 1, 2; 3: never
        size_t announcements;
    };
    const Case cases[] = {{1, 1}, {2, 1}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foundAt);
        // The cases pay the same order B9, which the guard would otherwise refuse from the second
        // case on.
        ZVPaymentGuard::shared().resetForTests();
        announced.clear();
        portal().clearRecord();
        auto asked = std::make_shared<int>(0);
        const int foundAt = c.foundAt;
        portal().handle("getOrderList", [asked, foundAt](const zvtest::RecordedRequest&) {
            // The counter is compared before it is raised: with foundAt 1 the first look gets
            // "other" and the second gets B9. The counter is shared with the handler, which may
            // run after this statement.
            return Answer::ok({{"orderList", Json::array({{{"orderID", (*asked)++ == foundAt ? "B9" : "other"}}})}});
        });
        open(Sheet::initWithOrder(onlineOrder()));
        chooseSdk();
        ASSERT_TRUE(sdk::PaymentSdk::shared().answerByCallback("9000"));
        settle();
        EXPECT_TRUE(announced.empty());
        wait(2);
        wait(3);
        // Looking stops once the order is found: foundAt 1 gives 2 requests and foundAt 2 gives 3.
        // For 3, "never", min(3, 2) + 1 is also 3, as there is no fourth look, and nothing is
        // announced.
        EXPECT_EQ(portal().requestsFor("getOrderList").size(), static_cast<size_t>(std::min(c.foundAt, 2) + 1));
        EXPECT_EQ(announced.size(), c.announcements);
        // Closes the sheet so that the presenter can show the next case's sheet.
        sheet->dismissViewControllerAnimated(false);
        settle();
    }
}

// The gateway's bankCardTypeList holds the debit banks in its first entry and the credit banks in
// its second. Both entries are needed; with one the sheet stays on the pay-method page and reports
// an error. A known result code is shown in front of its text, and a failed request shows the
// portal's message.
TEST_F(OnlineSheetTest, TheCardGatewayQueryFillsTheBoundCardsOrSaysWhy) {
    const Json debit = Json::array({{{"bankCode", "D1"}, {"bankName", "储蓄银行"}}});
    const Json credit = Json::array({{{"bankCode", "C1"}, {"bankName", "信用银行"}}});
    struct Case {
        const char* label;
        Answer answer;
        const char* error;  // nullptr: the bound cards
    };
    const Case cases[] = {
        {"both lists",
         Answer::ok({{"passThrough", "GW"},
                     {"usedList", Json::array({{{"bankCodeUsed", "D1"}}})},
                     {"bankCardTypeList", Json::array({{{"bankList", debit}}, {{"bankList", credit}}})}}),
         nullptr},
        {"one entry", Answer::ok({{"bankCardTypeList", Json::array({{{"bankList", debit}}})}, {"x", 1}}),
         "获取银行列表信息失败"},
        {"a code", Answer::ok({{"result", "310040003"}, {"bankCardTypeList", Json::array()}}),
         "310040003:银行卡余额不足"},
        {"a message", Answer::status("1", "订单已失效"), "订单已失效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZVProgressHud::resetSharedSingleton();
        pages.log->clear();
        // Valid for one request, so that no case can use up the answer of another.
        portal().answerOnce("payByOnline", c.answer);
        open(Sheet::initWithOrder(onlineOrder()));
        sheet->didChoosePayByTrossel(*pages.method);
        sheet->didChoosePayByTrossel(*pages.method);  // ignored while the query runs
        settle();
        EXPECT_EQ(portal().requestsFor("payByOnline").size(), 1u);
        portal().clearRecord();
        if (c.error) {
            EXPECT_EQ(hudError(), c.error);
            EXPECT_EQ(sheet->currentPosition(), 2);
        } else {
            EXPECT_EQ(sheet->currentPosition(), 3);
            // The values are the cards already used, the banks and the recharge flag. The credit
            // banks come first in the joined list, the reverse of the gateway's order.
            EXPECT_EQ(pages.calls("cards.reloadFastPayCard"),
                      std::vector<std::string>{"cards.reloadFastPayCard [{\"bankCodeUsed\":\"D1\"}] "
                                               "[{\"bankCode\":\"C1\",\"bankName\":\"信用银行\"},"
                                               "{\"bankCode\":\"D1\",\"bankName\":\"储蓄银行\"}] 0"});
            // A bound debit card is named from the debit banks.
            core::NotificationCenter::defaultCenter().post(kNoticeChooseBankcardPayment, {},
                                                           {{"bankCode", std::string("D1")},
                                                            {"bankCardType", std::string("0")},
                                                            {"bankCardAccount", std::string("6222******1234")},
                                                            {"bindId", std::string("7")}});
            settle();
            // The bank's name is not in the notification: it is looked up by bank code, here in
            // the debit list because the card type is "0". The masked card number is spaced for
            // display and keeps its first and last four digits.
            EXPECT_EQ(pages.calls("fastpay.reloadBankName"),
                      std::vector<std::string>{"fastpay.reloadBankName 储蓄银行 0 D1 6222**** **** **** 1234 7"});
            EXPECT_EQ(sheet->currentPosition(), 4);
            EXPECT_TRUE(paytest::drawPicture(*sheet->view(), "sheet-cardlist.png"));
        }
        sheet->dismissViewControllerAnimated(false);
        settle();
    }
}

// The result code is read first: "00000" leaves the decision to status, where "2" is paid, "3" is
// failed and "1" changes nothing. Other codes are shown before a text, either a special one or the
// general failure. A reply without a result is ignored.
TEST_F(OnlineSheetTest, CardFormRepliesReachTheResultPage) {
    struct Case {
        Json reply;
        const char* status;  // nullptr: nothing changes
        bool success;
    };
    const Case cases[] = {
        {{{"result", "00000"}, {"status", "2"}, {"payId", "P1"}}, "您已成功付款", true},
        {{{"result", "00000"}, {"status", "3"}, {"payId", "P1"}}, "购买失败", false},
        {{{"result", "00000"}, {"status", "1"}, {"payId", "P1"}}, nullptr, false},
        {{{"result", "200300026"}, {"payId", "P1"}}, "200300026:请重新生成订单并支付", false},
        {{{"result", "123"}, {"payId", "P1"}}, "123:支付失败，请重试", false},
        {{{"payId", "P1"}}, nullptr, false},
    };
    open(Sheet::initWithOrder(onlineOrder()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        // Puts a marker on the result page, so that a reply which must change nothing can be told
        // from one that shows the same text as the case before.
        sheet->payResultView->setSerialNumber("", "untouched", false);
        sheet->payResultView->reload();
        sheet->sendPayRequest(c.reply);
        settle();
        EXPECT_EQ(sheet->payResultView->labelResultStatus->text(), c.status ? c.status : "untouched");
        if (c.status) {
            EXPECT_EQ(sheet->payResultView->labelSerialNumber->text(), "订单号: P1");
            EXPECT_EQ(sheet->currentPosition(), 5);
        }
    }
    // The page shows the gateway's payId P1, but the announcement names the order B9, which is
    // what the confirmation looked for.
    EXPECT_EQ(announced, std::vector<std::string>{"B9/"});  // the paid one, once confirmed
}

TEST_F(OnlineSheetTest, RechargeByCardPasswordShowsTheNewBalanceAndLogsNoPassword) {
    std::vector<std::string> lines;
    // Set before the sheet opens, so the search for the password at the end covers the log of the
    // whole recharge.
    core::log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    portal().answer("recharge", Answer::ok({{"cardMoney", "50"}, {"balance", "130.00"}}));
    open(Sheet::initWithAccountBalance(Json("80.00")));
    // Switches the recharge page from bank card to card password.
    ASSERT_TRUE(driver.tap(sheet->rechargeView->rightButton));
    sheet->rechargeView->textFieldPassword->setText("SECRET-7788");
    ASSERT_TRUE(driver.tap(sheet->rechargeView->btnPay));
    // The result is not asserted: the tap may find the button disabled. The single request below
    // is what counts.
    driver.tap(sheet->rechargeView->btnPay);  // the button is off while the recharge runs
    settle();
    core::log::resetSink();
    ASSERT_EQ(portal().requestsFor("recharge").size(), 1u);
    EXPECT_EQ(portal().lastRequest("recharge")->parameters().value(),
              Json({{"accountType", "1"}, {"cardId", "SECRET-7788"}}));
    EXPECT_EQ(sheet->rechargeView->labSuccess->text(), "充值成功，共充值￥50。");
    // The new balance is taken from the recharge reply, 130.00 after adding 50 to 80.00, and is
    // passed to the confirm page as well, so a later goods order starts from it.
    EXPECT_EQ(sheet->rechargeView->myBalance->text(), "130.00");
    EXPECT_EQ(pages.calls("confirm.setBalance").back(), "confirm.setBalance 130.00");
    // A recharge is no goods order and must not reach those who wait for a purchase.
    EXPECT_TRUE(announced.empty());
    for (auto& l : lines) EXPECT_EQ(l.find("SECRET-7788"), std::string::npos) << l;
}

TEST_F(OnlineSheetTest, RechargeByBankCardGoesToTheBoundCards) {
    portal().answer("rechargeOnline", Answer::ok({{"orderID", "R1"},
                                                  {"totalPrice", "50.00"},
                                                  {"encryptKey", "K"},
                                                  {"passThrough", "PT"},
                                                  {"orderDate", "20260101000000"}}));
    // Both bank lists are empty, yet the answer is accepted: what is required are the two entries,
    // not banks in them.
    portal().answer("payByOnline", Answer::ok({{"bankCardTypeList", Json::array({{{"bankList", Json::array()}},
                                                                                 {{"bankList", Json::array()}}})}}));
    open(Sheet::initWithAccountBalance(Json("80.00")));
    sheet->rechargeView->textFieldAmount->setText("50");
    ASSERT_TRUE(driver.tap(sheet->rechargeView->btnPay));
    settle();
    // The way to the bound cards involves animated moves, which need time on the virtual clock.
    wait(1);
    EXPECT_EQ(portal().lastRequest("rechargeOnline")->parameters().value(), Json({{"rechargeValue", "50"}}));
    auto query = portal().lastRequest("payByOnline")->parameters().value();
    EXPECT_EQ(query["orderID"], "R1");
    // The query carries the amount as the user typed it, "50", and not the "50.00" of the recharge
    // order. The order id does come from that reply.
    EXPECT_EQ(query["totalPrice"], "50");
    EXPECT_EQ(query["orderPrice"], "50");
    EXPECT_EQ(sheet->currentPosition(), 3);
    // The closing 1 marks a recharge; the goods order in the gateway test above gives 0.
    EXPECT_EQ(pages.calls("cards.reloadFastPayCard"), std::vector<std::string>{"cards.reloadFastPayCard [] [] 1"});
    EXPECT_FALSE(sheet->payMethodView->isHidden());
}

}  // namespace

namespace {

TEST_F(OnlineSheetTest, AddingACardAndThePicker) {
    portal().answer(
        "payByOnline",
        Answer::ok({{"passThrough", "GW"},
                    {"bankCardTypeList",
                     Json::array({{{"bankList", Json::array({{{"bankCode", "D1"}, {"bankName", "储蓄银行"}}})}},
                                  {{"bankList", Json::array({{{"bankCode", "C1"}, {"bankName", "信用银行"}}})}}})}}));
    open(Sheet::initWithOrder(onlineOrder()));
    sheet->didChoosePayByTrossel(*pages.method);
    settle();
    // The bound cards page asks for a new card by notification. The new card form and the form for
    // a bound card share position 4, so one has to be hidden.
    core::NotificationCenter::defaultCenter().post(kNoticeAddBankcardPayment, {}, {{"isRecharge", false}});
    settle();
    EXPECT_EQ(sheet->currentPosition(), 4);
    EXPECT_FALSE(pages.pay->isHidden());
    EXPECT_TRUE(pages.fastPay->isHidden());
    // The form starts with the credit banks and takes the gateway's passThrough "GW" in place of
    // the order's own "PT".
    EXPECT_EQ(pages.calls("pay.setProduct"),
              std::vector<std::string>{"pay.setProduct  B9 [{\"bankCode\":\"C1\",\"bankName\":\"信用银行\"}] GW 0"});
    // The space ends the call's name, so a longer name is not matched.
    EXPECT_EQ(pages.calls("pay.reloadPayInfo "), std::vector<std::string>{"pay.reloadPayInfo 10.00"});

    struct Case {
        core::UserInfo info;
        const char* rows;  // nullptr: nothing
    };
    // type chooses the list, and the card type's title decides between credit and debit banks. A
    // recharge offers debit cards alone, a purchase both kinds. In the recorded line the text
    // after the last comma is the current title, empty if none was given.
    const Case cases[] = {
        {{{"type", std::string("id")}, {"title", std::string("身份证")}}, "picker.setDataSource 身份证, 身份证"},
        {{{"type", std::string("bank")}, {"title", std::string("")}, {"titleCardType", std::string("信用卡")}},
         "picker.setDataSource 信用银行, "},
        {{{"type", std::string("bank")}, {"title", std::string("")}, {"titleCardType", std::string("储蓄卡")}},
         "picker.setDataSource 储蓄银行, "},
        {{{"type", std::string("cardType")}, {"title", std::string("")}, {"isRecharge", true}},
         "picker.setDataSource 储蓄卡, "},
        {{{"type", std::string("cardType")}, {"title", std::string("")}}, "picker.setDataSource 信用卡,储蓄卡, "},
        {{{"type", std::string("other")}}, nullptr},
    };
    for (const Case& c : cases) {
        pages.log->clear();
        core::NotificationCenter::defaultCenter().post(kNoticeShowPickerView, {}, c.info);
        settle();
        if (!c.rows) {
            EXPECT_TRUE(pages.calls("picker.").empty());
            continue;
        }
        EXPECT_EQ(pages.calls("picker.setDataSource"), std::vector<std::string>{c.rows});
        EXPECT_EQ(sheet->currentPosition(), 5);
    }
    ASSERT_TRUE(driver.tap(pages.picker->btnPrev));
    wait(1);
    EXPECT_EQ(sheet->currentPosition(), 4);
    // The picker and the result page share position 5. The result page is made transparent while
    // the picker is up and must be visible again afterwards, or a later result could not be seen.
    EXPECT_EQ(sheet->payResultView->alpha(), 1);

    // The same by a button given as sender: its tag chooses the list, its title the current row.
    struct ButtonCase {
        int tag;
        const char* title;
        const char* rows;  // nullptr: nothing
        int position;
    };
    // The order of the cases matters. The sheet is on page 4 after the picker's back button; the
    // ID list (1008) fills the picker and leaves it there, then the bank list (1007) moves it to
    // 5. A tag that names no list does nothing.
    for (const ButtonCase& c : {ButtonCase{1008, "身份证", "picker.setDataSource 身份证, 身份证", 4},
                                ButtonCase{1007, "信用银行", "picker.setDataSource 信用银行, 信用银行", 5},
                                ButtonCase{1006, "x", nullptr, 0}}) {
        pages.log->clear();
        auto button = ui::create<ui::Button>();
        button->setTag(c.tag);
        button->setTitle(c.title);
        sheet->onHitBtnPicker(button);
        settle();
        if (!c.rows) {
            EXPECT_TRUE(pages.calls("picker.").empty()) << c.tag;
            continue;
        }
        EXPECT_EQ(pages.calls("picker.setDataSource"), std::vector<std::string>{c.rows}) << c.tag;
        EXPECT_EQ(sheet->currentPosition(), c.position) << c.tag;
        EXPECT_EQ(sheet->payResultView->alpha(), 0) << c.tag;
    }
}

TEST_F(OnlineSheetTest, ComingIntoViewEndsAGatewayQueryMarkAndTheSheetStaysPortrait) {
    open(Sheet::initWithOrder(onlineOrder()));
    EXPECT_FALSE(sheet->shouldAutorotate());
    EXPECT_EQ(sheet->supportedInterfaceOrientations(), unsigned{ui::MaskPortrait});
    // A query marked as under way ignores a second tap until the sheet comes into view again.
    core::dispatch::setHoldGlobalWork(true);
    sheet->didChoosePayByTrossel(*pages.method);
    auto sent = [&] {
        size_t n = 0;
        // Adds 1 for a matching request and 0 for the others.
        for (const auto& r : portal().requests()) n += r.method == "payByOnline";
        return n;
    };
    size_t before = sent();
    sheet->didChoosePayByTrossel(*pages.method);
    core::dispatch::runHeldGlobalWork();
    settle();
    // One request for two taps: the second was dropped and not queued for later.
    EXPECT_EQ(sent(), before + 1);
    // Called directly in place of a real reappearance. It clears the mark, so the next tap sends a
    // query again and the count rises to two.
    sheet->viewDidAppear(false);
    sheet->didChoosePayByTrossel(*pages.method);
    core::dispatch::runHeldGlobalWork();
    // The hold applies to the whole process, so it is lifted before the test goes on to close the
    // sheet.
    core::dispatch::setHoldGlobalWork(false);
    settle();
    EXPECT_EQ(sent(), before + 2);
    // Playing now closes the sheet.
    sheet->onHitBtnPlayNow();
    wait(1);
    EXPECT_FALSE(sheet->presentingViewController());
}

}  // namespace
