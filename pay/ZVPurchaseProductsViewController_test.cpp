// The purchase sheet on its recording pages against the fake portal: the
// entries, the moves between pages, ordering and the balance payment.
#include "pay/ZVPurchaseProductsViewController.h"

#include "foundation/ZVProgressHud.h"
#include "pay/PayRenderSupport.h"
#include "pay/PayTestSupport.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPayUtil.h"
#include "pay/ZVPaymentGuard.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "shell/ShellTestFixture.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using core::Json;
using zvtest::Answer;
using Sheet = ZVPurchaseProductsViewController;

// With the default price three pieces come to 3.345, which the tests pass on as the rounded total
// 3.35, so the unit price and the total stay visibly apart in what is sent. A null id leaves
// goodsID as ZVGoodsInfo sets it up.
ZVGoodsInfoPtr goods(const char* id = "G1", const char* price = "1.115") {
    auto g = std::make_shared<ZVGoodsInfo>();
    if (id) g->goodsID = id;
    g->goodsName = "高清包";
    g->goodsPrices = price;
    g->goodsDes = "一个月";
    return g;
}

// A test opens the sheet by one of its entries, plays the user through the recording pages, lets
// settle() carry the requests out, then reads what the portal received, what the pages were told
// and what was announced. The hud, the pay services, the payment guard and the page factory are
// shared by the whole process, so state left in them would reach the next test.
class SheetTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // On a virtual clock the page moves and the notices end only when a test advances time, so
        // a check made right after settle() still finds its notice on screen.
        core::RunLoop::main().resetWithVirtualClock();
        ZVProgressHud::resetSharedSingleton();
        ZVPayUtil::resetForTests();
        ZVPaymentGuard::shared().resetForTests();
        env->logIn("alice", "T-1");
        ZVPurchasePageFactory::install(pages.factory());
        portal().answer("getAccountBalance", Answer::ok({{"balance", "80.00"}}));
        // The reply is the same whatever is ordered: A17 at 3.35. A test whose order must fail
        // replaces it before it opens the sheet.
        portal().answer("getOrderFromBoss", Answer::ok({{"orderID", "A17"}, {"totalPrice", "3.35"},
                                                        {"encryptKey", "K"}, {"passThrough", "PT"}}));
        portal().answer("payByBalance", Answer::ok());
        // at() throws on a missing key and any_cast on another type, so the notification has to
        // carry both ids as std::string. Order A17 of programme C7 is kept as "A17/C7".
        core::NotificationCenter::defaultCenter().addObserver(this, kNoticePurcharseSuccess,
                                                              [this](const core::Notification& n) {
                                                                  announced.push_back(
                                                                      std::any_cast<std::string>(n.userInfo.at("orderID")) +
                                                                      "/" +
                                                                      std::any_cast<std::string>(n.userInfo.at("programID")));
                                                              });
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        presenter = ui::create<ui::ViewController>();
        window->setRootViewController(presenter);
        driver.settle();
    }
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        ZVPurchasePageFactory::install(std::nullopt);
        // One test installs a hook that refers to its own local counters. They are gone by now, so
        // the hook has to be dropped before another sheet can close.
        Sheet::setShowLoginAfterPurchase(nullptr);
        Sheet::setMakeAccountCenter(nullptr);
        ZVPaymentGuard::shared().resetForTests();
        sheet.reset();
        window.reset();
        presenter.reset();
        ZVProgressHud::resetSharedSingleton();
        ShellTest::TearDown();
    }
    // The fixture keeps only the latest sheet, so a test that opens a second one closes the first
    // before that.
    void open(std::shared_ptr<Sheet> s) {
        sheet = std::move(s);
        presenter->presentViewController(sheet, false);
        settle();
    }
    // Runs the requests and what they hand back; notices stay up.
    void settle() {
        // Two rounds, because a reply can start a request of its own: the answer to
        // getOrderFromBoss leads to payByBalance, whose answer is handled in the second round.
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
    // Any notice other than an error reads as no text, so comparing with a message checks the kind
    // of notice along with its words.
    std::string hudError() {
        auto h = ZVProgressHud::sharedSingleton();
        return h->kind() == ZVProgressHud::Kind::Error ? h->status() : "";
    }
    paytest::RecordingPurchasePages pages;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    std::shared_ptr<Sheet> sheet;
    std::vector<std::string> announced;
};

TEST_F(SheetTest, WithoutPagesTheSheetOpensNothing) {
    ZVPurchasePageFactory::install(std::nullopt);
    std::vector<std::string> lines;
    // The sink writes into a local vector, so it is reset before the checks and before that vector
    // goes away.
    core::log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    open(Sheet::initWithProgramID("000000"));
    core::log::resetSink();
    EXPECT_EQ(sheet->scrollView, nullptr);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "purchase pages not built"), lines.end());
}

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
    // The pages lie side by side, one view width each, so position 1 is an x offset of exactly one
    // width.
    EXPECT_EQ(sheet->scrollView->contentOffset().x, sheet->view()->bounds().size.width);
    EXPECT_TRUE(paytest::drawPicture(*sheet->view(), "sheet-confirm.png"));

    pages.confirm->payNow("3", "3.35", "3.35");
    settle();
    auto order = portal().lastRequest("getOrderFromBoss")->parameters().value();
    // The balance part equals the total of 3.35, so nothing is left to pay online: payType 0, with
    // 0 online and 3.35 from the balance.
    EXPECT_EQ(order["payType"], "0");
    EXPECT_EQ(order["priceOnline"], "0");
    EXPECT_EQ(order["priceBalance"], "3.35");
    EXPECT_EQ(order["goodsPrices"], "1.115");  // the unit price
    EXPECT_EQ(order["count"], "3");
    auto paid = portal().lastRequest("payByBalance")->parameters().value();
    EXPECT_EQ(paid, Json({{"orderId", "A17"}, {"totalPrice", "3.35"}}));
    EXPECT_EQ(sheet->currentPosition(), 5);
    EXPECT_EQ(sheet->payResultView->labelResultStatus->text(), "您已成功付款");
    EXPECT_EQ(sheet->payResultView->labelSerialNumber->text(), "订单号: A17");
    // Comparing the whole list also catches a second announcement of the same payment.
    EXPECT_EQ(announced, std::vector<std::string>{"A17/C7"});
    EXPECT_TRUE(pages.confirm->payEnabled);
}

// The id 000000 leaves businessID without a value, where C7 in the test above is stored as it is.
TEST_F(SheetTest, TheBasicGoodsDoNotNameAProgrammeToRecheck) {
    open(Sheet::initWithProgramID("000000"));
    EXPECT_FALSE(ZVPayUtil::sharedSingleton()->businessID().has_value());
}

// The online part is the total less the balance part. Equal amounts give payType 0, and a smaller
// positive part gives 9, as 10.00 - 3.30 = 6.70. The row 100.00 - 99.99 must give exactly 0.01,
// which binary floating point would miss by a tiny remainder. A part of zero, below zero or above
// the total is refused, even by one cent.
TEST_F(SheetTest, ThePriceSplitIsExactAndRefusesWhatIsNoAmount) {
    struct Case {
        const char* total;
        const char* part;
        const char* payType;  // nullptr: refused, nothing sent
        const char* online;
        const char* balance;
    };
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
    // With the order refused by the portal no row gets past the confirm page, so one sheet serves
    // all the rows.
    portal().answer("getOrderFromBoss", Answer::status("1", "下单失败"));
    open(Sheet::initWithGoodInfo(goods()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.total) + "/" + c.part);
        // The hud and the request record are cleared for each row, or a message or request of the
        // row before could satisfy this one.
        ZVProgressHud::resetSharedSingleton();
        portal().clearRecord();
        pages.confirm->payNow("1", c.total, c.part);
        settle();
        auto sent = portal().requestsFor("getOrderFromBoss");
        if (!c.payType) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(hudError(), "订单金额不正确");
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        auto p = sent[0].parameters().value();
        EXPECT_EQ(p["payType"], c.payType);
        EXPECT_EQ(p["priceOnline"], c.online);
        EXPECT_EQ(p["priceBalance"], c.balance);
        // An order paid wholly from the balance shows the sheet's own text on failure, while the
        // others show the message the portal sent.
        EXPECT_EQ(hudError(), std::string(c.payType) == "0" ? "请求订单失败" : "下单失败");
    }
}

// Nothing settles between the three calls, so the first order is still unanswered when the others
// come. The third goes straight to the sheet, which shows that the sheet itself refuses a second
// order and does not rely on the page's button.
TEST_F(SheetTest, TwoPayNowsWhileTheOrderIsRequestedGiveOneOrder) {
    open(Sheet::initWithGoodInfo(goods()));
    pages.confirm->payNow("1", "3.35", "");
    pages.confirm->payNow("1", "3.35", "");
    sheet->onHitPayNowButtonWithCount("1", "3.35", "");  // even past the disabled button
    EXPECT_FALSE(pages.confirm->payEnabled);
    settle();
    EXPECT_EQ(portal().requestsFor("getOrderFromBoss").size(), 1u);
    EXPECT_TRUE(pages.confirm->payEnabled);
    // An online order goes on to the pay-method page.
    EXPECT_EQ(sheet->currentPosition(), 2);
    EXPECT_EQ(pages.calls("method.setPrice"), std::vector<std::string>{"method.setPrice 3.35 A17"});
    EXPECT_TRUE(paytest::drawPicture(*sheet->view(), "sheet-paymethod.png"));
}

TEST_F(SheetTest, AFailedBalancePaymentShowsItsResultAndAnnouncesNothing) {
    portal().answer("payByBalance", Answer::status("1", "余额不足"));
    open(Sheet::initWithGoodInfo(goods()));
    pages.confirm->payNow("1", "3.35", "3.35");
    settle();
    EXPECT_EQ(sheet->currentPosition(), 5);
    EXPECT_EQ(sheet->payResultView->labelResultStatus->text(), "购买失败");
    EXPECT_EQ(sheet->payResultView->labelSerialNumber->text(), "订单号: ");
    // The notice has the sheet's own wording and not the portal's reason, and the serial number
    // line above stays without the order's id.
    EXPECT_EQ(hudError(), "未知错误，支付失败");
    EXPECT_TRUE(announced.empty());
    // The repay button goes back to the pay-method page.
    wait(2.5);
    ASSERT_TRUE(driver.tap(sheet->payResultView->btnRePay));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 2);
}

// With payType 0 the payment starts as the sheet opens, with no tap. What is paid is the balance
// part of 20.00 and not the total of 30.00.
TEST_F(SheetTest, AnOrderPaidFromTheBalancePaysItsBalancePartOnceOnly) {
    auto order = std::make_shared<ZVOrderInfo>();
    order->orderID = "B5";
    order->totalPrice = "30.00";
    order->priceBalance = "20.00";
    order->priceOnline = "10.00";
    order->payType = "0";
    open(Sheet::initWithOrder(order));
    EXPECT_EQ(portal().lastRequest("payByBalance")->parameters().value(),
              Json({{"orderId", "B5"}, {"totalPrice", "20.00"}}));
    EXPECT_EQ(announced, std::vector<std::string>{"B5/"});
    // Appearing again (after a screen over it) pays nothing more.
    auto cover = ui::create<ui::ViewController>();
    sheet->presentViewController(cover, false);
    settle();
    cover->dismissViewControllerAnimated(false);
    settle();
    EXPECT_EQ(portal().requestsFor("payByBalance").size(), 1u);
    // Another sheet for the paid order is refused.
    sheet->dismissViewControllerAnimated(false);
    settle();
    // The first sheet is dismissed and this one is new, so the refusal does not depend on the
    // sheet that made the payment.
    open(Sheet::initWithOrder(order));
    EXPECT_EQ(portal().requestsFor("payByBalance").size(), 1u);
    EXPECT_EQ(hudError(), "该订单已支付");
    EXPECT_EQ(announced.size(), 1u);
}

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
    // The page is given the online part of 10.00, not the total of 30.00, and the 20.00 from the
    // balance is not paid at this point.
    EXPECT_EQ(pages.calls("method.setPrice"), std::vector<std::string>{"method.setPrice 10.00 B6"});
    EXPECT_TRUE(portal().requestsFor("payByBalance").empty());
}

TEST_F(SheetTest, BackButtonsByPage) {
    open(Sheet::initWithGoodInfo(goods()));
    EXPECT_EQ(sheet->currentPosition(), 1);
    EXPECT_TRUE(pages.confirm->btnPrev->isHidden());
    // The button is hidden on this entry and cannot be tapped, so its handler is called directly.
    sheet->onHitBtnPrev(*pages.confirm->btnPrev);  // 1015
    settle();
    EXPECT_EQ(sheet->currentPosition(), 0);
    ASSERT_TRUE(driver.tap(pages.goods->rechargeBtn));
    settle();
    // The recharge page shares position 1 with the confirm page, so the position alone does not
    // tell which is showing. The two hidden flags do.
    EXPECT_EQ(sheet->currentPosition(), 1);
    EXPECT_FALSE(sheet->rechargeView->isHidden());
    EXPECT_TRUE(pages.confirm->isHidden());
    ASSERT_TRUE(driver.tap(sheet->rechargeView->btnPrev));  // 1019 from the goods page
    settle();
    EXPECT_EQ(sheet->currentPosition(), 0);
}

// On this entry no goods page came before, so back closes the sheet, where the same button led to
// position 0 in the test above.
TEST_F(SheetTest, TheRechargeEntrysBackClosesTheSheet) {
    open(Sheet::initWithAccountBalance(Json("12.50")));
    EXPECT_EQ(sheet->currentPosition(), 1);
    EXPECT_EQ(sheet->rechargeView->myBalance->text(), "12.50");
    ASSERT_TRUE(driver.tap(sheet->rechargeView->btnPrev));
    wait(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(SheetTest, ClosingWhileLoggedOutAsksForALogin) {
    // Without a current user, closing asks for a login in one of two ways: cancel on the result
    // page runs the installed hook, and cancel on the goods page posts kNotiNRBlurNotifyShow.
    ZVPreferenceUtil::setGlobalKey("user_current", std::nullopt);
    int loginAfterPurchase = 0, blur = 0;
    Sheet::setShowLoginAfterPurchase([&] { ++loginAfterPurchase; });
    core::NotificationCenter::defaultCenter().addObserver(this, kNotiNRBlurNotifyShow,
                                                          [&](const core::Notification&) { ++blur; });
    open(Sheet::initWithProgramID("000000"));
    sheet->onHitBtnCancel(*sheet->payResultView->btnCancel);
    wait(1);
    EXPECT_EQ(loginAfterPurchase, 1);
    EXPECT_EQ(blur, 0);
    open(Sheet::initWithProgramID("000000"));
    ASSERT_TRUE(driver.tap(pages.goods->btnCancel));
    wait(1);
    EXPECT_EQ(blur, 1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

}  // namespace

#include "pay/ZVPayServices.h"

namespace {

TEST_F(SheetTest, TheOrderListsOpenTheSheetThroughThePayServices) {
    auto order = std::make_shared<ZVOrderInfo>();
    order->orderID = "B7";
    order->priceOnline = "10.00";
    order->payType = "5";
    // The services object is a temporary that is gone before settle() runs, so the opened sheet
    // must not depend on it. The sheet is fetched from the presenter because open() was not used.
    ZVPortalPayServices().presentPurchaseSheetForOrder(order, presenter);
    settle();
    auto opened = std::dynamic_pointer_cast<Sheet>(presenter->presentedViewController());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->currentPosition(), 2);
    EXPECT_EQ(opened->orderID(), "B7");
}

}  // namespace
