/*
 * Tells the time and waits for a given time by one of three clocks: the steady clock, a virtual
 * clock, or a counter that the waits themselves push forward. The factories fix the mode for good,
 * and both now() and waitUntil() branch on it. A virtual wait has no timeout, so the waiter must
 * hold a token from watch() for the same mutex and condition variable, or moving the clock does
 * not wake it.
 */
#include "platform/media/TimeSource.h"

#include <chrono>

#include "platform/core/RunLoop.h"

namespace media {

std::shared_ptr<TimeSource> TimeSource::forMainLoop() {
    auto clock = core::RunLoop::main().clock();
    if (auto v = std::dynamic_pointer_cast<core::VirtualClock>(clock)) return virtualClock(v);
    return std::shared_ptr<TimeSource>(new TimeSource(Mode::Real));
}

std::shared_ptr<TimeSource> TimeSource::accelerated() {
    return std::shared_ptr<TimeSource>(new TimeSource(Mode::Accelerated));
}

std::shared_ptr<TimeSource> TimeSource::virtualClock(std::shared_ptr<core::VirtualClock> clock) {
    auto t = std::shared_ptr<TimeSource>(new TimeSource(Mode::Virtual));
    t->virtual_ = std::move(clock);
    return t;
}

double TimeSource::now() const {
    switch (mode_) {
    case Mode::Virtual: return virtual_->monotonic();
    case Mode::Accelerated: {
        std::lock_guard lock(accelMutex_);
        return accelNow_;
    }
    case Mode::Real: break;
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void TimeSource::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double t) {
    switch (mode_) {
    case Mode::Accelerated: {
        std::lock_guard l(accelMutex_);
        // Time never goes back: at 5, a wait for 3 leaves 5 and a wait for 8 makes it 8, both
        // without sleeping.
        if (t > accelNow_) accelNow_ = t;
        return;
    }
    case Mode::Virtual:
        // One wait and no loop: a spurious wake-up or another notify can return before t.
        if (virtual_->monotonic() < t) cv.wait(lock);
        return;
    case Mode::Real: {
        double wait = t - now();
        if (wait > 0) cv.wait_for(lock, std::chrono::duration<double>(wait));
        return;
    }
    }
}

TimeSource::Watch::~Watch() {
    if (clock) clock->removeWaker(id);
}

std::unique_ptr<TimeSource::Watch> TimeSource::watch(std::mutex& mutex, std::condition_variable& cv) {
    auto w = std::make_unique<Watch>();
    if (mode_ != Mode::Virtual) return w;
    w->clock = virtual_;
    // The waker holds references, so the mutex and the condition variable must outlive the token.
    w->id = virtual_->addWaker([&mutex, &cv] {
        // Taking the lock orders the wake after the waiter's own check.
        { std::lock_guard lock(mutex); }
        cv.notify_all();
    });
    return w;
}

}  // namespace media
