#include "platform/net/Reachability.h"

#include <mutex>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

namespace net {

struct Reachability::Impl {
    mutable std::mutex mutex;
    std::optional<int> override;
    std::function<std::vector<InterfaceAddress>()> source;
    std::optional<int> lastStatus;
    int netlinkFd = -1;
    core::RunLoop::WatchId watch = 0;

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

int Reachability::statusFor(const std::vector<InterfaceAddress>& interfaces) {
    for (const auto& a : interfaces)
        if (a.up && !a.loopback && !a.address.empty()) return ReachableViaWiFi;
    return NotReachable;
}

int Reachability::status() const {
    std::function<std::vector<InterfaceAddress>()> source;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->override) return *impl_->override;
        source = impl_->source;
    }
    return statusFor(source ? source() : interfaceAddresses());
}

void Reachability::notifyIfChanged(int before) {
    int now = status();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->lastStatus = now;
    }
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

void Reachability::resetForTests() {
    std::lock_guard lock(impl_->mutex);
    impl_->closeWatcher();
    impl_->override.reset();
    impl_->source = nullptr;
    impl_->lastStatus.reset();
}

}  // namespace net
