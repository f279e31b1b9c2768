/*
 * Runs the advert browser inside the fixture's window and checks the addresses it requests, the
 * way toolbar and title follow loads and history, and the layout of the strip. Each test gets its
 * page from AdPageTest::open, then taps buttons or steers the web view. Time moves only when the
 * driver is advanced, so a test can look at the page in the middle of a load as well as after it.
 */
#include "playerui/ZVAdForPlayerViewController.h"

#include <gtest/gtest.h>

#include "playerui/testing/PlayerUiTestFixture.h"

using namespace zvplayeruitest;

namespace {

class AdPageTest : public PlayerUiTest {
protected:
    // Presents the page without animation and advances the clock a little, so the first load is
    // over when the page is returned. The presenter stays in a member for tests that dismiss the
    // page or check that it has gone.
    std::shared_ptr<ZVAdForPlayerViewController> open(const std::string& target) {
        presenter = ui::create<ui::ViewController>();
        window->setRootViewController(presenter);
        auto page = ui::create<ZVAdForPlayerViewController>(target);
        presenter->presentViewController(page, false);
        driver.advance(0.01);
        return page;
    }
    std::shared_ptr<ui::ViewController> presenter;
};

}  // namespace

TEST_F(AdPageTest, LoadsOnlyWebAddressesAndKeepsTheirEscapes) {
    // `requested` is the whole list of addresses asked for, so an empty list means that no request
    // was made at all.
    struct Case {
        const char* target;
        std::vector<std::string> requested;
    };
    // The first row fails if the % of an existing %20 is escaped again. The second needs its raw
    // characters escaped as UTF-8 bytes: 广 becomes %E5%B9%BF and the space %20.
    const std::vector<Case> cases{
        {"http://127.0.0.1:9/landing?q=a%20b", {"http://127.0.0.1:9/landing?q=a%20b"}},
        {"https://127.0.0.1:9/广告 页", {"https://127.0.0.1:9/%E5%B9%BF%E5%91%8A%20%E9%A1%B5"}},
        {"file:///etc/passwd", {}},
        {"javascript:alert(1)", {}},
        {"omvela://pay?x=1", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto page = open(c.target);
        EXPECT_EQ(page->webView->requestedURLs(), c.requested);
        presenter->dismissViewControllerAnimated(false);
    }
}

TEST_F(AdPageTest, ToolbarFollowsLoadsAndHistoryAndTheTitleComesFromThePage) {
    auto page = open("http://127.0.0.1:9/one");
    // The first load has finished by now.
    EXPECT_FALSE(page->btnRefresh->isHidden());
    EXPECT_TRUE(page->btnStop->isHidden());
    EXPECT_FALSE(page->btnBack->isEnabled());
    EXPECT_FALSE(page->btnForward->isEnabled());
    EXPECT_EQ(page->webTitle->text(), "");  // a page without a title

    page->webView->setPageTitle("http://127.0.0.1:9/two", "第二页");
    // The clock is not advanced after the click, so the load is still running for the next checks
    // and for the tap on stop.
    page->webView->clickLink("http://127.0.0.1:9/two");
    EXPECT_TRUE(page->btnRefresh->isHidden());  // during the load: stop shows
    EXPECT_FALSE(page->btnStop->isHidden());
    ASSERT_TRUE(driver.tap(page->btnStop));
    EXPECT_FALSE(page->btnRefresh->isHidden());
    EXPECT_TRUE(page->btnStop->isHidden());
    // The stopped load is repeated and this time runs to its end, which gives the page its title
    // and the history an entry to go back to.
    ASSERT_TRUE(driver.tap(page->btnRefresh));
    driver.advance(0.01);
    EXPECT_EQ(page->webTitle->text(), "第二页");
    driver.writePng(pngPath("playerui-advert-page.png"));
    EXPECT_TRUE(page->btnBack->isEnabled());
    // Page one had no title on its first load. Giving it one now shows that going back reads the
    // title again.
    page->webView->setPageTitle("http://127.0.0.1:9/one", "第一页");
    ASSERT_TRUE(driver.tap(page->btnBack));
    driver.advance(0.01);
    EXPECT_EQ(page->webView->currentURL(), "http://127.0.0.1:9/one");
    EXPECT_EQ(page->webTitle->text(), "第一页");
    EXPECT_TRUE(page->btnForward->isEnabled());
    EXPECT_FALSE(page->btnBack->isEnabled());

    // A failed load keeps the last title.
    page->webView->failLoads("", core::Error{"net", -1});
    // Forward leads to page two, so an unchanged title of page one shows that the failure left the
    // label alone.
    ASSERT_TRUE(driver.tap(page->btnForward));
    driver.advance(0.01);
    EXPECT_EQ(page->webTitle->text(), "第一页");
    EXPECT_FALSE(page->btnRefresh->isHidden());
}

TEST_F(AdPageTest, LayoutTurnsLandscapeAndTheCloseButtonDismisses) {
    auto page = open("http://127.0.0.1:9/one");
    EXPECT_EQ(page->supportedInterfaceOrientations(), 24u);
    EXPECT_EQ(page->viewWebNav->frame(), (ui::Rect{40, 0, page->view()->bounds().width() - 40, 30}));
    // The numbers follow from the strip: (30 - 25) / 2 = 2.5 for y, 20 + 25 + 20 = 65 for forward
    // and 65 + 25 + 20 = 110 for the title.
    EXPECT_EQ(page->btnBack->frame(), (ui::Rect{20, 2.5, 25, 25}));
    EXPECT_EQ(page->btnForward->frame().x(), 65);
    EXPECT_EQ(page->webTitle->frame().x(), 110);
    EXPECT_EQ(page->btnRefresh->frame(), page->btnStop->frame());
    EXPECT_EQ(page->webView->frame().y(), 30);
    EXPECT_DOUBLE_EQ(page->webView->frame().maxY(), page->view()->bounds().height());
    ASSERT_TRUE(driver.tap(page->btnClose));
    // The close button dismisses with animation, so the clock has to pass the whole transition
    // before the presenter lets go of the page.
    driver.advance(ui::kTransitionDuration + 0.1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}
