#include "foundation/NSTimer+Blcoks.h"

#include <any>

core::TimerPtr NSTimer_Blcoks::scheduledTimerWithTimeInterval(double seconds, Block block, bool repeats) {
    return core::RunLoop::main().schedule(
        seconds, repeats,
        [](core::Timer& timer) {
            if (const auto* stored = std::any_cast<Block>(&timer.userInfo()); stored && *stored) {
                // A copy, so the block may invalidate its own timer while running.
                Block run = *stored;
                run(timer);
            }
        },
        std::any(std::move(block)));
}
