#pragma once
#include <functional>

#include "platform/core/RunLoop.h"

class NSTimer_Blcoks {
public:
    using Block = std::function<void(core::Timer&)>;

    // A main-run-loop timer whose user info holds a copy of `block`, which
    // it calls with the timer on every firing.
    static core::TimerPtr scheduledTimerWithTimeInterval(double seconds, Block block, bool repeats);
};
