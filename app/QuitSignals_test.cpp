#include "app/QuitSignals.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <vector>

namespace {

// Each signal wakes the loop by itself, with nothing else to do, and the
// block is lifted again afterwards.
TEST(QuitSignalsTest, EachSignalWakesTheLoopAtOnce) {
    core::RunLoop loop;
    std::vector<int> seen;
    auto quit = QuitSignals::install(loop, [&](int s) { seen.push_back(s); });
    ASSERT_TRUE(quit);
    for (int s : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(s);
        size_t before = seen.size();
        ASSERT_EQ(pthread_kill(pthread_self(), s), 0);
        EXPECT_TRUE(loop.runUntil([&] { return seen.size() > before; }, 10));
        EXPECT_EQ(seen.back(), s);
    }
    quit.reset();
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    EXPECT_FALSE(sigismember(&now, SIGTERM));
    EXPECT_FALSE(sigismember(&now, SIGINT));
}

}  // namespace
