/*
 * Exercises the main queue, the global pool and groups, with the test thread driving the main run
 * loop itself. Work sent to main runs only while a test turns the loop, and delays follow a
 * virtual clock, whereas the pool uses real threads and real time. The last test runs in a child
 * process, because it checks what happens while a process exits.
 */
#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"

namespace dispatch = core::dispatch;
using core::RunLoop;

namespace {

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().resetWithVirtualClock(); }
    // The hold and the clock belong to the whole process. A hold left on would park the global
    // work of the next test, and the virtual clock would stay in place.
    void TearDown() override {
        dispatch::setHoldGlobalWork(false);
        RunLoop::main().reset(std::make_shared<core::SystemClock>());
    }
};

TEST_F(DispatchTest, GlobalWorkHandsItsResultToMain) {
    std::atomic<bool> ranOffMain{false};
    int result = 0;
    dispatch::global().async([&] {
        // Atomic because a worker writes it; result needs no such care, as it is written and read
        // on the loop's thread.
        ranOffMain = !dispatch::isMainThread();
        dispatch::main().async([&] { result = 42; });
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return result == 42; }));
    EXPECT_TRUE(ranOffMain);
}

TEST_F(DispatchTest, SyncOntoMainFromMainRunsInline) {
    int n = 0;
    dispatch::main().sync([&] { ++n; });
    EXPECT_EQ(n, 1);
}

TEST_F(DispatchTest, SyncOntoMainFromAnotherThreadWaitsForTheLoop) {
    std::atomic<int> stage{0};
    std::thread worker([&] {
        // The worker blocks here until the loop below runs the block, so the main thread must not
        // join it before turning the loop.
        dispatch::main().sync([&] { stage = 1; });
        stage = 2;  // only after the main loop ran the block
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return stage == 2; }));
    worker.join();
}

TEST_F(DispatchTest, AfterUsesTheVirtualClock) {
    std::vector<int> order;
    // Queued in the opposite order to their delays, so the result shows that due time decides and
    // not the order of the calls.
    dispatch::after(2.0, dispatch::main(), [&] { order.push_back(2); });
    dispatch::after(0.3, dispatch::main(), [&] { order.push_back(1); });
    RunLoop::main().runFor(1);
    EXPECT_EQ(order, std::vector<int>{1});
    RunLoop::main().runFor(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(DispatchTest, HeldGlobalWorkRunsWhenTheTestSays) {
    dispatch::setHoldGlobalWork(true);
    std::vector<int> order;
    dispatch::global(dispatch::Priority::High).async([&] { order.push_back(1); });
    dispatch::global().async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(dispatch::heldGlobalWorkCount(), 2u);
    // Held items run on this thread, which is why the plain vector needs no lock.
    EXPECT_EQ(dispatch::runHeldGlobalWork(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(DispatchTest, GroupNotifiesOnceAllWorkLeft) {
    dispatch::Group group;
    std::atomic<int> done{0};
    bool notified = false;
    for (int i = 0; i < 8; ++i) group.async(dispatch::global(), [&] { ++done; });
    // Each async() call enters the group before queueing its work, so the count already covers all
    // eight tasks here. If they have all finished by now, the block goes straight to the main
    // queue.
    group.notify(dispatch::main(), [&] {
        EXPECT_EQ(done.load(), 8);
        notified = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return notified; }));
    EXPECT_TRUE(group.wait(1));
}

TEST_F(DispatchTest, NotifyOnAnEmptyGroupRunsAtOnce) {
    dispatch::Group group;
    bool notified = false;
    group.notify(dispatch::main(), [&] { notified = true; });
    // Even for an empty group the block is queued rather than called inline, so the loop has to
    // turn once.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(notified);
}

TEST_F(DispatchTest, WaitingForGlobalWorkWaitsForWhatItQueuesToo) {
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<bool> second{false};
    dispatch::global().async([open, &second] {
        open.wait();
        // Queued while the first task still counts as running, so the pool never looks idle
        // between the two.
        dispatch::global(dispatch::Priority::Low).async([&second] { second = true; });
    });
    // A zero time-out tests the condition without really waiting.
    EXPECT_FALSE(dispatch::waitForGlobalWork(0)) << "the first task is still running";
    gate.set_value();
    ASSERT_TRUE(dispatch::waitForGlobalWork(60));
    EXPECT_TRUE(second);
    EXPECT_TRUE(dispatch::waitForGlobalWork(0));
}

TEST_F(DispatchTest, ManyBlockingTasksDoNotStarveLaterWork) {
    // Portal calls block their worker; work queued behind them must still run.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> blocked{0};
    dispatch::Group blockers;
    // Twenty blocked workers plus one for the later task stay below the pool's limit of 64
    // threads.
    for (int i = 0; i < 20; ++i) {
        blockers.async(dispatch::global(), [&] {
            ++blocked;
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
        });
    }
    std::atomic<bool> later{false};
    dispatch::global().async([&] { later = true; });
    bool ok = RunLoop::main().runUntil([&] { return later.load(); });
    {
        // Released before the result is checked, so the workers can finish even when the later
        // task did not run in time.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(ok);
    // Every blocked task uses this frame's locals: all must be done before it ends.
    EXPECT_TRUE(blockers.wait(30));
}

}  // namespace

// Work still running as the process exits may post to the main queue and
// queue more global work: both queues are still there, and what was queued
// runs before the exit goes on.
TEST(DispatchExitTest, WorkRunningAtExitStillReachesTheQueues) {
    // This style runs the test binary again for the child, which then starts with its own pool and
    // no threads inherited from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Opened by the first exit step, so the work runs during the exit.
            static auto* gate = new std::promise<void>;
            std::shared_future<void> open = gate->get_future().share();
            dispatch::global().async([open] {
                // Exit steps run in reverse order of registration. The pool registered its drain
                // step when this task was pushed, before the gate's step, so the gate opens first
                // and the drain then waits for this task and the one it queues.
                open.wait();
                dispatch::main().async([] {});
                dispatch::global(dispatch::Priority::Low).async([] { std::fputs("late work ran\n", stderr); });
            });
            std::atexit([] { gate->set_value(); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "late work ran");
}
