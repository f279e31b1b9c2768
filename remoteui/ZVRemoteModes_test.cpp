/*
 * Drives the remote's gesture, touch pad and game pad modes with simulated touches, then checks
 * the datagrams that reach a fake box and what is lit on screen. Time runs on a virtual clock
 * moved by the driver, so delays and event times can be compared exactly. A typical test pairs
 * with the box, chooses a mode by its tag, clears the box, acts and compares what arrived. The
 * touch, sensor and motion objects are shared by the whole process, so the fixture resets them
 * around each test.
 */
#include <gtest/gtest.h>

#include "platform/core/Dispatch.h"
#include "platform/sdk/MotionManager.h"
#include "remote/ZVEventNumber.h"
#include "remote/ZVSensorUtil.h"
#include "remote/ZVTouchUtil.h"
#include "remoteui/ZVRemoteGameHandleView.h"
#include "remoteui/testing/RemoteTestFixture.h"

namespace {

using namespace zvremotetest;

class RemoteModesTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // The touch object outlives a test, so a down time left by an earlier one would otherwise
        // carry over.
        ZVTouchUtil::sharedSingleton().setLastDownTime(0);
        sdk::MotionManager::shared().resetForTests();
        core::settings::set(sdk::MotionManager::kAvailableSetting, true);
    }
    void TearDown() override {
        // The sensor is stopped before the motion manager is reset and the base fixture goes away,
        // so no sampling runs on into the next test.
        ZVSensorUtil::sharedSingleton().stopSensor();
        sdk::MotionManager::shared().resetForTests();
        RemoteTest::TearDown();
    }
    // Works from either state of the mode panel: y = 0 means it is open, otherwise a tap opens it
    // first, and each half second lets the movement finish. A failed ASSERT leaves only this
    // helper, and the test itself goes on.
    void selectMode(int tag) {
        if (remote->viewRemoteSwitchBg()->frame().y() != 0) {
            ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
            driver.advance(0.5);
        }
        ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchBg()->viewWithTag(tag)));
        driver.advance(0.5);
    }
    std::string arrowImage() const {
        auto img = remote->viewTouchMode()->imgvArrows()->image();
        return img ? img->name() : "";
    }
    // One motion interval of the sensor on the virtual clock.
    void motionTick() {
        // The order matters: the clock makes a sample due, the held global work is then run by
        // hand, and the main loop last handles whatever that work posted to it.
        driver.advance(ZVSensorUtil::kUpdateInterval);
        core::dispatch::runHeldGlobalWork();
        core::RunLoop::main().runUntilIdle();
    }
    int sensorDatagrams() {
        int n = 0;
        // The comparison adds 1 for a sensor datagram and 0 for any other.
        for (const auto& d : box.received()) n += d.tag() == 112;
        return n;
    }
    // Sensor datagrams that arrive over a few ticks.
    int samplesOver(int ticks) {
        // Cleared first, so that only samples from these ticks are counted.
        box.clear();
        for (int i = 0; i < ticks; ++i) motionTick();
        // The result is dropped; the call is there so that datagrams still under way are in before
        // the count.
        receivedBeforeMarker();
        return sensorDatagrams();
    }
    // Builds the exact text expected for one touch event. The coordinates come in as ready JSON
    // text so that the number format, such as 5000.0, is compared too. In the tests below action 0
    // is the touch down, 2 a move and 1 the lift.
    std::string touchBody(long long down, long long at, const std::string& xy, int action) const {
        return R"({"pointCount":1,"downTime":)" + std::to_string(down) + R"(,"eventTime":)" + std::to_string(at) + "," +
               xy + R"(,"action":)" + std::to_string(action) + "}";
    }
    std::vector<std::string> bodies() {
        std::vector<std::string> out;
        for (const auto& bytes : receivedBeforeMarker()) {
            FakeBox::Datagram d;
            d.bytes = bytes;
            EXPECT_EQ(d.tag(), 111u);
            // Packing the body again and comparing all the bytes checks the framing here, so the
            // tests need to compare only the bodies.
            EXPECT_EQ(bytes, packet(111, 8, d.body()));
            out.push_back(d.body());
        }
        return out;
    }
    // Reads the clock that the driver moves, so a value taken right after a touch equals that
    // event's time.
    long long nowMs() const { return zvremote::milliseconds(core::RunLoop::main().now()); }
};

// ---- gestures ---------------------------------------------------------------------------------

TEST_F(RemoteModesTest, SwipesAndTapsOfTheGesturePageAreArrowsAndOk) {
    openPaired();
    selectMode(102);
    auto page = remote->viewTouchMode();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tag(), 102);
    EXPECT_EQ(page->frame(), ui::Rect(0, 24, 320, 480));
    // The swipe area ends at 480 - 57.5 = 422.5, exactly where the row of buttons begins.
    EXPECT_EQ(page->ctrSwipePage()->frame(), ui::Rect(0, 0, 320, 480 - 57.5));
    EXPECT_EQ(page->btBack()->frame(), ui::Rect(38, 422.5, 103, 40));
    struct Case {
        unsigned direction;
        int code;
        const char* lit;
    };
    for (const auto& c : std::vector<Case>{{ui::SwipeUp, 87, "remote_gesture_arrow_up.png"},
                                           {ui::SwipeDown, 83, "remote_gesture_arrow_down.png"},
                                           {ui::SwipeLeft, 65, "remote_gesture_arrow_left.png"},
                                           {ui::SwipeRight, 68, "remote_gesture_arrow_right.png"}}) {
        SCOPED_TRACE(c.code);
        box.clear();
        driver.swipe(page->ctrSwipePage(), c.direction);
        EXPECT_EQ(arrowImage(), c.lit);
        ASSERT_TRUE(box.waitForDatagrams(1));
        EXPECT_EQ(box.received()[0].bytes, keyPacket(c.code));
        // The lit arrow goes back to normal by itself, without another touch.
        driver.advance(0.3);
        EXPECT_EQ(arrowImage(), "remote_gesture_arrow_normal.png");
    }
    // A tap: OK, and the ripple where the finger was.
    box.clear();
    // The driver takes window coordinates: 24 is the page's own y and 64 the offset of the view
    // around it. The tap is therefore at (100, 150) on the page, where the ripple is expected.
    driver.tapAt({100, 64 + 24 + 150});
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].bytes, keyPacket(13));
    EXPECT_FALSE(page->imgvTouchPoint()->isHidden());
    EXPECT_EQ(page->imgvTouchPoint()->center(), ui::Point(100, 150));
    EXPECT_TRUE(page->imgvTouchPoint()->isAnimatingImages());
    EXPECT_EQ(page->imgvTouchPoint()->animationImages().size(), 5u);
    driver.advance(1);
    // The buttons, and a tap beside them below the swipe area.
    box.clear();
    ASSERT_TRUE(driver.tap(page->btBack()));
    ASSERT_TRUE(driver.tap(page->btHome()));
    // On the page this is (160, 450): below the swipe area's end at 422.5 and right of the back
    // button's edge at 141. It must add no third packet to the two keys.
    driver.tapAt({160, 64 + 24 + 450});
    EXPECT_EQ(receivedBeforeMarker(), (std::vector<std::string>{keyPacket(8), keyPacket(102)}));
}

TEST_F(RemoteModesTest, ASecondSwipeShowsItsArrowAndTheFirstResetMayComeEarly) {
    openPaired();
    selectMode(102);
    auto page = remote->viewTouchMode();
    // Each swipe takes 0.1 s; the second starts 0.2 s after the first.
    driver.swipe(page->ctrSwipePage(), ui::SwipeUp);
    driver.advance(0.1);
    // This swipe runs from 0.2 s to 0.3 s, while the first one's reset is still waiting.
    driver.swipe(page->ctrSwipePage(), ui::SwipeLeft);
    EXPECT_EQ(arrowImage(), "remote_gesture_arrow_left.png");
    // The first swipe's reset comes before the second's.
    driver.advance(0.1);
    // At 0.4 s the first reset has already put out the second swipe's arrow: a new swipe does not
    // cancel the reset that is waiting.
    EXPECT_EQ(arrowImage(), "remote_gesture_arrow_normal.png");
    driver.advance(0.3);
    // The second reset finds the normal arrow in place and changes nothing visible.
    EXPECT_EQ(arrowImage(), "remote_gesture_arrow_normal.png");
    EXPECT_EQ(receivedBeforeMarker(), (std::vector<std::string>{keyPacket(87), keyPacket(65)}));
}

// ---- touch pad -----------------------------------------------------------------------------------

TEST_F(RemoteModesTest, TheTouchPadForwardsOneTrackedFingerByteForByte) {
    openPaired();
    selectMode(104);
    auto view = remote->viewTouchPadMode();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->imgvTouchPad()->frame(), ui::Rect(9, 46, 273, 374));
    EXPECT_EQ(view->switchHolder()->frame(), ui::Rect(202, 10, 108, 24));
    EXPECT_EQ(view->btMenu()->frame(), ui::Rect(121, 432, 78, 36));
    // The pad's top-left in the window.
    const ui::Point o{9, 64 + 24 + 46};

    // A drag from the top-left corner to the centre, lifted there.
    box.clear();
    driver.touchDown({o});
    const long long down = nowMs();
    driver.advance(0.1);
    // The pad is 273 by 374, so this is its exact centre. Positions are sent on a scale from 0 to
    // 10000 on both axes: 136.5 / 273 gives 5000.
    driver.touchMove({{o.x + 136.5, o.y + 187}});
    const long long moved = nowMs();
    driver.advance(0.1);
    driver.touchUp();
    const long long up = nowMs();
    // The down time stays the same through the whole touch while the event time moves on, and the
    // lift repeats the last position.
    EXPECT_EQ(bodies(), (std::vector<std::string>{touchBody(down, down, R"("x":0.0,"y":0.0)", 0),
                                                  touchBody(down, moved, R"("x":5000.0,"y":5000.0)", 2),
                                                  touchBody(down, up, R"("x":5000.0,"y":5000.0)", 1)}));

    // Leaving the pad lifts the finger where it last was on it; nothing follows.
    box.clear();
    driver.advance(1);
    // The far corner still belongs to the pad and gives the top of the scale, 10000 on both axes.
    driver.touchDown({{o.x + 273, o.y + 374}});
    const long long down2 = nowMs();
    driver.advance(0.1);
    // x = 300 is past the pad's width of 273. The lift is sent at this moment with the last
    // position on the pad, not with the point outside.
    driver.touchMove({{o.x + 300, o.y + 374}});
    const long long left = nowMs();
    driver.advance(0.1);
    // Coming back onto the pad does not start a new touch, so neither this move nor the real lift
    // is sent.
    driver.touchMove({{o.x + 100, o.y + 100}});
    driver.touchUp();
    EXPECT_EQ(bodies(), (std::vector<std::string>{touchBody(down2, down2, R"("x":10000.0,"y":10000.0)", 0),
                                                  touchBody(down2, left, R"("x":10000.0,"y":10000.0)", 1)}));

    // A cancelled touch is lifted too; one beginning off the pad sends nothing.
    box.clear();
    driver.advance(1);
    driver.touchDown({{o.x + 136.5, o.y + 187}});
    const long long down3 = nowMs();
    // The clock has not moved since the touch went down, so both events carry the same time.
    driver.touchCancel();
    // x = 290 is outside the pad's 273.
    driver.tapAt({o.x + 290, o.y + 100});
    EXPECT_EQ(bodies(), (std::vector<std::string>{touchBody(down3, down3, R"("x":5000.0,"y":5000.0)", 0),
                                                  touchBody(down3, down3, R"("x":5000.0,"y":5000.0)", 1)}));

    // Two fingers: the first one only.
    box.clear();
    driver.advance(1);
    // The second finger is at the centre, so a mix-up of the two would show as 5000 instead of 0.
    driver.touchDown({{o.x, o.y}, {o.x + 136.5, o.y + 187}});
    const long long down4 = nowMs();
    driver.touchUp();
    EXPECT_EQ(bodies(), (std::vector<std::string>{touchBody(down4, down4, R"("x":0.0,"y":0.0)", 0),
                                                  touchBody(down4, down4, R"("x":0.0,"y":0.0)", 1)}));
    EXPECT_GE(logged("Only detect one finger touch!"), 1);

    // Its keys.
    box.clear();
    ASSERT_TRUE(driver.tap(view->btMenu()));
    ASSERT_TRUE(driver.tap(view->btBack()));
    ASSERT_TRUE(driver.tap(view->btHome()));
    EXPECT_EQ(receivedBeforeMarker(), (std::vector<std::string>{keyPacket(72), keyPacket(8), keyPacket(102)}));
}

TEST_F(RemoteModesTest, WithoutABoxPadTouchesDiscoverOncePerWindow) {
    box.silent = true;
    openRemote();
    selectMode(104);
    box.clear();
    // Lets a receive window begun while the remote was opened run out, so that the touches below
    // can start a fresh one.
    driver.advance(ZVUdpUtil::kReceiveWindow);
    const ui::Point o{9 + 100, 64 + 24 + 46 + 100};
    driver.touchDown({o});
    // With the down and the lift these moves make 22 touch events within 0.4 s, yet one datagram
    // is expected.
    for (int i = 1; i <= 20; ++i) {
        driver.advance(0.02);
        driver.touchMove({{o.x + i, o.y + i}});
    }
    driver.touchUp();
    auto got = receivedBeforeMarker();
    ASSERT_EQ(got.size(), 1u);
    FakeBox::Datagram d;
    d.bytes = got[0];
    // The single datagram is of type 1 and not a forwarded touch, as no box is paired.
    EXPECT_EQ(d.type(), 1);
}

TEST_F(RemoteModesTest, TheSensorRunsOnlyWhileThePadIsShownWithItsSwitchOn) {
    openPaired();
    selectMode(104);
    auto view = remote->viewTouchPadMode();
    EXPECT_TRUE(view->btSensorOff()->isSelected());
    ASSERT_TRUE(driver.tap(view->btSensorOn()));
    EXPECT_TRUE(view->isSensorTurnOn());
    EXPECT_TRUE(view->btSensorOn()->isSelected());
    EXPECT_FALSE(view->btSensorOff()->isSelected());
    // "ON" pressed again reports on again.
    ASSERT_TRUE(driver.tap(view->btSensorOn()));
    // One line for each press, so the second press starts the sensor again although the switch was
    // already on.
    EXPECT_EQ(logged("startSensor:127.0.0.1"), 2);
    box.clear();
    // A single tick gives a single sample, and its event time equals nowMs() because the clock
    // does not move again before the comparison.
    motionTick();
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].bytes, packet(112, 4,
                                              R"({"type":9,"accuracy":0,"eventTime":)" + std::to_string(nowMs()) +
                                                  R"(,"x":0.0,"y":0.0,"z":10.0})"));

    // The empty cell moves only the highlight, and stops the sensor; the
    // pad's own cell then only closes the panel.
    selectMode(106);
    EXPECT_EQ(samplesOver(3), 0);
    selectMode(104);
    EXPECT_EQ(samplesOver(2), 0);
    // A change back to the pad, with its switch still on: samples again.
    selectMode(100);
    selectMode(104);
    EXPECT_EQ(samplesOver(2), 2);

    // Another screen over the remote stops it; coming back starts it again.
    nav->pushViewController(ui::create<ui::ViewController>(), false);
    // Advancing by zero runs the work that is already due without moving the clock.
    driver.advance(0);
    EXPECT_EQ(samplesOver(3), 0);
    nav->popViewControllerAnimated(false);
    driver.advance(0);
    // One sample for each tick, so coming back has not left two samplers running side by side.
    EXPECT_EQ(samplesOver(2), 2);

    // OFF stops it.
    ASSERT_TRUE(driver.tap(view->btSensorOff()));
    EXPECT_FALSE(view->isSensorTurnOn());
    EXPECT_EQ(samplesOver(2), 0);
}

TEST_F(RemoteModesTest, ASwitchTurnedOnWithoutABoxStartsTheSensorWhenOnePairs) {
    box.silent = true;
    openRemote();
    selectMode(104);
    auto view = remote->viewTouchPadMode();
    ASSERT_TRUE(driver.tap(view->btSensorOn()));
    // The switch remembers that it is on even though the accelerometer can't start without a box
    // to send to.
    EXPECT_TRUE(view->isSensorTurnOn());
    EXPECT_FALSE(sdk::MotionManager::shared().isAccelerometerActive());
    EXPECT_EQ(samplesOver(2), 0);
    box.silent = false;
    // Lets the window in which the box stayed silent pass before a new match is asked for.
    driver.advance(ZVUdpUtil::kReceiveWindow);
    ZVUdpUtil::sharedSingleton().matchServerRequest();
    ASSERT_TRUE(waitFor([&] { return remote->deviecConnectIP().has_value(); }));
    // Pairing alone gives the sensor its host; the switch is not touched again.
    EXPECT_EQ(remote->sensorHost(), std::optional<std::string>(kBoxHost));
    EXPECT_EQ(samplesOver(2), 2);
    // The box forgotten: no samples to nobody.
    core::NotificationCenter::defaultCenter().post("noti_server_matched", {}, {{"result", std::string("NO")}});
    EXPECT_FALSE(remote->sensorHost().has_value());
    EXPECT_EQ(samplesOver(2), 0);
}

// ---- game pad ---------------------------------------------------------------------------------

TEST_F(RemoteModesTest, TheGamePadLightsItsButtonsAndSendsNothing) {
    openPaired();
    selectMode(105);
    // modeView returns a general view, so the cast also proves that tag 105 shows the game pad.
    auto pad = std::dynamic_pointer_cast<ZVRemoteGameHandleView>(remote->modeView(105));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(remote->shownTitle(), "游戏");
    for (const auto& b : {pad->btTriangle, pad->btUp, pad->btStart, pad->btSelect}) {
        const auto c = driver.centerInWindow(*b);
        driver.touchDown({c});
        EXPECT_TRUE(b->isHighlighted());
        driver.touchUp();
        EXPECT_FALSE(b->isHighlighted());
        // No action is attached for any event, which is why a press can light the button and still
        // send nothing.
        EXPECT_EQ(b->actionCount(ui::AllEvents), 0u);
    }
    EXPECT_EQ(pad->labStart->text(), "START");
    // The box is not cleared after the mode is chosen, so this covers that choice as well as the
    // presses.
    EXPECT_TRUE(receivedBeforeMarker().empty());
}

}  // namespace
