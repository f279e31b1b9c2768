#pragma once
// The playback object behind the player screen: one media controller for its
// media type (1 live or time-shift, 2 VOD or local file, 3 catch-up), the host
// view its picture lives in, and everything it reports through its delegate.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/ZVLiveAuthErrorInfo.h"
#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"
#include "player/ZVLiveMoviePlayerController.h"
#include "player/ZVPlaybackMoviePlayerController.h"
#include "player/ZVVideoPlayerDelegate.h"
#include "player/ZVVodMoviePlayerController.h"
#include "shell/ZVAuthErrorInfo.h"

class ZVVideoPlayer : public std::enable_shared_from_this<ZVVideoPlayer> {
public:
    // ---- the initialisers ----
    // Live channel: 0 = the live edge, negative = that far back in time-shift.
    static std::shared_ptr<ZVVideoPlayer> initPlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& channel,
                                                                           double playInitTimeBetNow);
    // VOD episode `offset` of the list; 0 or negative `beginPlayTime`: resume from the history.
    static std::shared_ptr<ZVVideoPlayer> initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        const std::vector<ZVVodItemPtr>& items, int64_t offset, double beginPlayTime, const ZVVodInfoPtr& programInfoWillPlay);
    // Catch-up of a past programme, from `dateStartPlay` (seconds since 1970) when given.
    static std::shared_ptr<ZVVideoPlayer> initPlayerWithPlaybackChannelAndPlaybackEpg(const ZVLiveInfoPtr& channel,
                                                                                      const ZVEpgPtr& epgPlayback,
                                                                                      std::optional<double> dateStartPlay);
    virtual ~ZVVideoPlayer();

    // The filling operations of the initialisers, also used to re-target a living engine.
    void initChannelWillPlay(const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow);
    void initProgramWillPlay(const std::vector<ZVVodItemPtr>& items, int64_t offset, double beginPlayTime,
                             const ZVVodInfoPtr& programInfoWillPlay);
    void initPlaybackWillPlay(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epgPlayback,
                              std::optional<double> dateStartPlay);

    // The position the start of play begins at, by media type (seconds; for
    // live, from the start of the time-shift window). nullopt when the
    // controller of the media type is missing.
    std::optional<double> startPositionForPlay() const;

    // ---- public state ----
    void setDelegateZVVideoPlayer(const std::shared_ptr<ZVVideoPlayerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ZVVideoPlayerDelegate> delegateZVVideoPlayer() const { return delegate_.lock(); }
    int32_t typeMediaPlay() const { return typeMediaPlay_; }
    unsigned userActionMediaType() const { return userActionMediaType_; }
    int64_t curPlayOffset = 0;
    bool isZVPlayerDisappearing = false;
    std::shared_ptr<ZVLiveMoviePlayerController> playerLiveController;
    std::shared_ptr<ZVVodMoviePlayerController> playerVodController;
    std::shared_ptr<ZVPlaybackMoviePlayerController> playerPlaybackController;
    std::shared_ptr<ui::View> viewForPlay;

    // ---- internal state other parts of the engine read ----
    int64_t totalPlayNum = 0;
    bool isStatePlaythroughOKPassed = false;
    bool isApplicationInBackgroud = false;
    bool isLoading = false;
    std::shared_ptr<ZVLiveAuthErrorInfo> authLiveErrInfo;
    ZVAuthErrorInfoPtr authErrInfo;
    ZVAuthErrorInfoPtr VodAuthErrorInfoForSave;
    int64_t gwVodPlayTime = 0;
    std::optional<std::string> strBitriteInUse;
    std::string starttimeData;
    bool vodPlayBackDidEnded = false;

    // ---- play right ----
    // The stream URL with the appendix joined: "" when either is empty.
    static std::string getRealUrlForPlayWithOrginalUrlAndAppendInfo(const std::string& url, const std::string& appendInfo);
    // YES: go on playing; NO: the refusal has been announced (delegate, then notification).
    bool isPermissionPlayWithAfterAuthUrlAndAclMask(const ZVAuthErrorInfo& result, long long aclMask);
    bool isPermissionPlayWithAfterAuthUrlAndAclMaskLive(const ZVLiveAuthErrorInfo& result);
    bool isPermissionPlayWithAfterAuthUrlAndAclMaskTimeShift(const ZVLiveAuthErrorInfo& result);

    // ---- time-shift addressing of the channel in play ----
    static bool isTimeShiftUrl(const std::string& url);
    // The channel's live URL for the level in use (the level found replaces it).
    std::string getLivingUrlOriginalCurrentPlay();
    // The time-shift URL of the channel in play: its time-shift entry for the
    // level in use when there is one, else its live URL, in time-shift form
    // for the window. The argument is not used.
    std::string getTimeShiftUrlWithLivingUrl(const std::string& unused = {});
    // The channel's live URL cleaned of the time-shift marker. The argument is not used.
    std::string getLivingUrlWithTimeShiftUrl(const std::string& unused = {});

    // ---- catch-up segment queues ----
    // The start date in a recording's file name: the 14 characters before
    // ".mp4" (searched first) or ".MP4"; none for 18 characters or fewer.
    static std::optional<double> getDateInPlaybackUrlName(const std::optional<std::string>& url);
    // The last segment of the queue (highest level) starting at or before the
    // time; 0 when even the first starts later. The level chosen becomes the level in use.
    int64_t getIndexOfHistoryQueueWithDicHistoryUrlAndAbsoluteTime(const core::Json& queue, double absoluteTime);
    // The segment at the index (highest level), "" outside the list.
    std::string getPlaybackUrlWithDicHistoryUrl(const core::Json& queue, int64_t index);

    // ---- viewing statistics ----
    // Gathers one viewing record now and posts it as a form to the collector of
    // configuration "211" from a global queue; nothing is sent without one.
    // `seek`: the position text of a live channel ("0.0" = the live edge).
    void sendGatherDataWithSeek(const std::optional<std::string>& seek);
    // The form as it will be sent: fields in order, every value percent-encoded.
    std::vector<std::pair<std::string, std::string>> gatherData(const std::optional<std::string>& seek) const;

    // Sends a delegate operation when the delegate is set; answers whether it
    // answered the operation.
    bool sendToDelegate(const std::function<void(ZVVideoPlayerDelegate&)>& operation);

protected:
    ZVVideoPlayer();

private:
    static void placeVideoView(ui::View& host, const std::shared_ptr<ui::View>& video);
    core::UserInfo purchaseInfo() const;

    std::weak_ptr<ZVVideoPlayerDelegate> delegate_;
    int32_t typeMediaPlay_ = 0;
    unsigned userActionMediaType_ = 0;
};

// The notifications of a refused play right; posted without a sender.
namespace zvplayer {
inline constexpr const char* kNotiLogin = "noti_player_check_right_login";
inline constexpr const char* kNotiRelogin = "noti_player_check_right_relogin";
inline constexpr const char* kNotiBuy = "noti_player_check_right_buy";
inline constexpr const char* kNotiError = "noti_player_check_right_error";
inline constexpr const char* kNotiLoginPreview = "noti_player_check_right_login_preview";
inline constexpr const char* kNotiBuyPreview = "noti_player_check_right_buy_preview";
inline constexpr const char* kNotiAotherDevice = "noti_player_check_right_aother_device";
inline constexpr const char* kNotiRebuyExpire = "noti_player_check_right_rebuy_expire";
inline constexpr const char* kNotiRebuyTimesUseup = "noti_player_check_right_rebuy_times_useup";
inline constexpr const char* kNotiProductUnbound = "noti_player_check_right_product_unbound";
inline constexpr const char* kNotiUserNotExist = "noti_player_check_right_user_not_exist";
inline constexpr const char* kNotiUserLoginOtherArea = "noti_player_check_right_user_login_other_area";
// The code of a result from another device.
inline constexpr const char* kAnotherDevice = "another_device";
}  // namespace zvplayer
