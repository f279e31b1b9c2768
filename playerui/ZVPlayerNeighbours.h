#pragma once
// What the player screen needs of screens and services that sit above it or
// are not built yet: the switch-screen coordinator's seat for the engine, the
// login dialog, the purchase screen, the advert service's player lists and the
// remote-control screen. The application installs the members at start-up;
// a member left empty has the fallback its operation names, so every road
// that reaches it can be walked. Main thread, except the advert lists, which
// are synchronous and asked from a global queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ZVAdvertisement.h"
#include "platform/ui/ViewController.h"

class ZVVideoPlayer;

struct ZVPlayerNeighbours {
    using Controller = std::shared_ptr<ui::ViewController>;
    using AdList = std::optional<std::vector<ZVAdvertisementPtr>>;

    // The switch-screen coordinator's seat (setPlayer:, player). Not
    // installed: the seat is kept here, so the screen's rules still hold.
    std::function<void(const std::shared_ptr<ZVVideoPlayer>&)> setPlayer;
    std::function<std::shared_ptr<ZVVideoPlayer>()> player;

    // The login dialog (with its register button). Not installed: the app
    // delegate's login dialog, or a logged no-op while that is unset too.
    std::function<void()> showLoginNotifyView;

    // The purchase screen for a programme or channel identifier; the caller
    // presents it. Not installed: liveui's purchase placeholder.
    std::function<Controller(const std::string& programId)> purchaseWithProgramID;

    // The advert service's player operations. Not installed: no video advert,
    // no lists, so every advert slot ends at once and play starts.
    std::function<bool()> isGotVideoAd;
    std::function<AdList()> getAdPlayerBeginList;
    std::function<AdList()> getAdPlayerPauseList;
    std::function<AdList()> getVideoAdPlayerBeginList;
    std::function<AdList(const std::string& channelId, const std::string& type)> getAdvertisementListWithChannelId;
    std::function<AdList(const std::string& columnId, const std::string& type)> getAdvertisementListWithColumnId;
    std::function<AdList(const std::string& absTime, const std::string& channelId, const std::string& type)>
        getAdvertisementListWithAbsTime;

    // The remote-control screen: its controller and the box address it uses.
    // Not installed: no controller, no address.
    std::function<Controller()> remoteController;
    std::function<std::string()> deviecConnectIP;
    std::function<void(const std::string&)> setDeviecConnectIP;

    static void install(ZVPlayerNeighbours neighbours);
    static void reset();
    // A copy of what is installed.
    static ZVPlayerNeighbours installed();

    // Each runs the installed member or its fallback.
    static void seatPlayer(const std::shared_ptr<ZVVideoPlayer>& engine);
    static std::shared_ptr<ZVVideoPlayer> seatedPlayer();
    static void showLogin();
    static Controller makePurchase(const std::string& programId);
    static bool gotVideoAd();
    static AdList adPlayerBeginList();
    static AdList adPlayerPauseList();
    static AdList videoAdPlayerBeginList();
    static AdList adListWithChannelId(const std::string& channelId, const std::string& type);
    static AdList adListWithColumnId(const std::string& columnId, const std::string& type);
    static AdList adListWithAbsTime(const std::string& absTime, const std::string& channelId, const std::string& type);
    static Controller makeRemoteController();
    static std::string remoteDeviceConnectIP();
    static void setRemoteDeviceConnectIP(const std::string& ip);
};
