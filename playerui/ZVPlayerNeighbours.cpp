#include "playerui/ZVPlayerNeighbours.h"

#include <mutex>

#include "liveui/ZVNeighbourScreens.h"
#include "platform/core/Log.h"
#include "shell/ZVAppDelegate.h"

namespace {

// The advert lists are asked from global queues, so the members are read under a lock.
std::mutex& neighboursMutex() {
    static std::mutex m;
    return m;
}

ZVPlayerNeighbours& stored() {
    static ZVPlayerNeighbours n;
    return n;
}

}  // namespace

void ZVPlayerNeighbours::install(ZVPlayerNeighbours neighbours) {
    std::lock_guard lock(neighboursMutex());
    stored() = std::move(neighbours);
}

void ZVPlayerNeighbours::reset() { install({}); }

ZVPlayerNeighbours ZVPlayerNeighbours::installed() {
    std::lock_guard lock(neighboursMutex());
    return stored();
}

void ZVPlayerNeighbours::seatPlayer(const std::shared_ptr<ZVVideoPlayer>& engine) {
    auto n = installed();
    if (n.setPlayer) n.setPlayer(engine);
}

std::shared_ptr<ZVVideoPlayer> ZVPlayerNeighbours::seatedPlayer() {
    auto n = installed();
    return n.player ? n.player() : nullptr;
}

void ZVPlayerNeighbours::showLogin() {
    auto n = installed();
    if (n.showLoginNotifyView) return n.showLoginNotifyView();
    auto delegate = ZVAppDelegate::sharedSingleton();
    if (delegate && delegate->services().showLoginDialog) return delegate->services().showLoginDialog(true);
    core::log::info("player: login dialog asked for; none is installed");
}

ZVPlayerNeighbours::Controller ZVPlayerNeighbours::makePurchase(const std::string& programId) {
    auto n = installed();
    if (n.purchaseWithProgramID) return n.purchaseWithProgramID(programId);
    return ZVNeighbourScreens::makePurchaseWithProgramID(programId);
}

bool ZVPlayerNeighbours::gotVideoAd() {
    auto n = installed();
    return n.isGotVideoAd ? n.isGotVideoAd() : false;
}

ZVPlayerNeighbours::AdList ZVPlayerNeighbours::adPlayerBeginList() {
    auto n = installed();
    return n.getAdPlayerBeginList ? n.getAdPlayerBeginList() : std::nullopt;
}

ZVPlayerNeighbours::AdList ZVPlayerNeighbours::adPlayerPauseList() {
    auto n = installed();
    return n.getAdPlayerPauseList ? n.getAdPlayerPauseList() : std::nullopt;
}

ZVPlayerNeighbours::AdList ZVPlayerNeighbours::videoAdPlayerBeginList() {
    auto n = installed();
    return n.getVideoAdPlayerBeginList ? n.getVideoAdPlayerBeginList() : std::nullopt;
}

ZVPlayerNeighbours::AdList ZVPlayerNeighbours::adListWithChannelId(const std::string& channelId,
                                                                   const std::string& type) {
    auto n = installed();
    return n.getAdvertisementListWithChannelId ? n.getAdvertisementListWithChannelId(channelId, type) : std::nullopt;
}

ZVPlayerNeighbours::AdList ZVPlayerNeighbours::adListWithColumnId(const std::string& columnId,
                                                                  const std::string& type) {
    auto n = installed();
    return n.getAdvertisementListWithColumnId ? n.getAdvertisementListWithColumnId(columnId, type) : std::nullopt;
}

ZVPlayerNeighbours::AdList ZVPlayerNeighbours::adListWithAbsTime(const std::string& absTime,
                                                                 const std::string& channelId,
                                                                 const std::string& type) {
    auto n = installed();
    return n.getAdvertisementListWithAbsTime ? n.getAdvertisementListWithAbsTime(absTime, channelId, type)
                                             : std::nullopt;
}

ZVPlayerNeighbours::Controller ZVPlayerNeighbours::makeRemoteController() {
    auto n = installed();
    return n.remoteController ? n.remoteController() : nullptr;
}

std::string ZVPlayerNeighbours::remoteDeviceConnectIP() {
    auto n = installed();
    return n.deviecConnectIP ? n.deviecConnectIP() : std::string();
}

void ZVPlayerNeighbours::setRemoteDeviceConnectIP(const std::string& ip) {
    auto n = installed();
    if (n.setDeviecConnectIP) n.setDeviecConnectIP(ip);
}
