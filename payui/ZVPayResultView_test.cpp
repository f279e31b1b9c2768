// The result page, filled as the sheet fills it, and drawn.
#include "payui/ZVPayResultView.h"

#include "pay/ZVPayNotifications.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/testing/TestSupport.h"

namespace {

// Puts a fresh page in the test window for each test. The notification centre is shared by the
// process, so it is reset before and after, and an observer of one test cannot count the posts of
// the next.
class PayResultViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        // The base class comes first here and last in TearDown(), since the page is added to the
        // base's window.
        UiTest::SetUp();
        core::NotificationCenter::defaultCenter().reset();
        page = ui::create<ZVPayResultView>(ui::Rect(0, 0, 320, 568));
        window->addSubview(page);
    }
    void TearDown() override {
        page.reset();
        core::NotificationCenter::defaultCenter().reset();
        UiTest::TearDown();
    }
    std::shared_ptr<ZVPayResultView> page;
};

// One page goes through the whole table, so each case also checks that reload() undoes the one
// before: after the success in the first row, the second must bring the pay-again button back and
// turn "完成" into "取消".
TEST_F(PayResultViewTest, OutcomesSetTheNumberIconAndButtons) {
    struct Case {
        const char* picture;
        std::optional<std::string> number;
        const char* status;
        bool success;
        bool hideNumber;  // the sheet hides it for payment-SDK failures
        const char* numberLine;
        const char* cancelTitle;
    };
    const Case cases[] = {
        {"sheet-result-success.png", "A17", "您已成功付款", true, false, "订单号: A17", "完成"},
        {"sheet-result-failure.png", "", "购买失败", false, false, "订单号: ", "取消"},
        {"sheet-result-gateway-code.png", "P-0091", "310040003:银行卡余额不足", false, false, "订单号: P-0091", "取消"},
        {"sheet-result-sdk-failure.png", "A17", "支付失败", false, true, "订单号: A17", "取消"},
        {nullptr, std::nullopt, "支付失败", false, false, "订单号: ", "取消"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        page->setSerialNumber(c.number, c.status, c.success);
        page->reload();
        // reload() writes the number's text but not its visibility, so the flag is set for each
        // case; otherwise the hidden line of the fourth case would carry over to the fifth.
        page->labelSerialNumber->setHidden(c.hideNumber);
        EXPECT_EQ(page->labelSerialNumber->text(), c.numberLine);
        EXPECT_EQ(page->labelResultStatus->text(), c.status);
        EXPECT_EQ(page->btnCancel->currentTitle(), c.cancelTitle);
        EXPECT_EQ(ui::TestDriver::isVisible(*page->btnRePay), !c.success);
        EXPECT_FALSE(ui::TestDriver::isVisible(*page->btnPlayNow));
        // The last case has no picture and checks the texts and buttons alone, with an absent
        // number reading like an empty one.
        if (c.picture) {
            EXPECT_TRUE(paytest::drawPicture(*page, c.picture));
        }
    }
}

// The first expectation shows that storing a result changes nothing on screen: the line still has
// the prefix and the empty number that build() gave it.
TEST_F(PayResultViewTest, TheNumberLineReadsSerialNumberUntilTheFirstReload) {
    page->setSerialNumber("A17", "您已成功付款", true);
    EXPECT_EQ(page->labelSerialNumber->text(), "流水号: ");
    page->reload();
    EXPECT_EQ(page->labelSerialNumber->text(), "订单号: A17");
}

TEST_F(PayResultViewTest, ALongStatusGrowsTheBoxWithTheStretchedImage) {
    page->setSerialNumber("A17", "短", false);
    page->reload();
    // A status of one character gives the height to compare with.
    const double shortHeight = page->imgViewResultInfoBg->frame().size.height;
    std::string longStatus;
    // Twelve times 20 characters make a status of 240, enough to wrap over many lines and outgrow
    // the plain image.
    for (int i = 0; i < 12; ++i) longStatus += "银行处理超时，请稍后重新生成订单并支付。";
    page->setSerialNumber("A17", longStatus, false);
    page->reload();
    const ui::Rect box = page->imgViewResultInfoBg->frame();
    EXPECT_GT(box.size.height, shortHeight);
    // An assertion that stops the test, because the next line dereferences the image.
    ASSERT_NE(page->imgViewResultInfoBg->image(), nullptr);
    EXPECT_TRUE(page->imgViewResultInfoBg->image()->isResizable());
    // Directly below the icon, centred on it.
    const ui::Rect icon = page->imgViewStatus->frame();
    EXPECT_DOUBLE_EQ(box.origin.y, icon.origin.y + icon.size.height);
    EXPECT_DOUBLE_EQ(box.origin.x + box.size.width / 2, icon.origin.x + icon.size.width / 2);
    EXPECT_TRUE(paytest::drawPicture(*page, "sheet-result-long-status.png"));
}

TEST_F(PayResultViewTest, RepayAsksTheSheetToGoBack) {
    int posted = 0;
    // The handler writes to a local variable by reference, so it must not be called after the test
    // has returned; TearDown() resets the centre.
    core::NotificationCenter::defaultCenter().addObserver(this, kNoticeSendeRepayRequest,
                                                          [&](const core::Notification&) { ++posted; });
    page->setSerialNumber("", "购买失败", false);
    page->reload();
    // The result before this is a failure because the button is hidden after a success. Tapping
    // it, rather than calling the method, also covers the handler attached in build().
    EXPECT_TRUE(driver.tap(page->btnRePay));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(page->btnCancel->tag(), ZVPayResultView::kCancelTag);
}

}  // namespace
