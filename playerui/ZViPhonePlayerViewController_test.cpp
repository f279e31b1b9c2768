// The player screen's entries, life cycle and way out, on the real engine.
#include <gtest/gtest.h>

#include "platform/core/NotificationCenter.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/ZVPlayerVolumePannel.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"

using namespace zvplayeruitest;

namespace {

// Records the two closing notices in the order they arrive, for as long as the object lives. The
// callbacks capture this, so a Posted must stay where it was constructed and is best made just
// before the step under test.
struct Posted {
    std::vector<std::string> names;
    core::UserInfo willDisappear;
    Posted() {
        auto& nc = core::NotificationCenter::defaultCenter();
        for (const char* n :
             {ZViPhonePlayerViewController::kNoticeWillDisappear, ZViPhonePlayerViewController::kNotiPlayerDealloc})
            nc.addObserver(this, n, [this](const core::Notification& note) {
                names.push_back(note.name);
                if (note.name == ZViPhonePlayerViewController::kNoticeWillDisappear) willDisappear = note.userInfo;
            });
    }
    // Takes out what the constructor registered under this. A callback left behind would write
    // into a destroyed object when a later test closes its screen.
    ~Posted() { core::NotificationCenter::defaultCenter().removeObserver(this); }
};

}  // namespace

TEST_F(PlayerScreenTest, TheLiveEntryPresentsTheScreenInLandscapeAndPlaysTheChannel) {
    auto s = openLive();
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::Orientation::LandscapeRight);
    EXPECT_EQ(s->view()->bounds().size, (ui::Size{568, 320}));
    ASSERT_TRUE(waitForFrame());
    // The seat must hold the very engine the screen plays with, not merely some engine.
    EXPECT_EQ(seat().held, s->videoPlayer());
    // One request to the fake portal's /auth path means that opening the screen asked for the play
    // right once and did not repeat it.
    EXPECT_EQ(rightRequests(), 1u);
    // The layers in their stacking order.
    std::vector<std::shared_ptr<ui::View>> want{
        s->videoPlayer()->viewForPlay, s->imgvLoadingBg(), s->controlPannel(), s->navBar(),
        s->imgvStatusBarBg(),          s->playBar(),       s->volumePannel()};
    std::vector<std::shared_ptr<ui::View>> got;
    // Keeps the order of the real subviews and drops those not listed, so the comparison fails on
    // a missing or misplaced layer but tolerates other views in between.
    for (auto& v : s->view()->subviews())
        if (std::find(want.begin(), want.end(), v) != want.end()) got.push_back(v);
    EXPECT_EQ(got, want);
    // The filtered list would still match with an unlisted view beneath the picture, so the bottom
    // place is checked separately.
    EXPECT_EQ(s->view()->subviews().front(), s->videoPlayer()->viewForPlay);
}

TEST_F(PlayerScreenTest, ASecondEntryChangesNothing) {
    auto s = ui::create<ZViPhonePlayerViewController>();
    s->setiPhonePlayerWithLiveInfoWithCurEpg(liveChannel(), 0, root);
    auto first = s->videoPlayer();
    auto other = ui::create<ui::ViewController>();
    // This entry differs from the first in kind, items and presenter. Had it been taken, the
    // engine pointer, the presenter or the seat's call list would show it.
    s->setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(vodItems(), 0, 0, nullptr, other);
    EXPECT_EQ(s->videoPlayer(), first);
    EXPECT_EQ(s->controllerPresenting(), root);
    EXPECT_EQ(seat().calls, std::vector<std::string>{"set"});
    // Handing the screen to the fixture lets TearDown close it while it still has an engine.
    screen = s;
}

TEST_F(PlayerScreenTest, ThePresenterIsHiddenBehindTheScreenAtLoadAndShownAtAppearance) {
    auto nav = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
    auto tabs = ui::create<ui::TabBarController>();
    tabs->setViewControllers({nav});
    window->setRootViewController(tabs);
    auto presenter = nav->topViewController();
    screen = ui::create<ZViPhonePlayerViewController>();
    screen->setiPhonePlayerWithLiveInfoWithCurEpg(liveChannel(), 0, presenter);
    // Asking for the view loads it without presenting the screen, which keeps the effects of
    // loading apart from those of appearing.
    screen->view();
    EXPECT_TRUE(presenter->view()->isHidden());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(tabs->view()->isHidden());
    tabs->presentViewController(screen, false);
    pump();
    EXPECT_FALSE(presenter->view()->isHidden());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(tabs->view()->isHidden());
}

TEST_F(PlayerScreenTest, ClosingAVodScreenPostsItsPositionThenTheDeallocAndLeavesTheSeat) {
    auto s = openVod();
    ASSERT_TRUE(waitForFrame());
    ASSERT_TRUE(playFor(2));
    // The engine's position follows its pictures, which a loaded machine decodes
    // late: the screen's clock goes on in small steps until the progress shows
    // (at most 4 s more, far short of the clip's end).
    const auto shown = [&] { return s->playBar()->progressView->value() > 0; };
    for (int step = 0; step < 40 && !shown(); ++step) {
        driver.advance(0.1);
        waitFor(shown, 0.25);
    }
    ASSERT_GT(s->playBar()->progressView->value(), 0);
    // Read before the tap, because closing drops the engine. It is narrowed to float since the
    // notice carries its numbers as float.
    float progress = static_cast<float>(s->playBar()->progressView->value());
    Posted posted;
    driver.tap(s->navBar()->backButton);
    EXPECT_EQ(posted.names, (std::vector<std::string>{ZViPhonePlayerViewController::kNoticeWillDisappear,
                                                      ZViPhonePlayerViewController::kNotiPlayerDealloc}));
    auto* p = core::infoGet<float>(posted.willDisappear, "vodProgress");
    auto* d = core::infoGet<float>(posted.willDisappear, "vodDuration");
    // A missing key gives a null pointer, so the test has to stop here before the values are
    // dereferenced.
    ASSERT_TRUE(p && d);
    EXPECT_FLOAT_EQ(*p, progress);
    EXPECT_NEAR(*d, media::testing::kClipSeconds, 0.5);
    // The engine has left the seat and the screen as soon as the tap returns. Only the dismissal
    // and the turn back to portrait are checked after the animations settle.
    EXPECT_EQ(seat().held, nullptr);
    EXPECT_EQ(s->videoPlayer(), nullptr);
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::Orientation::Portrait);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
}

TEST_F(PlayerScreenTest, ClosingALiveScreenPostsAnEmptyDictionary) {
    auto s = openLive();
    Posted posted;
    s->cleanAndDismissPlayer();
    EXPECT_EQ(posted.names.size(), 2u);
    // The recorded dictionary also starts out empty, so this line relies on the count above to
    // show that the notices came.
    EXPECT_TRUE(posted.willDisappear.empty());
}

TEST_F(PlayerScreenTest, AnOlderScreensReleaseLeavesTheNewerScreensEngineSeated) {
    auto a = ui::create<ZViPhonePlayerViewController>();
    a->setiPhonePlayerWithLiveInfoWithCurEpg(liveChannel(), 0, nullptr);
    auto b = ui::create<ZViPhonePlayerViewController>();
    b->setiPhonePlayerWithLiveInfoWithCurEpg(liveChannel("C2"), 0, nullptr);
    auto engineB = b->videoPlayer();
    // This screen was neither presented nor given to the fixture, so the reset drops the test's
    // own reference. A release that emptied the seat without checking whose engine sits there
    // would fail the next line.
    a.reset();
    EXPECT_EQ(seat().held, engineB);
    b->cleanAndDismissPlayer();
    EXPECT_EQ(seat().held, nullptr);
}

TEST_F(PlayerScreenTest, TheBackButtonOfAScreenWithoutEngineDoesNothing) {
    auto s = ui::create<ZViPhonePlayerViewController>();
    Posted posted;
    // No entry was called on this screen, so there is no engine to close and neither notice may be
    // posted.
    s->onHitBackBt(nullptr);
    EXPECT_TRUE(posted.names.empty());
}
