#pragma once
// Finishes stopped playbacks off the main thread: joining their threads waits
// for blocking I/O to notice the abort, which the main thread must not do.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace media {

class Reaper {
public:
    static Reaper& shared();
    void add(std::function<void()> job);
    // Waits until every job added so far has finished (tests, shutdown).
    void drain();
    ~Reaper();

private:
    Reaper() = default;
    void loop();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    size_t running_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace media
