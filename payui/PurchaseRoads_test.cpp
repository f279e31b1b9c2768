// Whole purchase roads with the real pages, sheet and services, driven as a
// person would against the fake portal, the fake card gateway and the
// payment SDK stand-in.
#include "foundation/ZVProgressHud.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPayUtil.h"
#include "pay/ZVPaymentGuard.h"
#include "payui/ZVChooseFastPayCardView.h"
#include "payui/ZVChooseProductCountView.h"
#include "payui/ZVChooseProductView.h"
#include "payui/ZVFastPayView.h"
#include "payui/ZVMyOrderViewController.h"
#include "payui/ZVPayServices.h"
#include "payui/ZVPayView.h"
#include "payui/ZVPaymentMethodView.h"
#include "payui/ZVPickerView.h"
#include "payui/ZVPurchaseProductsViewController.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/Settings.h"
#include "platform/sdk/PaymentSdk.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"
#include "testing/FakeCardGateway.h"

namespace {

using core::Json;
using zvtest::Answer;
using zvtest::FakeCardGateway;
using Sheet = ZVPurchaseProductsViewController;

// The pair is made once, so the public key put into the settings and the pair given to the payment
// SDK belong together. A new pair on each call would leave the wallet's signature without its
// matching public key.
const sdk::PaymentSdk::KeyPair& walletKey() {
    static sdk::PaymentSdk::KeyPair key = sdk::PaymentSdk::makeKeyPair();
    return key;
}

// A bound card in the portal's reply names its bank by code alone; 工商银行, which the card page shows
// for 0102, is the name this list gives for that code.
const Json kDebitBanks =
    Json::array({{{"bankCode", "0102"}, {"bankName", "工商银行"}}, {{"bankCode", "0105"}, {"bankName", "建设银行"}}});
const Json kCreditBanks = Json::array({{{"bankCode", "0301"}, {"bankName", "招商银行"}}});

// The parts add up to the total, 10.00 + 20.00 = 30.00. The online roads below show and charge the
// 10.00 only, so a 30.00 on a page would mean the wrong amount was taken.
Json waitingOrder(const char* id, const char* payType = "9") {
    return {{"orderID", id},           {"totalPrice", "30.00"}, {"priceOnline", "10.00"},
            {"priceBalance", "20.00"}, {"payType", payType},    {"orderDes", "包月"},
            {"encryptKey", "K"},       {"passThrough", "PT"},   {"orderDate", "20260101000000"},
            {"goodsName", "高清包"},   {"goodsAmount", "1"},    {"orderStatus", "2"},
            {"orderType", "1"}};
}

class PurchaseRoadsTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::RunLoop::main().resetWithVirtualClock();
        ZVProgressHud::resetSharedSingleton();
        ZVPayUtil::resetForTests();
        ZVPaymentGuard::shared().resetForTests();
        ZVPurchasePageFactory::installBuiltPages();
        ZVPayServices::install(std::make_shared<ZVPortalPayServices>());
        env->logIn("alice", "T-1");
        // A failed ASSERT here ends SetUp, and the test body is then not run, so no road is driven
        // without a gateway to answer it.
        ASSERT_TRUE(gateway.start());
        gateway.installSettings();
        core::settings::set("pay.sdk.partner", "2088");
        core::settings::set("pay.sdk.platformPublicKey", walletKey().publicKeyBase64);
        // The reset stands before the wallet key and the URL opener are set, so that it cannot
        // take them away again.
        sdk::PaymentSdk::shared().resetForTests();
        sdk::PaymentSdk::shared().setWalletKey(walletKey());
        // This closes the circle of a wallet payment: the SDK opens its result URL, the app
        // delegate receives it, and the processPaymentResult service set below hands it back to
        // the SDK. Without either half the result would not get back.
        sdk::PaymentSdk::shared().setUrlOpener(
            [](const std::string& url) { return ZVAppDelegate::sharedSingleton()->openURL(url); });
        ZVAppServices services;
        services.processPaymentResult = [](const std::string& url) {
            return sdk::PaymentSdk::processOrderWithPaymentResult(url);
        };
        ZVAppDelegate::sharedSingleton()->setServices(services);

        portal().answer("getAccountBalance", Answer::ok({{"balance", "80.00"}}));
        // The rows carry the tags 1000 and 1001 in this order, so tag 1001 is G2 at 1.115.
        portal().answer(
            "getGoodsList",
            Answer::ok(
                {{"goodsList",
                  Json::array(
                      {{{"goodsID", "G1"}, {"goodsName", "基本包"}, {"goodsPrices", "10"}, {"goodsDes", "一个月"}},
                       {{"goodsID", "G2"},
                        {"goodsName", "高清包"},
                        {"goodsPrices", "1.115"},
                        {"goodsDes", "高清频道"}}})}}));
        portal().answer(
            "getOrderFromBoss",
            Answer::ok({{"orderID", "A17"}, {"totalPrice", "3.35"}, {"encryptKey", "K"}, {"passThrough", "PT"}}));
        portal().answer("payByBalance", Answer::ok());
        // The passThrough GW differs from the PT of the order, which lets a test see which of the
        // two a card payment carries. The list of debit banks comes first and that of credit banks
        // second.
        portal().answer("payByOnline", Answer::ok({{"passThrough", "GW"},
                                                   {"usedList", Json::array({{{"bankCodeUsed", "0102"},
                                                                              {"bankCardTypeUsed", "0"},
                                                                              {"bankAccount", "622202******0123"},
                                                                              {"bindId", "B9"}}})},
                                                   {"bankCardTypeList", Json::array({{{"bankList", kDebitBanks}},
                                                                                     {{"bankList", kCreditBanks}}})}}));
        portal().answer("getOrderList", Answer::ok({{"orderList", Json::array({waitingOrder("B9")})}}));
        portal().answer("getRSASign", Answer::ok({{"payInfo", "partner=\"2088\"&out_trade_no=\"B9\"&sign=\"x\""}}));
        core::NotificationCenter::defaultCenter().addObserver(this, kNoticePurcharseSuccess,
                                                              [this](const core::Notification&) { ++announced; });
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        presenter = ui::create<ui::ViewController>();
        nav = ui::create<ZVUINavigationController>(presenter);
        window->setRootViewController(nav);
        driver.settle();
    }
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        sdk::PaymentSdk::shared().resetForTests();
        // Settings outlive the test, so those set for the SDK are taken out again here.
        core::settings::set("pay.sdk.partner", nullptr);
        core::settings::set("pay.sdk.platformPublicKey", nullptr);
        ZVPurchasePageFactory::install(std::nullopt);
        ZVPayServices::install(nullptr);
        ZVPaymentGuard::shared().resetForTests();
        sheet.reset();
        window.reset();
        nav.reset();
        presenter.reset();
        ZVProgressHud::resetSharedSingleton();
        ShellTest::TearDown();
    }
    void open(std::shared_ptr<Sheet> s) {
        sheet = std::move(s);
        presenter->presentViewController(sheet, false);
        settle();
    }
    // Runs the requests and their replies, the 0.5 s moves and the notices.
    void settle(double seconds = 2.5) {
        for (int i = 0; i < 3; ++i) {
            driver.settle();
            pump();
        }
        driver.advance(seconds);
        pump();
        driver.settle();
    }
    // The sheet holds its pages as plain views, so the tests need the real type to reach their
    // fields. A page of another type is reported here as a failure and comes back as null.
    template <class Page>
    std::shared_ptr<Page> page(const std::shared_ptr<ui::View>& v) {
        auto p = std::dynamic_pointer_cast<Page>(v);
        EXPECT_TRUE(p) << "not the built page";
        return p;
    }
    // A tap needs the field on screen, so a scrolled form is moved first. The tap gives the field
    // the focus, and it is cleared before typing so that the new text replaces the old instead of
    // following it. An ASSERT that fails here leaves this helper only, and the test goes on.
    void type(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(field->superview()))
            scroll->scrollRectToVisible(field->frame(), false);
        ASSERT_TRUE(driver.tap(field)) << field->identifier();
        field->setText("");
        ASSERT_TRUE(driver.type(text));
    }
    // The result tells whether the tap was delivered; a test that taps a disabled button on
    // purpose ignores it.
    bool tapIn(const std::shared_ptr<ui::View>& control) {
        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(control->superview()))
            scroll->scrollRectToVisible(control->frame(), false);
        return driver.tap(control);
    }
    std::string resultText() { return sheet->payResultView->labelResultStatus->text(); }

    FakeCardGateway gateway;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    std::shared_ptr<ZVUINavigationController> nav;
    std::shared_ptr<Sheet> sheet;
    int announced = 0;
};

// E1: goods, the whole price from the balance, the confirmation, a balance payment.
TEST_F(PurchaseRoadsTest, GoodsPaidFromTheBalance) {
    open(Sheet::initWithProgramID("C7"));
    auto goods = page<ZVChooseProductView>(sheet->productView);
    ASSERT_EQ(goods->goodsList().size(), 2u);
    EXPECT_EQ(goods->balanceLabel->text(), "账户余额：\uFFE580.00");
    ASSERT_TRUE(driver.tap(goods->scrollView->viewWithTag(1001)));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 1);
    auto confirm = page<ZVChooseProductCountView>(sheet->productCountView);
    // Three pieces at 1.115 make 3.345, which the page shows rounded up as 3.35. Return ends the
    // typing before the price is read.
    type(confirm->productCount, "3");
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(confirm->productPrice->text(), "\uFFE53.35");
    settle();
    ASSERT_TRUE(driver.tap(confirm->btnBalance));
    settle();
    // The whole price is entered as the balance part, so nothing remains to pay online and the
    // order goes out with payType 0.
    type(confirm->balanceField, "3.35");
    ASSERT_TRUE(driver.pressReturn());
    settle();
    ASSERT_TRUE(driver.tap(confirm->btnPay));
    // A payment from the balance asks first, and the order is requested after 确定. The purchase in
    // the next test uses no balance and needs no such answer.
    ASSERT_EQ(ui::DialogBase::visibleDialogs().size(), 1u);
    ASSERT_TRUE(driver.tapText("确定"));
    settle();
    auto order = portal().lastRequest("getOrderFromBoss")->parameters().value();
    EXPECT_EQ(order["payType"], "0");
    EXPECT_EQ(order["count"], "3");
    EXPECT_EQ(order["priceBalance"], "3.35");
    EXPECT_EQ(portal().requestsFor("payByBalance").size(), 1u);
    EXPECT_EQ(sheet->currentPosition(), 5);
    EXPECT_EQ(resultText(), "您已成功付款");
    EXPECT_EQ(announced, 1);
}

// E7 (ordering): two taps on "立即购买" while the order is requested give one order.
TEST_F(PurchaseRoadsTest, TwoBuysWhileTheOrderIsRequestedGiveOneOrder) {
    open(Sheet::initWithProgramID("C7"));
    auto goods = page<ZVChooseProductView>(sheet->productView);
    ASSERT_TRUE(driver.tap(goods->scrollView->viewWithTag(1000)));
    settle();
    auto confirm = page<ZVChooseProductCountView>(sheet->productCountView);
    ASSERT_TRUE(driver.tap(confirm->btnPay));
    // Only the driver settles here, not the fixture's settle(), so the order's reply has not been
    // pumped through when the second attempt comes.
    driver.settle();
    confirm->onHitBtnPay();  // even a tap that got past the disabled look
    settle();
    EXPECT_EQ(portal().requestsFor("getOrderFromBoss").size(), 1u);
}

// E2 and E7 (card): a mixed order by a bound debit card, its code and payment
// at the gateway, the result, the confirmation, the pay record and the lock.
TEST_F(PurchaseRoadsTest, AMixedOrderPaidByABoundCard) {
    // The order takes the road of a portal reply, through toOrderInfo. Its payType 9 opens the
    // sheet on the pay-method page, with no earlier page to go back to.
    open(Sheet::initWithOrder(ZVPayUtil::toOrderInfo(waitingOrder("B9"))));
    EXPECT_EQ(sheet->currentPosition(), 2);
    auto method = page<ZVPaymentMethodView>(sheet->payMethodView);
    EXPECT_TRUE(method->btnPrev->isHidden());
    EXPECT_EQ(method->labGoodPrice->text(), "\uFFE510.00");
    ASSERT_TRUE(driver.tap(method->btnTrossel));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 3);
    auto cards = page<ZVChooseFastPayCardView>(sheet->chooseBankCardView);
    std::shared_ptr<ZVBankCardCellView> card;
    // The list mixes card cells with other views, so the cell is found by its type. The portal's
    // reply holds one bound card.
    for (auto& v : cards->scrollView->subviews())
        if (auto c = std::dynamic_pointer_cast<ZVBankCardCellView>(v)) card = c;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->labelBankName->text(), "工商银行");
    ASSERT_TRUE(driver.tap(card));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 4);
    auto form = page<ZVFastPayView>(sheet->bankFastPayView);
    // The portal sends 622202******0123. The form keeps the first six and the last four digits and
    // draws twelve stars in groups between them.
    EXPECT_EQ(form->bankCardNumber->text(), "622202**** **** **** 0123");
    ASSERT_TRUE(tapIn(form->btnSendMessage));
    settle();
    type(form->textVerifyCode, "654321");
    // Background work is held so that the first payment cannot finish between the two taps. The
    // second tap then meets a button that is still waiting for its reply.
    core::dispatch::setHoldGlobalWork(true);
    ASSERT_TRUE(tapIn(form->btnPay));
    tapIn(form->btnPay);  // disabled until the reply
    settle();
    auto requests = gateway.requests();
    // One request for the code and one payment: the second tap added nothing.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].tradeCode(), "IFY0002");
    EXPECT_EQ(requests[1].tradeCode(), "IFZ0002");
    for (const auto& r : requests) EXPECT_TRUE(r.accepted()) << r.rawQuery;
    // The value comes from the reply to payByOnline and not from the order, whose own passThrough
    // is PT.
    EXPECT_EQ(requests[1].value("passThrough"), "GW");
    EXPECT_EQ(requests[1].value("bindId"), "B9");
    EXPECT_EQ(sheet->currentPosition(), 5);
    EXPECT_EQ(resultText(), "您已成功付款");
    // The result page is already up, while the announcement and the lock are read after six more
    // seconds of virtual time. That also gives a second announcement time to show itself.
    settle(6);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(ZVOrderPayRecord::isLocked("B9"));

    // The same order again is refused before anything is sent.
    form->onHitBtnPay();
    // No settle() is needed before this check, because the refusal is shown within the call
    // itself.
    EXPECT_EQ(ZVProgressHud::sharedSingleton()->status(), "该订单已支付");
    EXPECT_EQ(gateway.requestsOf("IFZ0002").size(), 1u);
}

// E3: a new card chosen through the picker pays with a Chinese name; a refused
// code reaches the result page.
TEST_F(PurchaseRoadsTest, ANewCardThroughThePicker) {
    open(Sheet::initWithOrder(ZVPayUtil::toOrderInfo(waitingOrder("B9"))));
    ASSERT_TRUE(driver.tap(page<ZVPaymentMethodView>(sheet->payMethodView)->btnTrossel));
    settle();
    auto cards = page<ZVChooseFastPayCardView>(sheet->chooseBankCardView);
    ASSERT_TRUE(driver.tap(cards->btnAddCard));
    settle();
    EXPECT_EQ(sheet->currentPosition(), 4);
    auto form = page<ZVPayView>(sheet->addBankCardView);
    // For an order the form starts with a credit bank, so the switch to a debit card below changes
    // the type, the bank and the fields.
    EXPECT_EQ(form->btnBank->currentTitle(), "招商银行");
    // The form writes the price with U+00A5, while the goods, confirm and pay-method pages use
    // U+FFE5. The signs look alike but do not compare equal.
    EXPECT_EQ(form->labelPrice->text(), "\u00A510.00");

    ASSERT_TRUE(tapIn(form->btnCardType));
    settle();
    // The picker takes the same position, 5, as the result page. After a choice the scroll offset
    // is checked instead, and four widths mean the form at position 4.
    EXPECT_EQ(sheet->currentPosition(), 5);
    auto picker = page<ZVPickerView>(sheet->pickerView);
    EXPECT_EQ(picker->labelTitle->text(), "请选择卡类型");
    ASSERT_TRUE(driver.tap(picker->tableView->cellForRow({0, 1})));  // "储蓄卡"
    settle();
    EXPECT_EQ(sheet->scrollView->contentOffset().x, 4 * sheet->view()->bounds().size.width);  // back on the form
    EXPECT_EQ(form->btnCardType->currentTitle(), "储蓄卡");
    // Changing the card type also changes the bank: 招商银行 is not in the debit list, so the first
    // debit bank takes its place. The CVN field is hidden for this type.
    EXPECT_EQ(form->btnBank->currentTitle(), "工商银行");
    EXPECT_TRUE(form->textCVN->isHidden());
    ASSERT_TRUE(tapIn(form->btnBank));
    settle();
    // The same picker now lists the debit banks, and its second row has the code 0105, which the
    // payment request must carry.
    ASSERT_TRUE(driver.tap(picker->tableView->cellForRow({0, 1})));  // "建设银行"
    settle();
    EXPECT_EQ(form->btnBank->currentTitle(), "建设银行");
    paytest::drawPicture(*picker, "pay-picker-banks.png");

    type(form->textName, "李昇");
    type(form->textIdNum, "11010519491231002X");
    type(form->textBankAccount, "6222021234567890123");
    type(form->textMobilePhone, "13800138000");
    ASSERT_TRUE(tapIn(form->btnSendMessage));
    settle();
    type(form->textVerifyCode, "654321");
    // Only the payment of a new card is scripted to fail, and this has to stand before the tap
    // that sends it. The request for the code is a different trade code and keeps its usual
    // answer.
    gateway.script("IFZ0001", FakeCardGateway::reply({{"result", "310040004"}, {"payId", "P7"}}));
    ASSERT_TRUE(tapIn(form->btnPay));
    settle();
    auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].tradeCode(), "IFY0001");
    EXPECT_EQ(requests[1].tradeCode(), "IFZ0001");
    for (const auto& r : requests) EXPECT_TRUE(r.accepted()) << r.rawQuery;
    EXPECT_EQ(requests[1].value("name"), "李昇");
    EXPECT_EQ(requests[1].value("bankCode"), "0105");
    EXPECT_EQ(requests[1].value("bankCardType"), "0");
    // The page shows the gateway's code followed by a text. An order refused like this is not
    // announced as bought.
    EXPECT_EQ(resultText(), "310040004:银行支付失败");
    EXPECT_EQ(announced, 0);
}

// E4: the payment SDK from the pay-method page, answered by a signed URL return.
TEST_F(PurchaseRoadsTest, ThePaymentSdkFromThePayMethodPage) {
    open(Sheet::initWithOrder(ZVPayUtil::toOrderInfo(waitingOrder("B9"))));
    ASSERT_TRUE(driver.tap(page<ZVPaymentMethodView>(sheet->payMethodView)->btnAliPay));
    settle();
    auto pending = sdk::PaymentSdk::shared().pending();
    ASSERT_TRUE(pending);
    // The portal's payInfo has to reach the SDK character for character, since it carries its own
    // signature and a changed character would no longer match it.
    EXPECT_EQ(pending->orderString, "partner=\"2088\"&out_trade_no=\"B9\"&sign=\"x\"");
    // The payment stays pending until this answer, which returns as a URL through the opener and
    // the app delegate.
    ASSERT_TRUE(sdk::PaymentSdk::shared().answerByUrlReturn("9000"));
    settle(6);
    EXPECT_EQ(resultText(), "您已成功付款");
    EXPECT_EQ(announced, 1);
}

// E6: my orders pays a waiting order on the pay-method page without back, and
// refuses it for 60 s after its pay record.
TEST_F(PurchaseRoadsTest, MyOrdersPaysAWaitingOrder) {
    auto orders = ui::create<ZVMyOrderViewController>("我的订单", "pc_icon_order_1.png");
    auto ordersNav = ui::create<ZVUINavigationController>(orders);
    // The order list gets its own navigation controller as root, so the sheet is presented from
    // there and has to be fetched from it below instead of through open().
    window->setRootViewController(ordersNav);
    settle();
    ASSERT_EQ(orders->arrOrderListWaitingPay.size(), 1u);
    auto row = std::dynamic_pointer_cast<ZVOrderTableViewCell>(orders->waitingTable->cellForRow({0, 0}));
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver.tap(row->payButton));
    ASSERT_TRUE(driver.tapText("确定"));
    settle();
    sheet = std::dynamic_pointer_cast<Sheet>(ordersNav->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->currentPosition(), 2);
    EXPECT_TRUE(sheet->payMethodView->btnPrev->isHidden());

    // The record is dated back against the wall clock, so no waiting is needed. At 30 seconds it
    // is within the limit and the payment is refused.
    ZVOrderPayRecord::save("B9", core::nowWall() - 30);
    orders->onHitPayButton(orders->arrOrderListWaitingPay[0]);
    EXPECT_EQ(ZVProgressHud::sharedSingleton()->status(), "订单正在处理，请稍后付款");
    // Saving under the same id replaces the record. At 61 seconds the limit has just passed, and
    // cancelling gets as far as its question.
    ZVOrderPayRecord::save("B9", core::nowWall() - 61);
    orders->onHitCancleButton(orders->arrOrderListWaitingPay[0]);
    EXPECT_EQ(ui::DialogBase::visibleDialogs().size(), 1u);
}

// E5: recharges from the goods page, by recharge card and by a new debit card;
// the new balance reaches both pages that show it.
TEST_F(PurchaseRoadsTest, RechargesByCardPasswordAndByBankCard) {
    // The new balance is part of this reply: 80.00 and the card's 50 make 130.00.
    portal().answer("recharge", Answer::ok({{"cardMoney", "50"}, {"balance", "130.00"}}));
    portal().answer("rechargeOnline", Answer::ok({{"orderID", "R1"},
                                                  {"totalPrice", "50.00"},
                                                  {"encryptKey", "K"},
                                                  {"passThrough", "PT"},
                                                  {"orderDate", "20260101000000"}}));
    // The only bound card here has type 1, a credit card, so the card page has one to leave out.
    portal().answer(
        "payByOnline",
        Answer::ok({{"passThrough", "GW"},
                    {"usedList", Json::array({{{"bankCodeUsed", "0301"},
                                               {"bankCardTypeUsed", "1"},
                                               {"bankAccount", "4392******7777"},
                                               {"bindId", "C1"}}})},
                    {"bankCardTypeList", Json::array({{{"bankList", kDebitBanks}}, {{"bankList", kCreditBanks}}})}}));
    open(Sheet::initWithProgramID("C7"));
    auto goods = page<ZVChooseProductView>(sheet->productView);
    // The confirm page exists from the start although it is not on show, so its balance can be
    // read while the recharge page is open.
    auto confirm = page<ZVChooseProductCountView>(sheet->productCountView);
    ASSERT_TRUE(driver.tap(goods->rechargeBtn));
    settle();
    auto recharge = sheet->rechargeView;
    // The right button chooses the recharge by card password, and the left one, used further down,
    // the recharge by bank card.
    ASSERT_TRUE(driver.tap(recharge->rightButton));
    type(recharge->textFieldPassword, "7788123");
    ASSERT_TRUE(driver.tap(recharge->btnPay));
    settle();
    EXPECT_EQ(portal().requestsFor("recharge").size(), 1u);
    EXPECT_EQ(goods->balanceLabel->text(), "账户余额：\uFFE5130.00");
    EXPECT_EQ(confirm->balance(), "130.00");

    ASSERT_TRUE(driver.tap(recharge->leftButton));
    type(recharge->textFieldAmount, "50");
    ASSERT_TRUE(driver.tap(recharge->btnPay));
    settle();
    // A recharge goes straight to the card page at position 3 and passes over the pay-method page.
    EXPECT_EQ(sheet->currentPosition(), 3);
    auto cards = page<ZVChooseFastPayCardView>(sheet->chooseBankCardView);
    for (auto& v : cards->scrollView->subviews())  // a recharge offers no credit card
        EXPECT_FALSE(std::dynamic_pointer_cast<ZVBankCardCellView>(v));
    ASSERT_TRUE(driver.tap(cards->btnAddCard));
    settle();
    auto form = page<ZVPayView>(sheet->addBankCardView);
    // A recharge starts the form on a debit card and the first debit bank, where the form of an
    // order began with 招商银行.
    EXPECT_EQ(form->btnCardType->currentTitle(), "储蓄卡");
    EXPECT_EQ(form->btnBank->currentTitle(), "工商银行");
    type(form->textName, "张三");
    type(form->textIdNum, "110105194912310021");
    type(form->textBankAccount, "6222021234567890123");
    type(form->textMobilePhone, "13800138000");
    ASSERT_TRUE(tapIn(form->btnSendMessage));
    settle();
    type(form->textVerifyCode, "123456");
    ASSERT_TRUE(tapIn(form->btnPay));
    settle();
    auto requests = gateway.requestsOf("IFZ0001");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].accepted()) << requests[0].rawQuery;
    // The gateway is given the id of the recharge order as its requestId, so R1 from
    // rechargeOnline has to arrive here.
    EXPECT_EQ(requests[0].value("requestId"), "R1");
    EXPECT_EQ(requests[0].value("bankCardType"), "0");
    // The raw query is searched because a decoded value would not show the encoding. Two
    // characters make four escaped bytes in the gateway's character set, where UTF-8 would need
    // six.
    EXPECT_NE(requests[0].rawQuery.find("name=%D5%C5%C8%FD"), std::string::npos);
    EXPECT_EQ(resultText(), "您已成功付款");
}

}  // namespace
