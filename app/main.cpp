// The client's executable: starts the platform and the client against a portal.
#include <cstdio>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"

int main() {
    auto& loop = core::RunLoop::main();
    std::printf("zvclient: run loop started\n");
    core::dispatch::after(0, core::dispatch::main(), [&loop] {
        std::printf("zvclient: start-up finished, stopping\n");
        loop.stop();
    });
    loop.run();
    return 0;
}
