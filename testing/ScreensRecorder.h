/*
 * Builds a ZVScreens whose functions capture the recorder, and installs it on construction. Calls
 * through it append a line to calls; playback requests also append a PlayerEntry with the full
 * arguments, so a test can check the order in one list and the details in the other. Functions
 * that return a controller mostly go through screen(), which logs and creates, and keep(), which
 * remembers the latest. The functions hold a plain pointer to the recorder, so it cannot be copied
 * and has to outlive their use.
 */
#pragma once
// For tests: ZVScreens filled with stand-ins that log every call with its
// arguments, in order, and hand out plain named controllers. A test that
// needs a member of its own sets it in `screens` and calls install().
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVDialogBaseImageView.h"
#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screens/ZVScreens.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"

namespace zvtest {

class ScreensRecorder {
public:
    // One record shape for all four player calls, told apart by call: "live", "playback", "vod" or
    // "timeMove". Fields that a call does not carry keep their defaults, so a null or zero may
    // simply mean not applicable.
    struct PlayerEntry {
        std::string call;
        ZVLiveInfoWithCurrentEpgPtr live;
        // The seconds argument of a "live" call or the begin time of a "vod" call.
        double seconds = 0;
        ZVLiveInfoPtr channel;
        ZVEpgPtr epg;
        std::optional<double> date;
        std::vector<std::shared_ptr<ZVVodItem>> items;
        long long offset = 0;
        ZVVodInfoPtr info;
        std::shared_ptr<ui::ViewController> presenting;
        // The controller of the player that took the call. Each request for a player makes a new
        // one, so this tells several players apart.
        std::shared_ptr<ui::ViewController> screen;
    };

    // A named plain controller, so tests can tell the screens apart.
    class Screen : public ui::ViewController {
    public:
        explicit Screen(std::string name) : name(std::move(name)) {}
        std::string name;
    };

    class Player final : public ZVPlayerScreen {
    public:
        explicit Player(ScreensRecorder* log) : log_(log), screen_(ui::create<Screen>("player")) {}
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
        // Has no presenting controller to record, so presenting stays null in this entry.
        void hitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) override {
            PlayerEntry e;
            e.call = "timeMove";
            e.epg = epg;
            add(std::move(e));
        }

    private:
        // Common end of the four calls: stamps the screen, stores the entry, then logs its name.
        void add(PlayerEntry e) {
            e.screen = screen_;
            log_->player.push_back(std::move(e));
            // The name is read from the stored entry because e has just been moved from.
            log_->calls.push_back(log_->player.back().call);
        }
        ScreensRecorder* log_;
        std::shared_ptr<Screen> screen_;
    };

    // The coordinator's seat: holds what it is given ("set", "clear").
    struct Seat final : ZVSwitchScreenSeat {
        // Shared ownership keeps the engine alive until it is replaced or cleared.
        std::shared_ptr<ZVVideoPlayer> held;
        // Separate from the recorder's own calls, so seat changes do not show up in that list.
        std::vector<std::string> calls;
        void setPlayer(const std::shared_ptr<ZVVideoPlayer>& engine) override {
            held = engine;
            // A null engine counts as giving the seat up and is logged as "clear".
            calls.push_back(engine ? "set" : "clear");
        }
        std::shared_ptr<ZVVideoPlayer> player() const override { return held; }
    };

    // A picker that keeps what it is told.
    class Picker final : public ui::View, public ZVSwitchScreenPicker {
    public:
        Picker() : ui::View(ui::Rect(0, 0, 320, 120)) {}
        std::shared_ptr<ui::View> pickerView() override { return shared(); }
        void setCommandType(int64_t type, bool showBox) override {
            commandType = type;
            isNeedShowBox = showBox;
        }
        void setViewController(const std::shared_ptr<ui::ViewController>& o) override { owner = o; }
        int64_t commandType = 0;
        bool isNeedShowBox = false;
        // Weak, so the picker does not keep its controller alive or form a cycle with it.
        std::weak_ptr<ui::ViewController> owner;
    };

    // A dialog with the two buttons, forwarding them as the real one does.
    class Dialog final : public ZVDialogBaseImageView {
    public:
        // What a confirm hands over, as the tapped row's text would be.
        std::string choice = "提示";
        std::function<void(const std::string&)> confirm;
        std::function<void()> cancel;
        // choice is read at the moment of the tap, so a test can change it after the dialog was
        // handed out. An empty callback is allowed and does nothing.
        void onHitConfirmButton(ui::Control*) override {
            if (confirm) confirm(choice);
        }
        void onHitCancelButton(ui::Control*) override {
            if (cancel) cancel();
        }
    };

    // screens is declared before calls, player and seat, so recording() runs before those exist.
    // It may capture this for later but must not touch them itself.
    ScreensRecorder() : screens(recording()) { install(); }
    // The installed functions point at this object, so they are taken out before it goes away.
    ~ScreensRecorder() { ZVScreens::reset(); }
    ScreensRecorder(const ScreensRecorder&) = delete;
    ScreensRecorder& operator=(const ScreensRecorder&) = delete;

    void install() { ZVScreens::install(screens); }

    // No adverts: every slot ends at once. A test sets the lists it serves.
    static ZVPlayerAdverts noAdverts() {
        using List = ZVPlayerAdverts::List;
        // Designated initializers must follow the order in which ZVPlayerAdverts declares its
        // members.
        return ZVPlayerAdverts{
            .isGotVideoAd = [] { return false; },
            .beginList = [] { return List{}; },
            .pauseList = [] { return List{}; },
            .videoBeginList = [] { return List{}; },
            .withChannelId = [](const std::string&, const std::string&) { return List{}; },
            .withColumnId = [](const std::string&, const std::string&) { return List{}; },
            .withAbsTime = [](const std::string&, const std::string&, const std::string&) { return List{}; },
        };
    }
    // Serves `adverts` from now on.
    void serveAdverts(ZVPlayerAdverts adverts) {
        screens.playerAdverts = std::move(adverts);
        install();
    }

    // The same text is the log line and the controller's name. It does not update lastScreen;
    // keep() does that.
    std::shared_ptr<ui::ViewController> screen(const std::string& name) {
        calls.push_back(name);
        return ui::create<Screen>(name);
    }

    ZVScreens screens;
    std::vector<std::string> calls;
    std::vector<PlayerEntry> player;
    // Handed out by address, so every coordinator request sees the same seat and what it holds.
    Seat seat;
    // One element per "playAsset" line in calls, in the same order. These are strong references,
    // so the presenters live as long as the recorder keeps them.
    std::vector<std::shared_ptr<ui::ViewController>> assetPresenters;
    // Weak, so a test can also see whether the code under test has let the screen go.
    std::weak_ptr<ui::ViewController> lastScreen;

private:
    // Fills in the functions without calling them; the log grows only when the client uses one.
    ZVScreens recording() {
        ZVScreens s;
        s.player = [this] {
            calls.push_back("playerScreen");
            return std::make_shared<Player>(this);
        };
        // The program's own id wins over id: with id "7" and a program "42" the line is "vodDetail
        // 42", with a null program "vodDetail 7". The last argument is not recorded.
        s.vodDetail = [this](const std::string& id, const ZVVodInfoPtr& program, bool) {
            return keep(screen("vodDetail " + (program ? program->programID.value_or("") : id)));
        };
        s.partnerSite = [this](const std::string& url) { return keep(screen("partnerSite " + url)); };
        s.businessBrowser = [this](const std::string& url) { return keep(screen("businessBrowser " + url)); };
        // Only the Business origin is marked, as in "vodColumn 12 business"; any other origin logs
        // just the id.
        s.vodColumn = [this](const std::string& id, ZVVodColumnFrom from) {
            calls.push_back("vodColumn " + id + (from == ZVVodColumnFrom::Business ? " business" : ""));
        };
        s.liveVcs = [this](const std::string& vcs) { calls.push_back("liveVcs " + vcs); };
        s.purchase = [this](const std::string& id, bool center) {
            return keep(screen("purchase " + id + (center ? " center" : "")));
        };
        // A missing value logs "(none)", which keeps it distinct from an empty string.
        s.recharge = [this](const std::optional<std::string>& b) {
            return keep(screen("purchaseBalance " + b.value_or("(none)")));
        };
        s.listPage = [this](ZVListPage page, const std::string& t, const std::string& i) {
            // Indexed by the numeric value of ZVListPage, so the names must stay in the order of
            // that enum.
            static const char* const names[] = {"unpaid", "orders", "recharge", "favorites", "history", "bookings"};
            // Both spaces are added even when t and i are empty, so expected lines need them too.
            return keep(screen(std::string(names[static_cast<int>(page)]) + " " + t + " " + i));
        };
        s.mediaLibrary = [this] { return keep(screen("mediaLibrary")); };
        s.login = [this](bool withRegister) { calls.push_back(withRegister ? "login" : "login without register"); };
        s.personalCenter = [this] { return keep(screen("personalCenter")); };
        s.tabRoot = [this](int tab) { return keep(screen("tab " + std::to_string(tab))); };
        // The callbacks move into the dialog, where a test triggers them through its two button
        // handlers.
        s.videoShareSettings = [this](std::function<void(const std::string&)> onConfirm,
                                      std::function<void()> onCancel) -> std::shared_ptr<ZVDialogBaseImageView> {
            calls.push_back("videoShareSettings");
            auto dialog = ui::create<Dialog>();
            dialog->confirm = std::move(onConfirm);
            dialog->cancel = std::move(onCancel);
            return dialog;
        };
        s.coordinator = [this]() -> ZVSwitchScreenSeat* {
            calls.push_back("coordinator");
            return &seat;
        };
        s.switchScreenPicker = [this]() -> ZVSwitchScreenPickerPtr {
            calls.push_back("picker");
            return ui::create<Picker>();
        };
        s.remote = [this] { return keep(screen("remote")); };
        s.voicePanel = [this] { calls.push_back("voicePanel"); };
        s.playAsset = [this](const std::string& url, const std::shared_ptr<ui::ViewController>& p) {
            calls.push_back("playAsset " + url);
            assetPresenters.push_back(p);
        };
        s.playerAdverts = noAdverts();
        return s;
    }

    // Passes the controller through unchanged, so it can wrap a return expression.
    std::shared_ptr<ui::ViewController> keep(std::shared_ptr<ui::ViewController> s) {
        lastScreen = s;
        return s;
    }
};

}  // namespace zvtest
