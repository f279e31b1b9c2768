/*
 * Exercises the paged table base through a subclass that counts load requests and lets each test
 * choose the row count, the server's state and whether loads start. The fixture puts that screen
 * in a window and settles it, so viewDidLoad has run and one refresh is already counted when a
 * test body begins. No real load happens: tests report outcomes themselves through
 * handleNetworkErrorAfterGetData, and use the driver to drag, fling, tap and pass time.
 */
#include "shell/ZVRefreshTableViewController.h"

#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/ui/Window.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

// A paged screen that counts what the base asks of it.
class PagedScreen : public ZVRefreshTableViewController {
public:
    // Sets the table before the view loads, so viewDidLoad keeps this 320 by 568 one and the
    // scroll distances in the tests hold.
    void init() override {
        ZVRefreshTableViewController::init();
        setVTableView(ui::create<ui::TableView>(ui::Rect(0, 0, 320, 568)));
    }
    int dataCount() override { return rows; }
    bool isMoreDataOnServer() override { return more; }
    bool isLoadingData() override { return loading; }
    double hightForTableView(ui::TableView&, ui::IndexPath) override { return 44; }
    // Counts the request even when startsLoads is false, so a test can tell "not asked" from
    // "asked but not started".
    bool refreshNewDataFromServer() override {
        ++refreshes;
        return startsLoads;
    }
    bool continueGetDataFromServer() override {
        ++continues;
        return startsLoads;
    }
    void didSelectDataFor(ui::TableView&, ui::IndexPath ip) override { selected.push_back(ip.row); }

    // The defaults give 21 table rows: 20 of data and the loader.
    int rows = 20;
    bool more = true;
    bool loading = false;
    bool startsLoads = true;
    int refreshes = 0, continues = 0;
    std::vector<int> selected;
};

class RefreshTableTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        screen = ui::create<PagedScreen>();
        // Becoming the root loads the screen's view, which sends the first refresh; the table is
        // fetched after that.
        window->setRootViewController(screen);
        driver.settle();
        table = screen->vTableView();
    }
    void TearDown() override {
        // The window goes first because it holds the screen as its root; both are let go before
        // the shell fixture tears down.
        window.reset();
        screen.reset();
        ShellTest::TearDown();
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PagedScreen> screen;
    std::shared_ptr<ui::TableView> table;
};

// Looks at the state SetUp leaves: the first load has started but no outcome was reported, so the
// loading view shows and the header is still hidden.
TEST_F(RefreshTableTest, LoadsOnViewDidLoadAndShowsTheLoaderRow) {
    EXPECT_EQ(screen->refreshes, 1);
    EXPECT_FALSE(screen->loadingView()->isHidden());
    EXPECT_TRUE(screen->refreshHeaderView()->isHidden());
    EXPECT_EQ(table->backgroundColor(), ui::Color::black());
    EXPECT_EQ(table->numberOfRows(0), 21);
    EXPECT_EQ(table->rectForRow({0, 20}).size.height, ZVRefreshTableViewController::kPagingRowHeight);
    EXPECT_EQ(table->rectForRow({0, 3}).size.height, 44);

    screen->more = false;
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(0), 20);

    // Only data rows reach the subclass.
    screen->more = true;
    table->reloadData();
    table->userSelectRow({0, 2});
    // Row 20 is the loader, so this tap must leave no trace in selected.
    table->userSelectRow({0, 20});
    EXPECT_EQ(screen->selected, std::vector<int>{2});
}

TEST_F(RefreshTableTest, ANotStartedLoadLeavesTheLoadingViewHidden) {
    // The load begun in SetUp left this view showing, so it is hidden by hand before checking that
    // a refused load does not bring it back.
    screen->loadingView()->setHidden(true);
    screen->startsLoads = false;
    screen->tryToGetDataFromServer(false);
    EXPECT_EQ(screen->continues, 1);
    EXPECT_TRUE(screen->loadingView()->isHidden());
}

// 20 rows of 44 and the loader row: 980 points of content in a 568-point table.
TEST_F(RefreshTableTest, ADragComingToRestNearTheEndLoadsTheNextPage) {
    // A finger moving up 400 points scrolls to offset 400, within the furthest offset of 980 - 568
    // = 412. The base loads when at most 568 + 100 = 668 points remain: 980 - 400 = 580 does, 980
    // - 200 = 780 does not.
    struct Case {
        const char* name;
        double drag;
        bool more;
        int expected;
    };
    const Case cases[] = {
        {"rest 580 points from the end", -400, true, 1},
        {"rest 780 points from the end", -200, true, 0},
        {"nothing more on the server", -400, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->setContentOffset({0, 0});
        screen->continues = 0;
        screen->more = c.more;
        table->reloadData();
        driver.drag(table, {0, c.drag});
        driver.advance(1);
        // Confirms the drag ended without coasting, so the request came from
        // scrollViewDidEndDragging and not from the deceleration path.
        EXPECT_FALSE(table->isDecelerating());
        EXPECT_EQ(screen->continues, c.expected);
    }
}

TEST_F(RefreshTableTest, ADecelerationEndingNearTheEndLoadsTheNextPage) {
    driver.fling(table, {0, -300});
    EXPECT_TRUE(table->isDecelerating());
    // The finger is up but the table still moves, so the request must wait until it stops.
    EXPECT_EQ(screen->continues, 0);
    driver.advance(3);
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_EQ(screen->continues, 1);
}

TEST_F(RefreshTableTest, PullingBeyondTheHeaderRefreshes) {
    screen->handleNetworkErrorAfterGetData(0, true);  // the first page came: the header shows
    ASSERT_FALSE(screen->refreshHeaderView()->isHidden());
    // Half the finger's travel counts: 120 gives a pull of 60, short of the trigger, and 160 gives
    // 80, past it. The last case makes isLoadingData() true, which stops the header from asking
    // again.
    struct Case {
        const char* name;
        double pull;  // the content follows half the finger past the top
        bool loading;
        int expected;
    };
    const Case cases[] = {
        {"pulled 60 points", 120, false, 0},
        {"pulled 80 points", 160, false, 1},
        {"pulled 80 points while loading", 160, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->refreshes = 0;
        screen->loading = c.loading;
        driver.drag(table, {0, c.pull});
        driver.advance(1);
        EXPECT_EQ(screen->refreshes, c.expected);
        // Reports the refresh as finished, with isRefresh true so the header is told to close; the
        // next case then starts from a closed header and no inset.
        screen->handleNetworkErrorAfterGetData(0, true);
        driver.advance(1);
        EXPECT_EQ(table->contentInset().top, 0);
        EXPECT_EQ(screen->refreshHeaderView()->state(), ZVPullRefreshHeaderView::State::Normal);
    }
}

// Walks the failure kinds. Those with an alert must restore the screen on dismissal, and those
// without must leave the header hidden.
TEST_F(RefreshTableTest, ErrorKindsShowTheirAlerts) {
    struct Case {
        int kind;
        const char* message;  // nullptr: no alert
        const char* button;
    };
    const Case cases[] = {
        {1, nullptr, nullptr},
        {2, "您当前网络无推荐视频", "确定"},
        {3, nullptr, nullptr},
        {4, "服务器暂时不可用，请稍后下拉“推荐”页面重试", "取消"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both views start opposite to the state expected after dismissal, so the final checks can
        // pass through the alert's callback and not by chance.
        screen->refreshHeaderView()->setHidden(true);
        screen->loadingView()->setHidden(false);
        screen->handleNetworkErrorAfterGetData(c.kind, false);
        driver.advance(0.5);
        auto dialogs = ui::DialogBase::visibleDialogs();
        if (!c.message) {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_TRUE(screen->refreshHeaderView()->isHidden());
            continue;
        }
        ASSERT_EQ(dialogs.size(), 1u);
        auto alert = std::static_pointer_cast<ui::AlertView>(dialogs[0]);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        ASSERT_TRUE(driver.tapText(c.button));
        driver.advance(0.5);
        EXPECT_FALSE(screen->refreshHeaderView()->isHidden());
        EXPECT_TRUE(screen->loadingView()->isHidden());
    }
}

TEST_F(RefreshTableTest, SuccessStampsTheUpdateAndHidesTheLoadingView) {
    // Time moves on before the success is reported, so a stamp taken during setup would not equal
    // the present time.
    core::RunLoop::main().runFor(100);
    screen->handleNetworkErrorAfterGetData(0, false);
    ASSERT_TRUE(screen->refreshHeaderView()->lastUpdated());
    EXPECT_DOUBLE_EQ(*screen->refreshHeaderView()->lastUpdated(), core::nowWall());
    EXPECT_TRUE(screen->loadingView()->isHidden());
    EXPECT_FALSE(screen->refreshHeaderView()->isHidden());
}

// A paged screen that makes its own table: laid out to the screen it is on,
// the phone's 320 points or the tablet's 768, never the phone's width on a tablet.
class OwnTableScreen : public PagedScreen {
public:
    // Calls the base's init and skips PagedScreen's, so no table is set and viewDidLoad has to
    // make one from the root view's bounds.
    void init() override { ZVRefreshTableViewController::init(); }
};

TEST_F(RefreshTableTest, APagedScreenAndItsTableSpanTheScreenItIsOn) {
    for (ui::Size size : {ui::Size(320, 568), ui::Size(768, 1024)}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(size.width)) + " wide");
        auto facts = core::device();
        facts.screenWidth = size.width;
        facts.screenHeight = size.height;
        // The device facts must be in place before the window and screen are made, since
        // viewDidLoad takes its width from the view once.
        core::setDevice(facts);
        auto onScreen = ui::create<ui::Window>();
        onScreen->setFrame(ui::Application::shared().screenBounds());
        onScreen->makeKeyAndVisible();
        auto paged = ui::create<OwnTableScreen>();
        onScreen->setRootViewController(paged);
        driver.settle();
        EXPECT_EQ(paged->view()->bounds().size.width, size.width);
        EXPECT_EQ(paged->viewWidth(), size.width);
        ASSERT_TRUE(paged->vTableView());
        EXPECT_EQ(paged->vTableView()->frame().size.width, size.width);
    }
    // The device facts are shared beyond this test, so the tablet's size is undone here.
    core::resetDevice();
}

}  // namespace
