// The in-app browsers with the demo's own web pages: the partner site, the
// player's advert page and the business browser, each loaded over loopback
// from the pages the demo portal serves, drawn as the user sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "payui/ZVCertainBusinessViewController.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebPageSource.h"
#include "platform/ui/testing/TestSupport.h"
#include "playerui/ZVAdForPlayerViewController.h"
#include "shell/ZVUINavigationController.h"
#include "testing/FakePortal.h"
#include "testing/demoportal/DemoWebPages.h"
#include "vodui/ZVVodServiceViewController.h"

namespace {

// Without ZV_SOURCE_DIR the pages are looked for from the working directory, so a run from
// elsewhere than the source root needs the variable set.
std::string sourceDir() {
    const char* dir = std::getenv("ZV_SOURCE_DIR");
    return dir ? dir : ".";
}

// Each test gets its own portal serving the pages, and the process-wide page source is switched to
// HTTP only between SetUp() and TearDown().
class DemoWebPagesTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The pages are registered before the server starts. A wrong source directory shows here
        // as too few of them, and the fatal failure keeps the test body from running against an
        // empty site.
        ASSERT_GT(zvtest::serveDemoWebPages(server, sourceDir() + "/testing/demoportal/web"), 10u);
        ASSERT_TRUE(server.start());
        ui::web::setDefaultPageSource(ui::web::httpPageSource());
    }
    void TearDown() override {
        // The order matters: no new load may start through the HTTP source, then work already on
        // the global queue gets up to ten seconds to end, and only then does the server it talks
        // to stop.
        ui::web::setDefaultPageSource(nullptr);
        EXPECT_TRUE(core::dispatch::waitForGlobalWork(10));
        server.stop();
        UiTest::TearDown();
    }
    // Runs the loop until the view's page and its pictures are in.
    void settle(ui::WebView& web) {
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return !web.isLoading(); }));
        // The half second after loading gives late pictures and layout time to land before
        // anything is read or drawn.
        driver.advance(0.5);
    }
    void picture(const std::string& name) {
        // Pictures are written only when ZV_PNG_DIR is set; otherwise the checks run without
        // leaving files.
        if (const char* dir = std::getenv("ZV_PNG_DIR")) driver.writePng((std::filesystem::path(dir) / name).string());
    }
    zvtest::FakePortal server;
};

}  // namespace

TEST_F(DemoWebPagesTest, PartnerSiteShowsItsPagesAndFollowsItsLinks) {
    auto page = ui::create<ZVVodServiceViewController>(server.address() + "site/");
    auto nav = ui::create<ZVUINavigationController>(ui::create<ui::ViewController>());
    window->setRootViewController(nav);
    nav->pushViewController(page, false);
    // The view is asked for before _webView is dereferenced on the next line.
    page->view();
    settle(*page->_webView);
    EXPECT_EQ(page->_webView->stringByEvaluatingJavaScript("document.title"), "演示视频站");
    ASSERT_NE(page->_webView->document(), nullptr);
    EXPECT_NE(page->_webView->document()->text().find("本周推荐"), std::string::npos);
    picture("demo_partner_site.png");

    // The first link of the list, found where the page drew it.
    std::optional<std::string> link;
    // Probes the column x = 40 from the top in steps of 4 points and stops at the first hit, so
    // the topmost link there is found without knowing the layout.
    for (double y = 0; y < page->_webView->bounds().height() && !link; y += 4)
        link = page->_webView->linkAt(ui::Point(40, y));
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(*link, server.address() + "site/movies.html");
    page->_webView->clickLink(*link);
    settle(*page->_webView);
    EXPECT_EQ(page->_webView->stringByEvaluatingJavaScript("document.title"), "演示视频站 - 电影");
    // One link was followed, so there is now a page to go back to.
    EXPECT_TRUE(page->_btnBack->isEnabled());
    picture("demo_partner_site_movies.png");
}

TEST_F(DemoWebPagesTest, PlayerAdvertPage) {
    auto presenter = ui::create<ui::ViewController>();
    window->setRootViewController(presenter);
    auto page = ui::create<ZVAdForPlayerViewController>(server.address() + "ad/");
    presenter->presentViewController(page, false);
    // A short step lets the presentation take effect before the web view is used.
    driver.advance(0.01);
    settle(*page->webView);
    EXPECT_EQ(page->webView->stringByEvaluatingJavaScript("document.title"), "新春影视大放送");
    // The title label must follow the title of the loaded document.
    EXPECT_EQ(page->webTitle->text(), "新春影视大放送");
    picture("demo_player_advert.png");
}

TEST_F(DemoWebPagesTest, BusinessBrowser) {
    auto browser = ZVCertainBusinessViewController::initWithPorgramUrl(server.address() + "business/");
    auto nav = ui::create<ZVUINavigationController>(ui::create<ui::ViewController>());
    window->setRootViewController(nav);
    nav->pushViewController(browser, false);
    browser->view();
    settle(*browser->webView);
    EXPECT_EQ(browser->webTitle->text(), "网上营业厅");
    EXPECT_NE(browser->webView->document()->text().find("高清影视包"), std::string::npos);
    picture("demo_business_browser.png");
}
