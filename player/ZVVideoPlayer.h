#pragma once
// The playback object behind the player screen: one media controller for its
// media type (live or time-shift, VOD or local file, catch-up), the host
// view its picture lives in, and everything it reports through its delegate.
// Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/ZVLiveAuthErrorInfo.h"
#include "live/ZVLiveNetInfo.h"
#include "live/ZVLiveSite.h"
#include "platform/core/JsonFwd.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"
#include "player/ZVLiveMoviePlayerController.h"
#include "player/ZVMediaType.h"
#include "player/ZVPlaybackMoviePlayerController.h"
#include "player/ZVVideoPlayerDelegate.h"
#include "player/ZVVodMoviePlayerController.h"
#include "shell/ZVAuthErrorInfo.h"
#include "store/ZVVodHistoryInfo.h"

class ZVVideoPlayer : public std::enable_shared_from_this<ZVVideoPlayer> {
public:
    // ---- the initialisers ----
    // Live channel: 0 = the live edge, negative = that far back in time-shift.
    static std::shared_ptr<ZVVideoPlayer> initPlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& channel,
                                                                           double playInitTimeBetNow);
    // VOD episode `offset` of the list; 0 or negative `beginPlayTime`: resume from the history.
    static std::shared_ptr<ZVVideoPlayer> initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        const std::vector<ZVVodItemPtr>& items, int64_t offset, double beginPlayTime,
        const ZVVodInfoPtr& programInfoWillPlay);
    // Catch-up of a past programme, from `dateStartPlay` (seconds since 1970) when given.
    static std::shared_ptr<ZVVideoPlayer> initPlayerWithPlaybackChannelAndPlaybackEpg(
        const ZVLiveInfoPtr& channel, const ZVEpgPtr& epgPlayback, std::optional<double> dateStartPlay);
    // The web-live channel and live-site engines (media type 1, no channel).
    static std::shared_ptr<ZVVideoPlayer> initPlayerWithLiveNetInfo(const ZVLiveNetInfoPtr& info);
    static std::shared_ptr<ZVVideoPlayer> initPlayerWithLiveSite(const ZVLiveSitePtr& site);
    virtual ~ZVVideoPlayer();

    // The filling operations of the initialisers, also used to re-target a living engine.
    void initChannelWillPlay(const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow);
    void initProgramWillPlay(const std::vector<ZVVodItemPtr>& items, int64_t offset, double beginPlayTime,
                             const ZVVodInfoPtr& programInfoWillPlay);
    void initPlaybackWillPlay(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epgPlayback,
                              std::optional<double> dateStartPlay);
    void initLiveNetWillPlay(const ZVLiveNetInfoPtr& info);
    void initLiveSiteWillPlay(const ZVLiveSitePtr& site);

    // ---- start of play ----
    // Starts the media of the type at its start position, automatic start off.
    void prepareZVPlayerToPlay();
    // One start: `level` is a definition level ("1" to "4"), none for the
    // highest one (the screen is laid out anew); `seekTime` as in
    // startPositionForPlay (VOD: 0 or less resumes from the history). Returns
    // at once; the play right is asked on a global queue and play begins on
    // the main queue.
    void setupPlayer(const std::optional<std::string>& level, double seekTime);
    void checkPlayerStyle();
    // The episode in play is a downloaded programme: a file under the download
    // or photo folders, or a URL of the running loopback server.
    bool isPlayLocationFile() const;
    // A URL of the loopback server of downloaded programmes.
    static bool isLocalHttpPlayUrl(const std::string& url);
    // Play the web-live channel or live site at once, without a play right.
    void setupPlayerWithLiveNetInfo(const ZVLiveNetInfoPtr& info);
    void setupPlayerWithLiveSite(const ZVLiveSitePtr& site);
    void resetPlayerWithLiveNetInfo(const ZVLiveNetInfoPtr& info);
    void resetPlayerWithLiveSite(const ZVLiveSitePtr& site);
    // Synchronous right look-ups of the media in play, kept in authLiveErrInfo / authErrInfo.
    void liveAuth();
    void vodAuth();

    // ---- user transport ----
    void play();
    void pause();
    void playOrPause();
    // After a begin advert: starts a prepared VOD or catch-up that is paused or stopped.
    void playForAdFinish();
    // One 30-second step.
    void forward();
    void backward();
    // Steps every 0.5 s while a button is held.
    void startContinousForward();
    void endContinousForward();
    void startContinousBackward();
    void endContinousBackward();
    // The next / previous episode of the VOD list.
    void next();
    void prev();
    // Stops everything before the screen closes.
    void stopAndDismissPlayer();

    // ---- re-targets ----
    // Replays what plays, from the same place, with another definition level (none: automatic).
    void resetPlayerForOtherBitrate(const std::optional<std::string>& level);
    // Ends the current media and plays the channel, `timemoveSeekBetNow` seconds back from now.
    // The arguments are taken by value: a caller may pass the controller's own
    // objects, and the controller is released before they are used.
    void resetPlayerWithChannelPullScreenInfo(ZVLiveInfoWithCurrentEpgPtr channel, double timemoveSeekBetNow);
    // Replays the current media through the matching operation.
    void resetPlayer();
    // Restarts the current VOD item as a preview.
    void resetPlayerWithProgramPreview(int64_t unused = 0);
    // Ends the current media and plays the VOD list from item `offset` at `seekTime` seconds.
    void resetPlayerWithProgramPullScreenInfo(std::vector<ZVVodItemPtr> items, int64_t offset, double seekTime,
                                              ZVVodInfoPtr programInfo);
    // Ends the current media and plays the catch-up programme from `absoluteTime`.
    void resetPlayerWithPlaybackPullScreenInfo(ZVLiveInfoPtr channel, ZVEpgPtr epgPlayback, double absoluteTime);
    // Catch-up across segments: seeks to a share of the programme, changing segment when needed.
    void checkHistoryUrlQueuePlayWithProgressValue(double share);
    // Restarts catch-up on the segment holding the date, playing at once.
    void switchPlaybackUrlInQueueWithAbsoluteDate(double date, const std::optional<std::string>& level);

    // ---- live / time-shift switches ----
    // Re-authorise on a global queue and replace the live item by the
    // time-shift form (or back by the live form). Only a granted right
    // replaces the item; the latest switch wins.
    void switchToTimemovePlayWithLivingUrl(const std::string& unused = {});
    void switchToLivingPlayWithTimemoveUrl(const std::string& unused = {});
    void resetPlayWithTimemoveUrl(const std::string& timeShiftUrl);
    void resetPlayWithLivingUrl(const std::string& liveUrl);

    // ---- transport used by the start ----
    // Starts (live) or prepares (VOD, catch-up) the media of the type at a position.
    void ZVPlayer_Play(double position);
    // Prepares the media of the type at a position and leaves it paused.
    void ZVPlayer_Pause(double position);
    void startLoading();
    void stopLoading();
    // Stops and releases the media of every type.
    void ZVPlayer_StopAndSetNil();
    // The engine's handlers of its controller's reports and of the application.
    void installMovieNotificationObservers();
    void removeMovieNotificationHandlers();
    // Observes the five reports of a live item (at most once per item); the
    // observations of every other item end.
    void installNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item);
    void removeNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item);
    // Clamps into 0..1, reports it (slot 2) and moves play there.
    void resetProgressWithValue(double value);
    void didProgressChangedValue(double value);
    // The texts at the two ends of the slider, asked once a second; the left
    // one also reports the progress of VOD and catch-up.
    std::string getProgressLeftText();
    std::string getProgressRightText();
    // The texts while the user drags, for the value under the finger.
    std::string getProgressLeftTextInSlippingWithProgressValue(double value);
    std::string getProgressRightTextInSlippingWithProgressValue(double value);
    void setProgressLeftText(const std::string& text);
    void setProgressRightText(const std::string& text);
    // The URL of the live player's current item; "" without one.
    std::string urlOfCurrentlyPlayingInPlayer() const;

    // The position the start of play begins at, by media type (seconds; for
    // live, from the start of the time-shift window). nullopt when the
    // controller of the media type is missing.
    std::optional<double> startPositionForPlay() const;

    // ---- public state ----
    void setDelegateZVVideoPlayer(const std::shared_ptr<ZVVideoPlayerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ZVVideoPlayerDelegate> delegateZVVideoPlayer() const { return delegate_.lock(); }
    ZVMediaType typeMediaPlay() const { return typeMediaPlay_; }
    unsigned userActionMediaType() const { return userActionMediaType_; }
    int64_t curPlayOffset = 0;
    bool isZVPlayerDisappearing = false;
    std::shared_ptr<ZVLiveMoviePlayerController> playerLiveController;
    std::shared_ptr<ZVVodMoviePlayerController> playerVodController;
    std::shared_ptr<ZVPlaybackMoviePlayerController> playerPlaybackController;
    std::shared_ptr<ui::View> viewForPlay;

    // ---- play right ----
    // The stream URL with the appendix joined: "" when either is empty.
    static std::string getRealUrlForPlayWithOrginalUrlAndAppendInfo(const std::string& url,
                                                                    const std::string& appendInfo);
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

    // ---- the data around what plays ----
    // Today's guide of the live channel (portal, or the gateway for a gateway
    // channel); the guide of the catch-up programme's day; programmes of the
    // same column as the VOD in play. Portal lists are fetched on a global
    // queue; a list of media that has since been replaced is dropped.
    void getLiveTodayEpgList();
    // Where the live guide asked for begins: today's midnight, or earlier
    // while a time-shift window of `window` seconds still reaches into
    // yesterday, so that just after midnight the programmes time-shift can
    // play (and the one it plays) are in the guide. It ends with today.
    static double liveGuideStart(double window);
    void getPlaybackTodayEpgList();
    void getSimilarVodInfoList();
    void getVodInfoInPlaying();
    void getSimilarVodItemList(const ZVVodInfoPtr& info);
    // Asks the gateway for day `day` (0 = today) of the channel's schedule, off the main thread.
    void getEpgFromGW(long long day);
    // The schedule request of the gateway between two times for a channel;
    // without a channel (media other than a channel) the locator is left out.
    static std::string gatewayScheduleBody(const ZVLiveInfo* channel, double begin, double end);
    static std::string gatewayScheduleBody(const ZVLiveInfo& channel, double begin, double end) {
        return gatewayScheduleBody(&channel, begin, end);
    }
    // Keeps the VOD position as a history record when the media stops.
    void savePlayRecord();
    // The record savePlayRecord would store now; none when nothing is recorded.
    ZVVodHistoryInfoPtr playRecord() const;
    std::string getPlayerTitleName();
    std::string getPlayerSubTitleName();
    std::string movieNameForItem(int64_t unused = 0);
    std::string movieSubNameForItem(int64_t unused = 0);
    void resetTimerAutoHide();
    void stopTimerAutoHide();

    // ---- push and pull of what plays ----
    // Hands what plays to the box at `hostIp` / to a family device by XMPP;
    // nothing is sent without the configured application URL.
    void sendPushScreenCommands(const std::string& hostIp);
    void sendXMPPPushScreenCommandsToJID(const std::string& jid);
    // Asks the box / the device what it plays; its answer re-targets the engine.
    void sendPullScreenCommands(const std::string& hostIp);
    void sendXMPPPullScreenCommandsToJID(const std::string& jid);
    // Answers a box that asks what plays here.
    void sendPullScreenResponseCommands(const std::string& unused, const std::string& host, uint16_t port);
    void resetPlayerWithPullScreenNotification(const core::Notification& n);
    void resetPlayerWithPushScreenNotification(const core::Notification& n);
    // The absolute time a push names for the catch-up in play (seconds since 1970).
    double catchUpAbsoluteTime() const;

    // ---- gateway items ----
    // Asks the gateway for a title's item data; an eligible title then plays.
    void getItemData(const std::string& assetId, const std::string& providerId);
    void didGetVodItemData(const core::Notification& n);
    void getValidatePlayEligibilitywith(const ZVVodInfoPtr& info);
    void gwdidGetPlayEligibility(const core::Notification& n);
    // The gateway play counter: seconds played of a gateway item, kept by the
    // gateway player while it plays and by the slider and pull answers.
    int64_t gwGetPlaySeconds() const { return gwVodPlayTime; }
    void gwSetPlaySeconds(int64_t seconds) { gwVodPlayTime = seconds; }
    void gwChangeProgressViewTextValue();
    // Kept for the screen's double tap and the gateway player; they change nothing.
    int64_t setMediaPlayerScalingModeLoop() { return 0; }
    void resetGWMediaPlayerWithFinishedBlock(const std::function<void()>&) {}
    // The requests of the gateway's navigation interface, values escaped.
    static std::string gatewayItemDataUrl(const std::string& base, const std::string& client,
                                          const std::string& account, const std::string& assetId,
                                          const std::string& providerId);
    static std::string gatewayEligibilityUrl(const std::string& base);
    static std::string gatewayEligibilityBody(const std::string& client, const std::string& account,
                                              const ZVVodInfo& p);
    // What identifies this engine's gateway requests under "controller".
    std::any gatewayController() const;

    // ---- recording what plays to a local playlist ----
    void installNotificationHLSDownload();
    void removeNotificationHLSDownload();
    // The downloader's playlist of the channel in play is ready: play it from the device.
    void didGotLocalHlsLiveUrlReadyNotiy(const core::Notification& n);
    // Records the live channel, or the catch-up from the point watched (the
    // server's time is asked on a global queue, the recording begins on the main queue).
    void startLiveHLSRec();
    // Ends the recordings of the channel in play and goes back to the network stream.
    void stopLiveHLSRec();
    void networkChangeToWWAN();
    void networkChangeToNotReachable();
    void resizePlayerViewWithFrame(const ui::Rect& frame);
    // The catch-up URL without its programme-window items, ready for "offset=".
    static std::string catchUpRecordingBase(const std::string& url);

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
    // The tests' window on state no operation shows (defined with the engine tests' fixture).
    friend struct ZVVideoPlayerTestAccess;

    // ---- the media state the engine's parts share ----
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
    // The programme of the movie player has played to its end (the end was
    // reported to the delegate) and no seek has moved it since: play then
    // starts it again from its beginning.
    bool movieAtEnd_ = false;
    // Gateway items waiting for a play-eligibility answer.
    ZVVodInfoPtr vodInfo4VodAssociation;
    std::vector<ZVVodItemPtr> arrProgramItems4VodAssociation;
    // The live recording.
    std::string playbackURLForResume;
    double timeStartRecord = 0;
    double timeIntervalSinceStartOfEpg = 0;

    static void placeVideoView(ui::View& host, const std::shared_ptr<ui::View>& video);
    void newLiveController();
    void createLivePlayer(const std::string& url, const std::string& appendix);
    void commonTail(media::MoviePlayerController& controller);
    void observeValueForKeyPath(media::PlayerItem& item, const std::string& keyPath);
    void moviePlayBackDidFinish(const core::Notification& n);
    void loadStateDidChange(const core::Notification& n);
    void moviePlayBackStateDidChange(const core::Notification& n);
    media::MoviePlayerController* controllerOfType() const;
    media::MoviePlayerController* moviePlayerOfType() const;
    bool liveSwitching() const { return playerLiveController && playerLiveController->isSwitching; }
    void step(bool forward);
    void reportMovieEnd();
    void playAgainFromTheStart();
    void changeEpisode(int64_t index);
    void switchLiveItem(bool intoTimeShift, const std::string& url);
    bool isGatewayChannel() const;
    bool isGatewayProgramme() const;
    // Catch-up without a queue, or with one: the programme length and the time played of it.
    double catchUpLength() const;
    double catchUpPlayed() const;
    double firstRangeDuration() const;
    void replaceLiveItem(const std::string& url, const std::string& appendix);
    bool startLive(const std::optional<std::string>& level, double x);
    bool startVod(const std::optional<std::string>& level, double x);
    bool startPlayback(const std::optional<std::string>& level, double x);
    void liveCompletion(uint64_t generation, const std::string& channelId, const ZVLiveAuthErrorInfo& r,
                        const std::string& u, double x);
    void vodCompletion(uint64_t generation, const ZVAuthErrorInfo& r, const std::string& u, double x);
    void playbackCompletion(uint64_t generation, const ZVAuthErrorInfo& r, const std::string& u, double x);
    core::UserInfo purchaseInfo() const;
    // This player while it still holds the media it holds now, else nothing:
    // for answers that arrive on the main queue after a re-target.
    std::function<std::shared_ptr<ZVVideoPlayer>()> whileSameMedia();

    std::weak_ptr<ZVVideoPlayerDelegate> delegate_;
    // Raised whenever the media is filled anew; a start completion of an
    // older media does nothing.
    uint64_t mediaGeneration_ = 0;
    // The channel's opening position is applied by its first start only, so a
    // later restart (a definition change) stays where play is.
    bool timeMoveInitPending_ = false;
    // Raised at every live/time-shift switch; only the latest one's answer acts.
    uint64_t switchGeneration_ = 0;
    core::TimerPtr forwardTimer;
    core::TimerPtr backwardTimer;
    struct ObservedItem {
        std::shared_ptr<media::PlayerItem> item;
        std::vector<std::unique_ptr<media::PlayerItem::Observation>> observations;
    };
    std::vector<ObservedItem> arrmPlayerItem;
    bool observersInstalled_ = false;
    ZVMediaType typeMediaPlay_ = ZVMediaType::none;
    // Tells this engine's gateway answers from another's, whatever the address.
    uint64_t gatewayToken_ = 0;
    unsigned userActionMediaType_ = 0;
};

// The notifications of a refused play right; posted without a sender.
namespace zvplayer {
// What an engine's gateway requests carry under "controller".
struct GatewayToken {
    uint64_t id = 0;
};
// A token no other requester holds.
uint64_t newGatewayToken();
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
// The wall-clock time now in whole milliseconds since 1970, printed with "%llu".
std::string millisecondsNow();
// The code of a result from another device.
inline constexpr const char* kAnotherDevice = "another_device";
}  // namespace zvplayer
