/*
 * Rewrites MPEG-TS packets in place so that a short run of segments can repeat without end. load()
 * reads the source segments once to learn two things: how many payload packets each PID has per
 * loop, and how long a loop lasts in 90 kHz ticks. segment() then reads a source segment again and
 * shifts its clocks and continuity counters by the number of whole loops before it. It relies on a
 * load() that succeeded, and keeps no state between calls, so segments can be asked for in any
 * order.
 */
#include "testing/streams/LoopedTs.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/core/FileLocations.h"

namespace zvtest {

namespace {

constexpr size_t kPacket = 188;
constexpr int64_t kWrap = int64_t{1} << 33;

// The 33 bits are spread over five bytes as 3, 8, 7, 8 and 7 bits, with a marker bit ending the
// first, third and fifth byte.
int64_t readStamp(const unsigned char* b) {
    return (int64_t{(b[0] >> 1) & 7} << 30) | (int64_t{b[1]} << 22) | (int64_t{b[2] >> 1} << 15) |
           (int64_t{b[3]} << 7) | (b[4] >> 1);
}

void writeStamp(unsigned char* b, int64_t v) {
    // The mask 0xF1 keeps the four prefix bits, which tell PTS from DTS, and the marker bit.
    b[0] = static_cast<unsigned char>((b[0] & 0xF1) | (((v >> 30) & 7) << 1));
    b[1] = static_cast<unsigned char>((v >> 22) & 0xFF);
    b[2] = static_cast<unsigned char>((((v >> 15) & 0x7F) << 1) | 1);
    b[3] = static_cast<unsigned char>((v >> 7) & 0xFF);
    b[4] = static_cast<unsigned char>(((v & 0x7F) << 1) | 1);
}

// The second modulo brings a negative remainder back into range: 10 moved by -20 gives 2^33 - 10.
int64_t moved(int64_t v, int64_t ticks) { return ((v + ticks) % kWrap + kWrap) % kWrap; }

template <typename Visit>
void eachPacket(std::string& ts, const Visit& visit) {
    // Steps in fixed strides from the first byte and does not search for the sync byte, so the
    // data must start on a packet boundary.
    for (size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        auto* p = reinterpret_cast<unsigned char*>(&ts[at]);
        if (p[0] != 0x47) continue;
        visit(p);
    }
}

}  // namespace

void shiftTransportStream(std::string& ts, int64_t ticks, const std::map<int, int>& counterShift) {
    eachPacket(ts, [&](unsigned char* p) {
        const int pid = ((p[1] & 0x1F) << 8) | p[2];
        const bool unitStart = p[1] & 0x40;
        const int control = (p[3] >> 4) & 3;
        // Continuity counters advance only on packets with payload, matching what
        // payloadPacketsPerPid counts. A counter of 14 shifted by 5 becomes 3.
        if (control & 1) {
            if (auto it = counterShift.find(pid); it != counterShift.end())
                p[3] = static_cast<unsigned char>((p[3] & 0xF0) | (((p[3] & 0x0F) + it->second) & 0x0F));
        }
        size_t payload = 4;
        if (control & 2) {
            const size_t length = p[4];
            // A PCR needs seven bytes of adaptation field: one of flags and six of clock.
            if (length >= 7 && (p[5] & 0x10)) {
                int64_t base = (int64_t{p[6]} << 25) | (int64_t{p[7]} << 17) | (int64_t{p[8]} << 9) |
                               (int64_t{p[9]} << 1) | (p[10] >> 7);
                base = moved(base, ticks);
                p[6] = static_cast<unsigned char>(base >> 25);
                p[7] = static_cast<unsigned char>(base >> 17);
                p[8] = static_cast<unsigned char>(base >> 9);
                p[9] = static_cast<unsigned char>(base >> 1);
                // The low seven bits are reserved bits and the top of the 27 MHz extension, which
                // stays as it was.
                p[10] = static_cast<unsigned char>(((base & 1) << 7) | (p[10] & 0x7F));
            }
            payload = 5 + length;
        }
        // A PES header starts the payload: 00 00 01, a stream id, then its flags.
        if (!(control & 1) || !unitStart || pid == 0 || payload + 19 > kPacket) return;
        unsigned char* pes = p + payload;
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] < 0xBC) return;
        // 2 means a PTS alone, 3 a PTS followed by a DTS.
        const int stamps = pes[7] >> 6;
        if (stamps & 2) writeStamp(pes + 9, moved(readStamp(pes + 9), ticks));
        if (stamps == 3) writeStamp(pes + 14, moved(readStamp(pes + 14), ticks));
    });
}

std::map<int, int> payloadPacketsPerPid(const std::string& ts) {
    std::map<int, int> out;
    // eachPacket hands out writable packets, so a const string has to be copied first.
    std::string copy = ts;
    eachPacket(copy, [&](unsigned char* p) {
        if ((p[3] >> 4) & 1) ++out[((p[1] & 0x1F) << 8) | p[2]];
    });
    return out;
}

namespace {

// The seconds of AAC audio in ADTS frames of one PID's PES payloads, 0 when
// the PID carries none.
class AdtsCounter {
public:
    void add(const unsigned char* p) {
        const int control = (p[3] >> 4) & 3;
        if (!(control & 1)) return;
        size_t at = (control & 2) ? 5 + p[4] : 4;
        if (at >= kPacket) return;
        if (p[1] & 0x40) {
            // A new PES: skip its header.
            const unsigned char* pes = p + at;
            if (at + 9 > kPacket || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return;
            // Byte 8 holds the length of the optional header fields that follow the nine fixed
            // bytes.
            at += 9 + pes[8];
            if (at >= kPacket) return;
        }
        bytes_.append(reinterpret_cast<const char*>(p + at), kPacket - at);
    }
    double seconds() const {
        static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
        double total = 0;
        for (size_t at = 0; at + 7 <= bytes_.size();) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data() + at);
            // Parsing stops at the first bytes that are no ADTS header, so a PID with other
            // content counts as 0 seconds.
            if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return total;
            const size_t rate = (b[2] >> 2) & 0x0F;
            const size_t length = ((b[3] & 3u) << 11) | (size_t{b[4]} << 3) | (b[5] >> 5);
            // A length below the 7-byte header is invalid, and a zero would keep the loop from
            // moving on.
            if (rate >= std::size(rates) || length < 7) return total;
            // Each raw data block holds 1024 samples, so a one-block frame at 48 kHz adds about
            // 21.3 ms.
            total += 1024.0 * ((b[6] & 3) + 1) / rates[rate];
            at += length;
        }
        return total;
    }

private:
    std::string bytes_;
};

}  // namespace

bool LoopedSegments::load(const std::string& folder, size_t count, double segmentSeconds) {
    folder_ = folder;
    count_ = count;
    seconds_ = segmentSeconds;
    packetsPerLoop_.clear();
    std::map<int, AdtsCounter> audio;
    for (size_t k = 0; k < count; ++k) {
        auto data = core::files::readFile(folder + "/seg" + std::to_string(k) + ".ts");
        if (!data) return false;
        for (const auto& [pid, n] : payloadPacketsPerPid(*data)) packetsPerLoop_[pid] += n;
        eachPacket(*data, [&](unsigned char* p) { audio[((p[1] & 0x1F) << 8) | p[2]].add(p); });
    }
    // AAC frames rarely end where the pictures do: a loop lasts as long as the
    // longer of the two, so that no timestamp of the next loop falls before
    // one of this loop (the pictures get a gap of a few milliseconds).
    double loopSeconds = seconds_ * static_cast<double>(count_);
    for (const auto& [pid, counter] : audio) loopSeconds = std::max(loopSeconds, counter.seconds());
    // For example, 282 frames at 48 kHz last 6.016 s against 6 s of pictures, which makes a loop
    // about 541440 ticks.
    ticksPerLoop_ = static_cast<int64_t>(std::ceil(loopSeconds * 90000.0));
    return count > 0;
}

std::optional<std::string> LoopedSegments::segment(uint64_t k) const {
    if (count_ == 0) return std::nullopt;
    // With 6 source segments, k = 14 is seg2.ts in loop 2. Loop 0 is returned unchanged.
    const uint64_t loop = k / count_;
    auto data = core::files::readFile(folder_ + "/seg" + std::to_string(k % count_) + ".ts");
    if (!data || loop == 0) return data;
    std::map<int, int> counters;
    for (const auto& [pid, n] : packetsPerLoop_)
        counters[pid] = static_cast<int>((loop * static_cast<uint64_t>(n)) % 16);
    // The loop number is reduced before multiplying to keep the product within 64 bits.
    const int64_t ticks = (ticksPerLoop_ * static_cast<int64_t>(loop % (uint64_t{1} << 24))) % kWrap;
    shiftTransportStream(*data, ticks, counters);
    return data;
}

}  // namespace zvtest
