#pragma once
// Console logging: one plain line per call. Tests install a sink to capture
// the lines instead of printing them.
#include <functional>
#include <string_view>

namespace core::log {

enum class Level { Info, Error };

void info(std::string_view line);
void error(std::string_view line);
void infof(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The sink receives every line (without its newline), from any thread,
// one call at a time.
void setSink(std::function<void(std::string_view)> sink);
void setSink(std::function<void(Level, std::string_view)> sink);
void resetSink();
// Lines go nowhere until the next setSink or resetSink.
void silence();
// False while silenced: a caller may skip building a line nobody takes.
bool enabled();

}  // namespace core::log
