#pragma once
// One thread that runs a download's transfers in the order they were handed
// over. The segments of a programme follow each other on it, so each one
// reuses the connection of the one before (the client keeps connections per
// thread) and the next can begin the moment the last one ends, without a
// round trip through the main queue. Dropping the owner drops the jobs not
// begun; the thread finishes the one in hand and ends, and the owner waits
// for it (so no thread outlives the engine).
#include <functional>
#include <memory>
#include <thread>

namespace download {

class TransferThread {
public:
    TransferThread();
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // Ignored once shut down.
    void post(std::function<void()> job);
    // Drops the jobs not begun and waits for the one in hand (its owner
    // cancels it first so that this is quick). Idempotent.
    void shutdown();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace download
