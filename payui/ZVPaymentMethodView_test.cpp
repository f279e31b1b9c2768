// The pay-method page: which rows show for a price, and what a tap reports.
#include "payui/ZVPaymentMethodView.h"

#include "payui/testing/PayPageTestFixture.h"
#include "payui/testing/PayRenderSupport.h"

namespace {

// Notes each report as a short word in order of arrival, so a test can compare which row was
// reported and how often.
struct Chooser : ZVPaymentMethodViewDelegate {
    std::vector<std::string> calls;
    void didChoosePayByAliPay(ZVPaymentMethodPage&) override { calls.push_back("sdk"); }
    void didChoosePayByTrossel(ZVPaymentMethodPage&) override { calls.push_back("card"); }
};

class PaymentMethodTest : public paytest::PayPageTest {
protected:
    void SetUp() override {
        PayPageTest::SetUp();
        page = ui::create<ZVPaymentMethodView>(ui::Rect(0, 0, 320, 548));
        window->addSubview(page);
    }
    std::shared_ptr<ZVPaymentMethodView> page;
};

TEST_F(PaymentMethodTest, TheCardRowNeedsOneYuan) {
    struct Case {
        const char* price;
        bool card;
    };
    // The prices lie on both sides of the limit and include texts that are no positive amount. All
    // cases share one page, so the card row must also come back after it was hidden.
    for (const Case& c : {Case{"0.5", false}, Case{"0.99", false}, Case{"1", true}, Case{"1.00", true},
                          Case{"20", true}, Case{"abc", false}, Case{"", false}, Case{"-5", false}}) {
        SCOPED_TRACE(c.price);
        page->setPrice(c.price, "123");
        EXPECT_EQ(page->btnTrossel->isHidden(), !c.card);
        EXPECT_EQ(page->btnAliPay->frame().minY(), c.card ? ZVPaymentMethodView::kRowHeight : 0);
        // The label shows the text as it was given, even where it is no amount.
        EXPECT_EQ(page->labGoodPrice->text(), std::string("\uFFE5") + c.price);
    }
    EXPECT_EQ(page->labOrderID->text(), "订单号:123");
    EXPECT_FALSE(page->btnBalance);
    page->setPrice("0.5", "123");
    paytest::drawPicture(*page, "pay-method-sdk-only.png");
    page->setPrice("20", "123");
    paytest::drawPicture(*page, "pay-method-both.png");
}

TEST_F(PaymentMethodTest, ATapReportsItsRowAndNothingWithoutADelegate) {
    page->setPrice("20", "123");
    ASSERT_TRUE(driver.tap(page->btnTrossel));  // no delegate: nothing happens
    auto chooser = std::make_shared<Chooser>();
    // The page holds its delegate weakly, so the local pointer has to keep the chooser alive until
    // the end of the test.
    page->delegate = chooser;
    ASSERT_TRUE(driver.tap(page->btnTrossel));
    ASSERT_TRUE(driver.tap(page->btnAliPay));
    // A second tap on the same row is reported again; the page doesn't filter repeats.
    ASSERT_TRUE(driver.tap(page->btnAliPay));
    EXPECT_EQ(chooser->calls, (std::vector<std::string>{"card", "sdk", "sdk"}));
}

}  // namespace
