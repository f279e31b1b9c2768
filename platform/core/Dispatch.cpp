#include "platform/core/Dispatch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"

namespace core::dispatch {

namespace {

class MainQueue final : public Queue {
public:
    void async(std::function<void()> work) override { RunLoop::main().post(std::move(work)); }
    void sync(std::function<void()> work) override {
        if (RunLoop::main().isLoopThread()) {
            work();
            return;
        }
        auto done = std::make_shared<std::promise<void>>();
        auto fut = done->get_future();
        RunLoop::main().post([work = std::move(work), done] {
            work();
            done->set_value();
        });
        fut.wait();
    }
    bool isMain() const override { return true; }
};

// One pool serves every priority: higher priorities are taken first. It grows
// while every worker is busy, because portal calls block for seconds and the
// work behind them must not starve.
class Pool {
public:
    // Never destroyed: work still running as the process ends may push more
    // or post to the main queue. The exit step lets the workers drain it.
    static Pool& shared() {
        static Pool* pool = [] {
            auto* p = new Pool;
            std::atexit([] { Pool::shared().drainForExit(); });
            return p;
        }();
        return *pool;
    }

    // At exit: the workers finish what is queued and running, as the
    // process ends, before the statics made ahead of the pool go. Bounded, as
    // work waiting for the main queue never ends now; it is left behind.
    // The workers then stay parked until the process is gone: a thread that
    // ended now would run its libraries' thread-local clean-up while the
    // exit tears those libraries down (the XML parser frees its locks).
    void drainForExit() {
        std::unique_lock lock(mutex_);
        cv_.notify_all();
        idleCv_.wait_for(lock, std::chrono::seconds(kExitGraceSeconds), [&] {
            if (running_ > 0) return false;
            for (auto& q : queues_)
                if (!q.empty()) return false;
            return true;
        });
    }

    void push(Priority p, std::function<void()> work) {
        std::unique_lock lock(mutex_);
        if (hold_) {
            held_.push_back(std::move(work));
            return;
        }
        queues_[static_cast<int>(p)].push_back(std::move(work));
        size_t queued = 0;
        for (auto& q : queues_) queued += q.size();
        // Idle workers that were notified but have not woken yet still count as
        // idle, so compare with the backlog rather than with zero.
        if (queued > idle_ && threads_ < kMaxThreads) {
            // Detached: the pool outlives every join.
            std::thread([this] { loop(); }).detach();
            ++threads_;
        } else {
            lock.unlock();
            cv_.notify_one();
        }
    }

    void setHold(bool h) {
        std::lock_guard lock(mutex_);
        hold_ = h;
    }
    bool holding() {
        std::lock_guard lock(mutex_);
        return hold_;
    }
    size_t heldCount() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    size_t runHeld() {
        size_t n = 0;
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (held_.empty()) return n;
                work = std::move(held_.front());
                held_.pop_front();
            }
            work();
            ++n;
        }
    }

    // Until nothing is queued or running (held work does not count); work
    // that queues more is waited for too.
    bool waitIdle(double timeoutSeconds) {
        std::unique_lock lock(mutex_);
        return idleCv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
            if (running_ > 0) return false;
            for (auto& q : queues_)
                if (!q.empty()) return false;
            return true;
        });
    }

private:
    static constexpr size_t kMaxThreads = 64;
    static constexpr int kExitGraceSeconds = 10;

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::function<void()> work;
            for (auto& q : queues_) {
                if (!q.empty()) {
                    work = std::move(q.front());
                    q.pop_front();
                    break;
                }
            }
            if (work) {
                ++running_;
                lock.unlock();
                work();
                work = nullptr;
                lock.lock();
                if (--running_ == 0) idleCv_.notify_all();
                continue;
            }
            ++idle_;
            cv_.wait(lock);
            --idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    size_t running_ = 0;
    std::deque<std::function<void()>> queues_[4];
    std::deque<std::function<void()>> held_;
    size_t threads_ = 0;
    size_t idle_ = 0;
    bool hold_ = false;
};

class GlobalQueue final : public Queue {
public:
    explicit GlobalQueue(Priority p) : priority_(p) {}
    void async(std::function<void()> work) override { Pool::shared().push(priority_, std::move(work)); }
    // A concurrent queue runs synchronous work on the caller's thread.
    void sync(std::function<void()> work) override { work(); }

private:
    Priority priority_;
};

}  // namespace

// The queues are never destroyed, like the main run loop: work on another
// thread may reach them while the process exits.
Queue& main() {
    static MainQueue* q = new MainQueue;
    return *q;
}

Queue& global(Priority priority) {
    static GlobalQueue* high = new GlobalQueue(Priority::High);
    static GlobalQueue* def = new GlobalQueue(Priority::Default);
    static GlobalQueue* low = new GlobalQueue(Priority::Low);
    static GlobalQueue* background = new GlobalQueue(Priority::Background);
    switch (priority) {
    case Priority::High: return *high;
    case Priority::Low: return *low;
    case Priority::Background: return *background;
    case Priority::Default: break;
    }
    return *def;
}

bool isMainThread() { return RunLoop::main().isLoopThread(); }

void after(double seconds, Queue& queue, std::function<void()> work) {
    Queue* q = &queue;
    RunLoop::main().schedule(seconds, false, [q, work = std::move(work)](Timer&) mutable {
        if (q->isMain()) {
            work();
        } else {
            q->async(std::move(work));
        }
    });
}

struct Group::State {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    std::vector<std::pair<Queue*, std::function<void()>>> notifies;
};

Group::Group() : state_(std::make_shared<State>()) {}

void Group::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void Group::leave() {
    std::vector<std::pair<Queue*, std::function<void()>>> fire;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) --state_->count;
        if (state_->count == 0) fire.swap(state_->notifies);
    }
    state_->cv.notify_all();
    for (auto& [q, w] : fire) q->async(std::move(w));
}

void Group::async(Queue& queue, std::function<void()> work) {
    enter();
    auto self = *this;
    queue.async([self, work = std::move(work)]() mutable {
        work();
        self.leave();
    });
}

void Group::notify(Queue& queue, std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            state_->notifies.emplace_back(&queue, std::move(work));
            return;
        }
    }
    queue.async(std::move(work));
}

bool Group::wait(double timeoutSeconds) {
    std::unique_lock lock(state_->mutex);
    return state_->cv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return state_->count == 0; });
}

void setHoldGlobalWork(bool hold) { Pool::shared().setHold(hold); }
bool isHoldingGlobalWork() { return Pool::shared().holding(); }
size_t runHeldGlobalWork() { return Pool::shared().runHeld(); }
size_t heldGlobalWorkCount() { return Pool::shared().heldCount(); }
bool waitForGlobalWork(double timeoutSeconds) { return Pool::shared().waitIdle(timeoutSeconds); }

}  // namespace core::dispatch
