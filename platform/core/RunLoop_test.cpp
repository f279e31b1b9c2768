/*
 * Exercises the loop mostly through the shared main() instance under a virtual clock, so hours of
 * timer activity need no real waiting. Sockets and threads are the exception: those tests drive
 * the loop with runUntil(), which waits in real time. Two tests use private loops on the system
 * clock, and the last one checks the virtual clock's wakers without a loop.
 */
#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using core::RunLoop;
using core::Timer;

namespace {

// The loop outlives each test, so it is reset on both sides. The reset in TearDown also drops
// callbacks that captured the fixture's members before those are destroyed.
class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { clock = loop.resetWithVirtualClock(); }
    void TearDown() override { loop.reset(std::make_shared<core::SystemClock>()); }
    RunLoop& loop = RunLoop::main();
    std::shared_ptr<core::VirtualClock> clock;
    std::vector<std::string> log;
};

// b and c share a fire date because virtual time stands still between the schedule() calls, so the
// sequence number decides. The first run ends at 0.5 and reaches only the zero-delay timer; the
// second ends at 5.5.
TEST_F(RunLoopTest, TimersFireInDateOrderThenSchedulingOrder) {
    loop.schedule(2.0, false, [&](Timer&) { log.push_back("b@2"); });
    loop.schedule(1.0, false, [&](Timer&) { log.push_back("a@1"); });
    loop.schedule(2.0, false, [&](Timer&) { log.push_back("c@2"); });
    loop.schedule(0.0, false, [&](Timer&) { log.push_back("now"); });
    loop.runFor(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"now"}));
    loop.runFor(5);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "a@1", "b@2", "c@2"}));
}

TEST_F(RunLoopTest, TimerSeesTheVirtualTimeOfItsOwnFiring) {
    double start = loop.now();
    std::vector<double> seen;
    // runFor() stops the clock at each fire date, so the callback reads 0.3, 0.6 and 0.9. The next
    // date, 1.2, lies beyond the span.
    loop.schedule(0.3, true, [&](Timer&) { seen.push_back(loop.now() - start); });
    loop.runFor(1.0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 0.3, 1e-9);
    EXPECT_NEAR(seen[1], 0.6, 1e-9);
    EXPECT_NEAR(seen[2], 0.9, 1e-9);
}

TEST_F(RunLoopTest, RepeatingTimerInvalidatedFromItsOwnCallbackStops) {
    int count = 0;
    auto t = loop.schedule(1.0, true, [&](Timer& self) {
        // The timer is already rescheduled for the next second at this point, so invalidate() has
        // to take it out of the list again. Ten seconds would otherwise give ten firings.
        if (++count == 3) self.invalidate();
    });
    loop.runFor(10);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(t->isValid());
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, CallbackInvalidatingAnotherTimerDueInTheSamePass) {
    core::TimerPtr second;
    bool secondFired = false;
    // Captured by reference because second is assigned only on the next line. Both timers land in
    // one due list, so removing it from the loop is not enough; the valid flag must stop it.
    loop.schedule(1.0, false, [&](Timer&) { second->invalidate(); });
    second = loop.schedule(1.0, false, [&](Timer&) { secondFired = true; });
    loop.runFor(2);
    EXPECT_FALSE(secondFired);
}

TEST_F(RunLoopTest, OneShotTimerBecomesInvalidAndFireRunsItEarly) {
    int count = 0;
    auto t = loop.schedule(
        100, false, [&](Timer&) { ++count; }, std::string("info"));
    EXPECT_TRUE(t->isValid());
    EXPECT_EQ(*std::any_cast<std::string>(&t->userInfo()), "info");
    t->fire();
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(t->isValid());
    // Runs well past the original date of 100 to show that the early fire() removed the timer from
    // the schedule.
    loop.runFor(200);
    EXPECT_EQ(count, 1);  // a fired one-shot does not fire again
}

TEST_F(RunLoopTest, FireOnRepeatingTimerKeepsItsSchedule) {
    int count = 0;
    auto t = loop.schedule(10, true, [&](Timer&) { ++count; });
    t->fire();
    EXPECT_TRUE(t->isValid());
    // The manual call leaves the fire date at 10, which this run just reaches: one manual firing
    // plus one scheduled gives 2.
    loop.runFor(10);
    EXPECT_EQ(count, 2);
}

TEST_F(RunLoopTest, SetFireDateMovesTheTimer) {
    int count = 0;
    auto t = loop.schedule(100, false, [&](Timer&) { ++count; });
    t->setFireDate(loop.now() + 1);
    loop.runFor(1);
    EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, NonPositiveIntervalFiresOnTheNextPassWithoutTime) {
    int oneShot = 0, repeating = 0;
    loop.schedule(-5, false, [&](Timer&) { ++oneShot; });
    auto r = loop.schedule(0, true, [&](Timer&) { ++repeating; });
    double before = loop.now();
    // The repeat's interval is raised to 0.0001, so its next date lies just ahead of the unmoving
    // clock and the second pass finds nothing due.
    loop.runUntilIdle();
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(repeating, 1);  // a zero-interval repeat must not spin within one instant
    EXPECT_EQ(loop.now(), before);
    r->invalidate();
}

TEST_F(RunLoopTest, TimerScheduledFromCallbackRunsInOrder) {
    loop.schedule(1, false, [&](Timer&) {
        log.push_back("first");
        loop.schedule(1, false, [&](Timer&) { log.push_back("chained"); });
    });
    loop.runFor(1.5);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    // The chained timer was scheduled at 1 and is due at 2. This run ends exactly there, and a
    // date equal to the end counts as due.
    loop.runFor(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "chained"}));
}

TEST_F(RunLoopTest, LongCountdownRunsInstantly) {
    int ticks = 0;
    auto t = loop.schedule(1.0, true, [&](Timer& self) {
        if (++ticks == 120) self.invalidate();
    });
    // The timer is gone after 120 virtual seconds, so the rest of the twelve hours is a single
    // jump.
    loop.runFor(12 * 3600);
    EXPECT_EQ(ticks, 120);
}

TEST_F(RunLoopTest, WallClockMovesWithVirtualTime) {
    double wall = clock->wall();
    loop.runFor(86400);
    EXPECT_DOUBLE_EQ(clock->wall(), wall + 86400);
    clock->setWall(0);
    // Read through the free function, which is expected to follow the clock the fixture installed.
    EXPECT_DOUBLE_EQ(core::nowWall(), 0);
}

TEST_F(RunLoopTest, TasksPostedFromOtherThreadsRunOnTheLoopThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> offThread{false};
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&, i] {
                // SetUp made the test's own thread the loop thread, and runUntil() runs the tasks
                // there, so order needs no lock.
                if (!loop.isLoopThread()) offThread = true;
                order.push_back(i);
            });
        }
    });
    producer.join();
    ASSERT_TRUE(loop.runUntil([&] { return order.size() == 100; }));
    EXPECT_FALSE(offThread);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(RunLoopTest, TaskPostedByATaskRunsInTheSameIdleDrain) {
    int n = 0;
    loop.post([&] {
        ++n;
        // This goes into a queue that was just swapped empty. The pass did work, so runUntilIdle()
        // makes another one and finds it.
        loop.post([&] { ++n; });
    });
    loop.runUntilIdle();
    EXPECT_EQ(n, 2);
}

TEST_F(RunLoopTest, ResetDropsPendingWorkAndInvalidatesTimers) {
    int n = 0;
    auto t = loop.schedule(1, false, [&](Timer&) { ++n; });
    loop.post([&] { ++n; });
    loop.resetWithVirtualClock();
    loop.runFor(5);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(t->isValid());
}

TEST_F(RunLoopTest, DescriptorReadinessReachesTheWatcher) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string got;
    auto id = loop.watchFd(sv[0], RunLoop::Readable, [&](int fd, int events) {
        EXPECT_TRUE(events & RunLoop::Readable);
        char buf[16];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, n);
    });
    // Nothing has been written yet, so the watcher must stay silent.
    loop.runUntilIdle();
    EXPECT_TRUE(got.empty());
    std::thread writer([&] { ASSERT_EQ(write(sv[1], "ping", 4), 4); });
    writer.join();
    EXPECT_TRUE(loop.runUntil([&] { return got == "ping"; }));
    loop.unwatchFd(id);
    // The byte stays unread in the socket, so the descriptor is ready and only the removed watch
    // prevents a callback.
    ASSERT_EQ(write(sv[1], "x", 1), 1);
    loop.runUntilIdle();
    EXPECT_EQ(got, "ping");  // no callback after unwatch
    close(sv[0]);
    close(sv[1]);
}

TEST_F(RunLoopTest, WatcherRemovedByAnEarlierCallbackOfTheSamePassIsNotCalled) {
    int a[2], b[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
    RunLoop::WatchId second = 0;
    int calls = 0;
    auto drain = [](int fd) {
        char c[8];
        [[maybe_unused]] auto n = read(fd, c, sizeof c);
    };
    // Watches are polled in id order, so this one is called first. Its lambda reads second when it
    // runs, after the assignment below.
    loop.watchFd(a[0], RunLoop::Readable, [&](int fd, int) {
        drain(fd);
        ++calls;
        loop.unwatchFd(second);
    });
    second = loop.watchFd(b[0], RunLoop::Readable, [&](int fd, int) {
        drain(fd);
        ++calls;
    });
    // Both sockets get data before the loop polls, so both are ready in the same pass.
    ASSERT_EQ(write(a[1], "1", 1), 1);
    ASSERT_EQ(write(b[1], "1", 1), 1);
    loop.runUntil([&] { return calls >= 1; });
    loop.runUntilIdle();
    EXPECT_EQ(calls, 1);
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

TEST(RunLoopSystemClock, RunForWaitsRealTimeForATimer) {
    RunLoop loop;  // a private loop with the system clock
    bool fired = false;
    loop.schedule(0.01, false, [&](Timer&) { fired = true; });
    // The 10 ms timer falls inside the 50 ms span, so poll wakes for it and then waits out the
    // rest.
    loop.runFor(0.05);
    EXPECT_TRUE(fired);
}

TEST(RunLoopSystemClock, StopFromAnotherThreadEndsRun) {
    RunLoop loop;
    // run() clears the stop flag when it starts, so a direct stop() could come too early and be
    // lost. A posted task stays queued until run() is there to execute it.
    std::thread stopper([&] { loop.post([&] { loop.stop(); }); });
    loop.run();
    stopper.join();
    SUCCEED();
}

}  // namespace

namespace {

// A thread waiting for virtual time is woken by the move itself, not by polling.
TEST(VirtualClockWakers, WaiterWakesWhenTimeReachesItsTargetAndRemovedWakerStaysSilent) {
    core::VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    const double target = clock.monotonic() + 2.0;
    // Taking and releasing the mutex before notifying closes the gap in which the waiter has
    // tested the time but is not yet blocked; without it the notification could be missed.
    auto id = clock.addWaker([&] {
        { std::lock_guard lock(m); }
        cv.notify_all();
    });
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return clock.monotonic() >= target; });
        woke = true;
    });
    // Two steps of 1.0 reach the target of 2.0. If the waiter wakes after the first, its predicate
    // is still false and it keeps waiting.
    clock.advance(1.0);
    clock.advance(1.0);
    waiter.join();
    EXPECT_TRUE(woke);

    int calls = 0;
    // Only the first move of 0.5 happens while this waker is registered, hence one call.
    auto counted = clock.addWaker([&] { ++calls; });
    clock.advance(0.5);
    clock.removeWaker(counted);
    clock.removeWaker(id);
    clock.advance(0.5);
    clock.advance(0);  // no move, no call
    EXPECT_EQ(calls, 1);
}

}  // namespace
