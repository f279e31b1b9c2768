/*
 * Sorts URL-loading errors into kinds, asking a probe where the kind depends on more than the
 * code: the portal address for a timeout, the network for a failed connection. Each probe has a
 * replaceable slot, both guarded by one mutex, and an empty slot falls back to a built-in check.
 * Other codes give None.
 */
#include "foundation/ZVErrorUtil.h"

#include <mutex>
#include <string>

#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"

namespace {

std::mutex& probeMutex() {
    static std::mutex m;
    return m;
}
std::function<bool()>& hostProbe() {
    static std::function<bool()> probe;
    return probe;
}
std::function<bool()>& reachProbe() {
    static std::function<bool()> probe;
    return probe;
}

bool defaultIsDefaultHost() {
    const std::string defaultAddress = core::settings::text("portal.defaultAddress", "");
    // With no address in use recorded, the lookup returns the default address itself and the
    // comparison holds.
    return core::settings::text("portal.addressInUse", defaultAddress) == defaultAddress;
}

bool defaultIsReachable() { return net::Reachability::shared().isReachable(); }

bool ask(std::function<bool()>& slot, bool (*fallback)()) {
    std::function<bool()> probe;
    {
        // The probe is copied under the lock but called after its release, so a probe may install
        // another one without deadlock and a slow one doesn't block other threads.
        std::lock_guard lock(probeMutex());
        probe = slot;
    }
    return probe ? probe() : fallback();
}

}  // namespace

int ZVErrorUtil::handleNSError(const core::Error* error) {
    if (!error || error->domain != core::kURLErrorDomain) return None;
    switch (error->code) {
    case core::urlerror::TimedOut: return ask(hostProbe(), defaultIsDefaultHost) ? TimedOutOnDefaultPortal : TimedOut;
    case core::urlerror::CannotConnectToHost:
        return ask(reachProbe(), defaultIsReachable) ? CannotConnectOnline : CannotConnectOffline;
    default: return None;
    }
}

void ZVErrorUtil::setPortalHostProbe(std::function<bool()> isDefaultHost) {
    std::lock_guard lock(probeMutex());
    hostProbe() = std::move(isDefaultHost);
}

void ZVErrorUtil::setReachabilityProbe(std::function<bool()> isReachable) {
    std::lock_guard lock(probeMutex());
    reachProbe() = std::move(isReachable);
}
