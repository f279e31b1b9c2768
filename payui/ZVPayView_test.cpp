// The new-card form as a person uses it, against the fake card gateway.
#include "payui/ZVPayView.h"

#include "foundation/ZVProgressHud.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPaymentGuard.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/testing/TestSupport.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/FakeCardGateway.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using zvtest::FakeCardGateway;

// Two entries share the name 工商银行, with codes 0102 and 0199, so turning the button's title back
// into a code is ambiguous. The form takes the last match, which is why 0199 is expected in the
// code request further down.
const core::Json kBanks = core::Json::array({{{"bankCode", "0102"}, {"bankName", "工商银行"}},
                                             {{"bankCode", "0105"}, {"bankName", "建设银行"}},
                                             {{"bankCode", "0199"}, {"bankName", "工商银行"}}});

// Each test starts with a credit-card form for order A17, already placed in a window and pointed
// at the fake gateway. Payment notices are only counted, while picker requests are kept in tap
// order so that a test can read their contents.
class PayViewTest : public ui::testing::UiTest {
protected:
    // The notification center, the HUD and the payment guard are process-wide, so they are cleared
    // before the form exists. The observers must be added after the center's reset, which would
    // otherwise drop them.
    void SetUp() override {
        UiTest::SetUp();
        core::NotificationCenter::defaultCenter().reset();
        ZVProgressHud::resetSharedSingleton();
        ZVPaymentGuard::shared().resetForTests();
        ASSERT_TRUE(gateway.start());
        gateway.installSettings();
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::string("user1"));
        core::NotificationCenter::defaultCenter().addObserver(this, kNoticeSendePayRequest,
                                                              [this](const core::Notification&) { ++payNotices; });
        core::NotificationCenter::defaultCenter().addObserver(
            this, kNoticeShowPickerView, [this](const core::Notification& n) { pickerRequests.push_back(n.userInfo); });
        form = ui::create<ZVPayView>(ui::Rect(0, 0, 320, 548));
        window->addSubview(form);
        form->setProduct(nullptr, "P1", "A17", kBanks, "pt1", false);
        form->reloadPayInfo("12.50");
    }
    // This also has to clean up after a test that stopped at a failed ASSERT. The log sink goes
    // first because it may still point at a vector local to the test; the hold on background work
    // is lifted before waiting for that work, and the form is released only after the wait.
    void TearDown() override {
        core::log::resetSink();
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::waitForGlobalWork(30);
        form.reset();
        ZVProgressHud::resetSharedSingleton();
        ZVPaymentGuard::shared().resetForTests();
        core::NotificationCenter::defaultCenter().reset();
        UiTest::TearDown();
    }
    // Gives an empty string when no HUD is up, so an old status text can't satisfy a check for a
    // message.
    std::string hud() {
        auto h = ZVProgressHud::sharedSingleton();
        return h->kind() == ZVProgressHud::Kind::None ? "" : h->status();
    }
    ZVProgressHud::Kind hudKind() { return ZVProgressHud::sharedSingleton()->kind(); }
    // Lets the main loop run long enough for the notice on screen to go away. Without it, a check
    // expecting the same message twice in a row could pass on the earlier notice.
    void waitForNotice() { core::RunLoop::main().runFor(2.5); }
    // A credit card's inputs that pass every check.
    void fillCredit() {
        // The SMS code is left out, so tests that pay set it themselves. The ID ends in a small x,
        // which goes out as a capital X, and month 12 with year 27 goes out as 2712, year first.
        form->textName->setText("李昇");
        form->textIdNum->setText("11010519491231002x");
        form->textBankAccount->setText("6222021234567890123");
        form->textMobilePhone->setText("13800138000");
        form->textMonth->setText("12");
        form->textYear->setText("27");
        form->textCVN->setText("123");
    }
    // The form is taller than the screen: a person scrolls to the control first.
    bool tapIn(const std::shared_ptr<ui::View>& control) {
        // A child's frame is in its parent's coordinates, so it can be handed to the scroll view
        // only when the control is its direct child; other controls are tapped where they are.
        // Scrolling is not animated, so the control is in place before the tap.
        if (control->superview() == form->scrollView) form->scrollView->scrollRectToVisible(control->frame(), false);
        return driver.tap(control);
    }
    // Returns once the progress HUD has given way to the result, whether success or failure, and
    // leaves that notice showing. A failed ASSERT in here leaves only this helper, so callers go
    // on to check the state they need.
    void sendCode() {
        ASSERT_TRUE(tapIn(form->btnSendMessage));
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return hudKind() != ZVProgressHud::Kind::Progress; }, 30));
    }
    void pay() {
        ASSERT_TRUE(tapIn(form->btnPay));
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return form->btnPay->isEnabled(); }, 30));
    }

    // Members are destroyed in reverse order, so the gateway goes before the environment it was
    // started in.
    zvtest::PortalTestEnvironment env;
    FakeCardGateway gateway;
    std::shared_ptr<ZVPayView> form;
    int payNotices = 0;
    std::vector<core::UserInfo> pickerRequests;
};

TEST_F(PayViewTest, TheCardTypeDecidesTheRowsAndThePlaceOfEverythingBelow) {
    EXPECT_EQ(form->labelRequest->text(), "订单号: A17");
    EXPECT_EQ(form->labelPrice->text(), "\u00A512.50");
    EXPECT_EQ(form->btnBank->currentTitle(), "工商银行");
    EXPECT_EQ(form->labelBankAccount->text(), "信用卡号");
    EXPECT_FALSE(form->textCVN->isHidden());
    // Each row is measured from the bottom of the one above it, so the checks hold whatever the
    // row heights are. With a credit card the bind row follows the expiry row; with a debit card
    // it moves up to follow the mobile row.
    EXPECT_EQ(form->labelIfBind->frame().minY(), form->labelValidate->frame().maxY() + 20);
    EXPECT_EQ(form->labelVerifyCode->frame().minY(), form->labelIfBind->frame().maxY() + 20);
    EXPECT_EQ(form->btnPay->frame().minY(), form->labelVerifyCode->frame().maxY() + 20);
    EXPECT_EQ(form->btnSendMessage->frame().size.width, 70);
    fillCredit();
    paytest::drawPicture(*form, "pay-newcard-credit.png");

    form->chooseChuzhiCard();
    EXPECT_EQ(form->labelBankAccount->text(), "储蓄卡卡号");
    EXPECT_EQ(form->btnCardType->currentTitle(), "储蓄卡");
    for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{form->labelCVN, form->textCVN, form->textMonth,
                                                                    form->textYear, form->labelValidate})
        EXPECT_TRUE(v->isHidden());
    EXPECT_EQ(form->labelIfBind->frame().minY(), form->labelMobilePhone->frame().maxY() + 20);
    EXPECT_EQ(form->btnPay->frame().minY(), form->labelVerifyCode->frame().maxY() + 20);
    EXPECT_EQ(form->textCVN->text(), "123");  // kept while hidden
    paytest::drawPicture(*form, "pay-newcard-debit.png");

    // reloadPayInfo empties the typed texts; in a recharge the debit layout returns.
    form->chooseCreditCard();
    // The form was just switched back to credit and still holds the typed texts, so both the debit
    // title and the empty fields below must come from this reload.
    form->setProduct(nullptr, "P1", "R9", kBanks, "pt2", true);
    form->reloadPayInfo("50");
    EXPECT_EQ(form->btnCardType->currentTitle(), "储蓄卡");
    for (auto& f : {form->textName, form->textIdNum, form->textBankAccount, form->textMobilePhone, form->textCVN,
                    form->textMonth, form->textYear, form->textVerifyCode})
        EXPECT_EQ(f->text(), "");
    EXPECT_EQ(form->labelRequest->text(), "订单号: R9");
}

// Tags are not unique on this form: 1000 is both the ID-type button and the yes button, 1001 both
// the bank and the no button. A handler that went by tag alone could mistake one control for
// another.
TEST_F(PayViewTest, ListButtonsAskTheSheetForTheirListByThemselvesNotByTag) {
    // Differs from the title set up at the start, so the request below shows that the button's
    // current title is sent.
    form->btnBank->setTitle("建设银行");
    ASSERT_TRUE(tapIn(form->btnIdType));
    ASSERT_TRUE(tapIn(form->btnBank));
    ASSERT_TRUE(tapIn(form->btnCardType));
    // The back button carries the card-type button's tag once the sheet wires it.
    form->btnPrev->setTag(ZVPayView::kTagCardType);
    ASSERT_TRUE(tapIn(form->btnPrev));
    // Four taps but three requests: the back button asks for no list even with tag 1004.
    ASSERT_EQ(pickerRequests.size(), 3u);
    auto text = [](const core::UserInfo& i, const char* k) { return *core::infoGet<std::string>(i, k); };
    EXPECT_EQ(text(pickerRequests[0], kPayKeyType), "id");
    EXPECT_EQ(text(pickerRequests[0], kPayKeyTitle), "身份证");
    EXPECT_EQ(text(pickerRequests[1], kPayKeyType), "bank");
    EXPECT_EQ(text(pickerRequests[1], kPayKeyTitle), "建设银行");
    EXPECT_EQ(text(pickerRequests[1], kPayKeyTitleCardType), "信用卡");
    EXPECT_EQ(text(pickerRequests[2], kPayKeyType), "cardType");
    EXPECT_FALSE(*core::infoGet<bool>(pickerRequests[2], kPayKeyIsRecharge));
}

TEST_F(PayViewTest, TheCodeNeedsAMobileAndACardNumberOnly) {
    struct Case {
        const char* mobile;
        const char* card;
        const char* message;
    };
    // One input is wrong in each row: a mobile of 10 digits, one of 11 digits with a refused
    // prefix, and a card number of 14 digits.
    for (const Case& c : {Case{"1380013800", "6222021234567890123", "预留手机号输入不正确，只能为11位数字"},
                          Case{"19800138000", "6222021234567890123", "预留手机号输入不正确，只能为11位数字"},
                          Case{"13800138000", "62220212345678", "信用卡号输入不正确，只能为16位数字"}}) {
        SCOPED_TRACE(c.mobile);
        waitForNotice();
        form->textMobilePhone->setText(c.mobile);
        form->textBankAccount->setText(c.card);
        ASSERT_TRUE(tapIn(form->btnSendMessage));
        EXPECT_EQ(hud(), c.message);
        EXPECT_TRUE(form->btnSendMessage->isEnabled());
    }
    form->textMobilePhone->setText("1380013800");
    paytest::drawPicture(*form, "pay-newcard-error.png");
    EXPECT_TRUE(gateway.requests().empty());

    // Name, ID and CVN go out empty; the gateway accepts the request.
    waitForNotice();
    form->textMobilePhone->setText("13800138000");
    // 15 digits, the shortest card number the form accepts.
    form->textBankAccount->setText("622202123456789");
    sendCode();
    EXPECT_EQ(hud(), "短信已发送，请查收");
    ASSERT_EQ(gateway.requests().size(), 1u);
    const auto r = gateway.requests()[0];
    EXPECT_EQ(r.tradeCode(), "IFY0001");
    EXPECT_TRUE(r.accepted()) << r.rawQuery;
    EXPECT_EQ(r.value("name"), "");
    EXPECT_EQ(r.value("cvnCode"), "");
    EXPECT_EQ(r.value("bankCode"), "0199");  // the last bank of that name
    EXPECT_EQ(form->labelSendMsgCountDown->text(), "120");
    core::RunLoop::main().runFor(1);
    EXPECT_EQ(form->labelSendMsgCountDown->text(), "119");
    EXPECT_TRUE(form->btnSendMessage->isHidden());
    // One second has already passed, so this completes the 120 s lock; the button must then be
    // visible and enabled again.
    core::RunLoop::main().runFor(119);
    EXPECT_FALSE(form->isCountingDown());
    EXPECT_FALSE(form->btnSendMessage->isHidden());
    EXPECT_TRUE(form->btnSendMessage->isEnabled());
}

TEST_F(PayViewTest, PaymentChecksShowTheFirstFailure) {
    // Paying needs the IDs from a code reply. Without this request, rows meant to pass would stop
    // at the SMS code error instead of reaching the order guard.
    fillCredit();
    sendCode();
    ASSERT_FALSE(form->tradeID().empty());
    // A pointer to member lets a row name the one field it spoils, while the other fields keep
    // valid values.
    struct Case {
        std::shared_ptr<ui::TextField> ZVPayView::*field;
        const char* value;
        const char* message;  // "" passes every check
    };
    const char* kName = "开户名输入不正确，请检查，只能包含中文及·";
    const char* kId = "证件号输入不正确，请检查，只能为15或18位数字与x、X的组合";
    const char* kCard = "信用卡号输入不正确，只能为16位数字";
    const char* kMobile = "预留手机号输入不正确，只能为11位数字";
    const char* kCode = "短信验证码输入不正确，只能为6位数字";
    const char* kExpiry = "有效期输入不正确，请检查";
    const char* kCvn = "CVN码输入不正确，只能为3位数字";
    // Rows sit on both sides of a limit where there is one. Card numbers of 14 and 31 digits fail
    // while 15 and 30 pass; an ID of 16 digits fails while 15 passes; a name needs at least two
    // characters on each side of the separator, so 李·昇 fails and 阿凡·提提 passes.
    const Case cases[] = {
        {&ZVPayView::textName, "李", kName},
        {&ZVPayView::textName, "李昇李昇李昇", ""},  // two groups, the separator being optional
        {&ZVPayView::textName, "Li Sheng", kName},
        {&ZVPayView::textName, "李·昇", kName},
        {&ZVPayView::textName, "阿凡·提提", ""},
        {&ZVPayView::textIdNum, "1101051949123100", kId},
        {&ZVPayView::textIdNum, "110105194912310", ""},
        {&ZVPayView::textBankAccount, "62220212345678", kCard},
        {&ZVPayView::textBankAccount, "622202123456789", ""},
        {&ZVPayView::textBankAccount, "622202123456789012345678901234", ""},
        {&ZVPayView::textBankAccount, "6222021234567890123456789012345", kCard},
        {&ZVPayView::textMobilePhone, "12800138000", kMobile},
        {&ZVPayView::textVerifyCode, "12345", kCode},
        {&ZVPayView::textVerifyCode, "1234567", kCode},
        {&ZVPayView::textMonth, "00", ""},
        {&ZVPayView::textMonth, "13", kExpiry},
        {&ZVPayView::textYear, "09", kExpiry},
        {&ZVPayView::textYear, "40", kExpiry},
        {&ZVPayView::textYear, "", kExpiry},
        {&ZVPayView::textCVN, "12", kCvn},
        {&ZVPayView::textCVN, "1234", kCvn},
    };
    // Paying is checked here without sending: the tables' passing rows stop
    // at the guard of an order in flight.
    ZVPaymentGuard::shared().begin("A17");
    // The form is refilled for each row so that the previous row's bad value doesn't carry over,
    // and the row's own value is written last. An empty message stands for reaching the guard,
    // which is consulted only after the field checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " -> " + c.message);
        fillCredit();
        form->textVerifyCode->setText("654321");
        ((*form).*c.field)->setText(c.value);
        waitForNotice();
        ASSERT_TRUE(tapIn(form->btnPay));
        EXPECT_EQ(hud(), *c.message ? c.message : "支付处理中，请勿重复提交");
    }
    // A debit card checks neither expiry nor CVN.
    form->chooseChuzhiCard();
    // Fills the hidden credit fields too. The empty year and one-digit CVN set next would both
    // stop a credit card, so reaching the card number message, and then the guard, shows they are
    // skipped.
    fillCredit();
    form->textVerifyCode->setText("654321");
    form->textYear->setText("");
    form->textCVN->setText("1");
    form->textBankAccount->setText("62220212345678");
    waitForNotice();
    ASSERT_TRUE(tapIn(form->btnPay));
    EXPECT_EQ(hud(), "储蓄卡卡号输入不正确，只能为16位数字");
    form->textBankAccount->setText("6222021234567890123");
    waitForNotice();
    ASSERT_TRUE(tapIn(form->btnPay));
    EXPECT_EQ(hud(), "支付处理中，请勿重复提交");
    EXPECT_TRUE(gateway.requestsOf("IFZ0001").empty());
}

TEST_F(PayViewTest, AWholeRunReachesTheGatewaySignedAndLogsNoCardData) {
    std::vector<std::string> lines;
    core::log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    fillCredit();
    sendCode();
    waitForNotice();
    form->textVerifyCode->setText("654321");
    ASSERT_TRUE(tapIn(form->btnNo));
    EXPECT_EQ(form->isNeedBind(), "0");
    // Holding background work freezes the payment between the tap and the reply, so the disabled
    // button and the progress text can be checked without a race.
    core::dispatch::setHoldGlobalWork(true);
    ASSERT_TRUE(tapIn(form->btnPay));
    EXPECT_FALSE(form->btnPay->isEnabled());
    EXPECT_EQ(hud(), "正在支付");
    // The tap's result is ignored on purpose: what matters is that the held count stays at one, so
    // a second tap queues no second payment.
    tapIn(form->btnPay);
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
    paytest::drawPicture(*form, "pay-newcard-paying.png");
    core::dispatch::setHoldGlobalWork(false);
    core::dispatch::runHeldGlobalWork();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return form->btnPay->isEnabled(); }, 30));
    core::log::resetSink();

    ASSERT_EQ(gateway.requests().size(), 2u);
    const auto p = gateway.requests()[1];
    EXPECT_EQ(p.tradeCode(), "IFZ0001");
    EXPECT_TRUE(p.accepted()) << p.rawQuery;
    EXPECT_EQ(p.value("name"), "李昇");
    // The name travels as percent-encoded GBK. The second byte of 昇 is 4E, which is also the ASCII
    // letter N, and it is expected in escaped form like the others.
    EXPECT_NE(p.rawQuery.find("name=%C0%EE%95%4E"), std::string::npos);
    EXPECT_EQ(p.value("idNumber"), "11010519491231002X");
    EXPECT_EQ(p.value("isNeedBind"), "0");
    EXPECT_EQ(p.value("validDate"), "2712");
    EXPECT_EQ(p.value("passThrough"), "pt1");
    EXPECT_EQ(p.value("randomCode"), "654321");
    // The trade ID from the code reply is what ties the payment to the SMS code.
    EXPECT_EQ(p.value("tradeId"), form->tradeID());
    EXPECT_EQ(payNotices, 1);
    EXPECT_TRUE(ZVOrderPayRecord::isLocked("A17"));

    // The ID is listed without its last character so that both the typed x and the sent X are
    // caught. The CVN is searched with its parameter name, because a bare 123 also occurs inside
    // other numbers.
    const std::vector<std::string> secrets = {"6222021234567890123",
                                              "11010519491231002",
                                              "13800138000",
                                              "李昇",
                                              "%C0%EE",
                                              "654321",
                                              "2712",
                                              "cvnCode=123",
                                              zvtest::FakeCardGateway::kTestKey};
    for (const auto& line : lines)
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(PayViewTest, AFailedCodeAfterASuccessfulOneLeavesNothingToPayWith) {
    fillCredit();
    sendCode();
    ASSERT_FALSE(form->randomValidateID().empty());
    // Outlasts the 120 s resend lock, which would otherwise refuse the second code request.
    core::RunLoop::main().runFor(121);
    gateway.script("IFY0001", FakeCardGateway::reply({{"result", "310040004"}}));
    sendCode();
    EXPECT_EQ(hud(), "310040004:银行支付失败");
    // The first request's trade ID must not survive the failure, or the form could pay with IDs
    // from an earlier code. The failed request starts no resend lock either, so the button can be
    // used at once.
    EXPECT_TRUE(form->tradeID().empty());
    EXPECT_TRUE(form->btnSendMessage->isEnabled());
    waitForNotice();
    form->textVerifyCode->setText("654321");
    ASSERT_TRUE(tapIn(form->btnPay));
    EXPECT_EQ(hud(), "短信验证码错误");
    EXPECT_TRUE(gateway.requestsOf("IFZ0001").empty());
}

TEST_F(PayViewTest, OneCodeRequestAtATime) {
    form->textMobilePhone->setText("13800138000");
    form->textBankAccount->setText("6222021234567890123");
    core::dispatch::setHoldGlobalWork(true);
    ASSERT_TRUE(tapIn(form->btnSendMessage));
    // Called directly, so the refusal has to come from the handler itself and not from the
    // button's state. The countdown hasn't started yet, as it begins with the reply; the request
    // in flight is enough to refuse a second one.
    form->onHitBtnSendMessage();
    EXPECT_EQ(hud(), "一分钟内只能获取一次短信，请等待");
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
    core::dispatch::setHoldGlobalWork(false);
    core::dispatch::runHeldGlobalWork();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return form->isCountingDown(); }, 30));
    EXPECT_EQ(gateway.requestsOf("IFY0001").size(), 1u);
}

}  // namespace
