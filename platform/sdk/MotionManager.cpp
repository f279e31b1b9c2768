/*
 * Plays a script of accelerometer steps on a repeating run-loop timer and hands them to a handler
 * on the caller's queue. tick() picks the step under the mutex and posts it; the last step repeats
 * until the script changes. Starting and stopping raise a generation number, by which ticks and
 * queued readings of an earlier start are recognised and dropped.
 */
#include "platform/sdk/MotionManager.h"

#include "platform/core/Settings.h"

namespace sdk {

MotionManager& MotionManager::shared() {
    static MotionManager manager;
    return manager;
}

MotionManager::MotionManager() : script_(flatFaceUp()) {}

bool MotionManager::isAccelerometerAvailable() const { return core::settings::boolean(kAvailableSetting, false); }

double MotionManager::accelerometerUpdateInterval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

// A running timer keeps its interval; the new value counts from the next start.
void MotionManager::setAccelerometerUpdateInterval(double seconds) {
    std::lock_guard lock(mutex_);
    // A zero or negative interval would fire without pause; the device
    // clamps it as well.
    interval_ = seconds > 0.01 ? seconds : 0.01;
}

void MotionManager::startAccelerometerUpdates(core::dispatch::Queue& queue, Handler handler) {
    // Updates already running go on with their old handler in this case.
    if (!isAccelerometerAvailable()) return;
    core::TimerPtr old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(timer_);
        ++generation_;
        active_ = true;
        // Kept as a plain pointer, so the queue must outlive the updates.
        queue_ = &queue;
        // Shared, so a reading already posted keeps its handler alive after a stop or restart lets
        // go of it.
        handler_ = std::make_shared<Handler>(std::move(handler));
        const auto generation = generation_;
        timer_ =
            core::RunLoop::main().schedule(interval_, true, [this, generation](core::Timer&) { tick(generation); });
    }
    // Should the old timer still tick before this, its older generation makes tick() return early.
    if (old) old->invalidate();
}

void MotionManager::stopAccelerometerUpdates() {
    core::TimerPtr old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(timer_);
        ++generation_;
        active_ = false;
        handler_.reset();
    }
    if (old) old->invalidate();
}

bool MotionManager::isAccelerometerActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

void MotionManager::tick(unsigned long long generation) {
    MotionScriptStep step;
    std::shared_ptr<Handler> handler;
    core::dispatch::Queue* queue = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || !active_ || !handler_ || script_.empty()) return;
        step = script_[next_];
        // Three steps play as 0, 1, 2, 2, 2.
        if (next_ + 1 < script_.size()) ++next_;
        handler = handler_;
        queue = queue_;
    }
    // Stamps the copy with the time of the tick, not of the handler call; the script stays
    // unchanged.
    if (step.sample) step.sample->timestamp = core::RunLoop::main().now();
    queue->async([this, generation, handler, step] {
        // A reading still queued when the updates stopped or restarted is
        // dropped, as the device drops it.
        {
            // Released before the handler runs, so the handler can itself stop or restart the
            // updates.
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
        }
        (*handler)(step.sample, step.error);
    });
}

// Playback begins again at the first step without touching the timer. An empty script makes the
// ticks do nothing.
void MotionManager::setScript(std::vector<MotionScriptStep> steps) {
    std::lock_guard lock(mutex_);
    script_ = std::move(steps);
    next_ = 0;
}

std::vector<MotionScriptStep> MotionManager::flatFaceUp() {
    MotionScriptStep step;
    step.sample = AccelerometerData{0, 0, -1, 0};
    return {step};
}

// A count of 3 gives x values of 1.5, -1.5 and 1.5; zero or less gives an empty script.
std::vector<MotionScriptStep> MotionManager::shake(int count) {
    std::vector<MotionScriptStep> steps;
    for (int i = 0; i < count; ++i) {
        MotionScriptStep step;
        step.sample = AccelerometerData{i % 2 == 0 ? 1.5 : -1.5, 0, -1, 0};
        steps.push_back(step);
    }
    return steps;
}

MotionScriptStep MotionManager::errorStep(int code, std::string message) {
    MotionScriptStep step;
    step.error = MotionError{code, std::move(message)};
    return step;
}

void MotionManager::resetForTests() {
    // Takes the mutex itself, so it comes before the lock below.
    stopAccelerometerUpdates();
    std::lock_guard lock(mutex_);
    interval_ = 0.1;
    script_ = flatFaceUp();
    next_ = 0;
}

}  // namespace sdk
