// The confirm-order page as a person uses it: the quantity, the balance part
// and paying, with every amount in fen.
#include "payui/ZVChooseProductCountView.h"

#include "payui/testing/PayPageTestFixture.h"
#include "payui/testing/PayRenderSupport.h"

namespace {

struct Recorder : ZVChooseProductCountViewDelegate {
    std::vector<std::string> calls;
    void onHitPayNowButtonWithCount(const std::string& count, const std::string& total,
                                    const std::string& part) override {
        calls.push_back(count + " " + total + " [" + part + "]");
    }
};

// The price is text so that a test can pass one that is no amount, such as "abc". Any consumeType
// other than "9" keeps the quantity controls visible.
ZVGoodsInfoPtr goods(const char* price, const char* consumeType = "1") {
    auto g = std::make_shared<ZVGoodsInfo>();
    g->goodsID = "g1";
    g->goodsName = "高清频道包";
    g->goodsPrices = price;
    g->goodsDes = "包月观看全部高清频道，到期自动续订";
    g->consumeType = consumeType;
    return g;
}

class ChooseProductCountTest : public paytest::PayPageTest {
protected:
    void SetUp() override {
        PayPageTest::SetUp();
        page = ui::create<ZVChooseProductCountView>(ui::Rect(0, 0, 320, 548));
        window->addSubview(page);
        // The page locks its delegate from a weak pointer, so the fixture's own member is what
        // keeps the recorder alive.
        page->delegate = recorder;
        // Three decimals make the rounding visible: one item shows 1.12, three come to 3.345 and
        // show 3.35.
        page->setProductData(goods("1.115"), "100.00");
    }
    // Types into a field as a person does: tap, clear, type.
    void typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        waitForNotice();
        // A failed ASSERT leaves this helper but not the test that called it, so later steps still
        // run.
        ASSERT_TRUE(driver.tap(field));
        field->setText("");
        if (!text.empty()) driver.type(text);
    }
    void confirmCount(const std::string& text) {
        typeInto(page->productCount, text);
        ASSERT_TRUE(driver.pressReturn());
    }
    void balanceOn() {
        ASSERT_TRUE(driver.tap(page->btnBalance));
        // Showing the field takes two animations of 0.2 one after the other; 0.5 outlasts both.
        core::RunLoop::main().runFor(0.5);
        ASSERT_TRUE(page->isBalanceOn());
    }
    void pay() {
        waitForNotice();
        ASSERT_TRUE(driver.tap(page->btnPay));
    }
    std::shared_ptr<ZVChooseProductCountView> page;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ChooseProductCountTest, TypedQuantities) {
    struct Case {
        const char* typed;
        const char* field;  // what the field shows afterwards
        const char* notice;
        bool payResponds;
    };
    const char* kRange = "商品数量为0-99的整数";
    // The order of the cases matters, as a refused entry goes back to the last accepted one: "100"
    // to 99, and the refusals after "7" to 7. "150x" keeps the payResponds of the "3" before it,
    // and the empty entry comes last so that the payment below starts out blocked.
    const Case cases[] = {
        {"99", "99", "", true},      {"100", "99", kRange, false},        {"7", "7", "", true},
        {"0", "7", kRange, false},   {"-1", "7", kRange, false},          {"1.5", "7", kRange, false},
        {"abc", "7", kRange, false}, {"12a", "7", kRange, false},         {"3", "3", "", true},
        {"150x", "150x", "", true},  {"", "", "商品数量不能为空", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        waitForNotice();
        confirmCount(c.typed);
        EXPECT_EQ(page->productCount->text(), c.field);
        EXPECT_EQ(hud(), c.notice);
        EXPECT_EQ(page->payResponds(), c.payResponds);
    }
    // A refused entry leaves the button unresponsive until a valid one.
    pay();
    EXPECT_TRUE(recorder->calls.empty());
    waitForNotice();
    confirmCount("3");
    EXPECT_EQ(page->productPrice->text(), "\uFFE53.35");  // 1.115 × 3, rounded once
    pay();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"3 3.35 []"}));
}

// Steps at both ends of the range: minus at 1 and plus at 99 change nothing. With the field
// emptied, plus gives 1 although the last accepted count was 99.
TEST_F(ChooseProductCountTest, SteppingFromTheCurrentCount) {
    EXPECT_EQ(page->productPrice->text(), "\uFFE51.12");
    ASSERT_TRUE(driver.tap(page->btnSub));
    EXPECT_EQ(page->productCount->text(), "1");
    confirmCount("5");
    ASSERT_TRUE(driver.tap(page->btnAdd));
    EXPECT_EQ(page->productCount->text(), "6");
    confirmCount("99");
    ASSERT_TRUE(driver.tap(page->btnAdd));
    EXPECT_EQ(page->productCount->text(), "99");
    typeInto(page->productCount, "");
    ASSERT_TRUE(driver.tap(page->btnAdd));
    EXPECT_EQ(page->productCount->text(), "1");
}

TEST_F(ChooseProductCountTest, PayingPassesTheTypedCountButOnlyInRange) {
    typeInto(page->productCount, "5");  // typed, not confirmed
    pay();
    ASSERT_EQ(recorder->calls.size(), 1u);
    // 1.115 × 5 is 5.575, shown as 5.58. Rounding the unit price first would give 5.60.
    EXPECT_EQ(recorder->calls[0], "5 5.58 []");
    // "100" is whole but out of range, while "2x" is not whole at all; just the second resets the
    // field to 1.
    typeInto(page->productCount, "100");
    pay();
    EXPECT_EQ(hud(), "商品数量为0-99的整数");
    typeInto(page->productCount, "2x");
    pay();
    EXPECT_EQ(hud(), "请输入正确的商品数量");
    EXPECT_EQ(page->productCount->text(), "1");
    EXPECT_EQ(recorder->calls.size(), 1u);

    page->setPayButtonEnabled(false);
    pay();
    EXPECT_EQ(recorder->calls.size(), 1u);
    page->setPayButtonEnabled(true);
    // New goods put the field back to 1, so the quantity passes and the price alone stops the
    // payment.
    page->setProductData(goods("abc"), "100.00");
    pay();
    EXPECT_EQ(hud(), "商品价格不正确");
    EXPECT_EQ(page->productPrice->text(), "\uFFE5--");
    EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST_F(ChooseProductCountTest, TheBalancePartIsCheckedInFen) {
    // Empty balance text counts as zero, so the tap on the checkbox is refused and the checkbox
    // stays off.
    page->setProductData(goods("1.115"), "");
    ASSERT_TRUE(driver.tap(page->btnBalance));
    EXPECT_EQ(hud(), "余额不足，请充值");
    EXPECT_FALSE(page->isBalanceOn());
    page->setBalance(7);  // a number is a balance too
    EXPECT_EQ(page->labBalance->text(), "账户余额：\uFFE57");
    waitForNotice();
    confirmCount("3");
    balanceOn();
    EXPECT_FALSE(page->balanceField->isHidden());
    EXPECT_EQ(page->btnPay->frame().minY(), page->balanceField->frame().maxY() + 40);
    struct Case {
        const char* part;
        const char* notice;
    };
    // The balance is 7 and the total 3.35. "3.36" fits the balance but passes the total by one
    // fen; "8" exceeds the balance and gets the general notice; "3.35" equals the total and is
    // accepted.
    for (const Case& c :
         {Case{"3.36", "您输入的余额太多啦"}, Case{"0", "请输入正确的金额"}, Case{"1.234", "请输入正确的金额"},
          Case{"12a", "请输入正确的金额"}, Case{"8", "请输入正确的金额"}, Case{"3.35", ""}}) {
        SCOPED_TRACE(c.part);
        waitForNotice();
        page->balanceField->setText(c.part);
        ASSERT_TRUE(driver.tap(page->balanceField));
        EXPECT_EQ(page->balanceField->frame().minY(), 548 - 390);  // lifted above the keyboard
        ASSERT_TRUE(driver.pressReturn());
        EXPECT_EQ(hud(), c.notice);
    }
    paytest::drawPicture(*page, "pay-confirm-balance.png");
    pay();
    ASSERT_EQ(ui::DialogBase::visibleDialogs().size(), 1u);
    auto dialog = ui::DialogBase::visibleDialogs()[0];
    EXPECT_TRUE(paytest::drawPicture(dialog->window() ? static_cast<ui::View&>(*dialog->window()) : *dialog,
                                     "pay-confirm-alert.png"));
    // Cancelling must send nothing and leave the page ready, so the same order can be paid again
    // right after.
    ASSERT_TRUE(driver.tapText("取消"));
    core::RunLoop::main().runFor(0.5);
    EXPECT_TRUE(recorder->calls.empty());
    pay();
    ASSERT_TRUE(driver.tapText("确定"));
    core::RunLoop::main().runFor(0.5);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"3 3.35 [3.35]"}));

    // Turned off again, the part is not passed and no alert comes.
    ASSERT_TRUE(driver.tap(page->btnBalance));
    // Fading out takes 0.2 and the button's return 0.3, so 0.6 covers both.
    core::RunLoop::main().runFor(0.6);
    EXPECT_TRUE(page->balanceField->isHidden());
    pay();
    EXPECT_TRUE(ui::DialogBase::visibleDialogs().empty());
    EXPECT_EQ(recorder->calls.back(), "3 3.35 []");
}

// The point is refused while the field is empty and accepted once a digit stands before it. The
// refused characters leave no trace, so the field ends as "1.5".
TEST_F(ChooseProductCountTest, OnlyDigitsAndALaterPointMayBeTyped) {
    page->setBalance("50");
    balanceOn();
    ASSERT_TRUE(driver.tap(page->balanceField));
    driver.type(".");
    EXPECT_EQ(hud(), "亲，第一个数字不能为小数点");
    driver.type("a");
    EXPECT_EQ(hud(), "亲，请输入正确的数字");
    driver.type("1");
    driver.type(".");
    driver.type("5");
    EXPECT_EQ(page->balanceField->text(), "1.5");
    // A tap outside puts the field back and checks the amount only.
    waitForNotice();
    ASSERT_TRUE(driver.tap(page->scrollView));
    // Caption and field share one top edge at rest, so equal values show that the field has left
    // its lifted position.
    EXPECT_EQ(page->balanceField->frame().minY(), page->money->frame().minY());
}

// The hidden field still holds "2" and that count is reported, but the total stays that of one
// item.
TEST_F(ChooseProductCountTest, GoodsSoldOnceHaveNoQuantity) {
    page->setProductData(goods("20", "9"), "100");
    EXPECT_TRUE(page->productCount->isHidden());
    EXPECT_TRUE(page->btnAdd->isHidden());
    EXPECT_EQ(page->productCount->text(), "2");
    EXPECT_EQ(page->productPrice->text(), "\uFFE520.00");
    paytest::drawPicture(*page, "pay-confirm-order.png");
    balanceOn();
    // Within the balance of 100 but one fen over the total of 20.00, so it is the total that
    // refuses it.
    page->balanceField->setText("20.01");
    pay();
    EXPECT_EQ(hud(), "您输入的余额太多啦");
    page->balanceField->setText("20");
    pay();
    ASSERT_TRUE(driver.tapText("确定"));
    core::RunLoop::main().runFor(0.5);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"2 20.00 [20]"}));
}

}  // namespace
