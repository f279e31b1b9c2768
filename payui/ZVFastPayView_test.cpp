// The bound-card form as a person uses it, against the fake card gateway.
#include "payui/ZVFastPayView.h"

#include "foundation/ZVProgressHud.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPaymentGuard.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/testing/TestSupport.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/FakeCardGateway.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using zvtest::FakeCardGateway;

// Runs the form against a gateway that answers inside the test. The notification center, the
// notice singleton and the payment guard outlive a single test, so they are reset both before and
// after it; state left in them would leak into the next one.
class FastPayViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        core::NotificationCenter::defaultCenter().reset();
        ZVProgressHud::resetSharedSingleton();
        ZVPaymentGuard::shared().resetForTests();
        ASSERT_TRUE(gateway.start());
        gateway.installSettings();
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::string("user1"));
        // Counts the payment notifications, so a test can tell one payment from two.
        core::NotificationCenter::defaultCenter().addObserver(this, kNoticeSendePayRequest,
                                                              [this](const core::Notification&) { ++payNotices; });
        form = ui::create<ZVFastPayView>(ui::Rect(0, 0, 320, 568));
        window->addSubview(form);
        form->setRequestID("A17", "12.50", "pt1");
    }
    void TearDown() override {
        // The hold is lifted and the work finished before the form goes, so a test that ended
        // early leaves nothing running for the next.
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::waitForGlobalWork(30);
        form.reset();
        ZVProgressHud::resetSharedSingleton();
        ZVPaymentGuard::shared().resetForTests();
        core::NotificationCenter::defaultCenter().reset();
        UiTest::TearDown();
    }
    void chooseCard(const std::string& type) {
        form->reloadBankName(std::string("工商银行"), type, "0102", "**** **** **** 0123", "B9");
    }
    std::string hud() {
        auto h = ZVProgressHud::sharedSingleton();
        return h->kind() == ZVProgressHud::Kind::None ? "" : h->status();
    }
    ZVProgressHud::Kind hudKind() { return ZVProgressHud::sharedSingleton()->kind(); }
    // A notice covers the page until it goes; a person waits for it.
    void waitForNotice() { core::RunLoop::main().runFor(2.5); }
    // Taps the field first to give it the focus, then clears it, so the typed keys are the whole
    // text.
    void type(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        ASSERT_TRUE(driver.tap(field));
        field->setText("");
        ASSERT_TRUE(driver.type(text));
    }
    // Taps "点击发送" and waits for the gateway's reply.
    void sendCode() {
        ASSERT_TRUE(driver.tap(form->btnSendMessage));
        // The progress notice stands until the reply, so its end marks the answer, good or bad;
        // what came back is for the caller to check.
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return hudKind() != ZVProgressHud::Kind::Progress; }, 30));
    }

    zvtest::PortalTestEnvironment env;
    FakeCardGateway gateway;
    std::shared_ptr<ZVFastPayView> form;
    int payNotices = 0;
};

// Takes one form through credit, debit, credit and an unknown type, since each choice has to undo
// or keep what the one before it set.
TEST_F(FastPayViewTest, CreditRowsAndThePayButtonsPlaceFollowTheCardType) {
    form->setRequestID("A17", "12.50", "pt1");
    EXPECT_EQ(form->labelRequest->text(), "订单号: A17");
    EXPECT_EQ(form->labelPrice->text(), "\u00A512.50");
    chooseCard("1");
    EXPECT_EQ(form->labelBankCardType->text(), "信用卡");
    EXPECT_FALSE(form->textCVNCode->isHidden());
    EXPECT_EQ(form->btnPay->frame().minY(), form->validDateLable->frame().maxY() + 40);
    form->textCVNCode->setText("123");
    paytest::drawPicture(*form, "pay-boundcard-credit.png");

    chooseCard("0");
    EXPECT_EQ(form->labelBankCardType->text(), "储蓄卡");
    EXPECT_TRUE(form->textCVNCode->isHidden());
    EXPECT_TRUE(form->yearLable->isHidden());
    EXPECT_EQ(form->btnPay->frame().minY(), form->labelVerifyCode->frame().maxY() + 40);
    chooseCard("1");
    EXPECT_EQ(form->textCVNCode->text(), "123");  // kept while hidden

    chooseCard("7");  // neither: label and rows stay as they were
    EXPECT_EQ(form->labelBankCardType->text(), "信用卡");
    EXPECT_FALSE(form->textCVNCode->isHidden());
}

// The whole way of a debit card: code, countdown, payment and the end of the lock. With type "0"
// no CVN or expiry is filled in.
TEST_F(FastPayViewTest, DebitCardCodeThenPaymentReachTheGateway) {
    chooseCard("0");
    sendCode();
    EXPECT_EQ(hud(), "短信已发送，请查收");
    EXPECT_TRUE(form->isCountingDown());
    EXPECT_EQ(form->labelSendMsgCountDown->text(), "120");
    EXPECT_FALSE(form->labelSendMsgCountDown->isHidden());
    clock->advance(0);
    core::RunLoop::main().runFor(1);
    EXPECT_EQ(form->labelSendMsgCountDown->text(), "119");
    EXPECT_TRUE(form->btnSendMessage->isHidden());
    paytest::drawPicture(*form, "pay-boundcard-countdown.png");

    type(form->textVerifyCode, "654321");
    ASSERT_TRUE(driver.tap(form->btnPay));
    EXPECT_FALSE(form->btnPay->isEnabled());
    EXPECT_EQ(hud(), "正在支付");
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return form->btnPay->isEnabled(); }, 30));
    EXPECT_EQ(payNotices, 1);
    auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The code request has to come first, since the payment sends on the IDs it returned.
    EXPECT_EQ(requests[0].tradeCode(), "IFY0002");
    EXPECT_EQ(requests[1].tradeCode(), "IFZ0002");
    for (const auto& r : requests) EXPECT_TRUE(r.accepted()) << r.rawQuery;
    EXPECT_EQ(requests[1].value("randomCode"), "654321");
    EXPECT_EQ(requests[1].value("passThrough"), "pt1");
    EXPECT_EQ(requests[1].value("userIdIdentity"), "user1");

    // The lock runs out on its own.
    core::RunLoop::main().runFor(119);
    // One second ran above and 119 here, which make up the 120 of kResendSeconds.
    EXPECT_FALSE(form->isCountingDown());
    EXPECT_TRUE(form->btnSendMessage->isEnabled());
    EXPECT_FALSE(form->btnSendMessage->isHidden());
    EXPECT_TRUE(form->labelSendMsgCountDown->isHidden());
}

// A refusal may come from the form or from the gateway client; in neither case may a request go
// out or the lock start.
TEST_F(FastPayViewTest, RefusedInputsSendNothingAndStartNoLock) {
    struct Case {
        const char* type;
        const char* cvn;
        const char* month;
        const char* year;
        const char* message;
    };
    // Each of the first three rows leaves one field empty and expects the message for it. Type "2"
    // passes the form's own check, which looks at type "1" only, and is refused by the client.
    const Case cases[] = {
        {"1", "", "12", "27", "请输入CVN码"},
        {"1", "123", "", "27", "请输入月份"},
        {"1", "123", "12", "", "请输入年份"},
        {"2", "", "", "", "银行卡类型不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The notice of the case before covers the button and has to go before the next tap.
        waitForNotice();
        form->reloadBankName(std::string("工商银行"), c.type, "0102", "**** 0123", "B9");
        form->textCVNCode->setText(c.cvn);
        form->monthTextField->setText(c.month);
        form->yearTextField->setText(c.year);
        ASSERT_TRUE(driver.tap(form->btnSendMessage));
        EXPECT_EQ(hud(), c.message);
        EXPECT_FALSE(form->isCountingDown());
        EXPECT_TRUE(form->btnSendMessage->isEnabled());
    }
    EXPECT_TRUE(gateway.requests().empty());

    // A credit card with all three gets its code; a debit card needs none of them.
    form->reloadBankName(std::string("工商银行"), "1", "0102", "**** 0123", "B9");
    form->textCVNCode->setText("123");
    form->monthTextField->setText("12");
    form->yearTextField->setText("27");
    waitForNotice();
    sendCode();
    ASSERT_EQ(gateway.requests().size(), 1u);
    // Year 27 and month 12 join to 2712.
    EXPECT_EQ(gateway.requests()[0].value("validDate"), "2712");
    EXPECT_TRUE(gateway.requests()[0].accepted());
}

// Codes of 0, 5 and 7 digits fail on length. The six-digit one gets past that and fails because no
// SMS was requested, so randomValidateID_ is empty.
TEST_F(FastPayViewTest, PaymentNeedsSixDigitsAndASuccessfulCode) {
    chooseCard("0");
    struct Case {
        const char* code;
        const char* message;
    };
    for (const Case& c :
         {Case{"", "短信验证码输入不正确，只能为6位数字"}, Case{"12345", "短信验证码输入不正确，只能为6位数字"},
          Case{"1234567", "短信验证码输入不正确，只能为6位数字"}, Case{"123456", "短信验证码错误"}}) {
        SCOPED_TRACE(c.code);
        waitForNotice();
        form->textVerifyCode->setText(c.code);
        ASSERT_TRUE(driver.tap(form->btnPay));
        EXPECT_EQ(hud(), c.message);
    }
    EXPECT_TRUE(gateway.requests().empty());
}

// A first code succeeds so that there are IDs to forget; the second fails, and payment must then
// stop even with a well-formed code.
TEST_F(FastPayViewTest, AFailedCodeReplyReleasesTheLockAndForgetsTheIds) {
    chooseCard("0");
    sendCode();
    ASSERT_FALSE(form->randomValidateID().empty());
    // One second past the 120 of the lock, so the button can be tapped again.
    core::RunLoop::main().runFor(121);
    gateway.script("IFY0002", FakeCardGateway::reply({{"result", "310040004"}}));
    sendCode();
    EXPECT_EQ(hud(), "310040004:银行支付失败");
    EXPECT_FALSE(form->isCountingDown());
    EXPECT_TRUE(form->btnSendMessage->isEnabled());
    EXPECT_FALSE(form->btnSendMessage->isHidden());
    EXPECT_TRUE(form->labelSendMsgCountDown->isHidden());
    EXPECT_TRUE(form->randomValidateID().empty());
    EXPECT_TRUE(form->tradeID().empty());
    waitForNotice();
    form->textVerifyCode->setText("654321");
    ASSERT_TRUE(driver.tap(form->btnPay));
    // The six digits pass the first check, so this message shows that the emptied ID stopped the
    // payment.
    EXPECT_EQ(hud(), "短信验证码错误");
    EXPECT_EQ(gateway.requestsOf("IFZ0002").size(), 0u);
}

// Holding the global work keeps a request unanswered, so the second tap surely comes while the
// first is pending.
TEST_F(FastPayViewTest, TwoTapsOnPayGiveOnePaymentAndTwoOnSendOneCode) {
    chooseCard("0");
    core::dispatch::setHoldGlobalWork(true);
    ASSERT_TRUE(driver.tap(form->btnSendMessage));
    // The result is not checked, as the progress notice may keep this tap from landing; the direct
    // call below reaches the lock check in any case.
    driver.tap(form->btnSendMessage);
    form->onHitBtnSendMessage();  // even a tap that got through the notice
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
    EXPECT_EQ(hud(), "一分钟内只能获取一次短信，请等待");
    core::dispatch::runHeldGlobalWork();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !form->randomValidateID().empty(); }, 30));
    waitForNotice();

    form->textVerifyCode->setText("654321");
    ASSERT_TRUE(driver.tap(form->btnPay));
    EXPECT_FALSE(form->btnPay->isEnabled());
    driver.tap(form->btnPay);
    // The SMS request has already run, so the one piece of held work is the payment.
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
    core::dispatch::setHoldGlobalWork(false);
    core::dispatch::runHeldGlobalWork();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return form->btnPay->isEnabled(); }, 30));
    EXPECT_EQ(gateway.requestsOf("IFY0002").size(), 1u);
    EXPECT_EQ(gateway.requestsOf("IFZ0002").size(), 1u);
    EXPECT_EQ(payNotices, 1);
    // Paid: a new attempt for the order is refused before anything is sent.
    ASSERT_TRUE(driver.tap(form->btnPay));
    // The notice is there right after the tap, with no wait for a reply, and the request count
    // below stays at one.
    EXPECT_EQ(hud(), "该订单已支付");
    EXPECT_EQ(gateway.requestsOf("IFZ0002").size(), 1u);
}

// The lock belongs to the page and not to the card, so choosing another card must not open the way
// to a second SMS.
TEST_F(FastPayViewTest, AnotherCardKeepsTheLockAndEmptiesTheCode) {
    chooseCard("0");
    sendCode();
    form->textVerifyCode->setText("654321");
    form->reloadBankName(std::string("建设银行"), "0", "0105", "**** 9999", "B10");
    EXPECT_TRUE(form->isCountingDown());
    EXPECT_EQ(form->textVerifyCode->text(), "");
    EXPECT_EQ(form->bankCardNumber->text(), "**** 9999");
}

}  // namespace
