/*
 * Drives the play-right refusal handler from the outside: refusals are posted to the default
 * notification centre, the main run loop's time is moved on by hand, and the outcome is read from
 * visible dialogs, texts on screen and a list of recorded calls. The login and purchase screens
 * are replaced by callbacks that write to that list. Because the handler is one instance for the
 * whole process, each test drops the old one and lets a new one start observing. Delays are
 * checked on both sides, just before they run out and just as they do.
 */
#include "playerui/ZVSingletonMessageHandlerUtil.h"

#include <gtest/gtest.h>

#include "foundation/ZVProgressHud.h"
#include "platform/core/NotificationCenter.h"
#include "player/ZVVideoPlayer.h"
#include "playerui/testing/PlayerUiTestFixture.h"
#include "shell/ZVUIWindow.h"

using namespace zvplayeruitest;

namespace {

// Both kinds of opening go into the one list, so a test can check what was opened and in what
// order. A login entry carries the time since set-up, a purchase entry the programme id.
class PromptHandlerTest : public PlayerUiTest {
protected:
    void SetUp() override {
        PlayerUiTest::SetUp();
        // Drops a handler that an earlier test may have left, so that sharedSingleton below
        // creates one that starts observing within this test.
        ZVSingletonMessageHandlerUtil::resetForTests();
        recorder->screens.login = [this](bool) { calls.push_back("login at " + std::to_string(elapsed())); };
        recorder->screens.purchase = [this](const std::string& id, bool) -> std::shared_ptr<ui::ViewController> {
            calls.push_back("purchase " + id);
            auto screen = ui::create<ui::ViewController>();
            screen->setTitle("purchase " + id);
            return screen;
        };
        recorder->install();
        appWindow = ui::create<ZVUIWindow>();
        root = ui::create<ui::ViewController>();
        appWindow->setRootViewController(root);
        appWindow->makeKeyAndVisible();
        // Created only after the recording screens and the window are in place. The start time is
        // read last, so elapsed() counts from the end of set-up.
        handler = ZVSingletonMessageHandlerUtil::sharedSingleton();
        start = core::RunLoop::main().now();
    }
    void TearDown() override {
        // The fixture's own reference has to go too, or the handler would outlive the reset on the
        // next line.
        handler.reset();
        ZVSingletonMessageHandlerUtil::resetForTests();
        appWindow.reset();
        PlayerUiTest::TearDown();
    }
    double elapsed() const { return core::RunLoop::main().now() - start; }
    static void post(const char* name, core::UserInfo info = {}) {
        core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
    }
    // The least a purchase refusal needs to lead to a purchase: the id given here is the one that
    // comes back in the recorded call.
    static core::UserInfo refusal(const std::string& id, int type = 2) {
        return {{"paying_type", type}, {"paying_program_id", id}};
    }
    // Taps a button of the frontmost alert and lets it go.
    void answer(const std::string& button) {
        // A failed assertion leaves only this helper, not the test that called it. The half second
        // lets the dismissal finish before the next check.
        ASSERT_TRUE(driver.tapText(button));
        driver.advance(0.5);
    }
    std::vector<std::string> calls;
    std::shared_ptr<ZVUIWindow> appWindow;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ZVSingletonMessageHandlerUtil> handler;
    double start = 0;
};

}  // namespace

TEST_F(PromptHandlerTest, LoginOneSecondAfterALoginRefusalAndAtOnceForARelogin) {
    post(zvplayer::kNotiLogin);
    // Stops just short of the 1.0 s login delay and then steps onto it, so a dialog that comes too
    // early fails as well as one that comes too late.
    driver.advance(0.99);
    EXPECT_TRUE(calls.empty());
    driver.advance(0.01);
    EXPECT_EQ(calls, (std::vector<std::string>{"login at 1.000000"}));
    calls.clear();
    // No time is moved on after this post, so the login has to open within the post itself.
    post(zvplayer::kNotiRelogin);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(PromptHandlerTest, EachPurchaseAlertBuysItsOwnProgramme) {
    post(zvplayer::kNotiBuy, refusal("P1"));
    driver.advance(1);
    post(zvplayer::kNotiBuy, refusal("P2", 3));
    // P1 is posted at 0 s and P2 at 1 s, each with a delay of 1.5 s. Nothing may be up at 1.49 s,
    // the first alert is there at 1.5 s, and the second joins it by 2.5 s.
    driver.advance(0.49);
    EXPECT_TRUE(ui::DialogBase::visibleDialogs().empty());
    driver.advance(0.01);
    ASSERT_EQ(ui::DialogBase::visibleDialogs().size(), 1u);
    EXPECT_EQ(ui::DialogBase::visibleDialogs()[0]->tag(), ZVSingletonMessageHandlerUtil::kPurchaseAlertTag);
    driver.advance(1.0);
    ASSERT_EQ(ui::DialogBase::visibleDialogs().size(), 2u);
    EXPECT_TRUE(driver.findText(ZVSingletonMessageHandlerUtil::kPurchaseText));
    driver.writePng(pngPath("playerui-prompt-purchase.png"));
    // The later alert is in front; each buys the programme it was shown for.
    answer("购买");
    // The purchase screen for P2 is presented on the root by now. It is taken down so that the one
    // for P1 can be presented there in turn.
    root->dismissViewControllerAnimated(false);
    answer("购买");
    EXPECT_EQ(calls, (std::vector<std::string>{"purchase P2", "purchase P1"}));
    EXPECT_EQ(root->presentedViewController()->title(), "purchase P1");
}

TEST_F(PromptHandlerTest, CancelAndRefusalsWithoutAProgrammeOpenNothing) {
    post(zvplayer::kNotiBuy);  // no user info: ignored
    // This refusal has a user info but no programme id. Its alert still appears, which is why one
    // dialog is expected, but its purchase button has nothing to open.
    post(zvplayer::kNotiBuy, {{"paying_type", 1}});
    driver.advance(1.5);
    ASSERT_EQ(ui::DialogBase::visibleDialogs().size(), 1u);
    answer("购买");
    post(zvplayer::kNotiBuy, refusal("P3"));
    driver.advance(1.5);
    answer("取消");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PromptHandlerTest, ErrorToastAtOnceForOneAndAHalfSeconds) {
    post(zvplayer::kNotiError);
    EXPECT_TRUE(driver.findText(ZVSingletonMessageHandlerUtil::kErrorText));
    driver.advance(0.3);  // faded in
    driver.writePng(pngPath("playerui-prompt-error.png"));
    // This makes 1.2 s, still inside the toast's 1.5 s. The next step reaches 2.2 s, which leaves
    // 0.7 s for the fade-out.
    driver.advance(0.9);
    EXPECT_TRUE(driver.findText(ZVSingletonMessageHandlerUtil::kErrorText));
    driver.advance(1.0);
    EXPECT_FALSE(driver.findText(ZVSingletonMessageHandlerUtil::kErrorText));
}

// A right's notice and an error notice still up never show together.
TEST_F(PromptHandlerTest, TheErrorToastTakesDownAnErrorNoticeStillUp) {
    // The first notice has no time limit, so only the handling of the refusal can take it down
    // within the half second below.
    ZVProgressHud::sharedSingleton()->showErrorWithStatus("该视频无法播放", ZVProgressHud::kUntilDismissed);
    driver.advance(0.3);
    EXPECT_TRUE(driver.findText("该视频无法播放"));
    post(zvplayer::kNotiError);
    driver.advance(0.5);
    EXPECT_TRUE(driver.findText(ZVSingletonMessageHandlerUtil::kErrorText));
    EXPECT_FALSE(driver.findText("该视频无法播放"));
    // Lets the toast run out before tear-down.
    driver.advance(2);
}

TEST_F(PromptHandlerTest, EitherButtonOfTheOtherAreaAlertOpensTheLogin) {
    for (const char* button : {"取消", "确定"}) {
        SCOPED_TRACE(button);
        calls.clear();
        post(zvplayer::kNotiUserLoginOtherArea);
        driver.advance(1.49);
        EXPECT_FALSE(driver.findText(ZVSingletonMessageHandlerUtil::kOtherAreaText));
        driver.advance(0.01);
        ASSERT_TRUE(driver.findText(ZVSingletonMessageHandlerUtil::kOtherAreaText));
        answer(button);
        ASSERT_EQ(calls.size(), 1u);
        // Only the start of the entry is compared, since the time that follows it differs between
        // the two rounds.
        EXPECT_EQ(calls[0].rfind("login", 0), 0u);
    }
}

TEST_F(PromptHandlerTest, PresenterIsFoundBehindAWindowOfAnotherLevel) {
    auto inFront = ui::create<ui::Window>();
    // The status-bar-level window becomes the key window, so a search that looked at the key
    // window alone would miss the application window behind it.
    inFront->setWindowLevel(ui::kWindowLevelStatusBar);
    inFront->makeKeyAndVisible();
    ASSERT_EQ(ui::Application::shared().keyWindow(), inFront);
    EXPECT_EQ(ZVSingletonMessageHandlerUtil::getCurrentRootViewController(), root);

    // A side-reveal container is passed over for the controller inside it.
    auto reveal = ui::create<ui::RevealController>(ui::create<ui::ViewController>(), nullptr);
    auto front = ui::create<ui::ViewController>();
    appWindow->setRootViewController(reveal);
    // The front view goes into the window next to the container and gets its controller by hand,
    // so the search has a second controller to find once it has passed over the container.
    appWindow->addSubview(front->view());
    front->view()->setViewController(front);
    EXPECT_EQ(ZVSingletonMessageHandlerUtil::getCurrentRootViewController(), front);

    // Without an application window there is nowhere to present.
    appWindow->setHidden(true);
    appWindow.reset();
    EXPECT_EQ(ZVSingletonMessageHandlerUtil::getCurrentRootViewController(), nullptr);
}

TEST_F(PromptHandlerTest, ReplayAfterPurchaseOpensThePlayerForTheKeptRefusalOneSecondLater) {
    auto channel = std::make_shared<ZVLiveInfo>();
    channel->channelID = "7";
    auto epg = std::make_shared<ZVEpg>();
    epg->programID = "E7";
    core::UserInfo info = refusal("7", 3);
    info["curPlaybackChannel"] = ZVLiveInfoPtr(channel);
    info["curPlaybackEpg"] = ZVEpgPtr(epg);
    post(zvplayer::kNotiBuy, info);
    driver.advance(1.5);
    // Cancelling buys nothing, but the refusal's user info stays with the handler, and the replay
    // below takes its channel and programme from it.
    answer("取消");
    // The replay presents the player on this controller, which the check on presenting confirms
    // further down.
    handler->rootViewController = root;
    handler->playNowWithPurchaseSuccess(core::Notification{});
    driver.advance(0.99);
    EXPECT_TRUE(recorder->player.empty());
    driver.advance(0.01);
    ASSERT_EQ(recorder->player.size(), 1u);
    EXPECT_EQ(recorder->player[0].call, "playback");
    EXPECT_EQ(recorder->player[0].channel, channel);
    EXPECT_EQ(recorder->player[0].epg, epg);
    EXPECT_FALSE(recorder->player[0].date);
    EXPECT_EQ(recorder->player[0].presenting, root);
    driver.advance(ui::kTransitionDuration);
    EXPECT_TRUE(root->presentedViewController());
}
