/*
 * Implements the real clocks and a manually advanced one whose wall time is its monotonic time
 * plus an offset. The free functions ask the main run loop for its clock on each call, so
 * replacing that clock takes effect at once.
 */
#include "platform/core/Clock.h"

#include <chrono>

#include "platform/core/RunLoop.h"

namespace core {

double SystemClock::monotonic() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wall() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The monotonic time starts at 1000, so taking that off makes the first wall() equal wallStart.
VirtualClock::VirtualClock(double wallStart) : wallOffset_(wallStart - 1000.0) {}

double VirtualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return mono_;
}

double VirtualClock::wall() const {
    std::lock_guard lock(mutex_);
    return mono_ + wallOffset_;
}

void VirtualClock::advance(double seconds) {
    if (seconds <= 0) return;
    {
        std::lock_guard lock(mutex_);
        mono_ += seconds;
    }
    // The time lock is already released, so a waker may read the clock. It must not add or remove
    // wakers, as this lock is held while it runs.
    std::lock_guard lock(wakersMutex_);
    for (auto& [id, waker] : wakers_) waker();
}

VirtualClock::WakerId VirtualClock::addWaker(std::function<void()> waker) {
    std::lock_guard lock(wakersMutex_);
    WakerId id = nextWaker_++;
    wakers_.emplace(id, std::move(waker));
    return id;
}

void VirtualClock::removeWaker(WakerId id) {
    std::lock_guard lock(wakersMutex_);
    wakers_.erase(id);
}

void VirtualClock::setWall(double unixSeconds) {
    std::lock_guard lock(mutex_);
    // Only the offset changes; monotonic time does not jump.
    wallOffset_ = unixSeconds - mono_;
}

std::shared_ptr<Clock> currentClock() { return RunLoop::main().clock(); }
double nowWall() { return RunLoop::main().clock()->wall(); }
double nowMonotonic() { return RunLoop::main().clock()->monotonic(); }

}  // namespace core
