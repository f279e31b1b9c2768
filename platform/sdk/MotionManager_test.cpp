/*
 * Drives the motion manager's scripted accelerometer with a virtual main-loop clock and a held
 * global queue, so that no real time passes. Advancing the loop makes readings fall due, and they
 * reach the handler only when the test runs the held work. The fixture's handler sorts what
 * arrives into samples and error codes, which the tests compare with the script they set.
 */
#include "platform/sdk/MotionManager.h"

#include <gtest/gtest.h>

#include "platform/core/Json.h"
#include "platform/core/Settings.h"

namespace {

class MotionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        core::settings::reset();
        // Held work lets a test look between the moment a reading is queued and the moment it is
        // handled.
        core::dispatch::setHoldGlobalWork(true);
        sdk::MotionManager::shared().resetForTests();
    }
    void TearDown() override {
        // The manager is stopped before the held work runs, and that work runs before the fixture
        // goes away, because the handler captures `this`.
        sdk::MotionManager::shared().resetForTests();
        core::dispatch::runHeldGlobalWork();
        core::dispatch::setHoldGlobalWork(false);
        core::settings::reset();
    }
    void start() {
        sdk::MotionManager::shared().startAccelerometerUpdates(core::dispatch::global(),
                                                               [this](const auto& sample, const auto& error) {
                                                                   if (sample) samples.push_back(*sample);
                                                                   if (error) errors.push_back(error->code);
                                                               });
    }
    std::vector<sdk::AccelerometerData> samples;
    std::vector<int> errors;
};

// SetUp has cleared the settings, so the accelerometer counts as absent here.
TEST_F(MotionManagerTest, WithoutAnAccelerometerNothingStarts) {
    auto& m = sdk::MotionManager::shared();
    EXPECT_FALSE(m.isAccelerometerAvailable());
    start();
    EXPECT_FALSE(m.isAccelerometerActive());
    core::RunLoop::main().runFor(2.0);
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 0u);
}

TEST_F(MotionManagerTest, OneReadingPerIntervalOnTheQueueRepeatingTheLast) {
    core::settings::set(sdk::MotionManager::kAvailableSetting, true);
    auto& m = sdk::MotionManager::shared();
    m.setAccelerometerUpdateInterval(0.5);
    m.setScript(sdk::MotionManager::shake(2));
    const double t0 = core::RunLoop::main().now();
    start();
    EXPECT_TRUE(m.isAccelerometerActive());
    core::RunLoop::main().runFor(0.49);
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 0u);
    // The clock now stands at 0.49 + 1.02 = 1.51 s, so readings fell due at 0.5, 1.0 and 1.5 s.
    // The script has two steps, so the third reading repeats -1.5.
    core::RunLoop::main().runFor(1.02);
    core::dispatch::runHeldGlobalWork();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_DOUBLE_EQ(samples[0].x, 1.5);
    EXPECT_DOUBLE_EQ(samples[1].x, -1.5);
    EXPECT_DOUBLE_EQ(samples[2].x, -1.5);
    EXPECT_NEAR(samples[0].timestamp - t0, 0.5, 1e-6);
    EXPECT_NEAR(samples[2].timestamp - t0, 1.5, 1e-6);
}

TEST_F(MotionManagerTest, StopDropsQueuedReadingsAndErrorsAreDelivered) {
    core::settings::set(sdk::MotionManager::kAvailableSetting, true);
    auto& m = sdk::MotionManager::shared();
    m.setAccelerometerUpdateInterval(0.5);
    m.setScript({sdk::MotionManager::errorStep(7, "broken")});
    start();
    // Only the tick at 0.5 s falls within these 0.6 s, hence exactly one error.
    core::RunLoop::main().runFor(0.6);
    core::dispatch::runHeldGlobalWork();
    EXPECT_EQ(errors, std::vector<int>{7});

    m.setScript(sdk::MotionManager::flatFaceUp());
    core::RunLoop::main().runFor(0.5);  // a reading waits on the queue
    // Stopping must also silence the reading queued at 1.0 s, whose work has not run yet.
    m.stopAccelerometerUpdates();
    core::dispatch::runHeldGlobalWork();
    EXPECT_TRUE(samples.empty());
    EXPECT_FALSE(m.isAccelerometerActive());
    core::RunLoop::main().runFor(2.0);
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 0u);
}

}  // namespace
