/*
 * Picks a variant by screen and bit rate, measures the link, and moves the choice as the measure
 * changes. chooseVariant() is the stateless rule; VariantSwitcher calls it with a share of the
 * current estimate in place of the throughput limit. ThroughputEstimate supplies that figure, and
 * SharedThroughput puts a lock around one. The switcher has no lock of its own.
 */
#include "platform/media/VariantChoice.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace media {

namespace {

bool fitsScreen(const HlsVariant& v, const VariantLimits& l) {
    // An unknown size on either side counts as fitting, so a variant without a resolution is never
    // ruled out here.
    if (l.screenWidth <= 0 || l.screenHeight <= 0 || v.width <= 0 || v.height <= 0) return true;
    // The picture is turned with the screen: long side to long side.
    int vLong = std::max(v.width, v.height), vShort = std::min(v.width, v.height);
    // A 750x1334 screen takes 1280x720, as 1280 is within 1334 and 720 within 750, but not
    // 1920x1080.
    int sLong = std::max(l.screenWidth, l.screenHeight), sShort = std::min(l.screenWidth, l.screenHeight);
    return vLong <= sLong && vShort <= sShort;
}

// Widened before multiplying, so large sizes do not overflow an int.
long long area(const HlsVariant& v) { return static_cast<long long>(v.width) * v.height; }

}  // namespace

size_t chooseVariant(const std::vector<HlsVariant>& variants, const VariantLimits& limits) {
    if (variants.empty()) return 0;
    std::vector<size_t> weighed;
    for (size_t i = 0; i < variants.size(); ++i)
        if (fitsScreen(variants[i], limits)) weighed.push_back(i);
    if (weighed.empty()) {
        long long smallest = area(variants[0]);
        for (const auto& v : variants) smallest = std::min(smallest, area(v));
        for (size_t i = 0; i < variants.size(); ++i)
            if (area(variants[i]) == smallest) weighed.push_back(i);
    }
    double budget = INFINITY;
    if (limits.throughput > 0) budget = limits.throughput;
    if (limits.maxBitrate > 0) budget = std::min(budget, limits.maxBitrate);
    size_t best = weighed[0];
    for (size_t i : weighed) {
        double bw = static_cast<double>(variants[i].bandwidth);
        double have = static_cast<double>(variants[best].bandwidth);
        bool fits = bw <= budget, bestFits = have <= budget;
        // A variant within the budget beats one above it; two within it compare by the higher
        // bandwidth, two above it by the lower. Strict comparisons keep the first listed on a tie.
        // With a budget of 2400000, 1000000 beats both 400000 and 2500000.
        if (fits ? (!bestFits || bw > have) : (!bestFits && bw < have)) best = i;
    }
    return best;
}

void ThroughputEstimate::add(double bytes, double seconds) {
    // Written as a negation so that NaN bytes are refused too; one NaN would stay in the sums for
    // good.
    if (!(bytes > 0) || !std::isfinite(bytes) || !std::isfinite(seconds) || seconds < 0) return;
    // A transfer served from a buffer takes no measurable time: a millisecond
    // keeps it from reading as an infinite rate.
    seconds = std::max(seconds, 1e-3);
    // Both sums fade alike, so the ratio weighs by size: 125000 bytes in 1 s, then 1000 bytes in 1
    // ms, leave 76000 bytes over 0.601 s, about 1.01 Mbit/s.
    bytes_ = bytes_ * kKeep + bytes;
    seconds_ = seconds_ * kKeep + seconds;
    ++samples_;
}

double ThroughputEstimate::bitsPerSecond() const { return seconds_ > 0 ? 8 * bytes_ / seconds_ : 0; }

void SharedThroughput::add(double bytes, double seconds) {
    std::lock_guard lock(m_);
    e_.add(bytes, seconds);
}

ThroughputEstimate SharedThroughput::get() const {
    std::lock_guard lock(m_);
    // Returns a copy made under the lock, so its sums belong to the same transfers.
    return e_;
}

// broken_ is sized from the member, as the parameter has been moved from by then; this relies on
// variants_ being declared before it.
VariantSwitcher::VariantSwitcher(std::vector<HlsVariant> variants, VariantLimits limits, size_t current)
    : variants_(std::move(variants)), limits_(limits), current_(current), broken_(variants_.size(), false) {
    limits_.throughput = 0;
}

size_t VariantSwitcher::choose(double throughput) const {
    VariantLimits l = limits_;
    // No estimate is no bound: a zero would read as "anything goes".
    l.throughput = std::max(throughput, 1.0);
    std::vector<HlsVariant> usable;
    std::vector<size_t> index;
    // The current variant stays in even when marked broken, so a valid current_ keeps the list
    // from being empty.
    for (size_t i = 0; i < variants_.size(); ++i)
        if (i == current_ || !broken_[i]) {
            usable.push_back(variants_[i]);
            index.push_back(i);
        }
    // The choice is a position in the filtered list; index turns it back into one in variants_.
    return index[chooseVariant(usable, l)];
}

size_t VariantSwitcher::next(double bitsPerSecond) {
    if (current_ >= variants_.size() || !(bitsPerSecond > 0)) return current_;
    const double now = static_cast<double>(variants_[current_].bandwidth);
    size_t safe = choose(bitsPerSecond * kSafeShare);
    // At an estimate of 4 Mbit/s the safe share is 3.2: a 5 Mbit/s variant steps down at once, a
    // 2.5 Mbit/s one stays.
    if (now > bitsPerSecond * kSafeShare) {
        above_ = 0;
        // Down to what the estimate carries, or else the lowest there is.
        if (static_cast<double>(variants_[safe].bandwidth) < now) current_ = safe;
        return current_;
    }
    size_t up = choose(bitsPerSecond * kUpShare);
    if (static_cast<double>(variants_[up].bandwidth) > now) {
        // The run counts transfers that allow something higher, not one particular variant; the
        // move goes to whatever the last of them allows. The gap between the two shares keeps a
        // small dip from undoing it.
        if (++above_ >= kUpTransfers) {
            above_ = 0;
            current_ = up;
        }
    } else {
        above_ = 0;
    }
    return current_;
}

void VariantSwitcher::setCurrent(size_t index) {
    if (index < variants_.size()) current_ = index;
    // The run was counted against the old variant, so it starts over, even when the index is out
    // of range and ignored.
    above_ = 0;
}

void VariantSwitcher::setBroken(size_t index) {
    // The mark lasts as long as the switcher, and current_ does not change here: after a failed
    // move the caller sets it back with setCurrent().
    if (index < broken_.size()) broken_[index] = true;
}

}  // namespace media
