#pragma once
// A few seconds of MPEG-TS segments played over and over as one endless
// stream: the k-th segment of the endless stream is source segment k mod N
// with its clock moved on by whole loops, so that timestamps keep rising and
// continuity counters keep counting across the seam, as a real encoder's
// output would.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zvtest {

// Moves every PTS, DTS and PCR of the packets in `ts` on by `ticks` (90 kHz,
// modulo 2^33) and every continuity counter of a PID in `counterShift` on by
// its value (modulo 16). Bytes that are not whole 188-byte packets with the
// sync byte are left as they are.
void shiftTransportStream(std::string& ts, int64_t ticks, const std::map<int, int>& counterShift);

// The packets with payload of each PID in `ts`, for continuing the counters.
std::map<int, int> payloadPacketsPerPid(const std::string& ts);

class LoopedSegments {
public:
    // Reads `<folder>/seg0.ts` … `seg<count-1>.ts` once to learn the counters.
    bool load(const std::string& folder, size_t count, double segmentSeconds);
    size_t count() const { return count_; }
    double segmentSeconds() const { return seconds_; }
    // Segment `k` (any k >= 0) of the endless stream; nullopt when unreadable.
    std::optional<std::string> segment(uint64_t k) const;

private:
    std::string folder_;
    size_t count_ = 0;
    double seconds_ = 1;
    std::map<int, int> packetsPerLoop_;
    int64_t ticksPerLoop_ = 0;
};

}  // namespace zvtest
