#pragma once
// Whether the network can be reached, derived from the interface state and
// kept current by a route-change watcher on the main run loop.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/Interfaces.h"

namespace net {

// Posted on the main thread when the status changes; the object is the
// Reachability (net::Reachability*).
inline constexpr const char* kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

class Reachability {
public:
    enum Status : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static Reachability& shared();

    int status() const;
    bool isReachable() const { return status() != NotReachable; }

    // Watches interface changes on the main run loop; safe to call again.
    void startNotifier();
    void stopNotifier();
    // Re-reads the interfaces now; posts the notification on a change.
    void refresh();

    // For tests: a fixed status (nullopt: back to the interfaces), and the
    // source of the interface list. Both post the notification on a change.
    void setStatusOverride(std::optional<int> status);
    void setInterfaceSource(std::function<std::vector<InterfaceAddress>()> source);
    void resetForTests();

    // The status an interface list gives: any up, non-loopback interface with
    // an address counts as Wi-Fi.
    static int statusFor(const std::vector<InterfaceAddress>& interfaces);

private:
    Reachability();
    ~Reachability();
    void notifyIfChanged(int before);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
