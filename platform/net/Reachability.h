#pragma once
// Whether the network can be reached, derived from the interface state and
// kept current by a route-change watcher on the main run loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Interfaces.h"

namespace net {

// Posted on the main thread when the status changes; the object is the
// Reachability (net::Reachability*).
inline constexpr const char* kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

class Reachability {
public:
    enum Status : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    // The name under which a wired LAN counts as the home Wi-Fi network;
    // unset, a wired link is reachable but not Wi-Fi.
    static constexpr const char* kWiredHomeNetworkSetting = "net.wiredHomeNetwork";

    struct Network {
        int status = NotReachable;
        // The Wi-Fi network's name (or the wired home network's); empty off Wi-Fi.
        std::string name;
    };

    static Reachability& shared();

    int status() const;
    Network network() const;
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
    void setWifiSource(std::function<std::vector<WifiLink>()> source);
    void resetForTests();

    // What the interfaces give: an up, non-loopback interface with an address
    // makes the network reachable; it is Wi-Fi when that interface is
    // associated with a Wi-Fi network, or when a wired home network is named.
    static Network networkFor(const std::vector<InterfaceAddress>& interfaces, const std::vector<WifiLink>& wifi,
                              const std::string& wiredHomeNetwork = {});
    static int statusFor(const std::vector<InterfaceAddress>& interfaces, const std::vector<WifiLink>& wifi = {},
                         const std::string& wiredHomeNetwork = {}) {
        return networkFor(interfaces, wifi, wiredHomeNetwork).status;
    }

private:
    Reachability();
    ~Reachability();
    void notifyIfChanged(int before);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
