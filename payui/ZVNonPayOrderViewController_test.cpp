// The unpaid-orders screen against the fake portal, driven as a person would.
#include "payui/ZVNonPayOrderViewController.h"

#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPayUtil.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

using core::Json;
using zvtest::Answer;

// Builds one order as the portal sends it, with every value a string. The default status "2" is
// the one the screen keeps; "1" yields an order the list drops.
Json waitingOrder(const std::string& id, const char* status = "2") {
    return {{"orderID", id},         {"totalPrice", "30.00"}, {"orderDate", "20260101120000"},
            {"orderStatus", status}, {"goodsName", "高清包"}, {"goodsAmount", "1"}};
}

// Gives each test a screen that is already on display with both lists answered, so a test starts
// from the loaded state. Taps and replies advance only when the test settles the driver or pumps.
class NonPayOrdersTest : public zvshelltest::ShellTest {
protected:
    // The order matters: shared state is reset first, then the answers and sheet makers are set,
    // and only then is the screen shown, because showing it sends both list requests.
    void SetUp() override {
        ShellTest::SetUp();
        clock = core::RunLoop::main().resetWithVirtualClock();
        ZVProgressHud::resetSharedSingleton();
        ZVPayUtil::resetForTests();
        env->logIn("alice", "T-1");
        // A2 has status "1", so three orders arrive and two, A1 and A3, remain in the list.
        portal().answer("getOrderList",
                        Answer::ok({{"orderList",
                                     Json::array({waitingOrder("A1"), waitingOrder("A2", "1"), waitingOrder("A3")})}}));
        // The second item has no goodsID and gets no button, so g2 and g3 move up to positions 1
        // and 2.
        portal().answer(
            "getGoodsList",
            Answer::ok(
                {{"goodsList",
                  Json::array(
                      {{{"goodsID", "g1"}, {"goodsName", "基本包"}, {"goodsPrices", "10"}, {"goodsDes", "一个月"}},
                       {{"goodsName", "没有编号"}},
                       {{"goodsID", "g2"}, {"goodsName", "高清包"}, {"goodsPrices", "1.115"}},
                       {{"goodsID", "g3"}, {"goodsName", "体育包"}, {"goodsPrices", "5"}}})}}));
        opened.clear();
        // Each maker records which item it was asked for and returns a plain controller in place
        // of the purchase sheet. The makers are static and capture this fixture, so they must not
        // outlive it.
        ZVNonPayOrderViewController::setPurchaseSheetMakers(
            [this](const ZVOrderInfoPtr& o) {
                opened.push_back("order " + o->orderID.value_or(""));
                return ui::create<ui::ViewController>();
            },
            [this](const ZVGoodsInfoPtr& g) {
                opened.push_back("goods " + g->goodsID.value_or(""));
                return ui::create<ui::ViewController>();
            });
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        screen = ui::create<ZVNonPayOrderViewController>("未支付订单", "pc_icon_order_1.png");
        nav = ui::create<ZVUINavigationController>(screen);
        window->setRootViewController(nav);
        driver.settle();
        pump();
        driver.settle();
    }
    void TearDown() override {
        // Cleared first, since the stored lambdas point at this fixture and would dangle once the
        // test object is destroyed.
        ZVNonPayOrderViewController::setPurchaseSheetMakers(nullptr, nullptr);
        window.reset();
        nav.reset();
        screen.reset();
        ZVProgressHud::resetSharedSingleton();
        ShellTest::TearDown();
    }
    std::vector<std::string> shownOrders() const {
        std::vector<std::string> ids;
        for (auto& o : screen->arrOrderListWaitingPay) ids.push_back(o->orderID.value_or(""));
        return ids;
    }
    // Yields null when the table has no such row or the cell is of another type, so a test should
    // assert on the result before using it.
    std::shared_ptr<ZVOrderTableViewCell> row(int index) {
        return std::dynamic_pointer_cast<ZVOrderTableViewCell>(screen->orderTable->cellForRow({0, index}));
    }
    // Taps the dialog's button as a person would (0 "取消", 1 "确定").
    void answerAlert(int buttonIndex) {
        // The dialog has to be on screen before it can be tapped, and the reply to whatever the
        // button sends needs the pump afterwards. A failed ASSERT leaves only this helper; the
        // calling test carries on.
        driver.settle();
        ASSERT_FALSE(ui::DialogBase::visibleDialogs().empty());
        ASSERT_TRUE(driver.tapText(buttonIndex == 1 ? "确定" : "取消"));
        driver.settle();
        pump();
        driver.settle();
    }
    // An empty result means that no error is showing, even if the HUD holds a success or progress
    // text.
    std::string hudError() {
        auto h = ZVProgressHud::sharedSingleton();
        return h->kind() == ZVProgressHud::Kind::Error ? h->status() : "";
    }

    std::shared_ptr<core::VirtualClock> clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVNonPayOrderViewController> screen;
    std::shared_ptr<ZVUINavigationController> nav;
    // What the makers were asked for, in order, such as "order A1" or "goods g2".
    std::vector<std::string> opened;
};

TEST_F(NonPayOrdersTest, ListsTheYearsWaitingOrdersAndTheBasicGoods) {
    EXPECT_EQ(shownOrders(), (std::vector<std::string>{"A1", "A3"}));  // status "1" dropped
    auto sent = portal().lastRequest("getOrderList")->parameters().value();
    EXPECT_EQ(sent["orderStatus"], "2");
    // The window ends now and starts 365 × 86400 = 31536000 seconds earlier. Both checks need the
    // clock to read the same, to the precision of the format, as when the request went out.
    EXPECT_EQ(sent["endTime"], ZVTimeUtil::formatFullDateFromDate(core::nowWall()));
    EXPECT_EQ(sent["startTime"], ZVTimeUtil::formatFullDateFromDate(core::nowWall() - 31536000));
    EXPECT_EQ(portal().lastRequest("getGoodsList")->parameters().value()["businessID"], "000000");

    // Tags count up from 1000 over the goods that are shown, without a gap for the skipped item.
    // Three rows of 90 make the content height of 270.
    std::vector<int> tags;
    for (auto& sub : screen->basicProductScrollView->subviews()) tags.push_back(sub->tag());
    EXPECT_EQ(tags, (std::vector<int>{1000, 1001, 1002}));
    EXPECT_EQ(screen->basicProductScrollView->contentSize().height, 270);
    EXPECT_TRUE(paytest::drawPicture(*screen->view(), "nonpay-orders.png"));
    // The second name button moves the pager by one full view width, to the page with the goods.
    driver.tap(screen->orderIndicaterView->buttonAt(1));
    driver.advance(1);
    EXPECT_EQ(screen->orderIndicaterScrollView->contentOffset().x, screen->view()->bounds().size.width);
    EXPECT_TRUE(paytest::drawPicture(*screen->view(), "nonpay-basic-goods.png"));

    // The button at position 1 has tag 1001, and 1001 - 1000 = 1 picks g2. In the portal's own
    // array position 1 is the item without an ID, so the index must refer to the filtered list.
    ASSERT_TRUE(driver.tap(screen->basicProductScrollView->subviews()[1]));
    EXPECT_EQ(opened, std::vector<std::string>{"goods g2"});
}

TEST_F(NonPayOrdersTest, PayingAsksFirstAndOpensTheSheetOnTheOrder) {
    ASSERT_TRUE(row(0));
    window->addSubview(row(0));
    auto cell = row(0);
    // Calling the row's handler, not the screen's, also proves that the screen has made itself the
    // row's delegate; without one the call would do nothing.
    cell->onHitPayButtonInView();
    answerAlert(0);  // "取消"
    EXPECT_TRUE(opened.empty());
    cell->onHitPayButtonInView();
    answerAlert(1);  // "确定"
    EXPECT_EQ(opened, std::vector<std::string>{"order A1"});
    // Back from the sheet the orders are asked for again.
    size_t before = portal().requestsFor("getOrderList").size();
    // The count was taken with the sheet already open, so the one extra request comes from the
    // dismissal.
    nav->dismissViewControllerAnimated(false);
    driver.settle();
    pump();
    EXPECT_EQ(portal().requestsFor("getOrderList").size(), before + 1);
}

TEST_F(NonPayOrdersTest, AnOrderPaidAMinuteAgoIsNeitherPaidNorCancelled) {
    // A payment recorded 30 seconds ago blocks both actions with an error and no dialog.
    ZVOrderPayRecord::save("A1", core::nowWall() - 30);
    screen->onHitPayButton(screen->arrOrderListWaitingPay[0]);
    EXPECT_EQ(hudError(), "订单正在处理，请稍后付款");
    EXPECT_TRUE(ui::DialogBase::visibleDialogs().empty());
    screen->onHitCancleButton(screen->arrOrderListWaitingPay[0]);
    EXPECT_EQ(hudError(), "订单正在处理，暂时不能取消");
    EXPECT_TRUE(ui::DialogBase::visibleDialogs().empty());
    // Saving again under the same order ID replaces the earlier time. At 61 seconds the cancel
    // dialog appears, so the limit lies between 30 and 61 seconds.
    ZVOrderPayRecord::save("A1", core::nowWall() - 61);
    screen->onHitCancleButton(screen->arrOrderListWaitingPay[0]);
    EXPECT_FALSE(ui::DialogBase::visibleDialogs().empty());
}

TEST_F(NonPayOrdersTest, CancellingAsksAndReportsTheOutcome) {
    struct Case {
        Answer answer;
        bool cancelled;
    };
    // The accepted case runs first and reloads the list. The fixture's standing answer still
    // contains A1, so index 0 is the same order in the second pass.
    const Case cases[] = {{Answer::ok(), true}, {Answer::status("1", "no"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelled);
        // Drops the message of the previous pass, so the status checked below belongs to this one.
        ZVProgressHud::resetSharedSingleton();
        portal().answerOnce("cancellationOfOrder", c.answer);
        size_t lists = portal().requestsFor("getOrderList").size();
        screen->onHitCancleButton(screen->arrOrderListWaitingPay[0]);
        answerAlert(1);
        EXPECT_EQ(portal().lastRequest("cancellationOfOrder")->parameters().value()["orderID"], "A1");
        auto hud = ZVProgressHud::sharedSingleton();
        EXPECT_EQ(hud->status(), c.cancelled ? "成功取消" : "取消失败");
        // Only an accepted cancellation asks for the orders again; a refused one leaves the
        // request count as it was.
        EXPECT_EQ(portal().requestsFor("getOrderList").size(), lists + (c.cancelled ? 1 : 0));
    }
}

TEST_F(NonPayOrdersTest, TheAnnouncementOfAPaidOrderReloadsTheList) {
    // The new answer must be in place before the post, which triggers the request. A1 being gone
    // afterwards shows that the reply replaces the list and isn't appended to it.
    portal().answer("getOrderList", Answer::ok({{"orderList", Json::array({waitingOrder("A3")})}}));
    core::NotificationCenter::defaultCenter().post(kNoticePurcharseSuccess);
    pump();
    EXPECT_EQ(shownOrders(), std::vector<std::string>{"A3"});
}

TEST_F(NonPayOrdersTest, BackAnnouncesAndCloses) {
    int posted = 0;
    core::NotificationCenter::defaultCenter().addObserver(this, kNotiCancleOrderPay,
                                                          [&](const core::Notification&) { ++posted; });
    screen->backAction();
    EXPECT_EQ(posted, 1);
    // The observer writes to a local of this test, so it has to be removed before the function
    // returns.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

}  // namespace
