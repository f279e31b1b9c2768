#pragma once
// The network-status service: 0 not reachable, 1 mobile network, 2 Wi-Fi.
// Creating it starts the platform's watcher, which posts
// net::kNetworkReachabilityChangedNotification with itself as the object.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"

class ZVReachabilityUtilDelegate {
public:
    virtual ~ZVReachabilityUtilDelegate() = default;
    // Never called with equal values; always on the main queue.
    virtual void networkChanged(int newStatus, int oldStatus) {
        (void)newStatus;
        (void)oldStatus;
    }
};

class ZVReachabilityUtil {
public:
    enum Status : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    static ZVReachabilityUtil& sharedSingleton();
    // Drops the instance (its listeners with it); the next use creates a new one.
    static void resetForTests();

    // The queue is not used: listeners are always called on the main queue.
    // Listeners are held weakly and never removed.
    void addDelegate(std::weak_ptr<ZVReachabilityUtilDelegate> delegate,
                     core::dispatch::Queue* delegateQueue = nullptr);
    // The last status seen.
    int networkStatus() const { return status_.load(); }

    ~ZVReachabilityUtil();

private:
    ZVReachabilityUtil();
    void statusMayHaveChanged();

    std::atomic<int> status_{NotReachable};
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<ZVReachabilityUtilDelegate>> delegates_;
    core::NotificationCenter::Token observer_ = 0;
};
