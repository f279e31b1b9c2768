/*
 * Takes each line through emit(), which gives it to the installed sink alone or, without one, to
 * the open log file and the console. One mutex guards the sink, the file and the writing, so lines
 * from several threads do not mix. Silence is a separate atomic flag, checked before locking, and
 * installing or resetting a sink ends it.
 */
#include "platform/core/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace core::log {

namespace {

// Recursive, so that a sink which logs a line itself does not deadlock on its own thread. As a
// local static it is ready even when another static object logs while being built.
std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
}

std::function<void(Level, std::string_view)>& sink() {
    static std::function<void(Level, std::string_view)> s;
    return s;
}

std::atomic<bool> silenced{false};
std::atomic<bool> consoleDetail{true};
FILE* logFile = nullptr;  // under mutex()

const char* levelName(Level level) {
    switch (level) {
    case Level::Info: return "info";
    case Level::Step: return "step";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    }
    return "info";
}

void emit(Level level, std::string_view line) {
    if (silenced.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex());
    if (sink()) {
        sink()(level, line);
        return;
    }
    // Comes before the console's check, so the file gets Info lines even when the console leaves
    // them out.
    if (logFile) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        // Nanoseconds are cut to milliseconds: 45678901 is printed as .045.
        std::fprintf(logFile, "%02d:%02d:%02d.%03ld %s ", local.tm_hour, local.tm_min, local.tm_sec,
                     ts.tv_nsec / 1000000, levelName(level));
        std::fwrite(line.data(), 1, line.size(), logFile);
        std::fputc('\n', logFile);
        std::fflush(logFile);
    }
    if (level == Level::Info && !consoleDetail.load(std::memory_order_relaxed)) return;
    FILE* out = level == Level::Error || level == Level::Warning ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Formats twice: once to measure, once to write. The first pass uses up its argument list, hence
// the copy. "%d" with 42 measures 2, takes a buffer of 3 for the terminating zero and returns 2
// characters. An empty result or a format error gives an empty string.
std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace

void info(std::string_view line) { emit(Level::Info, line); }
void error(std::string_view line) { emit(Level::Error, line); }
void step(std::string_view line) { emit(Level::Step, line); }
void warning(std::string_view line) { emit(Level::Warning, line); }

// Checks enabled() first, so a silenced log does not pay for formatting.
#define ZV_LOG_FORMATTED(name, level)       \
    void name(const char* fmt, ...) {       \
        if (!enabled()) return;             \
        va_list args;                       \
        va_start(args, fmt);                \
        std::string s = vformat(fmt, args); \
        va_end(args);                       \
        emit(level, s);                     \
    }
ZV_LOG_FORMATTED(infof, Level::Info)
ZV_LOG_FORMATTED(errorf, Level::Error)
ZV_LOG_FORMATTED(stepf, Level::Step)
ZV_LOG_FORMATTED(warningf, Level::Warning)
#undef ZV_LOG_FORMATTED

void setConsoleShowsDetail(bool all) { consoleDetail = all; }
bool consoleShowsDetail() { return consoleDetail; }

bool openFile(const std::string& path, std::string* problem) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "a");
    if (!f) {
        // The message is built before close(), which could change errno. After a successful
        // fdopen() the stream owns the descriptor.
        if (problem) *problem = path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    std::lock_guard lock(mutex());
    // The old file is closed only once the new one is open, so a failed call leaves logging as it
    // was.
    if (logFile) std::fclose(logFile);
    logFile = f;
    return true;
}

void closeFile() {
    std::lock_guard lock(mutex());
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

void setSink(std::function<void(std::string_view)> s) {
    std::lock_guard lock(mutex());
    silenced = false;
    // An empty function must be stored as no sink: wrapped in the lambda below it would count as
    // installed and throw at the first line.
    if (!s) {
        sink() = nullptr;
        return;
    }
    sink() = [s = std::move(s)](Level, std::string_view line) { s(line); };
}

void setSink(std::function<void(Level, std::string_view)> s) {
    std::lock_guard lock(mutex());
    silenced = false;
    sink() = std::move(s);
}

void resetSink() {
    std::lock_guard lock(mutex());
    silenced = false;
    sink() = nullptr;
}

void silence() {
    std::lock_guard lock(mutex());
    silenced = true;
}

bool enabled() { return !silenced.load(std::memory_order_relaxed); }

}  // namespace core::log
