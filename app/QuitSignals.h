#pragma once
// SIGINT and SIGTERM as events of the main run loop: the loop wakes for them
// at once, whatever else it waits for, and the client ends as when its window
// is closed.
#include <functional>
#include <memory>

#include <signal.h>

#include "platform/core/RunLoop.h"

class QuitSignals {
public:
    // Blocks both signals in the calling thread (call it before any other
    // thread starts, so that all inherit the block) and watches them on
    // `loop`; `onQuit` runs there for each that arrives. nullptr when the
    // system refuses.
    static std::unique_ptr<QuitSignals> install(core::RunLoop& loop, std::function<void(int signal)> onQuit);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    QuitSignals() = default;
    core::RunLoop* loop_ = nullptr;
    core::RunLoop::WatchId watch_ = 0;
    int fd_ = -1;
    sigset_t previous_{};
};
