// The balance payment panel: its lines in fen and its recharge checks.
#include "payui/ZVBalancePayView.h"

#include "payui/testing/PayPageTestFixture.h"
#include "payui/testing/PayRenderSupport.h"

namespace {

// Each delegate call becomes one string, the button's tag and then the typed text, so "301 50"
// shows both the chosen route and the amount that was passed on.
struct Recorder : ZVBalancePayViewDelegate {
    std::vector<std::string> calls;
    void onHitPayButtonBalancePayView(ui::Button& b, const std::string& text) override {
        calls.push_back(std::to_string(b.tag()) + " " + text);
    }
};

// The panel holds its delegate weakly, so the fixture itself has to own the recorder; a temporary
// handed to the panel would be gone before the first tap.
class BalancePayTest : public paytest::PayPageTest {
protected:
    void SetUp() override {
        PayPageTest::SetUp();
        panel = ui::create<ZVBalancePayView>(ui::Rect(0, 0, 320, 548));
        window->addSubview(panel);
        panel->delegate = recorder;
    }
    std::shared_ptr<ZVBalancePayView> panel;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(BalancePayTest, EnoughAndShortBalances) {
    // 50.10 less 30.05 leaves 20.05, so the order can be paid and the line for a remaining amount
    // stays hidden.
    panel->setBalance("50.10", "A17", "30.05");
    EXPECT_EQ(panel->labelPrice->text(), "\uFFE530.05");
    EXPECT_EQ(panel->labelOrder->text(), "订单号:A17");
    EXPECT_EQ(panel->labelBalance->text(), "您的余额:\uFFE550.10");
    EXPECT_EQ(panel->labelAfter->text(), "支付后余额:\uFFE520.05");
    EXPECT_TRUE(panel->labelStill->isHidden());
    EXPECT_TRUE(panel->btnPay->isEnabled());
    EXPECT_EQ(panel->btnPay->tag(), ZVBalancePayView::kTagPayEnough);

    // The same panel is filled a second time, so this also checks that the enabled button and its
    // tag from the first call are undone. 10 less 30.05 would be negative, and the balance
    // afterwards is shown as 0.00.
    panel->setBalance("10", "A17", "30.05");
    EXPECT_EQ(panel->labelAfter->text(), "支付后余额:\uFFE50.00");
    EXPECT_EQ(panel->labelStill->text(), "还需支付:\uFFE530.05");
    EXPECT_FALSE(panel->labelRemind->isHidden());
    EXPECT_FALSE(panel->btnPay->isEnabled());
    EXPECT_EQ(panel->btnPay->tag(), ZVBalancePayView::kTagPayShort);
    ASSERT_TRUE(driver.tap(panel->btnWantCharge));
    EXPECT_FALSE(panel->rechargeArea->isHidden());
    paytest::drawPicture(*panel, "pay-balance-panel.png");

    // A recharge that covers the order makes it payable.
    core::NotificationCenter::defaultCenter().post(ZVBalancePayView::kRechargeSuccessNotice, {},
                                                   {{"cardMoney", std::string("50")}, {"balance", std::string("60")}});
    // The notice carries no price; the order's 30.05 is still known from the last setBalance.
    // 60.00 less 30.05 gives the 29.95 below, while cardMoney appears in the result line.
    EXPECT_EQ(panel->labelResult->text(), "充值成功，共充值\uFFE550。");
    EXPECT_FALSE(panel->imageSuccess->isHidden());
    EXPECT_TRUE(panel->btnPay->isEnabled());
    EXPECT_EQ(panel->labelAfter->text(), "支付后余额:\uFFE529.95");
}

TEST_F(BalancePayTest, RechargeChecks) {
    ASSERT_TRUE(driver.tap(panel->btnWantCharge));
    struct Case {
        bool card;
        std::string text;
        const char* notice;  // "" reaches the delegate
    };
    // Amounts are refused with a letter at either end or a minus sign, so the whole text has to be
    // digits. Passwords may hold letters and are limited by length: 20 characters pass, 21 do not.
    const Case cases[] = {
        {false, "", "请输入充值金额"},
        {false, "a5", "请输入正确的数字"},
        {false, "5a", "请输入正确的数字"},
        {false, "-5", "请输入正确的数字"},
        {false, "50", ""},
        {true, "", "请输入充值卡密码"},
        {true, std::string(21, 'a'), "充值卡密码最长为20位"},
        {true, std::string(20, 'a'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        waitForNotice();
        if (c.card) panel->onHitRightButton();
        else panel->onHitLeftButon();
        // Only the field of the chosen route may be visible, since the same recharge button serves
        // both.
        EXPECT_EQ(panel->textFieldPassword->isHidden(), !c.card);
        (c.card ? panel->textFieldPassword : panel->textFieldAmount)->setText(c.text);
        ASSERT_TRUE(driver.tap(panel->btnRecharge));
        EXPECT_EQ(hud(), c.notice);
    }
    // Of the eight cases only the two without a notice arrive here, in table order; a refused
    // input must not reach the delegate.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"301 50", "300 " + std::string(20, 'a')}));
}

}  // namespace
