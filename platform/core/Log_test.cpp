#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace core::log {
namespace {

TEST(Log, SinkCapturesEveryLineWithItsLevel) {
    std::vector<std::pair<Level, std::string>> lines;
    setSink([&](Level level, std::string_view line) { lines.emplace_back(level, std::string(line)); });
    info("plain");
    error("bad");
    infof("%s=%d", "n", 7);
    errorf("%05.1f", 2.5);
    resetSink();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::make_pair(Level::Info, std::string("plain")));
    EXPECT_EQ(lines[1], std::make_pair(Level::Error, std::string("bad")));
    EXPECT_EQ(lines[2].second, "n=7");
    EXPECT_EQ(lines[3].second, "002.5");
}

TEST(Log, ConsoleLinesAndOneSinkCallAtATime) {
    testing::internal::CaptureStdout();
    info("to console");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to console\n");

    std::vector<std::string> lines;  // unguarded on purpose: the log serialises sink calls
    setSink([&](std::string_view line) { lines.emplace_back(line); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) info("x");
        });
    for (auto& th : threads) th.join();
    resetSink();
    EXPECT_EQ(lines.size(), 400u);
}

}  // namespace
}  // namespace core::log
