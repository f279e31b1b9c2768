#include "platform/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace core::log {

namespace {

std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
}

std::function<void(Level, std::string_view)>& sink() {
    static std::function<void(Level, std::string_view)> s;
    return s;
}

std::atomic<bool> silenced{false};

void emit(Level level, std::string_view line) {
    if (silenced.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex());
    if (sink()) {
        sink()(level, line);
        return;
    }
    FILE* out = level == Level::Error ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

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

void infof(const char* fmt, ...) {
    if (!enabled()) return;
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    emit(Level::Info, s);
}

void errorf(const char* fmt, ...) {
    if (!enabled()) return;
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    emit(Level::Error, s);
}

void setSink(std::function<void(std::string_view)> s) {
    std::lock_guard lock(mutex());
    silenced = false;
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
