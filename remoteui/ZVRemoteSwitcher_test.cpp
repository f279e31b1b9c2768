/*
 * Exercises the sliding switch panel at the top of the remote screen: its layout, the change
 * between modes, taps, drags, flings and skin colours. SetUp() opens the screen with a silent box,
 * and the tests then move simulated time forward with the driver and read frames, tags and
 * animation durations. Some state changes at the tap and some when a slide has run its time, so it
 * matters on which side of driver.advance() a check stands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/ZVBackButton.h"
#include "remoteui/testing/RemoteTestFixture.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"

namespace {

using namespace zvremotetest;

ui::Color themed(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }

class RemoteSwitcherTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        box.silent = true;
        openRemote();
        // Opening the screen may animate too; clearing the history leaves just the test's own
        // animations for lastDuration().
        ui::Animator::clearHistory();
    }
    // Null when no view has the tag or when it isn't a button.
    std::shared_ptr<ui::Button> cell(int tag) const {
        return std::dynamic_pointer_cast<ui::Button>(remote->viewRemoteSwitchBg()->viewWithTag(tag));
    }
    double panelY() const { return remote->viewRemoteSwitchBg()->frame().y(); }
    // Expects a closed panel, because the handle toggles: tapping it on an open panel would close
    // it and fail the last check.
    void openPanel() {
        ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
        driver.advance(0.5);
        ASSERT_EQ(panelY(), 0);
    }
    // Needs an animation since SetUp() cleared the history, as back() on an empty one is
    // undefined.
    double lastDuration() const { return ui::Animator::history().back().duration; }
    double arrowAngle() const { return remote->imgvRemoteSwitchArrow()->transform().rotationAngle(); }
};

TEST_F(RemoteSwitcherTest, FramesOfTheScreenAndItsPanel) {
    EXPECT_EQ(remote->viewTraditionMode()->frame(), ui::Rect(0, 24, 320, 480));
    // The height of 184 is two rows of 80 plus the handle's 24. Closed at -160, the panel leaves
    // just the handle in view, from 0 to 24.
    EXPECT_EQ(remote->viewRemoteSwitchBg()->frame(), ui::Rect(0, -160, 320, 184));
    EXPECT_EQ(remote->viewRemoteSwitchTouch()->frame(), ui::Rect(0, 160, 320, 24));
    EXPECT_EQ(remote->remoteButton()->frame().size, ui::Size(55, 44));
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Four cells a row: tag 105 is column 1 of row 1, at 80, 80.
        EXPECT_EQ(cell(100 + i)->frame(), ui::Rect((i % 4) * 80.0, (i / 4) * 80.0, 80, 80));
    }
    EXPECT_EQ(cell(105)->currentTitle(), "游戏");
    EXPECT_EQ(cell(106)->currentTitle(), "");
    EXPECT_EQ(remote->shownTitle(), "按键");
    EXPECT_TRUE(remote->hidesBottomBarWhenPushed());
}

// Follows one change of mode there and back. Title, colours and highlight change at the tap, while
// tagModeButtonSelected() keeps the old mode until the slide ends. The key pad then rests at 24 -
// 504 = -480, so with its height of 480 it ends exactly at the screen's top edge.
TEST_F(RemoteSwitcherTest, AModeCellSlidesItsViewInOnceAndReusesIt) {
    openPanel();
    EXPECT_TRUE(cell(100)->isSelected());
    EXPECT_EQ(cell(100)->backgroundColor(), themed("remote_bgcolor_2"));

    ASSERT_TRUE(driver.tap(cell(101)));
    EXPECT_TRUE(remote->isRemoteSwitching());
    EXPECT_EQ(remote->shownTitle(), "选台");
    EXPECT_EQ(remote->view()->backgroundColor(), themed("remote_bgcolor_6"));
    EXPECT_EQ(cell(101)->backgroundColor(), themed("remote_bgcolor_1"));
    EXPECT_FALSE(cell(100)->isSelected());
    EXPECT_EQ(cell(100)->backgroundColor(), ui::Color::clear());
    // The panel closes with the change; a tap while the view slides is ignored.
    EXPECT_EQ(panelY(), -160);
    // Calls the handler directly, since the closed panel leaves no cell to tap. Cell 101 stays
    // selected, which shows that the call was dropped.
    remote->onHitRemoteSwitchModeButton(*cell(102));
    EXPECT_TRUE(cell(101)->isSelected());
    EXPECT_EQ(remote->tagModeButtonSelected(), 100);
    driver.advance(0.5);
    EXPECT_FALSE(remote->isRemoteSwitching());
    EXPECT_EQ(remote->tagModeButtonSelected(), 101);
    auto stations = remote->modeView(101);
    ASSERT_NE(stations, nullptr);
    EXPECT_EQ(stations->frame(), ui::Rect(0, 24, 320, 480));
    // The key pad waits above the visible area.
    EXPECT_EQ(remote->viewTraditionMode()->frame().y(), 24 - 504);

    openPanel();
    ASSERT_TRUE(driver.tap(cell(100)));
    driver.advance(0.5);
    EXPECT_EQ(remote->viewTraditionMode()->frame(), ui::Rect(0, 24, 320, 480));
    EXPECT_EQ(remote->shownTitle(), "按键");
    openPanel();
    ASSERT_TRUE(driver.tap(cell(101)));
    driver.advance(0.5);
    EXPECT_EQ(remote->modeView(101), stations);
    // A second visit has to bring back the same view; a count above one would mean another was
    // added beside it.
    int count = 0;
    for (const auto& v : remote->view()->subviews()) count += v->tag() == 101;
    EXPECT_EQ(count, 1);
}

// Cell 100 belongs to the mode already shown, so no slide starts and the panel just closes. Cell
// 106 has no mode: it takes the highlight, but the panel stays open and mode, title and key pad
// remain as they were.
TEST_F(RemoteSwitcherTest, TheShownModesCellOnlyClosesAndTheEmptyCellOnlyHighlights) {
    openPanel();
    ASSERT_TRUE(driver.tap(cell(100)));
    EXPECT_FALSE(remote->isRemoteSwitching());
    driver.advance(0.5);
    EXPECT_EQ(panelY(), -160);
    EXPECT_TRUE(remote->viewRemoteTapHide()->isHidden());

    openPanel();
    ASSERT_TRUE(driver.tap(cell(106)));
    EXPECT_TRUE(cell(106)->isSelected());
    EXPECT_FALSE(cell(100)->isSelected());
    driver.advance(0.5);
    EXPECT_EQ(panelY(), 0);
    EXPECT_EQ(remote->tagModeButtonSelected(), 100);
    EXPECT_EQ(remote->shownTitle(), "按键");
    EXPECT_EQ(remote->viewTraditionMode()->frame(), ui::Rect(0, 24, 320, 480));
}

TEST_F(RemoteSwitcherTest, HandleTapCoverTapAndArrow) {
    EXPECT_TRUE(remote->viewRemoteTapHide()->isHidden());
    EXPECT_EQ(arrowAngle(), 0);
    ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
    // A tap moves the panel at 400 points a second, and 184 / 400 is 0.46 s, the time advanced
    // below.
    EXPECT_NEAR(lastDuration(), 184.0 / 400, 1e-9);
    EXPECT_FALSE(remote->viewRemoteTapHide()->isHidden());
    EXPECT_EQ(remote->viewRemoteTapHide()->alpha(), 0.8);
    driver.advance(0.46);
    EXPECT_EQ(panelY(), 0);
    // Half a turn may read as plus or minus pi, so the sign is dropped.
    EXPECT_NEAR(std::fabs(arrowAngle()), std::numbers::pi, 1e-9);
    // The cover below the panel closes it.
    driver.tapAt({160, 64 + 400});
    driver.advance(0.5);
    EXPECT_EQ(panelY(), -160);
    EXPECT_EQ(arrowAngle(), 0);
    EXPECT_TRUE(remote->viewRemoteTapHide()->isHidden());
    // A second handle tap on the open panel closes it.
    openPanel();
    ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
    driver.advance(0.5);
    EXPECT_EQ(panelY(), -160);
}

TEST_F(RemoteSwitcherTest, DragsAreClampedAndFlingsSetTheDuration) {
    auto handle = remote->viewRemoteSwitchTouch();
    const auto start = driver.centerInWindow(*handle);
    driver.touchDown({start});
    // Ten steps of 30 ask for 300 points, but the panel has only 160 to travel, so it must stop at
    // 0 and stay there.
    for (int i = 1; i <= 10; ++i) {
        driver.advance(0.05);
        driver.touchMove({{start.x, start.y + 30.0 * i}});
        EXPECT_GE(panelY(), -160);
        EXPECT_LE(panelY(), 0);
    }
    EXPECT_EQ(panelY(), 0);
    driver.advance(0.2);
    // Repeats the last position after a pause, which brings the finger's speed down to nothing
    // before it lifts.
    driver.touchMove({{start.x, start.y + 300}});
    driver.touchUp();
    // Resting before the lift: slow, so it closes at the slowest speed.
    EXPECT_NEAR(lastDuration(), 184.0 / 300, 1e-9);
    driver.advance(1);
    EXPECT_EQ(panelY(), -160);

    // A downward fling opens, anything else closes.
    driver.fling(handle, {0, 150}, 0.1, 5);
    const double v = ui::Animator::history().back().duration;
    EXPECT_LT(v, 184.0 / 300);
    // 150 points in 0.1 s is 1500 a second, so the slide should take about 0.123 s. The measured
    // speed varies with the sampled moves, hence the 30 per cent margin.
    EXPECT_NEAR(v, 184.0 / 1500, 184.0 / 1500 * 0.3);
    driver.advance(1);
    EXPECT_EQ(panelY(), 0);
    driver.fling(remote->viewRemoteSwitchTouch(), {0, -150}, 0.1, 5);
    EXPECT_LT(lastDuration(), 184.0 / 300);
    driver.advance(1);
    EXPECT_EQ(panelY(), -160);
}

// The first drag starts 300 points down, far below the 24-point handle. The second starts 10
// points down, where the handle would be, but after the remote screen has been left.
TEST_F(RemoteSwitcherTest, OnlyThePanelsStripOnThisScreenTakesThePan) {
    // A vertical drag lower on the screen leaves the panel alone.
    driver.touchDown({{160, 64 + 300}});
    for (int i = 1; i <= 5; ++i) {
        driver.advance(0.05);
        driver.touchMove({{160, 64 + 300 + 30.0 * i}});
    }
    EXPECT_EQ(panelY(), -160);
    driver.touchUp();
    driver.advance(1);
    EXPECT_EQ(panelY(), -160);
    EXPECT_TRUE(remote->switchPan()->view() == remote->view());
    // Back on the screen below, its top strip is its own.
    ASSERT_TRUE(driver.tap(remote->backButton()));
    driver.advance(1);
    ASSERT_EQ(nav->topViewController(), base);
    driver.touchDown({{160, 64 + 10}});
    for (int i = 1; i <= 5; ++i) {
        driver.advance(0.05);
        driver.touchMove({{160, 64 + 10 + 30.0 * i}});
    }
    driver.touchUp();
    driver.advance(1);
    EXPECT_EQ(panelY(), -160);
    // The recogniser sits on the remote screen's own view; on the window it would go on catching
    // drags over other screens.
    for (const auto& g : window->gestureRecognizers()) EXPECT_NE(g, remote->switchPan());
}

TEST_F(RemoteSwitcherTest, ASkinChangeResetsTheScreensColours) {
    openPanel();
    ASSERT_TRUE(driver.tap(cell(101)));
    driver.advance(0.5);
    EXPECT_EQ(remote->view()->backgroundColor(), themed("remote_bgcolor_6"));
    // No time is advanced after the post, so the colours must be reset by the time it returns.
    core::NotificationCenter::defaultCenter().post(kNotiThemeChange);
    EXPECT_EQ(remote->view()->backgroundColor(), themed("remote_bgcolor_1"));
    EXPECT_EQ(remote->backButton()->currentImage()->name(), "commen_button_back.png");
}

// Goes through the older selector, which hides and shows views in place without a slide. The key
// pad belongs to btTraditionMode, so it is hidden for the voice button and back for its own.
TEST_F(RemoteSwitcherTest, TheFirstModeSelectorShowsTheChosenModeAndHidesTheOthers) {
    // Its buttons were never made; given them, it selects one and shows only that mode.
    remote->btIconMode = ui::create<ui::Button>(ui::Rect(0, 0, 40, 40));
    remote->btTraditionMode = ui::create<ui::Button>(ui::Rect(0, 0, 40, 40));
    remote->btTouchMode = ui::create<ui::Button>(ui::Rect(0, 0, 40, 40));
    remote->btVoiceMode = ui::create<ui::Button>(ui::Rect(0, 0, 40, 40));
    auto keyPad = remote->modeView(ZVRemoteViewController::kModeKeyPad);
    ASSERT_TRUE(keyPad);
    remote->onHitModeButton(*remote->btVoiceMode);
    EXPECT_TRUE(remote->btVoiceMode->isSelected());
    EXPECT_FALSE(remote->btTraditionMode->isSelected());
    EXPECT_TRUE(keyPad->isHidden());
    remote->onHitModeButton(*remote->btTraditionMode);
    EXPECT_FALSE(keyPad->isHidden());
    EXPECT_FALSE(remote->btVoiceMode->isSelected());
}

}  // namespace
