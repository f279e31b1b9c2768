// The advert page over the web-view stand-in, on the virtual clock.
#include "homeui/ZVAdvertViewController.h"

#include <gtest/gtest.h>

#include "foundation/ZVHudNotify.h"
#include "platform/core/FileLocations.h"
#include "platform/ui/testing/TestSupport.h"
#include "shell/ZVThemeManager.h"

namespace {

using namespace ui;

// The theme and the HUD notice are shared by the whole process, so they are reset around each test
// to keep one page's state out of the next. The base class is set up first and torn down last.
class AdvertPageTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        ZVHudNotify::resetSharedSingleton();
    }
    void TearDown() override {
        ZVHudNotify::resetSharedSingleton();
        UiTest::TearDown();
    }
    // Puts the page in a navigation controller on the window and asks for its view. That runs
    // viewDidLoad and so starts the first load, before the virtual clock has moved.
    std::shared_ptr<ZVAdvertViewController> open(const std::string& url) {
        auto page = create<ZVAdvertViewController>(url);
        auto nav = create<NavigationController>(page);
        nav->navigationBar()->setTranslucent(false);
        window->setRootViewController(nav);
        (void)page->view();
        return page;
    }
    // The four flags do not mean the same: back and forward tell whether a button is enabled,
    // refresh and stop whether it is visible.
    struct Bar {
        bool back, forward, refresh, stop;
        bool operator==(const Bar&) const = default;
    };
    static Bar bar(const ZVAdvertViewController& page) {
        return {page.btnBack()->isEnabled(), page.btnForward()->isEnabled(), !page.btnRefresh()->isHidden(),
                !page.btnStop()->isHidden()};
    }
};

TEST_F(AdvertPageTest, LayoutAndFirstLoad) {
    auto page = open("http://ads.example/p?id=1");
    // The page's own height: the screen less the bars (the web view ends there).
    EXPECT_EQ(page->webView()->frame().origin.y + page->webView()->frame().size.height, 456);
    EXPECT_EQ(page->viewWebNav()->frame(), Rect(0, 0, 320, 30));
    EXPECT_EQ(page->webView()->frame(), Rect(0, 30, 320, 426));
    EXPECT_EQ(page->btnBack()->frame(), Rect(20, 2.5, 25, 25));
    EXPECT_EQ(page->btnForward()->frame(), Rect(65, 2.5, 25, 25));
    EXPECT_EQ(page->webTitle()->frame(), Rect(110, 0, 145, 30));
    EXPECT_EQ(page->btnStop()->frame().origin.x, 275);
    // Right after the first load starts.
    EXPECT_EQ(bar(*page), (Bar{false, false, false, true}));
    EXPECT_EQ(page->webView()->requestedURLs(), std::vector<std::string>{"http://ads.example/p?id=1"});
}

TEST_F(AdvertPageTest, HistoryTitleAndStop) {
    auto page = open("http://ads.example/a");
    auto web = page->webView();
    web->setPageTitle("http://ads.example/a", "活动");
    web->setScriptResult("document.title", "活动");
    driver.advance(2);
    EXPECT_EQ(bar(*page), (Bar{false, false, true, false}));
    EXPECT_EQ(page->webTitle()->text(), "活动");
    // Stop while idle only refreshes the bar.
    page->onHitBtnStop();
    EXPECT_EQ(bar(*page), (Bar{false, false, true, false}));

    web->clickLink("http://ads.example/b");
    driver.advance(2);
    // Following a link creates history, so back becomes enabled. Going back below swaps the two
    // arrows, as the second page is then ahead.
    EXPECT_EQ(bar(*page), (Bar{true, false, true, false}));
    ASSERT_TRUE(driver.tap(page->btnBack()));
    driver.advance(2);
    EXPECT_EQ(bar(*page), (Bar{false, true, true, false}));
    ASSERT_TRUE(driver.tap(page->btnForward()));
    driver.advance(2);
    EXPECT_EQ(web->currentURL(), "http://ads.example/b");
    // An unset or empty variable falls back to a fresh temporary directory.
    const char* dir = std::getenv("ZV_PNG_DIR");
    driver.writePng(std::string(dir && *dir ? dir : core::files::makeTempDir("advert-png")) + "/advert_page.png");
}

TEST_F(AdvertPageTest, AddressesAndLinks) {
    struct Case {
        const char* given;
        std::vector<std::string> loaded;
    };
    const Case cases[] = {
        {"http://ads.example/活动 页", {"http://ads.example/%E6%B4%BB%E5%8A%A8%20%E9%A1%B5"}},
        {"https://ads.example/%E6%B4%BB?x=1", {"https://ads.example/%E6%B4%BB?x=1"}},
        {"javascript:alert(1)", {}},
        {"file:///etc/passwd", {}},
        {"", {}},
        {"http://", {}},
    };
    for (const auto& c : cases) {
        auto page = open(c.given);
        EXPECT_EQ(page->webView()->requestedURLs(), c.loaded) << c.given;
    }
    auto page = open("http://ads.example/a");
    driver.advance(2);
    // Both links are turned down by shouldStartLoad, so the address is still the first page's
    // after two more seconds.
    page->webView()->clickLink("tel:123");
    page->webView()->clickLink("mailto:x@y");
    driver.advance(2);
    EXPECT_EQ(page->webView()->currentURL(), "http://ads.example/a");
}

TEST_F(AdvertPageTest, BackButtonPops) {
    auto root = create<ViewController>();
    auto nav = create<NavigationController>(root);
    window->setRootViewController(nav);
    auto page = create<ZVAdvertViewController>("http://ads.example/a");
    nav->pushViewController(page, false);
    driver.advance(0);
    // The back button is installed in viewDidLoad, so the page has to be loaded before its bar
    // item can be read.
    auto back = std::dynamic_pointer_cast<Control>(page->navigationItem().leftBarButtonItem()->customView);
    ASSERT_TRUE(back);
    back->sendActionsForControlEvents(TouchUpInside);
    // The pop is animated, so the clock has to pass the whole transition before the top controller
    // is checked.
    driver.advance(kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), root);
}

}  // namespace
