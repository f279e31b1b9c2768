#pragma once
// Logging: one plain line per call, on the console and, once a file is
// opened, in the log file. Tests install a sink to capture the lines instead.
//
// Levels: the detail of every part (Info), the steps of starting and of what
// a person asked for (Step), and what went wrong (Warning, Error). The
// console shows every level unless told to keep to steps, warnings and
// errors; the file always takes everything.
#include <functional>
#include <string>
#include <string_view>

namespace core::log {

enum class Level { Info, Error, Step, Warning };

void info(std::string_view line);
void error(std::string_view line);
void step(std::string_view line);
void warning(std::string_view line);
void infof(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void stepf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warningf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Whether the console shows Info lines too (it does until told otherwise).
void setConsoleShowsDetail(bool all);
bool consoleShowsDetail();
// Appends every line to `path` from now on, each with its time and level
// (the file is made private to the user); false with `problem` filled when it
// cannot be opened. closeFile() stops it.
bool openFile(const std::string& path, std::string* problem = nullptr);
void closeFile();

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
