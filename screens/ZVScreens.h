#pragma once
// How a screen opens a screen of another folder. A screen folder never
// includes another screen folder: it asks ZVScreens, which the composition
// (app/ZVAppComposition) fills once at start-up, every member at once. The
// client refuses to start while a member is unset (unsetMembers()); a member
// that a test leaves unset logs its name and answers nothing (a null screen,
// an empty list), so a missing wire shows up as a named log line, never as a
// silent stand-in.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVDialogBaseImageView.h"
#include "model/ZVAdvertisement.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// The contract names the live, VOD and engine types it passes on only by
// declaration, so it sits below the shell, whose start-up and title bar open
// screens too; a caller that builds or reads one includes its header.
class ZVEpg;
class ZVLiveInfo;
class ZVLiveInfoWithCurrentEpg;
class ZVVodInfo;
class ZVVodItem;
class ZVVideoPlayer;
using ZVEpgPtr = std::shared_ptr<ZVEpg>;
using ZVLiveInfoPtr = std::shared_ptr<ZVLiveInfo>;
using ZVLiveInfoWithCurrentEpgPtr = std::shared_ptr<ZVLiveInfoWithCurrentEpg>;
using ZVVodInfoPtr = std::shared_ptr<ZVVodInfo>;

// The one player screen: the caller makes it, configures it with one entry
// (only the first counts) and presents controller() without animation.
class ZVPlayerScreen {
public:
    virtual ~ZVPlayerScreen() = default;
    virtual std::shared_ptr<ui::ViewController> controller() = 0;
    // Live (0) or time-shift (seconds back from now, negative).
    virtual void setiPhonePlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& live,
                                                       double playInitTimeBetNow,
                                                       const std::shared_ptr<ui::ViewController>& presenting) = 0;
    // Catch-up of a past programme; no date = from the programme's start.
    virtual void setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(
        const ZVLiveInfoPtr& channel, const ZVEpgPtr& epg, std::optional<double> dateStartPlay,
        const std::shared_ptr<ui::ViewController>& presenting) = 0;
    // VOD: the episodes, the index to play, a start in seconds (≤ 0 resumes).
    virtual void setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        const std::vector<std::shared_ptr<ZVVodItem>>& items, long long offset, double beginPlayTime,
        const ZVVodInfoPtr& programInfo, const std::shared_ptr<ui::ViewController>& presenting) = 0;
    // Time-shift of that programme inside the running player.
    virtual void hitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) = 0;
};
using ZVPlayerScreenPtr = std::shared_ptr<ZVPlayerScreen>;

// The switch-screen coordinator as the player sees it: the seat of the
// engine on display (setPlayer:, player).
class ZVSwitchScreenSeat {
public:
    virtual ~ZVSwitchScreenSeat() = default;
    virtual void setPlayer(const std::shared_ptr<ZVVideoPlayer>& engine) = 0;
    virtual std::shared_ptr<ZVVideoPlayer> player() const = 0;
};

// The switch-target picker as the coordinator uses it: a view for a
// key-window overlay, told once what it is opened for and by whom.
class ZVSwitchScreenPicker {
public:
    virtual ~ZVSwitchScreenPicker() = default;
    virtual std::shared_ptr<ui::View> pickerView() = 0;
    virtual void setCommandType(int64_t commandType, bool isNeedShowBox) = 0;
    virtual void setViewController(const std::shared_ptr<ui::ViewController>& owner) = 0;
};
using ZVSwitchScreenPickerPtr = std::shared_ptr<ZVSwitchScreenPicker>;

// What the player's advert manager asks of the advert service: the portal's
// three lists and the advert server's three per-play questions (`type` "1"
// begin, "2" pause). Called on a global queue.
struct ZVPlayerAdverts {
    using List = std::vector<ZVAdvertisementPtr>;
    std::function<bool()> isGotVideoAd;
    std::function<List()> beginList;
    std::function<List()> pauseList;
    std::function<List()> videoBeginList;
    std::function<List(const std::string& channelId, const std::string& type)> withChannelId;
    std::function<List(const std::string& columnId, const std::string& type)> withColumnId;
    std::function<List(const std::string& absTime, const std::string& channelId, const std::string& type)> withAbsTime;
};

// Where the VOD column is opened from: the VOD tab pushes the column list made for that caller.
enum class ZVVodColumnFrom { Recommend, Business };
// The list pages of the personal centre and the login dialog, each made with its title and title image.
enum class ZVListPage { UnpaidOrders, Orders, RechargeRecords, Favorites, History, Bookings };

struct ZVScreens {
    using Controller = std::shared_ptr<ui::ViewController>;

    // A new player screen.
    std::function<ZVPlayerScreenPtr()> player;
    // The programme page: of `program` when given, else of `programId`;
    // `bottomTabbarShown` false for a page pushed over a screen without the tab bar.
    std::function<Controller(const std::string& programId, const ZVVodInfoPtr& program, bool bottomTabbarShown)>
        vodDetail;
    std::function<Controller(const std::string& url)> partnerSite;
    std::function<Controller(const std::string& url)> businessBrowser;
    // Selects the VOD tab and pushes the column's list there.
    std::function<void(const std::string& columnId, ZVVodColumnFrom from)> vodColumn;
    // Selects the live tab on its VCS category.
    std::function<void(const std::string& vcs)> liveVcs;
    // The purchase sheet of a programme or channel (from the account centre or not).
    std::function<Controller(const std::string& programId, bool fromAccountCenter)> purchase;
    // The purchase sheet as a recharge of the account balance.
    std::function<Controller(const std::optional<std::string>& balance)> recharge;
    std::function<Controller(ZVListPage page, const std::string& title, const std::string& titleImageName)> listPage;
    // The one shared media library.
    std::function<Controller()> mediaLibrary;
    // The login dialog, with or without its register button: the one route
    // to it, for the start-up, the screens and the play-right prompts.
    std::function<void(bool withRegister)> login;
    // The personal centre (the account centre).
    std::function<Controller()> personalCenter;
    // The root screen of a tab of the tab bar, by the tab bar's index
    // (ZVUITabBarController::Tab: home, live, VOD, business hall, search).
    std::function<Controller(int tab)> tabRoot;
    // The video-share settings dialog (the invitation policy) with the two
    // calls its delegate would get: confirm hands over the chosen row's text.
    std::function<std::shared_ptr<ZVDialogBaseImageView>(std::function<void(const std::string& choice)> onConfirm,
                                                         std::function<void()> onCancel)>
        videoShareSettings;
    // Makes (or finds) the switch-screen coordinator; it lives for the process.
    std::function<ZVSwitchScreenSeat*()> coordinator;
    // A new switch-target picker for each request.
    std::function<ZVSwitchScreenPickerPtr()> switchScreenPicker;
    // The one remote-control screen (the title bar's remote button pushes it).
    std::function<Controller()> remote;
    // The voice search panel; its result comes as "noti_voice_result_get".
    std::function<void()> voicePanel;
    // Plays a media-library video full screen from `presenter`.
    std::function<void(const std::string& assetUrl, const Controller& presenter)> playAsset;
    ZVPlayerAdverts playerAdverts;

    // Replaces what is installed (the composition once; tests with stand-ins).
    static void install(ZVScreens screens);
    static void reset();
    // What is installed, every unset member answering nothing after a log
    // line that names it ("screens: vodDetail is not wired").
    static ZVScreens open();
    // The names of the members unset in `screens` ("playerAdverts.beginList").
    static std::vector<std::string> unsetMembers(const ZVScreens& screens);
    static std::vector<std::string> unsetMembers();
};
