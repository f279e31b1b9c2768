/*
 * Checks timers whose callback is a block, and a multicast that reaches weakly held listeners
 * through dispatch queues. The fixture gives each test a main run loop on a virtual clock and
 * collects log lines, so timers and main-queue deliveries wait until the test drives the loop.
 * Global-queue work is held back and released by hand on a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/NSTimer+Blcoks.h"
#include "foundation/ZVMulticastDelegate.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace {

class CallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        // The sink captures this fixture, so TearDown has to reset it before logLines is
        // destroyed.
        core::log::setSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override {
        core::log::resetSink();
        core::RunLoop::main().resetWithVirtualClock();
    }
    std::vector<std::string> logLines;
};

TEST_F(CallbackTest, BlockTimerFiresWithItsTimer) {
    int once = 0, repeated = 0;
    auto single = NSTimer_Blcoks::scheduledTimerWithTimeInterval(
        2.0, [&](core::Timer&) { ++once; }, false);
    core::TimerPtr seen;
    auto repeating = NSTimer_Blcoks::scheduledTimerWithTimeInterval(
        1.0,
        [&](core::Timer& timer) {
            seen = timer.shared_from_this();
            if (++repeated == 3) timer.invalidate();
        },
        true);
    EXPECT_TRUE(repeating->userInfo().has_value()) << "the block is kept as the timer's user info";

    core::RunLoop::main().runFor(1.5);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeated, 1);
    // The clock goes from 1.5 to 11.5: the single timer fires at 2, the repeating one at 2 and 3,
    // where its third call invalidates it.
    core::RunLoop::main().runFor(10);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 3) << "invalidating from inside the block stops it";
    EXPECT_EQ(seen, repeating);
    EXPECT_FALSE(single->isValid());
    EXPECT_FALSE(repeating->isValid());
}

struct Listener {
    std::vector<int> values;
    std::vector<bool> onMain;
    void take(int v) {
        if (v < 0) throw std::runtime_error("negative");
        values.push_back(v);
        onMain.push_back(core::dispatch::isMainThread());
    }
};

TEST_F(CallbackTest, MulticastDeliversOnEachQueueAndSurvivesBadListeners) {
    ZVMulticastDelegate<Listener> listeners("Listener::take");
    auto onMain = std::make_shared<Listener>();
    auto onGlobal = std::make_shared<Listener>();
    auto gone = std::make_shared<Listener>();
    listeners.addDelegate(onMain, core::dispatch::main());
    listeners.addDelegate(onMain, core::dispatch::main());  // again: still one entry
    listeners.addDelegate(gone, core::dispatch::main());
    // Held, so that global deliveries wait until the test runs them on a thread it has chosen.
    core::dispatch::setHoldGlobalWork(true);
    listeners.addDelegate(onGlobal, core::dispatch::global());
    EXPECT_EQ(listeners.count(), 3u);

    gone.reset();  // held weakly: dropping it is enough
    EXPECT_EQ(listeners.count(), 2u);

    listeners.invoke([](Listener& l) { l.take(1); });
    // take throws before it stores anything, so the lists still end up as {1}, and each of the two
    // live listeners adds one log line.
    listeners.invoke([](Listener& l) { l.take(-1); });
    EXPECT_TRUE(onMain->values.empty()) << "delivered through the queue, not inline";
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(onMain->values, std::vector<int>{1});
    EXPECT_EQ(onMain->onMain, std::vector<bool>{true});

    // Two invokes times one global listener.
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 2u);
    // Runs off the main thread so that take records false; the join comes before the results are
    // read.
    std::thread worker([] { core::dispatch::runHeldGlobalWork(); });
    worker.join();
    core::dispatch::setHoldGlobalWork(false);
    EXPECT_EQ(onGlobal->values, std::vector<int>{1});
    EXPECT_EQ(onGlobal->onMain, std::vector<bool>{false});
    ASSERT_EQ(logLines.size(), 2u) << "each listener's exception is logged once";
    EXPECT_EQ(logLines[0], "Function:[ Listener::take ] hasException:std::runtime_error, exeption reason:negative");
}

TEST_F(CallbackTest, RemovedListenerMissesQueuedCalls) {
    ZVMulticastDelegate<Listener> listeners;
    auto a = std::make_shared<Listener>(), b = std::make_shared<Listener>();
    listeners.addDelegate(a, core::dispatch::main());
    listeners.addDelegate(b, core::dispatch::main());
    listeners.invoke([](Listener& l) { l.take(7); });
    // Removed after the invoke but before the loop runs, so the queued call must be dropped at
    // delivery. The test still owns a, so its empty list comes from the removal and not from an
    // expired pointer.
    listeners.removeDelegate(a);
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(a->values.empty());
    EXPECT_EQ(b->values, std::vector<int>{7});
    EXPECT_EQ(listeners.count(), 1u);
}

}  // namespace
