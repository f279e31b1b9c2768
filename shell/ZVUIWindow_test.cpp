/*
 * Shows a real ZVUIWindow, posts the notifications it listens to and checks what the user would
 * notice: the text, the sound and the toast. Every test gets its window from the fixture, and most
 * of those that post replace the notice presenter, so calls are recorded and no toast appears. The
 * toast test keeps the default presenter and moves time with the driver.
 */
#include "shell/ZVUIWindow.h"

#include <gtest/gtest.h>

#include "foundation/ZVHudNotify.h"
#include "shell/ZVShellNotifications.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

class UIWindowTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Created after the base set-up, which resets the application this window is sized from
        // and shown in.
        window = ui::create<ZVUIWindow>(ui::Application::shared().screenBounds());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        ShellTest::TearDown();
    }
    // With no result the "result" key is missing altogether, which is a different input from an
    // empty text.
    void post(const char* name, std::optional<std::string> result) {
        core::UserInfo info;
        if (result) info["result"] = *result;
        core::NotificationCenter::defaultCenter().post(name, {}, info);
    }
    std::shared_ptr<ZVUIWindow> window;
};

TEST_F(UIWindowTest, TellsTheOutcomeOfPushPullAndSend) {
    struct Case {
        const char* name;
        std::optional<std::string> result;
        const char* notice;
        bool vibrates;
    };
    // The match is exact: a missing result and a lower-case "yes" both count as refusals. A
    // successful pull stays silent, unlike a successful push.
    const Case cases[] = {
        {kNotiPushScreenResp, "YES", "切屏成功", true},
        {kNotiPushScreenResp, "NO", "暂不支持切屏", false},
        {kNotiPushScreenResp, std::nullopt, "暂不支持切屏", false},
        {kNotiPullScreenResp, "YES", "拉屏成功", false},
        {kNotiPullScreenResp, "yes", "暂不支持拉屏", false},
        {kNotiUdpSendFail, std::nullopt, ZVUIWindow::kSendFailText, false},
    };
    std::vector<std::string> notices;
    std::vector<int> sounds;
    window->setNoticePresenter([&](const std::string& text, double) { notices.push_back(text); });
    window->setSoundPlayer([&](int id) { sounds.push_back(id); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.result.value_or("-"));
        notices.clear();
        sounds.clear();
        post(c.name, c.result);
        // Comparing whole lists also catches a second notice or an unexpected sound.
        EXPECT_EQ(notices, std::vector<std::string>{c.notice});
        EXPECT_EQ(sounds, c.vibrates ? std::vector<int>{4095} : std::vector<int>{});
    }
}

TEST_F(UIWindowTest, EachPushSubscriptionShowsTheNoticeOnce) {
    int shown = 0;
    window->setNoticePresenter([&](const std::string&, double) { ++shown; });
    // The window already subscribed by itself, so this second subscription makes one post count
    // twice. The single removal below ends both.
    window->addPushScreenNotificationObserver();
    post(kNotiPushScreenResp, "NO");
    EXPECT_EQ(shown, 2);
    window->removePushScreenNotificationObserver();
    post(kNotiPushScreenResp, "NO");
    EXPECT_EQ(shown, 2);
    // The other notices stay.
    post(kNotiPullScreenResp, "YES");
    EXPECT_EQ(shown, 3);
}

TEST_F(UIWindowTest, TheDefaultNoticeIsATwoSecondToast) {
    post(kNotiPullScreenResp, "YES");
    auto hud = ZVHudNotify::sharedSingleton()->currentHud();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "拉屏成功");
    // 1.9 s is still inside the two seconds; the next step makes it 2.9 s.
    driver.advance(1.9);
    EXPECT_TRUE(ZVHudNotify::sharedSingleton()->currentHud());
    driver.advance(1.0);
    EXPECT_FALSE(ZVHudNotify::sharedSingleton()->currentHud());
}

TEST_F(UIWindowTest, TheTvButtonAsksForAWholePull) {
    int asked = 0;
    core::NotificationCenter::defaultCenter().addObserver(this, kSendPullScreenWholeApp,
                                                          [&](const core::Notification&) { ++asked; });
    window->tvButton()->setHidden(false);
    ASSERT_TRUE(driver.tapText("TV"));
    EXPECT_EQ(asked, 1);
    // The block refers to a local variable, so it must not outlive the test.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(UIWindowTest, AGoneWindowIgnoresNotices) {
    std::weak_ptr<ZVUIWindow> weak = window;
    window.reset();
    ui::Application::reset();
    // Were the window still alive, the posts below would prove nothing; with it gone, they only
    // have to return normally.
    EXPECT_FALSE(weak.lock());
    post(kNotiPushScreenResp, "YES");
    post(kNotiUdpSendFail, std::nullopt);
}

}  // namespace
