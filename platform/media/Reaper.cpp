/*
 * Runs queued jobs one after another on a single thread that the first add() starts. The
 * destructor lets the thread empty the queue before joining it, and drain() waits until no job is
 * queued or running.
 */
#include "platform/media/Reaper.h"

namespace media {

Reaper& Reaper::shared() {
    static Reaper reaper;
    return reaper;
}

void Reaper::add(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    cv_.notify_all();
}

void Reaper::drain() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

Reaper::~Reaper() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Reaper::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        cv_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // quitting with nothing left
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        job();
        // Destroys what the job captured while the mutex is free and running_ still counts it, so
        // drain() cannot return before that is done.
        job = nullptr;
        lock.lock();
        --running_;
        cv_.notify_all();
    }
}

}  // namespace media
