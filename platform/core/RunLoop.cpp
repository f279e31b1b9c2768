/*
 * Runs posted tasks, then due timers, then ready descriptors in pass(), which run(),
 * runUntilIdle(), runFor() and runUntil() repeat with different waits. The queues sit behind
 * mutex_, and callbacks run from swapped-out or copied lists after it is released, so they can
 * call back into the loop. A byte in the wake pipe cuts a sleeping poll short when a thread adds
 * work or moves a timer. Timers edit the loop's list under the same mutex.
 */
#include "platform/core/RunLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace core {

namespace {
// A repeating timer with no interval would spin; the platform we stand in for
// treats it as a tenth of a millisecond.
constexpr double kMinRepeatInterval = 0.0001;
// A task that keeps reposting itself would keep runUntilIdle() busy forever.
constexpr int kMaxIdlePasses = 1000000;
}  // namespace

// ---- Timer ----------------------------------------------------------------

Timer::Timer(RunLoop* loop, double interval, bool repeats, Callback cb, std::any userInfo)
    : loop_(loop), interval_(interval), repeats_(repeats), callback_(std::move(cb)), userInfo_(std::move(userInfo)) {}

// The loop's mutex guards the date, and loop_ is a raw pointer, so the loop must still exist when
// this is called.
double Timer::fireDate() const {
    std::lock_guard lock(loop_->mutex_);
    return fireDate_;
}

void Timer::setFireDate(double monotonicTime) {
    {
        std::lock_guard lock(loop_->mutex_);
        fireDate_ = monotonicTime;
    }
    // A sleeping poll got its timeout from the old date; waking it makes run() compute a new one.
    loop_->wake();
}

void Timer::fire() {
    if (!isValid()) return;
    // invalidate() erases the loop's reference, which may be the last one; this one keeps the
    // timer alive until the callback returns.
    auto self = shared_from_this();
    // Invalidating first means the callback already sees isValid() as false, and a nested fire()
    // returns at once.
    if (!repeats_) invalidate();
    if (callback_) callback_(*this);
}

void Timer::invalidate() {
    // The exchange lets one caller do the removal; repeated calls return before taking the lock.
    // The mutex is not recursive, so never call this while holding it.
    if (!valid_.exchange(false)) return;
    std::lock_guard lock(loop_->mutex_);
    auto& ts = loop_->timers_;
    ts.erase(std::remove_if(ts.begin(), ts.end(), [this](const TimerPtr& t) { return t.get() == this; }), ts.end());
}

void Timer::run() {
    // Called by the loop with the timer already rescheduled or removed.
    if (callback_) callback_(*this);
}

// ---- RunLoop ----------------------------------------------------------------

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), thread_(std::this_thread::get_id()) {
    if (pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0) {
        // Without a pipe the loop still works: poll ignores negative descriptors, but new work
        // then waits for the poll timeout.
        wakeFds_[0] = wakeFds_[1] = -1;
    }
}

RunLoop::~RunLoop() {
    for (int fd : wakeFds_) {
        if (fd >= 0) close(fd);
    }
}

// The loop's thread is at first the one that makes the first call here; run() and reset() replace
// it.
RunLoop& RunLoop::main() {
    // Never destroyed: pool threads may still post while the process exits.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::reset(std::shared_ptr<Clock> clock) {
    std::vector<TimerPtr> timers;
    std::vector<std::function<void()>> tasks;
    std::map<WatchId, Watch> watches;
    {
        std::lock_guard lock(mutex_);
        timers.swap(timers_);
        tasks.swap(tasks_);
        watches.swap(watches_);
        clock_ = std::move(clock);
        thread_ = std::this_thread::get_id();
        stop_ = false;
    }
    // Callers may still hold these timers, and a pass in progress may have them in its due list;
    // the flag stops both from treating them as live.
    for (auto& t : timers) t->valid_ = false;
    drainWake();
    // Destroyed outside the lock: their captures may post or schedule.
}

std::shared_ptr<VirtualClock> RunLoop::resetWithVirtualClock(double wallStart) {
    auto clock = std::make_shared<VirtualClock>(wallStart);
    reset(clock);
    return clock;
}

std::shared_ptr<Clock> RunLoop::clock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

bool RunLoop::isLoopThread() const {
    std::lock_guard lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

void RunLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake();
}

TimerPtr RunLoop::schedule(double interval, bool repeats, Timer::Callback cb, std::any userInfo) {
    // Taken before the interval is raised, so a repeat of 0 fires first at the current time and
    // then 0.0001 s later. A one-shot of -5 also gets a delay of 0.
    double firstDelay = std::max(0.0, interval);
    if (repeats && interval < kMinRepeatInterval) interval = kMinRepeatInterval;
    TimerPtr t(new Timer(this, interval, repeats, std::move(cb), std::move(userInfo)));
    {
        std::lock_guard lock(mutex_);
        t->fireDate_ = clock_->monotonic() + firstDelay;
        t->sequence_ = nextSeq_++;
        timers_.push_back(t);
    }
    wake();
    return t;
}

RunLoop::WatchId RunLoop::watchFd(int fd, int events, FdCallback cb) {
    WatchId id;
    {
        std::lock_guard lock(mutex_);
        id = nextWatch_++;
        watches_[id] = Watch{fd, events, std::make_shared<FdCallback>(std::move(cb))};
    }
    wake();
    return id;
}

void RunLoop::unwatchFd(WatchId id) {
    // No wake is needed: pollFds() looks the id up again before it calls back.
    std::lock_guard lock(mutex_);
    watches_.erase(id);
}

size_t RunLoop::pendingTimerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

void RunLoop::wake() {
    if (wakeFds_[1] >= 0) {
        char c = 1;
        // A failed write to a full pipe is harmless, since the unread bytes already make poll
        // return.
        [[maybe_unused]] auto n = write(wakeFds_[1], &c, 1);
    }
}

void RunLoop::drainWake() {
    if (wakeFds_[0] < 0) return;
    char buf[64];
    // The read end is non-blocking, so an empty pipe ends the loop instead of hanging it.
    while (read(wakeFds_[0], buf, sizeof buf) > 0) {
    }
}

bool RunLoop::runTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Swapping leaves an empty queue, so a task posted by a running task waits for the next
        // pass, and a task that reposts itself cannot trap this one.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return !tasks.empty();
}

bool RunLoop::runDueTimers() {
    // Timers due now fire in order of their dates (then of their scheduling);
    // a timer scheduled by a callback waits for the next pass.
    std::vector<TimerPtr> due;
    {
        std::lock_guard lock(mutex_);
        double now = clock_->monotonic();
        for (auto& t : timers_) {
            if (t->fireDate_ <= now) due.push_back(t);
        }
        std::sort(due.begin(), due.end(), [](const TimerPtr& a, const TimerPtr& b) {
            return a->fireDate_ != b->fireDate_ ? a->fireDate_ < b->fireDate_ : a->sequence_ < b->sequence_;
        });
        // Rescheduling comes before the callbacks, so a date set inside a callback is not
        // overwritten afterwards.
        for (auto& t : due) {
            if (t->repeats_) {
                // Missed firings are skipped, not replayed in a burst.
                double next = t->fireDate_ + t->interval_;
                // With date 10, interval 1 and now 13.5, the next date 11 has passed, so it
                // becomes 14.5. A timer on time keeps adding to its old date and does not drift.
                if (next <= now) next = now + t->interval_;
                t->fireDate_ = next;
            }
        }
        if (!due.empty()) {
            timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                         [&](const TimerPtr& t) {
                                             return !t->repeats_ && std::find(due.begin(), due.end(), t) != due.end();
                                         }),
                          timers_.end());
        }
    }
    bool ran = false;
    for (auto& t : due) {
        if (!t->isValid()) continue;  // invalidated by an earlier callback of this pass
        // Cleared only at the timer's turn, so that until then a false flag means an earlier
        // callback cancelled it.
        if (!t->repeats_) t->valid_ = false;
        t->run();
        ran = true;
    }
    return ran;
}

bool RunLoop::pollFds(int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<std::pair<WatchId, Watch>> watches;
    {
        std::lock_guard lock(mutex_);
        // The copies share ownership of the callback, so a watcher may remove itself while it is
        // running.
        for (auto& [id, w] : watches_) watches.emplace_back(id, w);
    }
    // Slot 0 is the wake pipe, so slot i belongs to watches[i - 1]. A wake byte alone does not
    // count as work done.
    fds.push_back(pollfd{wakeFds_[0], POLLIN, 0});
    for (auto& [id, w] : watches) {
        short ev = 0;
        if (w.events & Readable) ev |= POLLIN;
        if (w.events & Writable) ev |= POLLOUT;
        fds.push_back(pollfd{w.fd, ev, 0});
    }
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n <= 0) return false;
    bool ran = false;
    if (fds[0].revents) drainWake();
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        int ev = 0;
        // poll reports hang-ups and errors even when not asked for; passing them as Readable lets
        // the callback find them by reading.
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ev |= Readable;
        if (fds[i].revents & POLLOUT) ev |= Writable;
        const auto& [id, w] = watches[i - 1];
        {
            // An earlier callback of this pass may have removed the watch.
            std::lock_guard lock(mutex_);
            if (!watches_.count(id)) continue;
        }
        (*w.cb)(w.fd, ev);
        ran = true;
    }
    return ran;
}

double RunLoop::nextTimerDate() const {
    std::lock_guard lock(mutex_);
    double next = std::numeric_limits<double>::infinity();
    for (auto& t : timers_) next = std::min(next, t->fireDate_);
    return next;
}

bool RunLoop::pass(int pollTimeoutMs) {
    bool did = runTasks();
    // The call stands left of || so that it runs even when tasks already did something.
    did = runDueTimers() || did;
    {
        std::lock_guard lock(mutex_);
        // Tasks or timer callbacks may have posted more work, which must not wait out the poll.
        if (!tasks_.empty()) pollTimeoutMs = 0;
    }
    did = pollFds(pollTimeoutMs) || did;
    return did;
}

void RunLoop::run() {
    {
        std::lock_guard lock(mutex_);
        thread_ = std::this_thread::get_id();
    }
    stop_ = false;
    while (!stop_) {
        double next = nextTimerDate();
        int timeoutMs = 1000;
        if (!clock()->isVirtual() && std::isfinite(next)) {
            double wait = next - now();
            // Rounded up, so 4.2 ms waits 5 ms rather than waking early and spinning; capped at
            // one second.
            timeoutMs = wait <= 0 ? 0 : static_cast<int>(std::min(1000.0, std::ceil(wait * 1000)));
        } else if (clock()->isVirtual()) {
            // Virtual dates say nothing about real waiting time, so the loop just looks again
            // every 10 ms.
            timeoutMs = 10;
        }
        pass(timeoutMs);
    }
}

void RunLoop::stop() {
    stop_ = true;
    wake();
}

void RunLoop::runUntilIdle() {
    // A pass without work ends this. A watcher that never reads its data stays ready and would
    // otherwise loop forever.
    for (int i = 0; i < kMaxIdlePasses; ++i) {
        if (!pass(0)) return;
    }
}

void RunLoop::runFor(double seconds) {
    auto c = clock();
    if (!c->isVirtual()) {
        double end = now() + seconds;
        while (now() < end && !stop_) {
            double wait = std::min(end, nextTimerDate()) - now();
            pass(wait <= 0 ? 0 : static_cast<int>(std::ceil(wait * 1000)));
        }
        return;
    }
    // The cast relies on isVirtual() being true only for a VirtualClock.
    auto vc = std::static_pointer_cast<VirtualClock>(c);
    double end = vc->monotonic() + seconds;
    runUntilIdle();
    for (;;) {
        double next = nextTimerDate();
        // With timers at 1 and 3 and a span of 2, time stops at 1, fires, and then moves on to 2.
        // A date equal to the end still fires; infinity, meaning no timer, leaves the loop.
        if (!(next <= end)) break;
        vc->advance(next - vc->monotonic());
        runUntilIdle();
    }
    vc->advance(end - vc->monotonic());
    runUntilIdle();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double realTimeoutSeconds) {
    using namespace std::chrono;
    // Measured on the real clock, so the wait times out even while virtual time stands still.
    auto deadline = steady_clock::now() + duration<double>(realTimeoutSeconds);
    runUntilIdle();
    while (!pred()) {
        if (steady_clock::now() >= deadline) return pred();
        // Another thread can make pred() true without waking the loop, so it is checked at short
        // intervals.
        int timeoutMs = 5;
        if (!clock()->isVirtual()) {
            double wait = nextTimerDate() - now();
            if (wait <= 0) timeoutMs = 0;
        }
        pass(timeoutMs);
    }
    return true;
}

}  // namespace core
