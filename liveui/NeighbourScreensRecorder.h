/*
 * Constructing a recorder installs fake screen factories in ZVNeighbourScreens, and destroying it
 * resets them. Most factories write one text line to calls and hand out a named controller; the
 * player factory hands out a Player that writes back into the recorder. A test keeps the recorder
 * alive while it drives the screens, then reads calls for the overall order and player for the
 * full arguments of the player calls.
 */
#pragma once
// For tests: neighbour screens that log every call with its arguments and
// presenter, in order. The screens they hand out are plain controllers.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "liveui/ZVNeighbourScreens.h"
#include "platform/ui/ViewController.h"

namespace zvtest {

class NeighbourScreensRecorder {
public:
    // One record shape serves all player calls: a call fills only the fields it has arguments for
    // and the rest keep their defaults. Check call first, since seconds holds the seconds argument
    // of a live call but the begin time of a vod call.
    struct PlayerEntry {
        std::string call;
        ZVLiveInfoWithCurrentEpgPtr live;
        double seconds = 0;
        ZVLiveInfoPtr channel;
        ZVEpgPtr epg;
        std::optional<double> date;
        std::vector<std::shared_ptr<ZVVodItem>> items;
        long long offset = 0;
        ZVVodInfoPtr info;
        std::shared_ptr<ui::ViewController> presenting;
        std::shared_ptr<ui::ViewController> screen;
    };

    // A named plain controller, so tests can tell the screens apart.
    class Screen : public ui::ViewController {
    public:
        explicit Screen(std::string name) : name(std::move(name)) {}
        std::string name;
    };

    // Holds a plain pointer to the recorder, so a Player must not be called once its recorder is
    // gone.
    class Player final : public ZVPlayerScreen {
    public:
        explicit Player(NeighbourScreensRecorder* log) : log_(log), screen_(ui::create<Screen>("player")) {}
        std::shared_ptr<ui::ViewController> controller() override { return screen_; }
        void setiPhonePlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& live, double seconds,
                                                   const std::shared_ptr<ui::ViewController>& presenting) override {
            PlayerEntry e;
            e.call = "live";
            e.live = live;
            e.seconds = seconds;
            e.presenting = presenting;
            add(std::move(e));
        }
        void setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(
            const ZVLiveInfoPtr& channel, const ZVEpgPtr& epg, std::optional<double> date,
            const std::shared_ptr<ui::ViewController>& presenting) override {
            PlayerEntry e;
            e.call = "playback";
            e.channel = channel;
            e.epg = epg;
            e.date = date;
            e.presenting = presenting;
            add(std::move(e));
        }
        void setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
            const std::vector<std::shared_ptr<ZVVodItem>>& items, long long offset, double begin,
            const ZVVodInfoPtr& info, const std::shared_ptr<ui::ViewController>& presenting) override {
            PlayerEntry e;
            e.call = "vod";
            e.items = items;
            e.offset = offset;
            e.seconds = begin;
            e.info = info;
            e.presenting = presenting;
            add(std::move(e));
        }
        void hitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) override {
            PlayerEntry e;
            e.call = "timeMove";
            e.epg = epg;
            add(std::move(e));
        }

    private:
        // Stamps this player's own controller on the entry, then logs it in full in player and by
        // name in calls. The name is read back from the stored entry because e has been moved from
        // by then.
        void add(PlayerEntry e) {
            e.screen = screen_;
            log_->player.push_back(std::move(e));
            log_->calls.push_back(log_->player.back().call);
        }
        NeighbourScreensRecorder* log_;
        std::shared_ptr<Screen> screen_;
    };

    NeighbourScreensRecorder() { ZVNeighbourScreens::install(screens()); }
    ~NeighbourScreensRecorder() { ZVNeighbourScreens::reset(); }
    // Copying is off because the installed factories hold this object's address, and a copy's
    // destructor would reset the screens while the first recorder is still in use.
    NeighbourScreensRecorder(const NeighbourScreensRecorder&) = delete;
    NeighbourScreensRecorder& operator=(const NeighbourScreensRecorder&) = delete;

    ZVNeighbourScreens screens() {
        ZVNeighbourScreens s;
        // Each opening makes a new Player with its own controller, so entries from separate
        // openings differ in screen.
        s.playerScreen = [this] {
            calls.push_back("playerScreen");
            return std::make_shared<Player>(this);
        };
        s.vodDetail = [this](const std::string& id) { return screen("vodDetail " + id); };
        s.mediaLibrary = [this] { return screen("mediaLibrary"); };
        s.purchaseWithProgramID = [this](const std::string& id) { return screen("purchase " + id); };
        // With id "7" this logs "purchase 7 center" when center is true. When it is false the line
        // is "purchase 7", the same as purchaseWithProgramID logs.
        s.purchaseWithAccountCenter = [this](const std::string& id, bool center) {
            return screen("purchase " + id + (center ? " center" : ""));
        };
        // A missing balance is logged as "(none)", which keeps it apart from an empty one.
        s.purchaseWithAccountBalance = [this](const std::optional<std::string>& b) {
            return screen("purchaseBalance " + b.value_or("(none)"));
        };
        s.unpaidOrders = [this](const std::string& t, const std::string& i) { return screen("unpaid " + t + " " + i); };
        s.orders = [this](const std::string& t, const std::string& i) { return screen("orders " + t + " " + i); };
        s.rechargeRecords = [this](const std::string& t, const std::string& i) {
            return screen("recharge " + t + " " + i);
        };
        return s;
    }

    std::shared_ptr<ui::ViewController> screen(const std::string& name) {
        calls.push_back(name);
        return ui::create<Screen>(name);
    }

    std::vector<std::string> calls;
    std::vector<PlayerEntry> player;
};

}  // namespace zvtest
