// The recharge page as a person uses it.
#include "payui/ZVReChargeView.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZVProgressHud.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/testing/TestSupport.h"

namespace {

// Joins tag and value into one string, such as "201:50", so a single comparison checks both the
// mode and the text, and the vector's size counts the hand-overs.
struct RecordingDelegate : ZVReChargeViewDelegate {
    void onHitPayButtonInRecharge(ui::Button& payButton, const std::string& value) override {
        handed.push_back(std::to_string(payButton.tag()) + ":" + value);
    }
    std::vector<std::string> handed;
};

// Puts a fresh panel with a recording delegate in a window for each test. The notification centre
// and the HUD are shared by the whole process, so both are reset before and after, or one test's
// state would reach the next.
class ReChargeViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        core::NotificationCenter::defaultCenter().reset();
        ZVProgressHud::resetSharedSingleton();
        delegate = std::make_shared<RecordingDelegate>();
        // Created after the notification centre's reset, because the panel's init registers its
        // observer there.
        panel = ui::create<ZVReChargeView>(ui::Rect(0, 0, 320, 568));
        // The panel holds its delegate weakly; the fixture's shared_ptr is what keeps the recorder
        // alive during the test.
        panel->delegate = delegate;
        window->addSubview(panel);
    }
    void TearDown() override {
        panel.reset();
        ZVProgressHud::resetSharedSingleton();
        core::NotificationCenter::defaultCenter().reset();
        UiTest::TearDown();
    }
    // The tap focuses the field so that the typed text lands there, and clearing it first makes
    // the result exactly the given text. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        ASSERT_TRUE(driver.tap(field));
        field->setText("");
        ASSERT_TRUE(driver.type(text));
    }
    // What the HUD shows now ("" when nothing).
    std::string hud() {
        auto h = ZVProgressHud::sharedSingleton();
        // A HUD of a kind other than Error counts as nothing, so a match proves the text was shown
        // as an error.
        return h->kind() == ZVProgressHud::Kind::Error ? h->status() : "";
    }
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<ZVReChargeView> panel;
};

// A new panel starts in bank-card mode, so no mode button is tapped first. The cases cover the
// smallest amount accepted (0.01), zero, a sign, trailing letters and a third decimal place.
TEST_F(ReChargeViewTest, BankCardAmountsMustBeAmountsAboveZero) {
    struct Case {
        const char* amount;
        const char* error;  // nullptr: handed over
    };
    const Case cases[] = {
        {"50", nullptr},
        {"12.5", nullptr},
        {"0.01", nullptr},
        {"", "请输入充值金额"},
        {"0", "请输入正确的数字"},
        {"5abc", "请输入正确的数字"},
        {"-1", "请输入正确的数字"},
        {"1.234", "请输入正确的数字"},
        {"abc", "请输入正确的数字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // Without these resets, an error or hand-over left by the previous case could satisfy the
        // checks of this one.
        ZVProgressHud::resetSharedSingleton();
        delegate->handed.clear();
        panel->textFieldAmount->setText(c.amount);
        ASSERT_TRUE(driver.tap(panel->btnPay));
        if (c.error) {
            EXPECT_TRUE(delegate->handed.empty());
            EXPECT_EQ(hud(), c.error);
            EXPECT_EQ(panel->textFieldAmount->text(), c.amount);  // the field keeps its text
        } else {
            EXPECT_EQ(delegate->handed, std::vector<std::string>{std::string("201:") + c.amount});
        }
    }
}

// Checks both sides of the length limit, 20 and 21 characters, and that spaces are kept rather
// than trimmed.
TEST_F(ReChargeViewTest, RechargeCardPasswordsUpToTwentyCharactersGoOnceAndLeaveTheField) {
    ASSERT_TRUE(driver.tap(panel->rightButton));
    EXPECT_TRUE(panel->textFieldPassword->isSecureTextEntry());
    std::vector<std::string> logged;
    // Collects the lines logged while passwords are handled. The sink refers to the local vector,
    // so it has to be reset before that vector goes away.
    core::log::setSink([&](std::string_view line) { logged.emplace_back(line); });
    struct Case {
        std::string password;
        const char* error;
    };
    const Case cases[] = {
        {std::string(20, '7'), nullptr},
        {" 1234 ", nullptr},                                    // as typed
        {"充值卡密码充值卡密码充值卡密码充值卡密码", nullptr},  // 20 UTF-16 units
        {std::string(21, '7'), "充值卡密码最长为20位"},
        {"", "请输入充值卡密码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        ZVProgressHud::resetSharedSingleton();
        delegate->handed.clear();
        panel->textFieldPassword->setText(c.password);
        ASSERT_TRUE(driver.tap(panel->btnPay));
        if (c.error) {
            EXPECT_TRUE(delegate->handed.empty());
            EXPECT_EQ(hud(), c.error);
        } else {
            EXPECT_EQ(delegate->handed, std::vector<std::string>{"200:" + c.password});
            EXPECT_EQ(panel->textFieldPassword->text(), "");
        }
    }
    core::log::resetSink();
    // Seven sevens in a row occur in both long passwords, so this also catches a log line that
    // holds only part of one.
    for (auto& line : logged) EXPECT_EQ(line.find("7777777"), std::string::npos) << line;
}

// Fills one field, switches, fills the other and switches back: visibility must follow the mode
// while both texts survive.
TEST_F(ReChargeViewTest, SwitchingModesKeepsBothTexts) {
    typeInto(panel->textFieldAmount, "50");
    ASSERT_TRUE(driver.tap(panel->rightButton));
    EXPECT_FALSE(ui::TestDriver::isVisible(*panel->textFieldAmount));
    EXPECT_TRUE(ui::TestDriver::isVisible(*panel->textFieldPassword));
    EXPECT_TRUE(ui::TestDriver::isVisible(*panel->labPassword));
    typeInto(panel->textFieldPassword, "12345");
    ASSERT_TRUE(driver.tap(panel->leftButton));
    EXPECT_TRUE(panel->isBankCardMode());
    EXPECT_TRUE(ui::TestDriver::isVisible(*panel->textFieldAmount));
    EXPECT_FALSE(ui::TestDriver::isVisible(*panel->rightLine));
    EXPECT_EQ(panel->textFieldAmount->text(), "50");
    EXPECT_EQ(panel->textFieldPassword->text(), "12345");
    EXPECT_TRUE(paytest::drawPicture(*panel, "sheet-recharge-bank.png"));
    ASSERT_TRUE(driver.tap(panel->rightButton));
    EXPECT_TRUE(paytest::drawPicture(*panel, "sheet-recharge-card.png"));
}

TEST_F(ReChargeViewTest, ASecondTapWhileARechargeRunsSendsNothing) {
    panel->textFieldAmount->setText("50");
    ASSERT_TRUE(driver.tap(panel->btnPay));
    panel->setPayButtonEnabled(false);
    // The result is not asserted, since a disabled button need not take the tap; what counts is
    // the number of hand-overs below.
    driver.tap(panel->btnPay);
    // Calls the handler directly, past the button, to reach its own isEnabled check.
    panel->onHitBtnRechargePay();
    EXPECT_EQ(delegate->handed.size(), 1u);
    panel->setPayButtonEnabled(true);
    // The amount field is not cleared by a hand-over, so "50" is still there and goes out a second
    // time.
    ASSERT_TRUE(driver.tap(panel->btnPay));
    EXPECT_EQ(delegate->handed.size(), 2u);
}

// The button's words must stand out from its fill (the theme's yellow text once
// vanished on the yellow button): a luminance contrast of at least 3.
TEST_F(ReChargeViewTest, ThePayButtonsTitleReadsOnItsFill) {
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by
    // how bright the eye finds it.
    auto luminance = [](const ui::Color& c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
    };
    double text = luminance(panel->btnPay->currentTitleColor());
    double fill = luminance(panel->btnPay->backgroundColor());
    EXPECT_EQ(panel->btnPay->currentTitle(), "立即充值");
    // Taking the larger value on top makes the ratio independent of which colour is lighter. With
    // black text (luminance 0) the fill needs at least 0.10, as (0.10 + 0.05) / 0.05 = 3.
    EXPECT_GE((std::max(text, fill) + 0.05) / (std::min(text, fill) + 0.05), 3.0);
}

TEST_F(ReChargeViewTest, BalanceAndSuccessLine) {
    panel->setBalance("120.00");
    EXPECT_EQ(panel->myBalance->text(), "120.00");
    // An empty string, null and an object must each leave the earlier "120.00" in place.
    for (const core::Json& ignored : {core::Json(""), core::Json(nullptr), core::Json::object()}) {
        panel->setBalance(ignored);
        EXPECT_EQ(panel->myBalance->text(), "120.00");
    }
    panel->setBalance(core::Json(12.5));
    EXPECT_EQ(panel->myBalance->text(), "12.5");

    EXPECT_FALSE(ui::TestDriver::isVisible(*panel->labSuccess));
    panel->setyRechargeSuccessWithCardMoney("50", std::string("80.00"));
    EXPECT_EQ(panel->labSuccess->text(), "充值成功，共充值￥50。");
    EXPECT_TRUE(ui::TestDriver::isVisible(*panel->labSuccess));
    EXPECT_TRUE(ui::TestDriver::isVisible(*panel->successView));
    EXPECT_EQ(panel->myBalance->text(), "80.00");
    EXPECT_TRUE(paytest::drawPicture(*panel, "sheet-recharge-success.png"));

    // Takes the route through the observer added in init. The amount is wrapped in std::string
    // because textOf reads no other type, and with no balance key the "80.00" shown before must
    // give way to an empty label.
    core::NotificationCenter::defaultCenter().post(ZVReChargeView::kRechargeSuccess, {},
                                                   {{"cardMoney", std::string("20")}});
    EXPECT_EQ(panel->labSuccess->text(), "充值成功，共充值￥20。");
    EXPECT_EQ(panel->myBalance->text(), "");
}

}  // namespace
