#pragma once
// The clock a session presents by. Production: the steady clock. Tests: the
// main run loop's VirtualClock, so pictures move only when the test moves time.
// Accelerated: jumps to each frame's time as soon as it is due (long programmes,
// benchmarks).
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/core/Clock.h"

namespace media {

class TimeSource {
public:
    enum class Mode { Real, Virtual, Accelerated };

    // Virtual when the main run loop runs on a VirtualClock, else real.
    static std::shared_ptr<TimeSource> forMainLoop();
    static std::shared_ptr<TimeSource> accelerated();
    static std::shared_ptr<TimeSource> virtualClock(std::shared_ptr<core::VirtualClock> clock);

    Mode mode() const { return mode_; }
    double now() const;

    // Waits on `cv` (with `lock` held) until now() ≥ t or the wait is woken
    // by the owner (who then re-checks its own state). Virtual clocks wake
    // the waiter through `watch()`.
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double t);

    // While the returned token lives, every move of a virtual clock notifies `cv`.
    struct Watch {
        std::shared_ptr<core::VirtualClock> clock;
        core::VirtualClock::WakerId id = 0;
        ~Watch();
    };
    std::unique_ptr<Watch> watch(std::mutex& mutex, std::condition_variable& cv);

private:
    explicit TimeSource(Mode m) : mode_(m) {}
    Mode mode_;
    std::shared_ptr<core::VirtualClock> virtual_;
    mutable std::mutex accelMutex_;
    double accelNow_ = 0;
};

}  // namespace media
