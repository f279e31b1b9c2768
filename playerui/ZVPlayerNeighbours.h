#pragma once
// What the player screen needs of screens and services that sit above it:
// the switch-screen coordinator's seat for the engine, the
// login dialog, the purchase screen and the remote-control screen (the
// advert service's lists have their own seam, ZVPlayerAdSource). The
// application installs the members at start-up; a member left empty has the
// fallback its operation names, so every road that reaches it can be walked.
// Main thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

class ZVVideoPlayer;

struct ZVPlayerNeighbours {
    using Controller = std::shared_ptr<ui::ViewController>;

    // The switch-screen coordinator's seat (setPlayer:, player). Not
    // installed: it holds nothing.
    std::function<void(const std::shared_ptr<ZVVideoPlayer>&)> setPlayer;
    std::function<std::shared_ptr<ZVVideoPlayer>()> player;

    // The login dialog (with its register button). Not installed: the app
    // delegate's login dialog, or a logged no-op while that is unset too.
    std::function<void()> showLoginNotifyView;

    // The purchase screen for a programme or channel identifier; the caller
    // presents it. Not installed: liveui's purchase placeholder.
    std::function<Controller(const std::string& programId)> purchaseWithProgramID;

    // The remote-control screen. Not installed: no controller. The box it
    // drives is boxlink/ZVBoxInUse.
    std::function<Controller()> remoteController;

    static void install(ZVPlayerNeighbours neighbours);
    static void reset();
    // A copy of what is installed.
    static ZVPlayerNeighbours installed();

    // Each runs the installed member or its fallback.
    static void seatPlayer(const std::shared_ptr<ZVVideoPlayer>& engine);
    static std::shared_ptr<ZVVideoPlayer> seatedPlayer();
    static void showLogin();
    static Controller makePurchase(const std::string& programId);
    static Controller makeRemoteController();
};
