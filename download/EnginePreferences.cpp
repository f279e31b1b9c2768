/*
 * Gathers frequent preference changes in memory so that one file write covers many.
 * storeDeferred() applies a change and sees that a timer on the main run loop is pending; the
 * timer and flushNow() both run the registered guards, then flush. gMutex covers the timer state
 * and the guard list, while batch depth is counted per thread.
 */
#include "download/EnginePreferences.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"

namespace download {
namespace {

std::mutex gMutex;
bool gFlushScheduled = false;
double gScheduledAt = 0;
std::weak_ptr<core::Clock> gScheduledClock;

void flushAtExit() {
    // The preferences are created first, so they are still alive when this runs.
    static const bool registered = [] {
        core::Preferences::shared();
        return std::atexit([] { core::Preferences::shared().flush(); }) == 0;
    }();
    (void)registered;
}

std::vector<std::weak_ptr<std::function<void()>>> gGuards;

void runGuards() {
    if (!core::dispatch::isMainThread()) return;
    // Owning copies are taken under gMutex and called after its release, so a guard stays alive
    // while it runs and may itself register a guard or store a value without deadlock.
    std::vector<FlushGuard> guards;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        std::erase_if(gGuards, [](const auto& g) { return g.expired(); });
        for (const auto& g : gGuards)
            if (auto live = g.lock()) guards.push_back(std::move(live));
    }
    for (const auto& g : guards) (*g)();
}

void flushFromTimer() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Cleared before the flush, so a change stored while the guards run schedules a timer of
        // its own.
        gFlushScheduled = false;
    }
    runGuards();
    core::Preferences::shared().flush();
}

}  // namespace

void storeDeferred(const std::function<void(core::Preferences&)>& change) {
    flushAtExit();
    {
        core::Preferences::DeferredWrites defer;
        change(core::Preferences::shared());
    }
    auto clock = core::RunLoop::main().clock();
    // With a timer set at 10.0, a call at 10.4 shares its flush; one at 12.0 is no longer under
    // two intervals and sets another.
    const double now = clock->monotonic();
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // A reset of the run loop (a new clock) drops its timers, so that flush
        // never comes; one long overdue is treated as lost too.
        if (gFlushScheduled && gScheduledClock.lock() == clock && now >= gScheduledAt &&
            now - gScheduledAt < 2 * kPreferencesFlushInterval)
            return;
        gFlushScheduled = true;
        gScheduledAt = now;
        gScheduledClock = clock;
    }
    core::dispatch::after(kPreferencesFlushInterval, core::dispatch::main(), flushFromTimer);
}

void flushNow() {
    runGuards();
    core::Preferences::shared().flush();
}

namespace {
thread_local int tBatchDepth = 0;
}

PreferenceBatch::PreferenceBatch() { ++tBatchDepth; }

PreferenceBatch::~PreferenceBatch() {
    // With two nested batches, going from 2 to 1 writes nothing and going from 1 to 0
    // synchronizes.
    if (--tBatchDepth == 0) core::Preferences::shared().synchronize();
}

void synchronize() {
    if (tBatchDepth == 0) core::Preferences::shared().synchronize();
}

FlushGuard addBeforeFlush(std::function<void()> work) {
    auto guard = std::make_shared<std::function<void()>>(std::move(work));
    std::lock_guard<std::mutex> lock(gMutex);
    gGuards.push_back(guard);
    return guard;
}

}  // namespace download
