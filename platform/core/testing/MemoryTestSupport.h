#pragma once
// How much memory this process holds, for tests that bound what hostile input
// may cost (test-only; Linux).
#include <cstdint>
#include <fstream>
#include <string>

namespace core::testsupport {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when unknown.
inline int64_t statusBytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size() + 1, field + ":") != 0) continue;
        return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return -1;
}

// Whether resident sizes say anything about the program's own memory: under
// the thread sanitizer every byte carries several bytes of shadow.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentSizeIsMeaningful = false;
#else
inline constexpr bool kResidentSizeIsMeaningful = true;
#endif

// Measures the highest resident size reached while it lives, above the
// resident size at its start.
class PeakMemory {
public:
    PeakMemory() {
        // "5" resets the high-water mark to the current resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = statusBytes("VmRSS");
    }
    int64_t growth() const { return statusBytes("VmHWM") - start_; }

private:
    int64_t start_ = 0;
};

}  // namespace core::testsupport
