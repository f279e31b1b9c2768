/*
 * Checks the order row by itself, without the screen that lists it. The text helpers are tested as
 * plain static functions, while the layout, button visibility and taps run on real rows in the UI
 * fixture. A recording delegate turns each callback into a short string, so that one comparison
 * covers which button fired, for which order and in what sequence.
 */
#include "payui/ZVOrderTableViewCell.h"

#include "payui/testing/PayRenderSupport.h"
#include "platform/ui/testing/TestSupport.h"

namespace {

// Reads the order without a null check, so it suits only rows built with an order.
struct RecordingDelegate : ZVOrderTableViewCellDelegate {
    void onHitPayButton(const ZVOrderInfoPtr& o) override { calls.push_back("pay " + o->orderID.value_or("")); }
    void onHitCancleButton(const ZVOrderInfoPtr& o) override { calls.push_back("cancel " + o->orderID.value_or("")); }
    std::vector<std::string> calls;
};

ZVOrderInfoPtr order(const char* status, const char* total = "3.35", const char* date = "20260102030405") {
    auto o = std::make_shared<ZVOrderInfo>();
    o->orderID = "A17";
    o->totalPrice = total;
    o->goodsName = "高清频道包";
    o->goodsAmount = "3";
    o->orderDate = date;
    o->orderStatus = status;
    return o;
}

class OrderRowTest : public ui::testing::UiTest {};

TEST(ZVOrderTableViewCellText, TimesAndPrices) {
    EXPECT_EQ(ZVOrderTableViewCell::displayTime("20260102030405"), "2026-01-02 03:04:05");
    // In turn: empty, 13 digits, 15 digits, then two texts of the right length 14 that contain
    // other characters. The last one fails only at its final character, so all positions must be
    // checked.
    for (const char* unchanged : {"", "2026010203040", "202601020304056", "2026-01-02 03:", "2026010203040x"})
        EXPECT_EQ(ZVOrderTableViewCell::displayTime(unchanged), unchanged);
    EXPECT_EQ(ZVOrderTableViewCell::displayPrice("3.35"), "￥3.35");
    EXPECT_EQ(ZVOrderTableViewCell::displayPrice("30"), "￥30.00");
    for (const char* bad : {"", "abc", "-1", "1.234", "1e3"})
        EXPECT_EQ(ZVOrderTableViewCell::displayPrice(bad), "￥--");
    EXPECT_EQ(ZVOrderTableViewCell::displayPrice(std::nullopt), "￥--");
}

TEST_F(OrderRowTest, WaitingOrdersOfferPayAndCancel) {
    struct Case {
        const char* status;
        bool buttons;
    };
    // "9" stands for a status the row doesn't know: it leaves the buttons as built, which is
    // visible.
    const Case cases[] = {{"2", true}, {"1", false}, {"9", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto row = ZVOrderTableViewCell::initWithCellHeight(140, order(c.status));
        EXPECT_EQ(!row->payButton->isHidden(), c.buttons);
        EXPECT_EQ(!row->cancleButton->isHidden(), c.buttons);
        EXPECT_EQ(row->orderID->text(), "订单号:A17");
        EXPECT_EQ(row->leftOrderPrice->text(), "￥3.35");
        EXPECT_EQ(row->orderTime->text(), "2026-01-02 03:04:05");
    }
}

TEST_F(OrderRowTest, TheButtonsReachTheDelegateWithTheOrder) {
    // The row keeps only a weak reference, so this local must live until the taps are done.
    auto delegate = std::make_shared<RecordingDelegate>();
    auto row = ZVOrderTableViewCell::initWithCellHeight(140, order("2"));
    row->delegate = delegate;
    window->addSubview(row);
    EXPECT_TRUE(driver.tap(row->payButton));
    EXPECT_TRUE(driver.tap(row->cancleButton));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"pay A17", "cancel A17"}));
    // The band is 140 × 0.25 = 35 high, so the pay button starts at 52; the cancel button ends at
    // 123, 17 above the bottom.
    EXPECT_DOUBLE_EQ(row->payButton->frame().origin.y, 35 + 17);
    EXPECT_DOUBLE_EQ(row->cancleButton->frame().origin.y + 28, 140 - 17);
    EXPECT_TRUE(paytest::drawPicture(*row, "order-row.png"));
}

}  // namespace
