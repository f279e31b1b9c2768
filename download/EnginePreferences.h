#pragma once
// The download engine's frequent preference values (resume point, progress,
// length) change with every segment. Rewriting the preference file for each
// of them cost more than the download itself, so they stay in memory, where
// every reader already finds them, and reach the file at most about once per
// kFlushInterval of the main run loop's clock, at once when the engine calls
// flushNow() (a pause, stop, cancel, finish or failure) or when any ordinary
// preference change writes the file, and at process exit. A crash loses at
// most that interval: the stored resume point is then an earlier segment, and
// the download resumes from there.
#include <functional>
#include <memory>

#include "platform/core/Preferences.h"

namespace download {

inline constexpr double kPreferencesFlushInterval = 1.0;

// Applies `change` to the shared preferences without writing the file now.
void storeDeferred(const std::function<void(core::Preferences&)>& change);
// Writes whatever is still waiting.
void flushNow();

// The preference changes of one engine step (a programme's start or finish:
// its lists, state and resume point) reach the file in one write when the
// outermost batch on the thread ends, instead of one write each; readers see
// them at once. synchronize() writes now unless a batch is open.
class PreferenceBatch {
public:
    PreferenceBatch();
    ~PreferenceBatch();
    PreferenceBatch(const PreferenceBatch&) = delete;
    PreferenceBatch& operator=(const PreferenceBatch&) = delete;

private:
    core::Preferences::DeferredWrites defer_;
};
void synchronize();

// Runs `work` on the main thread before each of these writes of the file (the
// timer's and flushNow's), for as long as the returned token is kept: what
// the written values promise (finished segments) is made durable first.
using FlushGuard = std::shared_ptr<std::function<void()>>;
FlushGuard addBeforeFlush(std::function<void()> work);

}  // namespace download
