/*
 * Checks touch and accelerometer events from the input down to the packets a fake box receives
 * over loopback UDP. The fixture points the shared ZVUdpUtil at that box, holds back global-queue
 * work and drives the clock by hand, so a test decides when a reading is taken, handed over and
 * sent. Touches go through a Pad view or straight into ZVTouchUtil, readings through the scripted
 * MotionManager. The singletons outlive each test, which is why SetUp and TearDown put their state
 * back.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "boxlink/ZVUdpUtil.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "platform/sdk/MotionManager.h"
#include "platform/ui/testing/TestSupport.h"
#include "remote/ZVEventNumber.h"
#include "remote/ZVSensorUtil.h"
#include "remote/ZVTouchUtil.h"
#include "testing/FakeBox.h"

namespace {

using core::Json;
using testing_peers::FakeBox;

constexpr const char* kBox = "127.0.0.1";

// The touch pad's area: it reports every touch it gets, as the remote's pad does.
class Pad : public ui::View {
public:
    using ui::View::View;
    void touchesBegan(const ui::TouchSet& t, const ui::Event& e) override { report(t, e); }
    void touchesMoved(const ui::TouchSet& t, const ui::Event& e) override { report(t, e); }
    void touchesEnded(const ui::TouchSet& t, const ui::Event& e) override { report(t, e); }
    void touchesCancelled(const ui::TouchSet& t, const ui::Event& e) override { report(t, e); }

private:
    void report(const ui::TouchSet& t, const ui::Event& e) {
        // The phase is not passed on separately: detectTouch() reads it from the touch, so all
        // four handlers can share this call.
        ZVTouchUtil::sharedSingleton().detectTouch(t, e, this, kBox);
    }
};

// Fixture with one running FakeBox, a pad in the window and a captured log. Each test begins with
// fresh settings, a last down time of 0 and no accelerometer available until the test turns it on.
class TouchAndSensorTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        core::files::setHome(core::files::makeTempDir("remote"));
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        // Lines may be logged from threads other than the test's, so the sink and logged() take
        // the same mutex.
        core::log::setSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logLines.emplace_back(line);
        });
        // Port 0 lets the system pick a free port. The box has to be running before its port can
        // be written to the settings below.
        ASSERT_TRUE(box.start(kBox, 0));
        core::settings::set(ZVUdpUtil::kBoxPortSetting, box.port());
        core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, kBox);
        core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
        // Dropped only after the three settings are stored, so the link made on next use finds
        // them in place.
        ZVUdpUtil::resetSharedSingleton();
        // The frames carry the device id, so the expected packets have to be built with the same
        // one.
        id = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
        // The touch singleton keeps its last down time between tests, and a left-over value would
        // show up as downTime in packets sent without a Began touch.
        ZVTouchUtil::sharedSingleton().setLastDownTime(0);
        sdk::MotionManager::shared().resetForTests();
        // Readings delivered through the global queue now wait for runHeldGlobalWork(), which lets
        // a test step in between a reading and its sending.
        core::dispatch::setHoldGlobalWork(true);
        // The pad's origin is not the window's: a point (x, y) in the pad is (9 + x, 46 + y) in
        // the window, which is how the tests below write their positions.
        pad = ui::create<Pad>(ui::Rect{9, 46, 273, 374});
        window->addSubview(pad);
    }
    void TearDown() override {
        // Stopped before the held work runs: a reading still waiting then carries an old run
        // number and is not sent into the teardown.
        ZVSensorUtil::sharedSingleton().stopSensor();
        sdk::MotionManager::shared().resetForTests();
        core::dispatch::runHeldGlobalWork();
        core::dispatch::setHoldGlobalWork(false);
        ZVUdpUtil::resetSharedSingleton();
        box.stop();
        // The sink captures this fixture, so it must be gone before the fixture is destroyed.
        core::log::resetSink();
        core::settings::reset();
        UiTest::TearDown();
    }
    // The whole datagram as the box should see it. Touches use tag 111 with type 8, sensor events
    // tag 112 with type 4.
    std::string packet(uint32_t tag, uint8_t type, const std::string& body) const {
        return FakeBox::frame(tag, type, body, id);
    }
    std::string touchPacket(const std::string& body) const { return packet(111, 8, body); }
    std::string sensorPacket(const std::string& body) const { return packet(112, 4, body); }
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& d : box.received()) out.push_back(d.body());
        return out;
    }
    int logged(const std::string& part) {
        std::lock_guard lock(logMutex);
        int n = 0;
        for (const auto& l : logLines) n += l.find(part) != std::string::npos;
        return n;
    }
    // Sends a marker and waits for it: whatever was sent before it has then
    // arrived too, so "nothing else came" can be checked without waiting out
    // a time.
    std::vector<std::string> bodiesAfterMarker() {
        ZVTouchUtil::sharedSingleton().sendTouches(std::vector<ZVTouchPoint>{}, 0, 0, kBox);
        const auto before = box.received().size();
        EXPECT_TRUE(box.waitForDatagrams(before + 1));
        auto out = bodies();
        EXPECT_EQ(out.back(), R"({"pointCount":0,"downTime":0,"eventTime":0,"positions":[]})");
        // The marker is taken off again, so callers compare only the packets their own steps
        // caused.
        out.pop_back();
        return out;
    }
    long long ms(double t) const { return zvremote::milliseconds(t); }
    // One motion interval: the timer fires, the queued reading runs, its
    // hand-over to the main thread runs.
    void motionTick() {
        driver.advance(ZVSensorUtil::kUpdateInterval);
        // The order matters: the hand-over to the main thread does not exist until the held
        // reading has run.
        core::dispatch::runHeldGlobalWork();
        core::RunLoop::main().runUntilIdle();
    }

    FakeBox box;
    std::string id;
    std::shared_ptr<Pad> pad;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

TEST(ZVEventNumberTest, FloatsGoOutAsTheirShortestDecimalText) {
    struct Case {
        double value;
        const char* json;
    };
    // The values are cut to single precision first: 91 / 273 * 10000 gives 3333.3333, where a
    // double would print more digits. Whole numbers keep their ".0", and negative zero loses its
    // sign.
    const std::vector<Case> cases = {
        {91.0 / 273.0 * 10000.0, "3333.3333"},
        {10000.0, "10000.0"},
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {-9.8, "-9.8"},
        {1e-5, "1e-05"},
        {-15.0, "-15.0"},
        {5000.0, "5000.0"},
        {0.1, "0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(zvremote::floatNumber(c.value).dump(), c.json);
    }
    // Seconds become whole milliseconds by cutting off, not rounding: 1.9999 gives 1999 rather
    // than 2000.
    EXPECT_EQ(zvremote::milliseconds(1.9999), 1999);
    EXPECT_EQ(zvremote::milliseconds(0), 0);
}

TEST_F(TouchAndSensorTest, PadPositionsScaleToTenThousandOnBothAxes) {
    struct Case {
        const char* name;
        ui::Point inPad;
        const char* xy;
    };
    const std::vector<Case> cases = {
        {"top-left corner", {0, 0}, R"("x":0.0,"y":0.0)"},
        {"bottom-right corner", {273, 374}, R"("x":10000.0,"y":10000.0)"},
        {"centre", {136.5, 187}, R"("x":5000.0,"y":5000.0)"},
        {"a third across, half down", {91, 187}, R"("x":3333.3333,"y":5000.0)"},
    };
    std::vector<std::string> expected;
    // The clock is not advanced in the loop, so the four packets share one event time.
    const double t = core::RunLoop::main().now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto touch = std::make_shared<ui::Touch>();
        touch->phase = ui::TouchPhase::Moved;
        touch->locationInWindow = {9 + c.inPad.x, 46 + c.inPad.y};
        ui::Event event;
        event.timestamp = t;
        event.allTouches = {touch};
        // Called directly with a Moved touch and no Began before it, so downTime is the 0 from
        // SetUp and the action is 2.
        ZVTouchUtil::sharedSingleton().detectTouch({touch}, event, pad.get(), kBox);
        expected.push_back(touchPacket(R"({"pointCount":1,"downTime":0,"eventTime":)" + std::to_string(ms(t)) + "," +
                                       c.xy + R"(,"action":2})"));
    }
    ASSERT_TRUE(box.waitForDatagrams(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(box.received()[i].bytes, expected[i]) << cases[i].name;
}

TEST_F(TouchAndSensorTest, ADragSendsDownMovesAndUpWithOneDownTime) {
    // Moves the clock on first, so the down time differs from the 0 that SetUp stored.
    driver.advance(1.0);
    const double down = core::RunLoop::main().now();
    // 91 of 273 across and 187 of 374 down scale to 3333.3333 and 5000.0.
    driver.touchDown({{9 + 91, 46 + 187}});
    driver.advance(0.5);
    // A move to the same spot is still sent; unchanged positions are not filtered out.
    driver.touchMove({{9 + 91, 46 + 187}});
    driver.advance(0.25);
    driver.touchMove({{9 + 136.5, 46 + 187}});
    driver.advance(0.25);
    driver.touchUp();
    ASSERT_TRUE(box.waitForDatagrams(4));
    const auto d = std::to_string(ms(down));
    const std::vector<std::string> expected = {
        R"({"pointCount":1,"downTime":)" + d + R"(,"eventTime":)" + d + R"(,"x":3333.3333,"y":5000.0,"action":0})",
        R"({"pointCount":1,"downTime":)" + d + R"(,"eventTime":)" + std::to_string(ms(down + 0.5)) +
            R"(,"x":3333.3333,"y":5000.0,"action":2})",
        R"({"pointCount":1,"downTime":)" + d + R"(,"eventTime":)" + std::to_string(ms(down + 0.75)) +
            R"(,"x":5000.0,"y":5000.0,"action":2})",
        R"({"pointCount":1,"downTime":)" + d + R"(,"eventTime":)" + std::to_string(ms(down + 1.0)) +
            R"(,"x":5000.0,"y":5000.0,"action":1})",
    };
    ASSERT_EQ(bodies(), expected);
    EXPECT_EQ(box.received()[0].bytes, touchPacket(expected[0]));
    EXPECT_DOUBLE_EQ(ZVTouchUtil::sharedSingleton().lastDownTime(), down);
}

TEST_F(TouchAndSensorTest, TwoFingersReportTheFirstAndACancelLiftsTheFinger) {
    // The first finger is in the pad's corner and the second at its centre. Both packets must show
    // 0.0 for x and y, so the second finger has left no trace.
    driver.touchDown({{9 + 0, 46 + 0}, {9 + 136.5, 46 + 187}});
    driver.touchCancel();
    // The clock stands still between down and cancel, so one time serves for both fields of both
    // packets.
    const auto t = std::to_string(ms(core::RunLoop::main().now()));
    const auto got = bodiesAfterMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0],
              R"({"pointCount":1,"downTime":)" + t + R"(,"eventTime":)" + t + R"(,"x":0.0,"y":0.0,"action":0})");
    EXPECT_EQ(got[1],
              R"({"pointCount":1,"downTime":)" + t + R"(,"eventTime":)" + t + R"(,"x":0.0,"y":0.0,"action":1})");
    EXPECT_GE(logged("Only detect one finger touch!"), 1);
}

TEST_F(TouchAndSensorTest, ATouchOutsideThePadSendsNothing) {
    // The pad ends at 9 + 273 = 282 across and 46 + 374 = 420 down, so this point misses it on
    // both axes.
    driver.tapAt({300, 500});
    EXPECT_TRUE(bodiesAfterMarker().empty());
}

TEST_F(TouchAndSensorTest, PointListsSentDirectly) {
    auto& touch = ZVTouchUtil::sharedSingleton();
    // A missing list sends nothing, unlike the empty list used as the marker. The expected packets
    // therefore start with the two-point call.
    touch.sendTouches(std::nullopt, 1, 2, kBox);
    touch.sendTouches(std::vector<ZVTouchPoint>{{10000, 0, 1}, {0.5, 2500, 2}}, 1.0, 1.5, kBox);
    // A single point is written flat, without a positions array, and 3.0019 seconds become 3001.
    touch.sendTouches(std::vector<ZVTouchPoint>{{1, 2, 0}}, 0, 3.0019, kBox);
    const auto got = bodiesAfterMarker();
    const std::vector<std::string> expected = {
        R"({"pointCount":2,"downTime":1000,"eventTime":1500,"positions":[)"
        R"({"x":10000.0,"y":0.0,"index":0,"action":1},{"x":0.5,"y":2500.0,"index":1,"action":2}]})",
        R"({"pointCount":1,"downTime":0,"eventTime":3001,"x":1.0,"y":2.0,"action":0})",
    };
    EXPECT_EQ(got, expected);
}

TEST_F(TouchAndSensorTest, FlatFaceUpSendsZTenEveryHalfSecond) {
    core::settings::set(sdk::MotionManager::kAvailableSetting, true);
    auto& sensor = ZVSensorUtil::sharedSingleton();
    sensor.startSensor(kBox);
    EXPECT_EQ(logged("startSensor:127.0.0.1"), 1);
    EXPECT_DOUBLE_EQ(sdk::MotionManager::shared().accelerometerUpdateInterval(), 0.5);
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        // Each tick delivers one reading: z is -1 * -10 = 10.0, and the zero on x and y goes out
        // as 0.0 although the factor is negative.
        motionTick();
        expected.push_back(R"({"type":9,"accuracy":0,"eventTime":)" + std::to_string(ms(core::RunLoop::main().now())) +
                           R"(,"x":0.0,"y":0.0,"z":10.0})");
    }
    ASSERT_TRUE(box.waitForDatagrams(3));
    EXPECT_EQ(bodies(), expected);
    EXPECT_EQ(box.received()[0].bytes, sensorPacket(expected[0]));

    sensor.stopSensor();
    EXPECT_EQ(logged("stopSensor:127.0.0.1"), 1);
    // Stopping keeps the address; only a new start replaces it.
    EXPECT_EQ(sensor.hostIp(), kBox);
    motionTick();
    motionTick();
    // Still the three packets from before the stop, so the two ticks after it added none.
    EXPECT_EQ(bodiesAfterMarker().size(), 3u);
}

TEST_F(TouchAndSensorTest, AShakeAlternatesXAndAnErrorStopsTheUpdates) {
    core::settings::set(sdk::MotionManager::kAvailableSetting, true);
    auto script = sdk::MotionManager::shake(2);
    // The error is the third step, after the two shake readings. The loop below ticks five times
    // to show that nothing follows it.
    script.push_back(sdk::MotionManager::errorStep(1, "sensor failed"));
    sdk::MotionManager::shared().setScript(script);
    ZVSensorUtil::sharedSingleton().startSensor(kBox);
    for (int i = 0; i < 5; ++i) motionTick();
    EXPECT_FALSE(sdk::MotionManager::shared().isAccelerometerActive());
    const auto got = bodiesAfterMarker();
    ASSERT_EQ(got.size(), 2u);
    // Readings of 1.5 and -1.5 on x, times -10, give -15.0 and then 15.0.
    EXPECT_NE(got[0].find(R"("x":-15.0,"y":0.0,"z":10.0})"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find(R"("x":15.0,"y":0.0,"z":10.0})"), std::string::npos) << got[1];
}

TEST_F(TouchAndSensorTest, StartingAgainMovesTheSamplesToTheNewBox) {
    FakeBox other;
    // The second box listens on the same port as the first, because the link has one port setting
    // and startSensor() changes only the address.
    ASSERT_TRUE(other.start("127.0.0.2", box.port()));
    core::settings::set(sdk::MotionManager::kAvailableSetting, true);
    auto& sensor = ZVSensorUtil::sharedSingleton();
    sensor.startSensor(kBox);
    motionTick();
    ASSERT_TRUE(box.waitForDatagrams(1));
    sensor.startSensor("127.0.0.2");
    motionTick();
    ASSERT_TRUE(other.waitForDatagrams(1));
    EXPECT_EQ(other.received()[0].tag(), 112u);
    // The first box keeps the one packet from before the switch.
    EXPECT_EQ(bodiesAfterMarker().size(), 1u);
    other.stop();
}

TEST_F(TouchAndSensorTest, AReadingOnItsWayWhenTheSensorStopsIsNotSent) {
    core::settings::set(sdk::MotionManager::kAvailableSetting, true);
    auto& sensor = ZVSensorUtil::sharedSingleton();
    sensor.startSensor(kBox);
    driver.advance(ZVSensorUtil::kUpdateInterval);
    core::dispatch::runHeldGlobalWork();  // handed to the main thread, not yet run there
    sensor.stopSensor();
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(bodiesAfterMarker().empty());

    // Emptied so that the count below covers the fresh start alone.
    box.clear();
    sensor.startSensor(kBox);  // and a fresh start sends again
    motionTick();
    EXPECT_EQ(bodiesAfterMarker().size(), 1u);
}

TEST_F(TouchAndSensorTest, WithoutAnAccelerometerOnlyALogLine) {
    auto& sensor = ZVSensorUtil::sharedSingleton();
    sensor.stopSensor();  // while stopped: a log line only
    // SetUp reset the settings, so no accelerometer is available and the start ends at its log
    // line without asking for updates.
    sensor.startSensor(kBox);
    EXPECT_EQ(logged("This device has no accelerometer"), 1);
    EXPECT_FALSE(sdk::MotionManager::shared().isAccelerometerActive());
    motionTick();
    motionTick();
    EXPECT_TRUE(bodiesAfterMarker().empty());
}

}  // namespace
