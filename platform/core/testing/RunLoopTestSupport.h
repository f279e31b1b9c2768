#pragma once
// Waiting in tests for work on other threads whose completion also needs the
// main loop's timers (retries, back-off): real time bounds the wait, and the
// virtual clock is let on in half-second steps between looks.
#include <chrono>
#include <functional>

#include "platform/core/RunLoop.h"

namespace zvtest {

inline bool driveUntil(const std::function<bool()>& pred, double realSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    auto& loop = core::RunLoop::main();
    while (std::chrono::steady_clock::now() < deadline) {
        if (loop.runUntil(pred, 0.05)) return true;
        loop.runFor(0.5);
    }
    return pred();
}

}  // namespace zvtest
