#include "download/TransferThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace download {

struct TransferThread::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
};

TransferThread::TransferThread() : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_] {
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
            if (state->jobs.empty()) return;  // stopping, nothing left
            auto job = std::move(state->jobs.front());
            state->jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // what the job holds goes before the lock is taken again
            lock.lock();
        }
    });
}

TransferThread::~TransferThread() { shutdown(); }

void TransferThread::shutdown() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
        // Nobody waits for the transfers not begun yet.
        state_->jobs.clear();
    }
    state_->wake.notify_all();
    if (!thread_.joinable()) return;
    // The last owner may be a job's own leftovers on the thread itself.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
}

void TransferThread::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopping) return;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_all();
}

}  // namespace download
