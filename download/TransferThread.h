#pragma once
// One thread that runs a download's transfers in the order they were handed
// over. The segments of a programme follow each other on it, so each one
// reuses the connection of the one before (the client keeps connections per
// thread) and the next can begin the moment the last one ends, without a
// round trip through the main queue. Dropping the owner drops the jobs not
// begun; the thread finishes the one in hand and ends.
#include <functional>
#include <memory>

namespace download {

class TransferThread {
public:
    TransferThread();
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    void post(std::function<void()> job);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace download
