// The partner-site browser: its toolbar through a load, a link, back, stop
// and a failure; the escape of its address and the addresses it refuses.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/core/Log.h"
#include "shell/ZVUINavigationController.h"
#include "vodui/ZVVodServiceViewController.h"
#include "vodui/testing/VodUiTestFixture.h"

namespace {

using namespace ui;
using zvvoduitest::VodUiTest;

// Opens the browser page in a navigation stack and collects the log lines written meanwhile. The
// mutex guards lines, which the log sink fills and logLines reads.
class BrowserTest : public VodUiTest {
protected:
    void SetUp() override {
        VodUiTest::SetUp();
        core::log::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    }
    // The page is pushed over an empty root so that its back button has somewhere to return to.
    // The final view() call makes sure viewDidLoad has run before a test reads the page's fields.
    void open(const std::string& url) {
        page = create<ZVVodServiceViewController>(url);
        nav = create<ZVUINavigationController>(create<ViewController>());
        window->setRootViewController(nav);
        nav->pushViewController(page, false);
        page->view();
    }
    // The first two flags mean enabled, the last two mean visible.
    struct Bar {
        bool back, forward, stop, refresh;
        bool operator==(const Bar&) const = default;
    };
    Bar bar() const {
        return {page->_btnBack->isEnabled(), page->_btnForward->isEnabled(), !page->_btnStop->isHidden(),
                !page->_btnRefresh->isHidden()};
    }
    // Returns a copy, so callers can loop over it without holding the mutex.
    std::vector<std::string> logLines() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::shared_ptr<ZVVodServiceViewController> page;
    std::shared_ptr<ZVUINavigationController> nav;
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(BrowserTest, ToolbarFollowsLoadsLinksAndHistory) {
    open("http://site.example/a");
    EXPECT_EQ(page->_viewWebNav->frame(), Rect(0, 0, 320, 30));
    EXPECT_EQ(page->_webView->frame(), Rect(0, 30, 320, 426));
    // The button spans x 20 to 45, hence 32.5; forward starts 20 points further on, at 65, hence
    // 77.5.
    EXPECT_EQ(page->_btnBack->center(), Point(32.5, 15));
    EXPECT_EQ(page->_btnForward->center(), Point(77.5, 15));
    EXPECT_EQ(page->_webTitle->frame(), Rect(110, 0, 145, 30));
    EXPECT_EQ(page->_btnRefresh->center(), Point(287.5, 15));
    EXPECT_EQ(page->_btnStop->center(), Point(287.5, 15));
    EXPECT_EQ(bar(), (Bar{false, false, true, false})) << "first load under way";
    EXPECT_EQ(page->_webView->requestedURLs(), std::vector<std::string>{"http://site.example/a"});
    // Titles are set per address before time advances. The second one is empty to show that
    // finishing a load clears the old title.
    page->_webView->setPageTitle("http://site.example/a", "首页");
    page->_webView->setPageTitle("http://site.example/b", "");
    driver.advance(1);
    EXPECT_EQ(bar(), (Bar{false, false, false, true}));
    EXPECT_EQ(page->_webTitle->text(), "首页");
    page->_webView->clickLink("http://site.example/b");
    driver.advance(1);
    EXPECT_EQ(bar(), (Bar{true, false, false, true}));
    EXPECT_EQ(page->_webTitle->text(), "");
    // Going back leaves nothing behind the first page but one page ahead, so back and forward swap
    // states.
    ASSERT_TRUE(driver.tap(page->_btnBack));
    driver.advance(1);
    EXPECT_EQ(bar(), (Bar{false, true, false, true}));
    EXPECT_EQ(page->_webView->currentURL(), "http://site.example/a");
    // Stop while nothing loads only updates the toolbar.
    page->onHitBtnStop();
    EXPECT_EQ(bar(), (Bar{false, true, false, true}));
    // This is the navigation bar's button, not the toolbar's: it leaves the browser, and only the
    // empty root remains on the stack.
    ASSERT_TRUE(driver.tap(page->navigationItem().leftBarButtonItem()->customView));
    driver.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// No log line at all may contain the token, and the failure line must end its address before the
// '?'. It also expects loading to be over by the time the failure is reported.
TEST_F(BrowserTest, AFailedLoadLogsTheAddressWithoutItsQuery) {
    core::Error error;
    page = nullptr;
    open("http://site.example/a?user=alice&token=secret#frag");
    page->_webView->failLoads("", error);
    page->_webView->reload();
    driver.advance(1);
    EXPECT_EQ(bar().refresh, true);
    bool found = false;
    for (const auto& l : logLines()) {
        EXPECT_EQ(l.find("secret"), std::string::npos) << l;
        found |= l.find("didFail: http://site.example/a; stillLoading:NO") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

// Each UTF-8 byte of a Chinese character becomes one escape, so 电 turns into %E7%94%B5. A valid
// %20 stays as it is, while the stray percent sign in %zz becomes %25. An empty loaded field marks
// an address that must be refused, including one without a scheme.
TEST_F(BrowserTest, AddressesAreEscapedOnceAndOnlyWebAddressesOpen) {
    struct Case {
        std::string given, loaded;
    };
    for (const Case& c : std::vector<Case>{
             {"http://site.example/电影 频道", "http://site.example/%E7%94%B5%E5%BD%B1%20%E9%A2%91%E9%81%93"},
             {"http://site.example/a%20b", "http://site.example/a%20b"},
             {"http://site.example/%zz", "http://site.example/%25zz"},
             {"file:///etc/passwd", ""},
             {"javascript:alert(document.cookie)", ""},
             {"intent://scan/#Intent;end", ""},
             {"site.example/page", ""}}) {
        SCOPED_TRACE(c.given);
        open(c.given);
        if (c.loaded.empty()) {
            EXPECT_TRUE(page->_webView->requestedURLs().empty());
            // With no load started, the toolbar must be idle: refresh visible, and no history
            // either way.
            EXPECT_EQ(bar(), (Bar{false, false, false, true}));
        } else {
            EXPECT_EQ(page->_webView->requestedURLs(), std::vector<std::string>{c.loaded});
        }
    }
    // The word occurs in the javascript address above, whose refusal may be logged by scheme only.
    for (const auto& l : logLines()) EXPECT_EQ(l.find("cookie"), std::string::npos) << "the address is never logged";
    // Links to other schemes are refused too.
    open("http://site.example/");
    // The first page finishes before the links are clicked, so a changed address at the end could
    // come only from a link. The clicks test shouldStartLoad, not the check made in viewDidLoad.
    driver.advance(1);
    for (const char* link : {"file:///etc/hosts", "javascript:x()", "intent://a"}) page->_webView->clickLink(link);
    driver.advance(1);
    EXPECT_EQ(page->_webView->currentURL(), "http://site.example/");
}

}  // namespace
