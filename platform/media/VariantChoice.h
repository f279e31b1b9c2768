#pragma once
// Which variant of a multi-variant programme plays: the screen and the
// throughput the segment transfers measure choose it at the open, and the
// measure moves it up or down at segment edges while it plays.
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/media/HlsPlaylist.h"

namespace media {

struct VariantLimits {
    // The picture area in pixels (either orientation); 0: no bound.
    int screenWidth = 0, screenHeight = 0;
    // Bits a second the link is taken to carry; 0: no bound.
    double throughput = 0;
    // Bits a second no variant may exceed (the setting); 0: no bound.
    double maxBitrate = 0;
};

// The highest BANDWIDTH among the variants whose RESOLUTION fits the screen
// (a variant naming none fits any) that fits both the throughput and the
// bound; when none fits them, the lowest such variant; when no variant fits
// the screen, the smallest pictures are the ones weighed. Of equal
// bandwidths the first listed. 0 for an empty list.
size_t chooseVariant(const std::vector<HlsVariant>& variants, const VariantLimits& limits);

// The throughput the segment transfers show: each adds its bytes and the
// seconds it spent receiving them (never the time the reader was held back
// by full queues), and the estimate is the ratio of their moving sums, so
// that a big transfer weighs more than a small one and old ones fade.
class ThroughputEstimate {
public:
    // The share of the sums each new transfer leaves standing.
    static constexpr double kKeep = 0.6;

    void add(double bytes, double seconds);
    bool known() const { return samples_ > 0; }
    // Bits a second; 0 while nothing was measured.
    double bitsPerSecond() const;
    int samples() const { return samples_; }

private:
    double bytes_ = 0, seconds_ = 0;
    int samples_ = 0;
};

// The estimate of one backend, shared by its sessions (the next programme
// starts from what the last one measured). Any thread.
class SharedThroughput {
public:
    void add(double bytes, double seconds);
    ThroughputEstimate get() const;

private:
    mutable std::mutex m_;
    ThroughputEstimate e_;
};

// The variant a playback moves to as the estimate changes, with hysteresis:
// down as soon as the current variant's bandwidth is above the estimate's
// safe share, up only when the estimate has stayed clearly above the next
// higher variant for a few transfers in a row.
class VariantSwitcher {
public:
    // A variant is kept while its bandwidth is within this share of the estimate.
    static constexpr double kSafeShare = 0.8;
    // A higher one is taken once it is within this share...
    static constexpr double kUpShare = 0.6;
    // ...for this many transfers in a row.
    static constexpr int kUpTransfers = 3;

    // `limits.throughput` is ignored: the estimate takes its place.
    VariantSwitcher(std::vector<HlsVariant> variants, VariantLimits limits, size_t current);
    // After a transfer, with the estimate it left: the variant to play from
    // the next segment edge (the current one when nothing changes).
    size_t next(double bitsPerSecond);
    size_t current() const { return current_; }
    // The playback moved (or fell back) to this variant.
    void setCurrent(size_t index);
    // A variant that could not be opened is not chosen again.
    void setBroken(size_t index);
    const std::vector<HlsVariant>& variants() const { return variants_; }

private:
    size_t choose(double throughput) const;

    std::vector<HlsVariant> variants_;
    VariantLimits limits_;
    size_t current_ = 0;
    int above_ = 0;
    std::vector<bool> broken_;
};

}  // namespace media
