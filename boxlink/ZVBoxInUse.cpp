#include "boxlink/ZVBoxInUse.h"

#include <mutex>

#include "boxlink/ZVUdpUtil.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace {

std::mutex gMutex;
std::shared_ptr<ZVBoxInUse>& slot() {
    static std::shared_ptr<ZVBoxInUse> instance;
    return instance;
}

}  // namespace

std::shared_ptr<ZVBoxInUse> ZVBoxInUse::shared() {
    std::shared_ptr<ZVBoxInUse> made;
    {
        std::lock_guard lock(gMutex);
        if (slot()) return slot();
        made = slot() = std::make_shared<ZVBoxInUse>();
    }
    made->start(made);
    return made;
}

void ZVBoxInUse::resetForTests() {
    std::shared_ptr<ZVBoxInUse> old;
    {
        std::lock_guard lock(gMutex);
        old = std::move(slot());
    }
}

ZVBoxInUse::~ZVBoxInUse() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVBoxInUse::start(const std::weak_ptr<ZVBoxInUse>& self) {
    core::NotificationCenter::defaultCenter().addObserver(this, ZVUdpUtil::kServerMatched,
                                                          [self](const core::Notification& n) {
                                                              if (auto s = self.lock()) s->takeMatchReport(n);
                                                          });
}

void ZVBoxInUse::changed() { core::NotificationCenter::defaultCenter().post(kChangedNotification); }

bool ZVBoxInUse::linkRecordedThisRound(const std::string& ip) {
    for (const auto& d : ZVUdpUtil::sharedSingleton().arrDeviceInfoList())
        if (d && d->deviceHostIp == ip) return true;
    return false;
}

bool ZVBoxInUse::linkKnows(const std::string& ip) {
    const auto& paired = ZVUdpUtil::sharedSingleton().deviceConnectIP();
    return (paired && *paired == ip) || linkRecordedThisRound(ip);
}

void ZVBoxInUse::setAddress(Address ip) {
    if (ip && ip->empty()) ip.reset();
    address_ = std::move(ip);
    changed();
}

void ZVBoxInUse::takeMatchReport(const core::Notification& n) {
    const auto* result = core::infoGet<std::string>(n.userInfo, "result");
    if (result && *result == "YES") {
        const auto* ip = core::infoGet<std::string>(n.userInfo, "serverIP");
        if (!ip) return;
        // Only a box that really answered the link; a posted address alone
        // must not take the keys, texts and touches.
        if (!linkKnows(*ip)) {
            core::log::info("box in use: a match for a box the link has not found, ignored");
            return;
        }
        if (hasBox() && *address_ != *ip) {
            const auto& paired = ZVUdpUtil::sharedSingleton().deviceConnectIP();
            const bool newIsPaired = paired && *paired == *ip;
            const bool currentStillFound = linkRecordedThisRound(*address_) || (paired && *paired == *address_);
            // The first box of a round stays; only the stored pairing moves it.
            if (!newIsPaired && currentStillFound) return;
        }
        address_ = ip->empty() ? Address() : Address(*ip);
    } else {
        address_.reset();
    }
    changed();
}

void ZVBoxInUse::startDiscovery() {
    const double now = core::RunLoop::main().now();
    if (now - lastDiscovery_ < ZVUdpUtil::kReceiveWindow) return;
    lastDiscovery_ = now;
    ZVUdpUtil::sharedSingleton().matchServerRequest();
}
