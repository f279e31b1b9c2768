#pragma once
// The screens these subsystems open but do not own: the player, the VOD
// detail page, the video-share settings dialog, the media library and the
// purchase and order screens. Their own subsystems install factories here at
// start-up; until a member is installed its placeholder stands in, a screen
// that names what it stands for, so every path that reaches it can be walked.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVDialogBaseImageView.h"
#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/ui/ViewController.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"

// Posted by the purchase and unpaid-orders screens for the dialog presenter.
inline constexpr const char* kNotiNRBlurNotifyShow = "noti_NRBlurNotify_Show";
inline constexpr const char* kNotiCancleOrderPay = "noti_cancle_order_pay";
inline constexpr const char* kNoticePurcharseSuccess = "notice_purcharse_success";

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

// The video-share settings dialog with the two calls its delegate would get.
struct ZVVideoShareSettings {
    std::function<std::shared_ptr<ZVDialogBaseImageView>(std::function<void()> onConfirm,
                                                         std::function<void()> onCancel)>
        make;
};

struct ZVNeighbourScreens {
    using Controller = std::shared_ptr<ui::ViewController>;

    std::function<ZVPlayerScreenPtr()> playerScreen;
    // initWithProgrameIdWithBottomTabbarNotShow:
    std::function<Controller(const std::string& programId)> vodDetail;
    ZVVideoShareSettings videoShareSettings;
    // The one shared media-library controller.
    std::function<Controller()> mediaLibrary;
    // initWithProgramID:, initWithProgramID:WithAccountCenter:, initWithAccountBalance:
    std::function<Controller(const std::string& programId)> purchaseWithProgramID;
    std::function<Controller(const std::string& programId, bool fromAccountCenter)> purchaseWithAccountCenter;
    std::function<Controller(const std::optional<std::string>& balance)> purchaseWithAccountBalance;
    // initWithTitleAndTitleImage:titleImageName:
    std::function<Controller(const std::string& title, const std::string& titleImageName)> unpaidOrders;
    std::function<Controller(const std::string& title, const std::string& titleImageName)> orders;
    std::function<Controller(const std::string& title, const std::string& titleImageName)> rechargeRecords;

    static void install(ZVNeighbourScreens screens);
    // What is installed now, so an installer can set its own members only.
    static ZVNeighbourScreens current();
    static void reset();

    // Each answers the installed member's screen, or its placeholder.
    static ZVPlayerScreenPtr makePlayerScreen();
    static Controller makeVodDetail(const std::string& programId);
    static std::shared_ptr<ZVDialogBaseImageView> makeVideoShareSettings(std::function<void()> onConfirm,
                                                                         std::function<void()> onCancel);
    static Controller makeMediaLibrary();
    static Controller makePurchaseWithProgramID(const std::string& programId);
    static Controller makePurchaseWithAccountCenter(const std::string& programId, bool fromAccountCenter);
    static Controller makePurchaseWithAccountBalance(const std::optional<std::string>& balance);
    static Controller makeUnpaidOrders(const std::string& title, const std::string& titleImageName);
    static Controller makeOrders(const std::string& title, const std::string& titleImageName);
    static Controller makeRechargeRecords(const std::string& title, const std::string& titleImageName);
};
