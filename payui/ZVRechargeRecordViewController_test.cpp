// Recharge records against the fake portal.
#include "payui/ZVRechargeRecordViewController.h"

#include "foundation/ZVTimeUtil.h"
#include "pay/ZVPayUtil.h"
#include "payui/ZVPayServices.h"
#include "payui/testing/PayRenderSupport.h"
#include "platform/core/Clock.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

using core::Json;
using zvtest::Answer;

// The price is a Json value so that a case can pass text such as "50" or a number such as 12.5.
Json recharge(const char* date, Json price) {
    return {{"orderID", std::string("R") + date}, {"orderDate", date}, {"totalPrice", price}, {"orderStatus", "1"}};
}

class RechargeRecordsTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Virtual time doesn't run on by itself, so a test can work out the expected startTime
        // after the request has gone.
        core::RunLoop::main().resetWithVirtualClock();
        ZVPayUtil::resetForTests();
        ZVPayServices::install(std::make_shared<ZVPortalPayServices>());
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window, the stack and the screen are released while the pay services and the shell
        // fixture still stand.
        window.reset();
        nav.reset();
        screen.reset();
        ZVPayServices::install(nullptr);
        ShellTest::TearDown();
    }
    // Loading the view sends the first query, so the login and the portal's answer must be set up
    // before this call.
    void open() {
        screen = ui::create<ZVRechargeRecordViewController>("充值记录", "pc_icon_recharge_1.png");
        nav = ui::create<ZVUINavigationController>(screen);
        window->setRootViewController(nav);
        settle();
    }
    void settle() {
        driver.settle();
        pump();
        driver.settle();
    }
    // Each row becomes "date amount"; a row with no price therefore ends in a space.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (int i = 0; i < screen->numberOfRows(*screen->tableView, 0); ++i) {
            auto cell = screen->tableView->cellForRow({0, i});
            if (cell) out.push_back(cell->textLabel()->text() + " " + cell->detailTextLabel()->text());
        }
        return out;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZVRechargeRecordViewController> screen;
    std::shared_ptr<ZVUINavigationController> nav;
};

TEST_F(RechargeRecordsTest, RowsWithDashedDatesAndThePortalsAmounts) {
    env->logIn("alice", "T-1");
    // The three orders cover a full date with a text price, a short date with a numeric price, and
    // an empty price.
    portal().answer("getOrderList",
                    Answer::ok({{"orderList", Json::array({recharge("20250102030405", "50"), recharge("2025", 12.5),
                                                           recharge("20250203040506", "")})}}));
    open();
    auto p = portal().lastRequest("getOrderList")->parameters().value();
    EXPECT_EQ(p["orderStatus"], "1");
    EXPECT_EQ(p["orderType"], "2");
    // The first load uses period 0, a span of 30 days.
    EXPECT_EQ(p["startTime"], ZVTimeUtil::formatFullDateFromDate(core::nowWall() - 30 * 86400));
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"2025-01-02-03-04-05 \uFFE5:50", "2025 \uFFE5:12.5", "2025-02-03-04-05-06 "}));
    EXPECT_TRUE(paytest::drawPicture(*screen->view(), "orders-recharges.png"));

    // Another period replaces every row; the same period asks nothing.
    portal().answer("getOrderList", Answer::ok({{"orderList", Json::array({recharge("20240607080910", "100")})}}));
    screen->dropDown->chooseRow(2);
    settle();
    p = portal().lastRequest("getOrderList")->parameters().value();
    EXPECT_EQ(p["startTime"], ZVTimeUtil::formatFullDateFromDate(core::nowWall() - 180 * 86400));
    EXPECT_EQ(shown(), std::vector<std::string>{"2024-06-07-08-09-10 \uFFE5:100"});
    // onHitCellIndex() sends a query on every call, so an unchanged count shows that the drop-down
    // doesn't report a row chosen twice.
    size_t before = portal().requestsFor("getOrderList").size();
    screen->dropDown->chooseRow(2);
    settle();
    EXPECT_EQ(portal().requestsFor("getOrderList").size(), before);

    // The refusal has to empty the table; the row from 2024 belonged to the period chosen before.
    portal().answer("getOrderList", Answer::status("1", "失败"));
    screen->dropDown->chooseRow(0);
    settle();
    EXPECT_TRUE(shown().empty());
}

// Without a login viewDidLoad() skips its query, so neither a request nor a row may appear.
TEST_F(RechargeRecordsTest, NobodyLoggedInAsksForNothing) {
    open();
    EXPECT_TRUE(portal().requestsFor("getOrderList").empty());
    EXPECT_TRUE(shown().empty());
}

}  // namespace
