// The comments page: the address it builds from the group service, the
// programme and the user, and where its web view sits.
#include <gtest/gtest.h>

#include "platform/ui/ViewController.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"
#include "vodui/ZVVodDiscussViewController.h"
#include "vodui/testing/VodUiTestFixture.h"

namespace {

using namespace ui;
using zvvoduitest::VodUiTest;

// Adds nothing to the base; the name groups the tests of the comments page.
class DiscussTest : public VodUiTest {};

TEST_F(DiscussTest, CommentsAddressTable) {
    const std::string tail = "/Murmelon/getVODComments.action?topicID=";
    struct Case {
        std::string sns, programId, user, want;
    };
    const std::vector<Case> cases = {
        {"http://sns.example.com/services/SNS4Client", "p1", "alice",
         "http://sns.example.com" + tail + "p1&order=1&username=alice&colorType=1&type=3"},
        {"http://10.0.0.5:8080/services/SNS4Client", "p1", "freeuser",
         "http://10.0.0.5:8080" + tail + "p1&order=1&username=freeuser&colorType=1&type=3"},
        {"https://[fe80::1]:81/x", "p1", "u",
         "http://[fe80::1]:81" + tail + "p1&order=1&username=u&colorType=1&type=3"},
        // Values that would add or cut parameters arrive as values.
        {"http://h/s", "a&b=c#d", "x&order=2",
         "http://h" + tail + "a%26b%3Dc%23d&order=1&username=x%26order%3D2&colorType=1&type=3"},
        {"http://h/s", "节目 1", "张三",
         "http://h" + tail + "%E8%8A%82%E7%9B%AE%201&order=1&username=%E5%BC%A0%E4%B8%89&colorType=1&type=3"},
        // No usable host: no page.
        {"http://evil.com@h/s", "p1", "u", ""},
        {"http://h:80x/s", "p1", "u", ""},
        {"http://h/../s", "p1", "u", "http://h" + tail + "p1&order=1&username=u&colorType=1&type=3"},
        {"http:", "p1", "u", ""},
        {"http:/", "p1", "u", ""},
        {"", "p1", "u", ""},
        {"sns.example.com", "p1", "u", ""},
        {"http:///services", "p1", "u", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZVVodDiscussViewController::commentsAddress(c.sns, c.programId, c.user), c.want) << c.sns;
}

// Opens the page as the application does, pushed inside a navigation controller within a tab bar,
// once per combination of user and service address. A missing user and an empty one both become
// "freeuser". The case with "nohost" expects no request, which its empty expectedUser stands for.
TEST_F(DiscussTest, PageLoadsTheCommentsOfItsProgrammeBelowTheBarWithoutTheTabBar) {
    struct Case {
        std::optional<std::string> user;
        std::string sns, expectedUser;
    };
    for (const Case& c : std::vector<Case>{{std::string("alice"), "http://127.0.0.1:9/services/SNS4Client", "alice"},
                                           {std::nullopt, "http://127.0.0.1:9/services/SNS4Client", "freeuser"},
                                           {std::string(""), "http://127.0.0.1:9/s", "freeuser"},
                                           {std::string("bob"), "nohost", ""}}) {
        SCOPED_TRACE(c.sns + " " + c.expectedUser);
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, c.user);
        // Both settings are read while the page loads its view, so they have to be in place before
        // it is pushed.
        ZVPreferenceUtil::setGlobalKey("sns_server", c.sns);
        auto program = std::make_shared<ZVVodInfo>();
        // The "&" must arrive as %26 in the requested address.
        program->programID = "p&1";
        auto tabs = create<TabBarController>();
        auto root = create<ViewController>();
        auto nav = create<ZVUINavigationController>(root);
        tabs->setViewControllers({nav});
        window->setRootViewController(tabs);
        auto page = create<ZVVodDiscussViewController>(program);
        nav->pushViewController(page, false);
        // Lets the push finish, so that the frames and the hidden tab bar are final when they are
        // checked.
        driver.advance(1);
        ASSERT_TRUE(page->webView);
        EXPECT_TRUE(tabs->tabBar()->isHidden());
        EXPECT_EQ(page->webView->frame(), Rect(Point(0, 0), page->view()->bounds().size));
        EXPECT_GT(page->view()->convertPointToView(Point(0, 0), nullptr).y, 0) << "below the navigation bar";
        if (c.expectedUser.empty()) {
            EXPECT_TRUE(page->webView->requestedURLs().empty());
        } else {
            EXPECT_EQ(page->webView->requestedURLs(),
                      std::vector<std::string>{
                          "http://127.0.0.1:9/Murmelon/getVODComments.action?topicID=p%261&order=1&username=" +
                          c.expectedUser + "&colorType=1&type=3"});
        }
        // Only web addresses open from the page.
        page->webView->clickLink("file:///etc/passwd");
        page->webView->clickLink("javascript:alert(1)");
        driver.advance(1);
        // The count is the same as before the two clicks: one request for the comments, or none
        // without a host.
        EXPECT_EQ(page->webView->requestedURLs().size(), c.expectedUser.empty() ? 0u : 1u);
        ASSERT_TRUE(page->navigationItem().leftBarButtonItem());
        // The back button is a custom view in the bar item, so the tap goes to that view; it pops
        // the page and leaves the root on top.
        ASSERT_TRUE(driver.tap(page->navigationItem().leftBarButtonItem()->customView));
        driver.advance(1);
        EXPECT_EQ(nav->topViewController(), root);
        // Empties the window before the next case builds its own controllers.
        window->setRootViewController(nullptr);
    }
}

}  // namespace
