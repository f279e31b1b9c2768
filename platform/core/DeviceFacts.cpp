/*
 * Keeps one process-wide set of device facts behind a mutex and hands out copies of it. The vendor
 * identifier is filled in lazily: a device() call that finds it empty loads it from disk or
 * creates it, and later calls reuse it until setDevice() replaces the whole set. Versions are
 * compared as lists of integers, not as text.
 */
#include "platform/core/DeviceFacts.h"

#include <openssl/rand.h>

#include <mutex>
#include <random>

#include "platform/core/FileLocations.h"
#include "platform/core/Text.h"

namespace core {

namespace {

struct State {
    std::mutex mutex;
    DeviceFacts facts;
};

State& state() {
    static State s;
    return s;
}

bool looksLikeUuid(std::string_view s) {
    return text::matchesWhole(s, "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
}

std::string persistedVendorId() {
    std::string path = files::privateDir() + "/vendor-id";
    if (auto stored = files::readFile(path)) {
        std::string id = text::trim(*stored);
        // Anything that is not a UUID falls through, so a damaged file is overwritten with a new
        // identifier.
        if (looksLikeUuid(id)) return id;
    }
    std::string id = makeUuid();
    files::writeFileAtomic(path, id, 0600);
    return id;
}

std::vector<long long> versionParts(std::string_view v) {
    std::vector<long long> parts;
    for (const auto& piece : text::split(v, ".")) parts.push_back(text::integerValue(piece));
    while (!parts.empty() && parts.back() == 0) parts.pop_back();
    return parts;
}

}  // namespace

std::string makeUuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device rd;
        for (auto& x : b) x = static_cast<unsigned char>(rd());
    }
    // The high half of byte 6 becomes 4, the version digit: 0xAB turns into 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // The top two bits become 10, so the fourth group starts with 8, 9, A or B.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::string h = text::hex(std::string_view(reinterpret_cast<const char*>(b), sizeof b), true);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20, 12);
}

DeviceFacts device() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Filled under the lock, so two threads asking first cannot each create a different
    // identifier.
    if (s.facts.vendorIdentifier.empty()) s.facts.vendorIdentifier = persistedVendorId();
    return s.facts;
}

std::string deviceLanguage() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.facts.language;
}

void setDevice(DeviceFacts facts) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.facts = std::move(facts);
}

void resetDevice() { setDevice(DeviceFacts{}); }

bool isPad() { return device().idiom == "pad"; }

int compareVersions(std::string_view a, std::string_view b) {
    auto pa = versionParts(a), pb = versionParts(b);
    size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        long long x = i < pa.size() ? pa[i] : 0;
        long long y = i < pb.size() ? pb[i] : 0;
        // The first differing part decides: for "7.1.2" and "7.1.10", 2 < 10 gives -1.
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

int compareSystemVersion(std::string_view version) { return compareVersions(device().systemVersion, version); }

}  // namespace core
