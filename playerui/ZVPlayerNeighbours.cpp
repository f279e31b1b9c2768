/*
 * Keeps one process-wide set of hooks and sends the player's requests through it. Each operation
 * takes a copy while the lock is held and calls the hook after the lock is released, so a hook may
 * itself call install or reset without deadlock. A replaced set still serves a call that copied it
 * earlier. Where a hook is empty, the operation falls back to doing nothing, a null result, the
 * delegate's dialog or a placeholder screen.
 */
#include "playerui/ZVPlayerNeighbours.h"

#include <mutex>

#include "liveui/ZVNeighbourScreens.h"
#include "platform/core/Log.h"
#include "shell/ZVAppDelegate.h"

namespace {

// Installed at start-up and by tests; read under a lock all the same.
std::mutex& neighboursMutex() {
    static std::mutex m;
    return m;
}

// Built on first use, so start-up code can call in without depending on static initialisation
// order. Touch it only with neighboursMutex held.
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

ZVPlayerNeighbours::Controller ZVPlayerNeighbours::makeRemoteController() {
    auto n = installed();
    return n.remoteController ? n.remoteController() : nullptr;
}
