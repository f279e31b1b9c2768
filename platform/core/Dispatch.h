#pragma once
// Dispatch queues: the main queue (the main run loop) and the global
// concurrent queues (a thread pool) with their priorities, delayed work and
// groups. Tests can hold global work and run it when they choose, so they
// decide the interleaving.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace core::dispatch {

enum class Priority { High, Default, Low, Background };

class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(std::function<void()> work) = 0;
    // Runs the work and waits for it. On the main queue from the main thread
    // it runs at once (never deadlocks); from another thread it hops onto main.
    virtual void sync(std::function<void()> work) = 0;
    virtual bool isMain() const { return false; }
};

Queue& main();
Queue& global(Priority priority = Priority::Default);

// True on the main run loop's thread.
bool isMainThread();

// Runs work on the queue once `seconds` have passed on the main loop's clock
// (virtual in tests).
void after(double seconds, Queue& queue, std::function<void()> work);

class Group {
public:
    Group();
    void enter();
    void leave();
    void async(Queue& queue, std::function<void()> work);
    // Called once the group is empty (at once when it already is).
    void notify(Queue& queue, std::function<void()> work);
    // Waits in real time; false on time-out.
    bool wait(double timeoutSeconds);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// ---- test control ----------------------------------------------------------

// While held, global work is queued instead of run; runHeldGlobalWork() runs
// it on the calling thread in order and returns how many items ran.
void setHoldGlobalWork(bool hold);
bool isHoldingGlobalWork();
size_t runHeldGlobalWork();
size_t heldGlobalWorkCount();
// Waits in real time until no global work is queued or running (held work
// aside), so a test ends with nothing of its own still going; false on time-out.
bool waitForGlobalWork(double timeoutSeconds);

}  // namespace core::dispatch
