#pragma once
// Time sources. Production reads the steady and system clocks; tests install a
// VirtualClock so timers and animations run in microseconds, the same way each run.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace core {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale; only differences mean anything.
    virtual double monotonic() const = 0;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual double wall() const = 0;
    virtual bool isVirtual() const { return false; }
};

class SystemClock final : public Clock {
public:
    double monotonic() const override;
    double wall() const override;
};

// Starts at a fixed, realistic wall time so date-dependent code has stable input.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double wallStart = 1767225600.0 /* 2026-01-01T00:00:00Z */);
    double monotonic() const override;
    double wall() const override;
    bool isVirtual() const override { return true; }

    void advance(double seconds);
    void setWall(double unixSeconds);

    // Threads that wait for virtual time (a media presenter) register a waker,
    // called on the advancing thread after every move, so they never poll.
    // Once removeWaker() returns, the waker is not running and is never called again.
    using WakerId = uint64_t;
    WakerId addWaker(std::function<void()> waker);
    void removeWaker(WakerId id);

private:
    mutable std::mutex mutex_;
    double mono_ = 1000.0;
    double wallOffset_;
    std::mutex wakersMutex_;
    std::map<WakerId, std::function<void()>> wakers_;
    WakerId nextWaker_ = 1;
};

// The clock of the process: the main run loop's.
std::shared_ptr<Clock> currentClock();
double nowWall();
double nowMonotonic();

}  // namespace core
