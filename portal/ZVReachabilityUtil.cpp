/*
 * Keeps one shared object that turns the platform watcher's notifications into networkChanged
 * calls. A notification only prompts a fresh read of the status, and listeners hear of it only
 * when the value differs from the last one stored.
 */
#include "portal/ZVReachabilityUtil.h"

#include "platform/net/Reachability.h"

namespace {
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<ZVReachabilityUtil>& instance() {
    static std::unique_ptr<ZVReachabilityUtil> p;
    return p;
}
}  // namespace

ZVReachabilityUtil& ZVReachabilityUtil::sharedSingleton() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    // Created under the lock, so two threads asking at once get the same instance.
    if (!instance()) instance().reset(new ZVReachabilityUtil());
    return *instance();
}

void ZVReachabilityUtil::resetForTests() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    instance().reset();
}

ZVReachabilityUtil::ZVReachabilityUtil() {
    auto& watcher = net::Reachability::shared();
    status_ = watcher.status();
    observer_ = core::NotificationCenter::defaultCenter().addObserver(
        this, net::kNetworkReachabilityChangedNotification,
        [this](const core::Notification&) { statusMayHaveChanged(); });
    watcher.startNotifier();
}

ZVReachabilityUtil::~ZVReachabilityUtil() { core::NotificationCenter::defaultCenter().removeObserver(observer_); }

void ZVReachabilityUtil::addDelegate(std::weak_ptr<ZVReachabilityUtilDelegate> delegate, core::dispatch::Queue*) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegates_.push_back(std::move(delegate));
}

void ZVReachabilityUtil::statusMayHaveChanged() {
    const int now = net::Reachability::shared().status();
    // Storing and fetching in one atomic step means that two overlapping notifications cannot both
    // report the same change.
    const int before = status_.exchange(now);
    if (before == now) return;
    std::vector<std::weak_ptr<ZVReachabilityUtilDelegate>> listeners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the callbacks run without the lock; a listener may then call addDelegate
        // without deadlocking.
        listeners = delegates_;
    }
    auto tell = [listeners, now, before] {
        for (const auto& weak : listeners)
            if (auto d = weak.lock()) d->networkChanged(now, before);
    };
    if (core::dispatch::isMainThread()) tell();
    else core::dispatch::main().async(tell);
}
