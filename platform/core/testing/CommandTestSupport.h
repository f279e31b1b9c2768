#pragma once
// Outside commands for tests and benchmarks: whether a tool (ffmpeg, ffprobe)
// is there, and what a command prints (a tool's answer, or a figure from a
// child of the program itself).
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zvtest {

// Whether the named command is on the PATH.
inline bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's standard output, whole; empty when it cannot be started.
// Its exit status is not looked at: callers judge what it printed.
inline std::string commandOutput(const std::string& cmd) {
    std::string out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

}  // namespace zvtest
