// My orders against the fake portal, driven as a person would.
#include "payui/ZVMyOrderViewController.h"

#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "pay/ZVOrderPayRecord.h"
#include "pay/ZVPayNotifications.h"
#include "pay/ZVPayUtil.h"
#include "payui/ZVPayServices.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/core/Clock.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

using core::Json;
using zvtest::Answer;

// The price is Json so that a test can send a string, a number or text that isn't a price. The
// default date has the full 14 digits, which the cell reformats.
Json order(const std::string& id, const char* status, Json price = "12.5", const char* date = "20250102030405") {
    return {{"orderID", id},         {"totalPrice", price}, {"orderDate", date}, {"orderStatus", status},
            {"goodsName", "高清包"}, {"goodsAmount", "2"},  {"orderType", "1"}};
}

// The portal's services, with the sheet's opening recorded instead of shown.
struct SheetRecorder : ZVPortalPayServices {
    // Order IDs in the order the sheets were asked for; an order without an ID adds an empty
    // string.
    std::vector<std::string> opened;
    void presentPurchaseSheetForOrder(const ZVOrderInfoPtr& o, const std::shared_ptr<ui::ViewController>&) override {
        opened.push_back(o->orderID.value_or(""));
    }
};

// Starts each test with a logged-in user and a screen that has already loaded its first lists.
class MyOrdersTest : public zvshelltest::ShellTest {
protected:
    // Services, login and portal answers must be in place before the window shows the screen,
    // because its first appearance sends the requests at once.
    void SetUp() override {
        ShellTest::SetUp();
        // Virtual time lets a test step over the one-second purchase delay without really waiting.
        clock = core::RunLoop::main().resetWithVirtualClock();
        ZVProgressHud::resetSharedSingleton();
        ZVPayUtil::resetForTests();
        ZVPayServices::install(services);
        env->logIn("alice", "T-1");
        // W2 has a numeric price and a 10-digit date, and C1 a price that is no number, so the
        // rows cover the formatting edge cases.
        answerLists({order("W1", "2"), order("W2", "2", 30, "2025010203")}, {order("C1", "1", "abc")});
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        screen = ui::create<ZVMyOrderViewController>("我的订单", "pc_icon_order_1.png");
        nav = ui::create<ZVUINavigationController>(screen);
        window->setRootViewController(nav);
        settle();
    }
    // The window, navigation controller and screen are let go first, while the services they use
    // are still installed.
    void TearDown() override {
        window.reset();
        nav.reset();
        screen.reset();
        ZVPayServices::install(nullptr);
        ZVProgressHud::resetSharedSingleton();
        ShellTest::TearDown();
    }
    // Settles again after pump, so that view changes made by the work it ran are finished too.
    void settle() {
        driver.settle();
        pump();
        driver.settle();
    }
    // One load sends two requests to the same service, told apart by orderStatus: "2" gets the
    // waiting list, other values the completed one. The lists are captured by copy, so the
    // caller's temporaries may go away.
    void answerLists(const std::vector<Json>& waiting, const std::vector<Json>& completed) {
        portal().handle("getOrderList", [waiting, completed](const zvtest::RecordedRequest& r) {
            auto p = r.parameters().value_or(Json::object());
            const bool isWaiting = p.value("orderStatus", "") == "2";
            Json list = Json::array();
            for (auto& o : isWaiting ? waiting : completed) list.push_back(o);
            return Answer::ok({{"orderList", list}});
        });
    }
    std::vector<std::string> ids(const std::vector<ZVOrderInfoPtr>& list) {
        std::vector<std::string> out;
        for (auto& o : list) out.push_back(o->orderID.value_or(""));
        return out;
    }
    // Null when the table returned a plain cell, as it does for a row outside the list.
    std::shared_ptr<ZVOrderTableViewCell> row(const std::shared_ptr<ui::TableView>& table, int index) {
        return std::dynamic_pointer_cast<ZVOrderTableViewCell>(table->cellForRow({0, index}));
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    void answerAlert(const char* button) {
        driver.settle();
        ASSERT_FALSE(ui::DialogBase::visibleDialogs().empty());
        ASSERT_TRUE(driver.tapText(button));
        settle();
    }
    // Empty when no notice is on show, so a test can compare the text without checking for one
    // first.
    std::string hud() {
        auto h = ZVProgressHud::sharedSingleton();
        return h->kind() == ZVProgressHud::Kind::None ? "" : h->status();
    }
    // The start and end of the last request, in seconds apart.
    double requestedSpan() {
        auto p = portal().lastRequest("getOrderList")->parameters().value();
        EXPECT_EQ(p["endTime"], ZVTimeUtil::formatFullDateFromDate(core::nowWall()));
        // Returns the matching period in days, or -1 if none fits. For 90 it looks for a start 90
        // * 86400 = 7776000 s ago, the value periodSeconds gives for row 1.
        for (double days : {30, 90, 180})
            if (p["startTime"] == ZVTimeUtil::formatFullDateFromDate(core::nowWall() - days * 86400)) return days;
        return -1;
    }

    std::shared_ptr<core::VirtualClock> clock;
    // Made anew with each test's fixture, so opened starts empty.
    std::shared_ptr<SheetRecorder> services = std::make_shared<SheetRecorder>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVMyOrderViewController> screen;
    std::shared_ptr<ZVUINavigationController> nav;
};

TEST_F(MyOrdersTest, TwoPagesOfOrdersWithTheirRows) {
    EXPECT_EQ(ids(screen->arrOrderListWaitingPay), (std::vector<std::string>{"W1", "W2"}));
    EXPECT_EQ(ids(screen->arrOrderListCompletePay), (std::vector<std::string>{"C1"}));
    // Nothing has been chosen yet, so currentTime is 0 and the request covers 30 days.
    EXPECT_EQ(requestedSpan(), 30);
    auto w1 = row(screen->waitingTable, 0);
    ASSERT_TRUE(w1);
    EXPECT_EQ(w1->orderID->text(), "订单号:W1");
    // The string "12.5" here and the number 30 in W2 both come out with two decimals.
    EXPECT_EQ(w1->leftOrderPrice->text(), "\uFFE512.50");
    EXPECT_EQ(w1->orderTime->text(), "2025-01-02 03:04:05");
    EXPECT_FALSE(w1->payButton->isHidden());
    EXPECT_EQ(row(screen->waitingTable, 1)->orderTime->text(), "2025010203");  // not 14 digits: unchanged
    EXPECT_EQ(row(screen->waitingTable, 1)->leftOrderPrice->text(), "\uFFE530.00");
    EXPECT_TRUE(paytest::drawPicture(*screen->view(), "orders-waiting.png"));

    // Tapping title 1 scrolls to 1 * width; the animation needs the time advanced below before the
    // offset is final.
    ASSERT_TRUE(driver.tap(screen->orderIndicaterView->buttonAt(1)));
    driver.advance(1);
    EXPECT_EQ(screen->orderIndicaterScrollView->contentOffset().x, screen->view()->bounds().size.width);
    auto c1 = row(screen->completedTable, 0);
    EXPECT_TRUE(c1->payButton->isHidden());
    EXPECT_TRUE(c1->cancleButton->isHidden());
    // The price "abc" can't be read as a number, so dashes take its place.
    EXPECT_EQ(c1->leftOrderPrice->text(), "\uFFE5--");
    EXPECT_TRUE(paytest::drawPicture(*screen->view(), "orders-completed.png"));

    // Swiping back to the first page selects its title in the strip.
    driver.fling(screen->orderIndicaterScrollView, {screen->view()->bounds().size.width * 0.8, 0});
    driver.advance(2);
    EXPECT_EQ(screen->orderIndicaterScrollView->contentOffset().x, 0);
    // An offset of 0 divided by the width is 0, which selects the first title.
    EXPECT_EQ(screen->orderIndicaterView->selectedIndex(), 0);
}

TEST_F(MyOrdersTest, PeriodsAndAppearancesAskForThePeriodOnShow) {
    size_t before = portal().requestsFor("getOrderList").size();
    screen->dropDown->chooseRow(1);
    settle();
    EXPECT_EQ(requestedSpan(), 90);
    EXPECT_EQ(screen->currentTime, 1);
    // One load means two requests, one for each status.
    EXPECT_EQ(portal().requestsFor("getOrderList").size(), before + 2);
    screen->dropDown->chooseRow(1);  // the same row: nothing sent
    settle();
    EXPECT_EQ(portal().requestsFor("getOrderList").size(), before + 2);
    // Appearing again keeps the chosen period.
    screen->viewWillAppear(false);
    settle();
    EXPECT_EQ(requestedSpan(), 90);
    screen->dropDown->chooseRow(2);
    settle();
    EXPECT_EQ(requestedSpan(), 180);
}

// Interleaves two loads so that the older reply arrives after the newer load has taken its number.
TEST_F(MyOrdersTest, OnlyTheNewestRequestFillsTheLists) {
    answerLists({order("OLD", "2")}, {});
    screen->tryToGetOrderInfoListWithTime(0);
    core::dispatch::runHeldGlobalWork();  // its reply waits on the main queue
    answerLists({order("NEW", "2")}, {});
    screen->dropDown->chooseRow(2);
    // Runs the main queue only: the OLD reply is delivered and dropped, while the worker job for
    // NEW is still held. That is why the first lists are still there.
    core::RunLoop::main().runUntilIdle();
    // The superseded reply changed nothing.
    EXPECT_EQ(ids(screen->arrOrderListWaitingPay), (std::vector<std::string>{"W1", "W2"}));
    settle();
    EXPECT_EQ(ids(screen->arrOrderListWaitingPay), std::vector<std::string>{"NEW"});
}

TEST_F(MyOrdersTest, PayingAndCancellingAskFirstAndHonourTheLock) {
    auto w1 = screen->arrOrderListWaitingPay[0];
    // A pay record 30 s old lies inside the 60 s lock, so both buttons must refuse without opening
    // an alert.
    ZVOrderPayRecord::save("W1", core::nowWall() - 30);
    screen->onHitPayButton(w1);
    EXPECT_EQ(hud(), "订单正在处理，请稍后付款");
    screen->onHitCancleButton(w1);
    EXPECT_EQ(hud(), "订单正在处理，暂时不能取消");
    EXPECT_TRUE(ui::DialogBase::visibleDialogs().empty());
    EXPECT_TRUE(paytest::drawPicture(*screen->view(), "orders-locked.png"));
    // At 61 s the lock has run out, and the same order may be paid or cancelled again.
    ZVOrderPayRecord::save("W1", core::nowWall() - 61);

    auto cell = row(screen->waitingTable, 0);
    // Goes through the cell's own handler, so the link from cell to delegate is tested as well.
    cell->onHitPayButtonInView();
    answerAlert("取消");
    EXPECT_EQ(hud(), "您已经取消付款");
    EXPECT_TRUE(services->opened.empty());
    cell->onHitPayButtonInView();
    answerAlert("确定");
    EXPECT_EQ(services->opened, std::vector<std::string>{"W1"});

    struct Case {
        Answer answer;
        const char* notice;
        size_t reloads;
    };
    // A successful cancel reloads the lists, which takes two requests; a refused one sends none.
    // The same cell serves both rounds because the fake portal still lists W1.
    for (const Case& c : {Case{Answer::ok(), "成功取消", 2}, Case{Answer::status("1", "no"), "取消失败", 0}}) {
        SCOPED_TRACE(c.notice);
        portal().answerOnce("cancellationOfOrder", c.answer);
        size_t lists = portal().requestsFor("getOrderList").size();
        cell->onHitCancleButtonInView();
        answerAlert("确定");
        EXPECT_EQ(portal().lastRequest("cancellationOfOrder")->parameters().value()["orderID"], "W1");
        EXPECT_EQ(hud(), c.notice);
        EXPECT_EQ(portal().requestsFor("getOrderList").size(), lists + c.reloads);
    }
}

// The portal already reports W1 as paid, yet the two old rows must stay until the timer fires.
TEST_F(MyOrdersTest, APaidOrderReloadsTheListsASecondLater) {
    answerLists({}, {order("W1", "1")});
    core::NotificationCenter::defaultCenter().post(kNoticePurcharseSuccess);
    settle();
    EXPECT_EQ(ids(screen->arrOrderListWaitingPay).size(), 2u);
    // 1.1 s is just past the 1 s delay, enough for the reload to start.
    core::RunLoop::main().runFor(1.1);
    settle();
    EXPECT_TRUE(screen->arrOrderListWaitingPay.empty());
    EXPECT_EQ(ids(screen->arrOrderListCompletePay), std::vector<std::string>{"W1"});
}

// Clears the current user, so viewWillAppear has to skip the load.
TEST_F(MyOrdersTest, NobodyLoggedInAsksForNothing) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::nullopt);
    size_t before = portal().requestsFor("getOrderList").size();
    screen->viewWillAppear(false);
    settle();
    EXPECT_EQ(portal().requestsFor("getOrderList").size(), before);
}

}  // namespace
