// The business hall against the fake portal: the tab's grid, the add list
// and the service browser, driven as a person would.
#include "payui/ZVBusinessViewController.h"

#include "foundation/ZVProgressHud.h"
#include "pay/ZVPayUtil.h"
#include "payui/ZVAddBusinessViewController.h"
#include "payui/ZVCertainBusinessViewController.h"
#include "payui/ZVPayServices.h"
#include "payui/testing/PayRenderSupport.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"
#include "testing/ScreensRecorder.h"
#include "vod/ZVBusinessInfoView.h"

namespace {

using core::Json;
using zvtest::Answer;

// Makes one entry of the portal's service list. The status is Json rather than a string so that a
// test can send a JSON null, as service D does in the grid test. The id is also the end of the
// name: service("A", ...) is called "业务A", which the add list test compares with the cell's label.
Json service(const char* id, int sort, Json status, const char* url = "http://127.0.0.1/s") {
    return {{"serviceID", id},   {"serviceName", std::string("业务") + id},
            {"serviceURL", url}, {"serviceSort", sort},
            {"status", status},  {"serviceImageURL", ""}};
}

// Wraps a list in the reply of a successful request: status "0" as text, the entries under
// data.services.
Answer services(const Json& list) { return Answer::reply({{"status", "0"}, {"data", {{"services", list}}}}); }

class BusinessTest : public zvshelltest::ShellTest {
protected:
    // The base fixture goes first, since env and portal() come from it. The service is installed
    // and the user logged in before a screen exists, because a screen asks for its list as soon as
    // it appears.
    void SetUp() override {
        ShellTest::SetUp();
        // The main run loop is shared by the tests of one process, so each test starts with it
        // reset.
        core::RunLoop::main().resetWithVirtualClock();
        ZVPayUtil::resetForTests();
        ZVPayServices::install(std::make_shared<ZVPortalPayServices>());
        env->logIn("alice", "T-1");
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
    }
    // Undoes SetUp in reverse: the fixture lets go of its window, tabs and screen, then the pay
    // service is uninstalled, and the base fixture ends last.
    void TearDown() override {
        window.reset();
        tabs.reset();
        screen.reset();
        ZVPayServices::install(nullptr);
        ShellTest::TearDown();
    }
    // The tab bar of the main screens with the business tab as tab 3.
    void openTab() {
        // Puts the screen on display and waits for its first load, so the answer to
        // getServicesList has to be set before this call.
        screen = ui::create<ZVBusinessViewController>();
        vod = ui::create<ui::ViewController>();
        std::vector<std::shared_ptr<ui::ViewController>> roots{ui::create<ui::ViewController>(),
                                                               ui::create<ui::ViewController>(), vod, screen,
                                                               ui::create<ui::ViewController>()};
        std::vector<std::shared_ptr<ui::ViewController>> navs;
        // Each root gets a navigation controller of its own. This also makes the static cast of
        // navs[3] below valid.
        for (auto& r : roots) navs.push_back(ui::create<ZVUINavigationController>(r));
        nav = std::static_pointer_cast<ZVUINavigationController>(navs[3]);
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers(navs);
        tabs->setSelectedIndex(3);
        window->setRootViewController(tabs);
        settle();
    }
    // The driver settles on both sides of pump(), so that interface work set off by what the pump
    // delivers is also done before a test looks.
    void settle() {
        driver.settle();
        pump();
        driver.settle();
    }
    // The shown squares by service id, in order. The add square has no serviceID and appears as
    // "+".
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (auto& i : screen->arrBusinessForShow) out.push_back(i->serviceID.value_or("+"));
        return out;
    }
    // Null if the table gives no cell for that row or a cell of another class, so tests check it
    // where the row itself is in question.
    std::shared_ptr<ZVBusinessSquareViewCell> row(int index) {
        return std::dynamic_pointer_cast<ZVBusinessSquareViewCell>(screen->vTableView()->cellForRow({0, index}));
    }
    std::shared_ptr<ui::ViewController> top() { return nav->viewControllers().back(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ZVUINavigationController> nav;
    std::shared_ptr<ZVBusinessViewController> screen;
    std::shared_ptr<ui::ViewController> vod;
    zvtest::ScreensRecorder screens;
};

// Five services go in and three come out: C with status "0" and D with a null status are dropped.
// B and E share sort 1 and stay in that order, A with sort 3 follows, and the add square closes
// the grid.
TEST_F(BusinessTest, TheGridShowsTheTabsServicesByTheirSortInRowsOfThree) {
    portal().answer("getServicesList",
                    services(Json::array({service("A", 3, "1"), service("B", 1, "2"), service("C", 2, "0"),
                                          service("D", 2, nullptr), service("E", 1, "2")})));
    openTab();
    EXPECT_EQ(screen->tabBarItem().title, "业务");
    EXPECT_EQ(shown(), (std::vector<std::string>{"B", "E", "A", "+"}));  // equal sorts keep the reply's order

    Json seven = Json::array();
    // The statuses alternate between "1" and "2", both of which are shown, so all seven services
    // count. With the add square that makes eight squares, in rows of 3, 3 and 2.
    for (int i = 0; i < 7; ++i) seven.push_back(service(std::to_string(i).c_str(), i, i % 2 ? "1" : "2"));
    portal().answer("getServicesList", services(seven));
    screen->refreshNewDataFromServer();
    settle();
    // An assertion that stops the test, because the next line indexes the third row.
    ASSERT_EQ(screen->arrBusinessCellArrays.size(), 3u);
    EXPECT_EQ(screen->arrBusinessCellArrays[2].size(), 2u);
    ASSERT_TRUE(row(2));
    EXPECT_EQ(row(2)->squares().size(), 2u);
    EXPECT_TRUE(paytest::drawPicture(*screen->view(), "business-grid.png"));

    // Nothing to show but the add square; a failed load keeps the grid.
    portal().answer("getServicesList", services(Json::array({service("Z", 1, "0")})));
    screen->refreshNewDataFromServer();
    settle();
    EXPECT_EQ(shown(), std::vector<std::string>{"+"});
    // The seven services are loaded again so that the failed load below has a full grid to keep.
    portal().answer("getServicesList", services(seven));
    screen->refreshNewDataFromServer();
    settle();
    {
        // A portal that was started and then stopped leaves a well-formed address at which nothing
        // answers, so the next request fails on the connection and not on its reply.
        zvtest::FakePortal gone;
        ASSERT_TRUE(gone.start());
        const std::string address = gone.address();
        gone.stop();
        ZVNetworkHostUtil::setNetworkHost(address);
    }
    screen->refreshNewDataFromServer();
    settle();
    EXPECT_EQ(shown().size(), 8u);  // a portal out of reach changes nothing
    // A failed load has to end as well, since a pull during a load starts no new one.
    EXPECT_FALSE(screen->isLoadingBusiness);
}

// The request counts are running totals: one from the tab's first appearance, one from two pulls
// in a row, one from appearing again.
TEST_F(BusinessTest, AppearancesAndPullsLoadOnceAtATime) {
    portal().answer("getServicesList", services(Json::array({service("A", 1, "2")})));
    openTab();
    EXPECT_EQ(portal().requestsFor("getServicesList").size(), 1u);
    // A pull during a load starts no second one.
    screen->refreshNewDataFromServer();
    // Nothing settles between the two pulls, so the first load is still under way when this one
    // comes.
    screen->refreshNewDataFromServer();
    settle();
    EXPECT_EQ(portal().requestsFor("getServicesList").size(), 2u);
    // Called directly to stand for the tab coming back into view.
    screen->viewWillAppear(false);
    settle();
    EXPECT_EQ(portal().requestsFor("getServicesList").size(), 3u);
}

TEST_F(BusinessTest, ServiceAddressesDecideWhereATapGoes) {
    // An expected nullopt means that columnOf finds no such part in the address, which differs
    // from finding an empty one.
    struct Case {
        const char* url;
        std::optional<std::string> id, name;
    };
    // The second case shows that a name is returned as it is written, without percent decoding. In
    // the fourth, columnId appears twice, the second time inside the value of x, and the later
    // value 4 wins.
    const Case cases[] = {
        {"http://h/p?columnId=1001&columnName=教育", "1001", "教育"},
        {"http://h/p?columnId=1001&columnName=%E6%95%99%E8%82%B2", "1001", "%E6%95%99%E8%82%B2"},
        {"http://h/p?columnId=7", "7", std::nullopt},
        {"http://h/p?a=1&columnId=3&x=columnId=4", "4", std::nullopt},
        {"http://h/p?columnName=教育", std::nullopt, std::nullopt},  // a name counts only at a piece's start
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the address in the message when a check inside the loop fails.
        SCOPED_TRACE(c.url);
        auto column = ZVBusinessViewController::columnOf(c.url);
        EXPECT_EQ(column.id, c.id);
        EXPECT_EQ(column.name, c.name);
    }

    // Service E carries both a column id and a name, service W only an id. The taps below show
    // that E leads to another tab and W to the browser.
    portal().answer("getServicesList",
                    services(Json::array({service("E", 1, "2", "http://127.0.0.1/v?columnId=1001&columnName=教育"),
                                          service("W", 2, "2", "http://127.0.0.1/web?columnId=7")})));
    openTab();
    auto squares = row(0)->squares();
    // Two services and the add square. The test stops here if one is missing, as all three are
    // tapped by index.
    ASSERT_EQ(squares.size(), 3u);
    ASSERT_TRUE(driver.tap(squares[0]));
    settle();
    // Tab 2 is where openTab() put the vod controller.
    EXPECT_EQ(tabs->selectedIndex(), 2);
    EXPECT_EQ(screens.calls, std::vector<std::string>{"vodColumn 1001 business"});

    tabs->setSelectedIndex(3);
    settle();  // appearing again reloads the grid
    // Reloading may build new cells, so the squares are fetched again rather than tapped through
    // the pointers from before.
    squares = row(0)->squares();
    ASSERT_TRUE(driver.tap(squares[1]));
    settle();
    auto browser = std::dynamic_pointer_cast<ZVCertainBusinessViewController>(top());
    ASSERT_TRUE(browser);
    // The browser receives the service's address unchanged, with its columnId.
    EXPECT_EQ(browser->serURL, "http://127.0.0.1/web?columnId=7");
    nav->popViewControllerAnimated(false);
    settle();
    squares = row(0)->squares();
    ASSERT_TRUE(driver.tap(squares[2]));  // the add square
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVAddBusinessViewController>(top()));
}

class AddBusinessTest : public BusinessTest {
protected:
    // Pushes the add list over a business tab that has already loaded. Both screens ask for
    // getServicesList, so one answer set beforehand serves both.
    void open() {
        openTab();
        list = ui::create<ZVAddBusinessViewController>();
        nav->pushViewController(list, false);
        settle();
    }
    // Each row as its id followed by its status: "C0" is service C, switched off.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (auto& i : list->arrBusListForShow) out.push_back(i->serviceID.value_or("") + i->status.value_or(""));
        return out;
    }
    std::shared_ptr<ZVBusinessInfoViewCell> cell(int i) {
        return std::dynamic_pointer_cast<ZVBusinessInfoViewCell>(list->vTableView()->cellForRow({0, i}));
    }
    std::shared_ptr<ZVAddBusinessViewController> list;
};

// B with status "2" and D with "3" are not optional and stay out of the list. C (sort 2) comes
// before A (sort 3), so cell 0 is C and cell 1 is A.
TEST_F(AddBusinessTest, OnlyTheOptionalServicesAreListedAndTheirButtonsChangeThem) {
    portal().answer("getServicesList", services(Json::array({service("A", 3, "1"), service("B", 1, "2"),
                                                             service("C", 2, "0"), service("D", 0, "3")})));
    open();
    EXPECT_EQ(listed(), (std::vector<std::string>{"C0", "A1"}));
    ASSERT_TRUE(cell(1));
    // Status "1" shows as a selected button, "0" as an unselected one.
    EXPECT_TRUE(cell(1)->busChooseButton->isSelected());
    EXPECT_FALSE(cell(0)->busChooseButton->isSelected());
    EXPECT_EQ(cell(1)->busName->text(), "业务A");
    EXPECT_TRUE(paytest::drawPicture(*list->view(), "business-add-list.png"));

    portal().answer("addServiceInfo", Answer::reply({{"status", "0"}}));
    ASSERT_TRUE(driver.tap(cell(1)->busChooseButton));
    // This has to be checked before settle(), because the portal's reply enables the button again.
    EXPECT_FALSE(cell(1)->busChooseButton->isEnabled());  // waits for the portal
    settle();
    // The request names only the tapped service with its new status. A was "1", so it asks for
    // "0".
    EXPECT_EQ(portal().lastRequest("addServiceInfo")->parameters().value()["services"],
              Json::array({{{"serviceID", "A"}, {"status", "0"}}}));
    EXPECT_FALSE(cell(1)->busChooseButton->isSelected());
    EXPECT_TRUE(cell(1)->busChooseButton->isEnabled());
    // A second tap goes the other way and asks for "1" again, which shows that the first change
    // was kept in the row.
    ASSERT_TRUE(driver.tap(cell(1)->busChooseButton));
    settle();
    EXPECT_EQ(portal().lastRequest("addServiceInfo")->parameters().value()["services"][0]["status"], "1");

    // A refused change goes back and says so.
    portal().answer("addServiceInfo", Answer::reply({{"status", "1"}}));
    // C was off, and the portal now answers with status "1", a refusal. Both the button and the
    // row's stored status must end at off.
    ASSERT_TRUE(driver.tap(cell(0)->busChooseButton));
    settle();
    EXPECT_FALSE(cell(0)->busChooseButton->isSelected());
    EXPECT_EQ(list->arrBusListForShow[0]->status, "0");
    EXPECT_EQ(ZVProgressHud::sharedSingleton()->status(), ZVAddBusinessViewController::kChangeFailedText);
}

TEST_F(AddBusinessTest, APullReplacesTheRowsAndNoFurtherPageIsOffered) {
    Json many = Json::array();
    // Status "0" makes every one of the 25 services optional, so none is filtered out and the
    // count shows the whole reply.
    for (int i = 0; i < 25; ++i) many.push_back(service(std::to_string(i).c_str(), i, "0"));
    portal().answer("getServicesList", services(many));
    open();
    EXPECT_EQ(list->arrBusListForShow.size(), 25u);
    EXPECT_FALSE(list->isMoreDataOnServer());
    list->continueGetDataFromServer();
    settle();
    EXPECT_EQ(list->arrBusListForShow.size(), 25u);  // the same list is not appended again
    portal().answer("getServicesList", services(Json::array({service("N", 1, "1")})));
    // The new answer holds one service. The 25 old rows must go, not stay above it.
    list->refreshNewDataFromServer();
    settle();
    EXPECT_EQ(listed(), std::vector<std::string>{"N1"});
}

class BrowserTest : public BusinessTest {
protected:
    // Nothing settles after the push, so the caller gets the browser while its first load is still
    // under way and can check the strip in that state.
    std::shared_ptr<ZVCertainBusinessViewController> open(const std::string& url) {
        openTab();
        browser = ZVCertainBusinessViewController::initWithPorgramUrl(url);
        nav->pushViewController(browser, false);
        browser->view();  // its page starts loading
        return browser;
    }
    std::shared_ptr<ZVCertainBusinessViewController> browser;
};

TEST_F(BrowserTest, TheStripFollowsTheLoads) {
    // The business tab beneath still asks for its list, so it gets an empty one.
    portal().answer("getServicesList", services(Json::array()));
    open("http://127.0.0.1/营业厅?name=张三");
    ASSERT_EQ(browser->webView->requestedURLs().size(), 1u);
    // The path and the query value are percent-escaped as UTF-8, while "?" and "=" keep their
    // meaning.
    EXPECT_EQ(browser->webView->requestedURLs()[0],
              "http://127.0.0.1/%E8%90%A5%E4%B8%9A%E5%8E%85?name=%E5%BC%A0%E4%B8%89");
    EXPECT_TRUE(browser->btnRefresh->isHidden());  // loading
    EXPECT_FALSE(browser->btnStop->isHidden());
    // The title is set before the loop runs, because the browser reads document.title when the
    // load finishes.
    browser->webView->setPageTitle(browser->webView->currentURL(), "网上营业厅");
    core::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(browser->btnRefresh->isHidden());
    EXPECT_TRUE(browser->btnStop->isHidden());
    // The first page has no history in either direction, so both arrows are off. Following a link
    // below turns the back arrow on.
    EXPECT_FALSE(browser->btnBack->isEnabled());
    EXPECT_FALSE(browser->btnForward->isEnabled());
    EXPECT_EQ(browser->webTitle->text(), "网上营业厅");
    EXPECT_TRUE(paytest::drawPicture(*browser->view(), "business-browser.png"));

    browser->webView->clickLink("http://127.0.0.1/next");
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(browser->btnBack->isEnabled());
    EXPECT_EQ(browser->webTitle->text(), "");  // a page without a title

    // The stand-in finishes a load on the next turn of the loop, so the two
    // buttons are pressed within one turn.
    browser->onHitBtnRefresh();
    EXPECT_FALSE(browser->btnStop->isHidden());
    // Stopping updates the strip within the same call, so no turn of the loop is needed before the
    // checks.
    browser->onHitBtnStop();
    EXPECT_FALSE(browser->webView->isLoading());
    EXPECT_FALSE(browser->btnRefresh->isHidden());

    // A link of another scheme loads nothing.
    browser->webView->clickLink("tel:10086");
    EXPECT_EQ(ZVProgressHud::sharedSingleton()->status(), ZVCertainBusinessViewController::kUnsupportedText);
    // The refused link leaves the page that was already open in place.
    EXPECT_EQ(browser->webView->currentURL(), "http://127.0.0.1/next");

    auto tile = ui::create<ZVBusinessInfoView>(ui::Rect(0, 0, 92, 116));
    tile->labPlayer()->setText("网上营业厅");
    tile->setBackgroundColor(ui::Color::black());
    EXPECT_TRUE(paytest::drawPicture(*tile, "business-service-tile.png"));
}

TEST_F(BrowserTest, OnlyWebAddressesLoadAndFailuresLogNoQuery) {
    // The empty address belongs here too: it has no colon, hence no scheme.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "omvela://safepay", "", "ftp://h/x"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(ZVCertainBusinessViewController::loadableAddress(url));
    }
    // The scheme is compared in lower case, so capitals do not keep a page from loading.
    EXPECT_TRUE(ZVCertainBusinessViewController::loadableAddress("HTTPS://h/x"));
    portal().answer("getServicesList", services(Json::array()));
    open("file:///etc/passwd");
    // A refused address never reaches the web view; the user only sees the text.
    EXPECT_TRUE(browser->webView->requestedURLs().empty());
    EXPECT_EQ(ZVProgressHud::sharedSingleton()->status(), ZVCertainBusinessViewController::kUnsupportedText);

    std::vector<std::string> lines;
    // The sink writes to the local vector by reference, so it is reset below, before the vector
    // goes out of scope.
    core::log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    auto web = ui::create<ZVCertainBusinessViewController>();
    // viewDidLoad reads serURL, so it is set before view() is called.
    web->serURL = "http://127.0.0.1/p?token=secret";
    nav->pushViewController(web, false);
    web->view();
    // The load begun by view() is still pending, so it ends in didFailLoadWithError once the loop
    // runs.
    web->webView->failLoads("", core::Error("net", -1, "down"));
    core::RunLoop::main().runUntilIdle();
    core::log::resetSink();
    bool logged = false;
    for (auto& l : lines) {
        EXPECT_EQ(l.find("secret"), std::string::npos) << l;
        // Without this second check the test would also pass if nothing were logged at all.
        logged |= l.find("didFail: http://127.0.0.1/p") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

}  // namespace
