/*
 * Checks where log lines end up: in a replaceable sink, on the console, in a file, or nowhere
 * after silence(). A test sets up a destination, logs through the free functions, then inspects
 * what arrived. Sink, silence and console detail outlive a test, so whichever test changes them
 * puts them back before it ends.
 */
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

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
    // Width 5, zero padding and one decimal turn 2.5 into "002.5".
    errorf("%05.1f", 2.5);
    // The sink writes to the local vector, so it must be gone before the test returns. Doing it
    // ahead of the ASSERT keeps that true when the size check fails and leaves early.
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
    // Joining first means no thread can still be in the sink when it is reset and the vector is
    // read. Four threads with 100 lines each give the 400 expected below.
    for (auto& th : threads) th.join();
    resetSink();
    EXPECT_EQ(lines.size(), 400u);
}

TEST(Log, SilenceDropsEveryLineUntilASinkOrTheConsoleIsBack) {
    std::vector<std::string> lines;
    auto capture = [&](std::string_view line) { lines.emplace_back(line); };
    struct Case {
        const char* name;
        std::function<void()> restore;  // what ends the silence
    };
    const std::vector<Case> cases = {
        {"a new sink", [&] { setSink(capture); }},
        {"a new levelled sink", [&] { setSink([&](Level, std::string_view line) { lines.emplace_back(line); }); }},
        {"the console", [] { resetSink(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // Each round starts from a working sink, so the enabled() check proves that the previous
        // round's restore left nothing silenced.
        setSink(capture);
        EXPECT_TRUE(enabled());
        silence();
        EXPECT_FALSE(enabled());
        testing::internal::CaptureStdout();
        info("dropped");
        infof("%s", "dropped too");
        error("and this");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(lines.empty());
        c.restore();
        EXPECT_TRUE(enabled());
        testing::internal::CaptureStdout();
        info("kept");
        std::string console = testing::internal::GetCapturedStdout();
        // The line must arrive in exactly one place: a sink gives 1 + 0, the console 0 + 1.
        // Arriving in both would give 2, in neither 0.
        EXPECT_EQ(lines.size() + (console == "kept\n" ? 1 : 0), 1u);
    }
    resetSink();
}

// With the console kept to steps and problems, each line still reaches the
// file, with its level; the console shows what a person follows.
TEST(Log, TheFileTakesEveryLevelTheConsoleOnlyWhatItIsToldTo) {
    std::string dir = ::testing::TempDir() + "zv-log-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
    ASSERT_TRUE(mkdtemp(dir.data()));
    std::string path = dir + "/zvclient.log";
    ASSERT_TRUE(openFile(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask strips the file type bits and leaves the permissions: read and write for the owner
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    struct Case {
        bool detail;
        std::string console, consoleErrors;
    };
    // Both rounds log to the same open file, which is why the four lines appear twice in the list
    // expected at the end.
    for (const Case& c :
         {Case{false, "begin\n", "careful\nbroken\n"}, Case{true, "per frame\nbegin\n", "careful\nbroken\n"}}) {
        SCOPED_TRACE(c.detail);
        setConsoleShowsDetail(c.detail);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        info("per frame");
        step("begin");
        warningf("%s", "careful");
        error("broken");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.consoleErrors);
    }
    setConsoleShowsDetail(true);
    closeFile();
    // Logged with the file closed, so it must be absent from the list below.
    info("after closing");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> levels;
    std::string line;
    while (std::getline(text, line)) {
        // "HH:MM:SS.mmm level text"
        ASSERT_GT(line.size(), 13u) << line;
        // The time takes 12 characters and a space, so the level starts at index 13. For
        // "12:00:00.000 step begin" the next space is at 17, giving "step" and "begin"; later
        // spaces, as in "per frame", stay in the text.
        auto space = line.find(' ', 13);
        levels.push_back(line.substr(13, space - 13) + ":" + line.substr(space + 1));
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"info:per frame", "step:begin", "warning:careful", "error:broken",
                                                "info:per frame", "step:begin", "warning:careful", "error:broken"}));
    std::string problem;
    EXPECT_FALSE(openFile(dir + "/no/such/folder/zvclient.log", &problem));
    EXPECT_NE(problem.find("no/such/folder"), std::string::npos);
    // rmdir only removes an empty folder, so the file goes first.
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace core::log
