#pragma once
// The main run loop: posted tasks, one-shot and repeating timers and
// file-descriptor watchers, all run on the loop's own thread.
//
// Production runs it with run()/stop(). Tests reset it with a VirtualClock and
// drive it with runUntilIdle(), runFor() and runUntil().
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"

namespace core {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    const std::any& userInfo() const { return userInfo_; }
    // Monotonic time of the next firing.
    double fireDate() const;
    void setFireDate(double monotonicTime);

    // Runs the callback at once; a one-shot timer is then invalid.
    // A repeating timer keeps its schedule.
    void fire();
    void invalidate();
    bool isValid() const { return valid_.load(); }

private:
    friend class RunLoop;
    Timer(RunLoop* loop, double interval, bool repeats, Callback cb, std::any userInfo);
    void run();

    RunLoop* loop_;
    double interval_;
    bool repeats_;
    Callback callback_;
    std::any userInfo_;
    std::atomic<bool> valid_{true};
    double fireDate_ = 0;
    uint64_t sequence_ = 0;
};

using TimerPtr = std::shared_ptr<Timer>;

class RunLoop {
public:
    enum FdEvent : int { Readable = 1, Writable = 2 };
    using WatchId = uint64_t;
    using FdCallback = std::function<void(int fd, int events)>;

    explicit RunLoop(std::shared_ptr<Clock> clock = std::make_shared<SystemClock>());
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    static RunLoop& main();

    // Drops every task, timer and watcher, installs the clock and makes the
    // calling thread the loop's thread. For tests and for a fresh start.
    void reset(std::shared_ptr<Clock> clock);
    // Convenience for tests: reset with a new VirtualClock and return it.
    std::shared_ptr<VirtualClock> resetWithVirtualClock(double wallStart = 1767225600.0);

    std::shared_ptr<Clock> clock() const;
    double now() const { return clock()->monotonic(); }
    bool isLoopThread() const;

    // Safe from any thread.
    void post(std::function<void()> task);

    // A timer whose interval ≤ 0 fires on the next pass. Safe from any thread.
    TimerPtr schedule(double interval, bool repeats, Timer::Callback cb, std::any userInfo = {});

    // The callback runs on the loop thread while the descriptor is ready.
    WatchId watchFd(int fd, int events, FdCallback cb);
    void unwatchFd(WatchId id);

    // Production: runs until stop().
    void run();
    void stop();  // safe from any thread

    // Runs tasks, due timers and ready descriptors (without waiting) until a
    // pass does nothing. Time does not move.
    void runUntilIdle();
    // Moves time forward by `seconds`, firing each timer at its own time.
    // Under a system clock it simply runs for that long.
    void runFor(double seconds);
    // Waits in real time (for other threads and sockets) until pred() holds,
    // without moving a virtual clock. Returns pred().
    bool runUntil(const std::function<bool()>& pred, double realTimeoutSeconds = 10.0);

    size_t pendingTimerCount() const;

private:
    friend class Timer;
    struct Watch {
        int fd;
        int events;
        std::shared_ptr<FdCallback> cb;
    };

    bool pass(int pollTimeoutMs);
    bool runTasks();
    bool runDueTimers();
    bool pollFds(int timeoutMs);
    double nextTimerDate() const;  // +inf when none
    void wake();
    void drainWake();

    mutable std::mutex mutex_;
    std::shared_ptr<Clock> clock_;
    std::vector<std::function<void()>> tasks_;
    std::vector<TimerPtr> timers_;  // few at a time; a scan is cheaper than a heap
    std::map<WatchId, Watch> watches_;
    WatchId nextWatch_ = 1;
    uint64_t nextSeq_ = 1;
    std::thread::id thread_;
    std::atomic<bool> stop_{false};
    int wakeFds_[2] = {-1, -1};
};

}  // namespace core
