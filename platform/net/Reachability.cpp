/*
 * Turns interface and Wi-Fi lists into a status and network name, and posts a notification when
 * the status changes. A netlink socket watched on the main run loop triggers refresh(), which
 * compares the new status with the last recorded one; the setters instead compare the status just
 * before and after their change. The state sits in Impl behind one mutex that is not recursive, so
 * status() and the sources are called with it released.
 */
#include "platform/net/Reachability.h"

#include <algorithm>
#include <mutex>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"

namespace net {

struct Reachability::Impl {
    mutable std::mutex mutex;
    std::optional<int> override;
    std::function<std::vector<InterfaceAddress>()> source;
    std::function<std::vector<WifiLink>()> wifiSource;
    // Baseline for refresh(), updated by each notifyIfChanged() and by startNotifier(); empty
    // until one of them has run.
    std::optional<int> lastStatus;
    int netlinkFd = -1;
    core::RunLoop::WatchId watch = 0;

    // The watch goes before the descriptor is closed, so the run loop isn't left watching a closed
    // number that the system could hand out again. Resetting both fields makes a second call do
    // nothing.
    void closeWatcher() {
        if (watch) core::RunLoop::main().unwatchFd(watch);
        watch = 0;
        if (netlinkFd >= 0) ::close(netlinkFd);
        netlinkFd = -1;
    }
};

Reachability::Reachability() : impl_(std::make_unique<Impl>()) {}

Reachability::~Reachability() { impl_->closeWatcher(); }

Reachability& Reachability::shared() {
    static Reachability* instance = new Reachability();  // outlives every static user
    return *instance;
}

Reachability::Network Reachability::networkFor(const std::vector<InterfaceAddress>& interfaces,
                                               const std::vector<WifiLink>& wifi, const std::string& wiredHomeNetwork) {
    Network network;
    for (const auto& a : interfaces) {
        if (!a.up || a.loopback || a.address.empty()) continue;
        // Aliases ("wlan0:1") belong to their interface.
        const std::string base = a.name.substr(0, a.name.find(':'));
        for (const auto& link : wifi)
            if (link.interface == base && !link.ssid.empty()) return Network{ReachableViaWiFi, link.ssid};
        // Provisional: the loop goes on, so an associated Wi-Fi link later in the list still wins.
        // With eth0 first and wlan0 joined to HomeNet second, the result is Wi-Fi, HomeNet.
        network.status = ReachableViaWWAN;
    }
    // The home name only lifts a link that is already up; with nothing reachable it has no effect.
    if (network.status != NotReachable && !wiredHomeNetwork.empty()) return Network{ReachableViaWiFi, wiredHomeNetwork};
    return network;
}

Reachability::Network Reachability::network() const {
    std::function<std::vector<InterfaceAddress>()> source;
    std::function<std::vector<WifiLink>()> wifiSource;
    std::optional<int> override;
    {
        // The sources are copied out and run after the lock is gone, so a slow one doesn't block
        // other callers and one that calls back into this object doesn't deadlock.
        std::lock_guard lock(impl_->mutex);
        override = impl_->override;
        source = impl_->source;
        wifiSource = impl_->wifiSource;
    }
    const std::vector<InterfaceAddress> interfaces = source ? source() : interfaceAddresses();
    const bool anyUp = std::any_of(interfaces.begin(), interfaces.end(),
                                   [](const InterfaceAddress& a) { return a.up && !a.loopback && !a.address.empty(); });
    // The kernel is asked only when there is a link to ask about.
    const std::vector<WifiLink> wifi = !anyUp ? std::vector<WifiLink>{} : wifiSource ? wifiSource() : wifiLinks();
    Network network = networkFor(interfaces, wifi, core::settings::text(kWiredHomeNetworkSetting));
    if (override) {
        // The override replaces the status but the name still comes from the interfaces, so a
        // Wi-Fi override over an unnamed wired link has an empty name.
        network.status = *override;
        if (*override != ReachableViaWiFi) network.name.clear();
    }
    return network;
}

int Reachability::status() const {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->override) return *impl_->override;
    }
    return network().status;
}

void Reachability::notifyIfChanged(int before) {
    int now = status();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->lastStatus = now;
    }
    // The lock is released by now, so an observer can call status() while being notified.
    if (now == before) return;
    auto post = [this] {
        core::NotificationCenter::defaultCenter().post(kNetworkReachabilityChangedNotification, this);
    };
    // Observers expect the main thread.
    if (core::RunLoop::main().isLoopThread()) post();
    else core::RunLoop::main().post(post);
}

void Reachability::refresh() {
    std::optional<int> last;
    {
        std::lock_guard lock(impl_->mutex);
        last = impl_->lastStatus;
    }
    // With no baseline yet, the current status serves as one, so a first refresh records it and
    // normally posts nothing.
    notifyIfChanged(last ? *last : status());
}

void Reachability::startNotifier() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->watch) return;
    }
    {
        int current = status();
        std::lock_guard lock(impl_->mutex);
        impl_->lastStatus = current;
    }
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return;
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    auto watch = core::RunLoop::main().watchFd(fd, core::RunLoop::Readable, [this](int watched, int) {
        // The messages only say that something changed; the interfaces are re-read whole.
        char buf[8192];
        // The socket is non-blocking, so the loop ends once the queue is empty, and a burst of
        // messages costs one re-read.
        while (::recv(watched, buf, sizeof buf, 0) > 0) {
        }
        refresh();
    });
    std::lock_guard lock(impl_->mutex);
    impl_->netlinkFd = fd;
    impl_->watch = watch;
}

void Reachability::stopNotifier() {
    std::lock_guard lock(impl_->mutex);
    impl_->closeWatcher();
}

void Reachability::setStatusOverride(std::optional<int> status) {
    int before = this->status();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->override = status;
    }
    notifyIfChanged(before);
}

void Reachability::setInterfaceSource(std::function<std::vector<InterfaceAddress>()> source) {
    int before = status();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->source = std::move(source);
    }
    notifyIfChanged(before);
}

void Reachability::setWifiSource(std::function<std::vector<WifiLink>()> source) {
    int before = status();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->wifiSource = std::move(source);
    }
    notifyIfChanged(before);
}

void Reachability::resetForTests() {
    std::lock_guard lock(impl_->mutex);
    impl_->closeWatcher();
    impl_->override.reset();
    impl_->source = nullptr;
    impl_->wifiSource = nullptr;
    impl_->lastStatus.reset();
}

}  // namespace net
