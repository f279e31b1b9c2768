/*
 * Turns a channel, programme or site into a running player and ties the engine, bars, lists and
 * gateway session together. An entry goes through enter(), which makes the engine, becomes its
 * delegate and puts it in the coordinator's seat; viewDidLoad then builds the views and prepares
 * play, and viewDidAppear starts the timers. After that, control comes back through delegate
 * calls, button handlers and notifications, which consult _videoPlayer for what plays. An entry
 * must come before the view loads, and the object needs a shared owner, because self() is handed
 * to delegates and callbacks.
 */
#pragma once
// The one full-screen player. A caller makes it, gives it one entry (what to
// play) and presents it; the screen owns the playback engine while it is
// shown, lays its bars and panels over the picture, answers the engine's and
// the advert manager's reports, keeps the lists of its EPG panel and leaves
// through cleanAndDismissPlayer. Laid out for landscape; main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVAlertView.h"
#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVHudView.h"
#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "live/ZVLiveNetInfo.h"
#include "live/ZVLiveSite.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "player/ZVVideoPlayer.h"
#include "player/ZVVideoPlayerDelegate.h"
#include "playerui/ZVPlayerAd.h"
#include "playerui/ZVPlayerGatewaySession.h"
#include "playerui/ZVPlayerLists.h"
#include "playerui/ZVPlayerPlayBar.h"
#include "playerui/ZVPraiseView.h"
#include "playerui/ZVSwipGestureView.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"

// Named here without their headers, as the class declaration just holds or returns shared pointers
// to them. A .cpp that uses their members has to include the header itself.
class ZVPlayerNavigationBar;
class ZVPlayerVolumePannel;
class ZVPlayerActionPannel;
class ZVPlayActionPannelRight;
class ZVPlayerScreen;

// Takes the delegate role for the parts it works with, so their reports arrive in one object and
// can share its state. Timers, queued blocks and observers that call back later hold the screen
// weakly and lock it first, so a pending callback does not keep a closed player alive.
class ZViPhonePlayerViewController : public ui::ViewController,
                                     public ZVVideoPlayerDelegate,
                                     public ZVPlayerPlayBarDelegate,
                                     public ui::GestureRecognizerDelegate,
                                     public ZVPlayerAdDelegate,
                                     public ZVSwipGestureViewDelegate,
                                     public ui::ScrollViewDelegate,
                                     public ZVPraiseViewDelegate,
                                     public ui::AlertViewDelegate,
                                     public ZVAlertViewDelegate {
public:
    // ---- numbers of the control layer ----
    static constexpr double kActionFade = 0.3;
    static constexpr double kIdleFade = 2.0;
    static constexpr double kAutoHideSeconds = 5.0;
    static constexpr double kProgressTick = 1.0;
    static constexpr double kEpgPanelGrowth = 88;
    static constexpr double kStatusBarHeight = 20;
    static constexpr float kPanelAlpha = 0.7f;
    static constexpr int kNextItemCountdown = 8;
    static constexpr double kEpgRefreshDelay = 5.0;
    static constexpr double kHelpPictureSeconds = 5.0;
    static constexpr double kMessageSeconds = 2.0;
    // The three alert tags must stay different: the screen is the delegate of both address dialogs
    // and of the outside-network alert, and the one clickedButtonAtIndex has to tell their answers
    // apart.
    static constexpr int kPushAddressAlertTag = 1000;
    static constexpr int kPullAddressAlertTag = 1001;
    static constexpr int kOutsideNetworkAlertTag = 2000;
    // A settings key, not the number itself. The value is joined to kOutsideNetworkText; when the
    // setting is absent, the alert shows that text alone.
    static constexpr const char* kCustomerServiceNumberSetting = "playerui.customerServiceNumber";

    // ---- texts ----
    static constexpr const char* kLoadingText = "精彩节目即将呈现...";
    static constexpr const char* kListLoadingText = "装载中...";
    static constexpr const char* kLiveEdgeText = "正在直播";
    static constexpr const char* kTimeShiftText = "时移";
    static constexpr const char* kPlayErrorText = "该视频无法播放";
    static constexpr const char* kTimeShiftPurchaseText = "当前频道时移/回看功能需要购买后使用";
    static constexpr const char* kPayChannelText = "您收看的是收费频道，可在营业厅缴费后观看";
    static constexpr const char* kBitrateTooHighText = "视频码率过高，可能无法流畅播放";
    static constexpr const char* kIOS8NotSupportText = "iOS8及以上系统暂不支持时移功能";
    static constexpr const char* kNotSupportTimeshiftText = "暂不支持时移功能";
    static constexpr const char* kBookedText = "预订成功";
    static constexpr const char* kCancelledText = "取消成功";
    static constexpr const char* kBookingFailedText = "预订失败";
    static constexpr const char* kCancelFailedText = "取消预订失败";
    static constexpr const char* kBoxAddressRefusedText = "请输入正确的机顶盒IP以及端口";
    static constexpr const char* kOutsideNetworkText = "该视频不能在运营商宽带网络以外播放";
    static constexpr double kPlayErrorSeconds = 1.5;  // no longer a time: the message stays until the user acts

    // ---- notifications ----
    static constexpr const char* kNoticeWillDisappear = "notice_iPhone_player_will_disappear";
    // Posted at the end of cleanAndDismissPlayer and not by the destructor, so the object still
    // exists when the notice goes out.
    static constexpr const char* kNotiPlayerDealloc = "NotiPlayerDealloc";
    // Carries commandType, "push" or "pull", by which the receiver tells the two buttons apart.
    static constexpr const char* kNoticeShowSwitchDeviceList = "notice_show_switch_device_list";
    // This notice and kNoticeBuyTimeShift are listened to from viewDidLoad until viewDidDisappear,
    // through addDeviceOrientationNotification, although neither is about orientation.
    static constexpr const char* kNotiIOS8NotSupport = "noti_player_iOS8_not_support";
    static constexpr const char* kNoticeBuyTimeShift = "notice_player_check_right_buy_timeShift";
    // The four gateway names are registered in one loop by observeGatewayNotifications and passed
    // by name to ZVPlayerGatewaySession::answer. A new reply needs its name in that loop as well
    // as here.
    static constexpr const char* kGwDidGotEpgInfo = "gwDidGotEpgInfo";
    static constexpr const char* kGwLiveChannelPrograms = "gw_did_get_live_channel_programs_msg";
    static constexpr const char* kGwPlaybackPullResponse = "NotiDidGotGWPlaybackPullResponse";
    static constexpr const char* kGwVodAssociated = "gw_did_get_vod_Associated_msg";

    ZViPhonePlayerViewController() = default;
    // Gives up the seat, cancels the four timers and detaches the engine's delegate, which also
    // covers a screen that is destroyed without cleanAndDismissPlayer.
    ~ZViPhonePlayerViewController() override;
    std::string className() const { return "ZViPhonePlayerViewController"; }
    // The cast holds because sharedController() stands for this same object, seen as its base
    // class. A shared owner must exist already, so this cannot be used while the constructor runs.
    std::shared_ptr<ZViPhonePlayerViewController> self() {
        return std::static_pointer_cast<ZViPhonePlayerViewController>(sharedController());
    }

    // ---- entries (one per screen; a second is ignored) ----
    void setiPhonePlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow,
                                               const std::shared_ptr<ui::ViewController>& presenting);
    // The items and the programme info go to the engine as given; offset and beginPlayTime are
    // passed on without a range check here.
    void setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        const std::vector<ZVVodItemPtr>& items, int64_t offset, double beginPlayTime, const ZVVodInfoPtr& programInfo,
        const std::shared_ptr<ui::ViewController>& presenting);
    // An empty dateStartPlay is passed on as it is, so the start position without a date is left
    // to the engine.
    void setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epgPlayback,
                                                          std::optional<double> dateStartPlay,
                                                          const std::shared_ptr<ui::ViewController>& presenting);
    // This entry and the live site one are not part of the PlayerScreen adapter, so a caller needs
    // this class itself to use them.
    void setiPhonePlayerWithLiveNetInfo(const ZVLiveNetInfoPtr& info,
                                        const std::shared_ptr<ui::ViewController>& presenting);
    void setiPhonePlayerWithLiveSite(const ZVLiveSitePtr& site, const std::shared_ptr<ui::ViewController>& presenting);
    // Switches the running screen to another channel.
    void resetiPhonePlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow);
    // The operator-network check of one customer edition.
    void checkNetwork4Morvicke();
    // The one way out.
    void cleanAndDismissPlayer();
    // This screen as the other screens open it (screens/ZVScreens' player).
    static std::shared_ptr<ZVPlayerScreen> makePlayerScreen();

    // ---- life cycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Stops the auto-hide and progress timers and takes off two observers, but does not stop the
    // engine; ending play is left to cleanAndDismissPlayer.
    void viewDidDisappear(bool animated) override;
    // Asks for the channel list when a live channel plays that is not from the gateway and the
    // ring is still empty. A filled ring is not fetched again.
    void setupSomeData();

    // ---- orientation and status bar ----
    bool shouldAutorotate() const override { return true; }
    // Together with shouldAutorotate this lets the screen turn between the two landscape sides but
    // not to portrait. The call also sets the status bar style, so it has a side effect although
    // it is const.
    unsigned supportedInterfaceOrientations() const override;
    int preferredStatusBarStyle() const override { return 1; }
    // Adding and removing are both guarded by orientationObserving_: a second add registers
    // nothing, so one notice does not show its message twice, and a second remove does nothing.
    void addDeviceOrientationNotification();
    void removeDeviceOrientationNotification();
    void deviceOrientationDidChange(const core::Notification& n);
    void setSelfViewStatusbarOffset();
    // Acts on the presenter's view, its navigation bar and its tab bar. viewDidLoad passes true
    // and viewDidAppear false; a true without the later false would leave the previous screen
    // blank.
    void setPresentingViewControllerViewHidden(bool hidden);
    void canRotate() {}

    // ---- control layer: set-up ----
    void setupLoading();
    void setupControlPannel();
    void setupNavgationBar();
    void setupPlayBar();
    void setupAdWebView();
    void setupPlayActionPannel();
    // The handlers do not count on the action panels being there: the episode and help code and
    // the way out test the pointers first and skip the step when a panel is null.
    void setupPlayActionPannelRight();
    void initHudStrNoti();
    void initHudLoading();
    void initHudMessage();

    // ---- control layer: visibility ----
    void showPlayBarInTime(double t);
    void hidePlayBarInTime(double t);
    void showVolumePannelInTime(double t);
    void hideVolumePannelInTime(double t);
    // The show and hide methods share the form void(double), which togglePopUp relies on, as it
    // takes one of each as member pointers.
    void showViewChangeSizeButtonsInTime(double t);
    void hideViewChangeSizeButtonsInTime(double t);
    void showNavigationBarInTime(double t);
    void hideNavigationBarInTime(double t);
    void showActionPannelInTime(double t);
    void hideActionPannelInTime(double t);
    void showLiveRechargeInTime(double t);
    void hideLiveRechargeInTime(double t);
    void showPanelSubtitleAndAudioTrackInTime(double t);
    void hidePanelSubtitleAndAudioTrackInTime(double t);
    void hideControlPannelInIdle();
    void swipeOutActionPannel();
    void swipeInActionPannel();
    void setUpPraiseView() {}

    // ---- control layer: touches and timers ----
    void onTouchScreen(ui::GestureRecognizer* sender);
    void setTimerAutoHide();
    // The push and pull buttons call this first and start the timer again once their notice is
    // posted.
    void stopTimerAutoHide();
    void setTimerProgress();
    void stopTimerProgress();
    void startTimerPlayNextItemWithZVAlertView(const std::shared_ptr<ZVAlertView>& alert);
    void stopTimerPlayNextItem();
    void handlePlayProgress();
    // "时移" and "正在直播" at the time-shift slider's ends.
    void showLiveEdgeTexts();
    void stopAdPlayerBeginPlay();

    // ---- control layer: buttons and sliders ----
    void onHitBackBt(ui::Control* sender);
    void onHitSelectBitrate(ui::Control* sender);
    void onHitEpg(ui::Control* sender);
    void onHitRateButton(ui::Control* sender);
    void onHitVolume(ui::Control* sender);
    void play(ui::Control* sender);
    void backward(ui::Control* sender);
    void forward(ui::Control* sender);
    void handleBackwardLongPress(ui::GestureRecognizer& recogniser);
    void handleForwardLongPress(ui::GestureRecognizer& recogniser);
    void didProgressChanged();
    void progressSlipping();
    void showProgressTips() {}
    // The two gateway VOD operations (resume point, saved programme).
    void gwSetResumePoint(int64_t resumePoint, const ZVVodInfoPtr& vod) {
        gatewaySession().gwSetResumePoint(resumePoint, vod);
    }
    void gwAddSavedProgram(int64_t resumePoint, const ZVVodInfoPtr& vod) {
        gatewaySession().gwAddSavedProgram(resumePoint, vod);
    }

    // ---- ZVPlayerPlayBarDelegate ----
    void onHitChangeUrlSizeButton(const std::string& level) override;
    void onHitPlaybackButtonInEpgPannel(const ZVEpgPtr& epg) override;
    void onHitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) override;
    void onHitPlayLivingButtonInEpgPannel(const ZVEpgPtr& epg) override;
    void onHitLiveBookingButtonInEpgPannel(const ZVEpgPtr& epg, bool isBooked) override;
    void onHitSimilarVodInEpgPannel(const ZVVodInfoPtr& vod) override;
    void touchOnPlayBar() override;
    // Also sent by the live EPG screen right after it presents the player.
    void hitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg);

    // ---- ZVVideoPlayerDelegate (the slots the screen answers) ----
    void ZVPlayer_resetPlayerStyleWithTypeWillPlay(ZVVideoPlayer& engine, int32_t type) override;
    void ZVPlayer_didChangeProgressValue(ZVVideoPlayer& engine, double value) override;
    void ZVPlayerStartLoading(ZVVideoPlayer& engine) override;
    void ZVPlayerStopLoading(ZVVideoPlayer& engine) override;
    void ZVPlayerDidPlay(ZVVideoPlayer& engine) override;
    void ZVPlayerDidPause(ZVVideoPlayer& engine) override;
    void ZVPlayerDidEnd(ZVVideoPlayer& engine) override;
    void ZVPlayerNeedDisappear(ZVVideoPlayer& engine) override;
    void ZVPlayerCurrentItemDidEnd(ZVVideoPlayer& engine, int64_t indexCurrentItem) override;
    void ZVPlayerLiveRecharge(ZVVideoPlayer& engine) override;
    void ZVPlayerPlaythroughOK(ZVVideoPlayer& engine) override;
    void ZVPlayer_didGotTodayEpgList(ZVVideoPlayer& engine, const std::vector<ZVEpgPtr>& list,
                                     double timeshiftDuration) override;
    // Shares its name with the report above and is told apart by the third argument: a double for
    // the time-shift length there, an EPG pointer for the programme in playback here. A nullptr
    // can match just this one.
    void ZVPlayer_didGotTodayEpgList(ZVVideoPlayer& engine, const std::vector<ZVEpgPtr>& list,
                                     const ZVEpgPtr& curEpgPlaybackInPlay) override;
    // The elements are std::any, so their real type has to be known to read them: std::any_cast to
    // a wrong type throws in its value form and gives null in its pointer form.
    void ZVPlayer_didGotSimilarVodList(ZVVideoPlayer& engine, const std::vector<std::any>& list) override;
    void playerTimeshiftProgressDidChangeValue(double value, double timeshiftMax) override;
    void resetActionPannelRight(bool hideEpisodes) override;
    void loadEpgOrProgramList() override;
    void ZVPlayerDidDisappear(ZVVideoPlayer&) override {}
    void ZVPlayerWillPlayLocalFile(ZVVideoPlayer& engine) override;
    void ZVPlayerPlaythroughError(ZVVideoPlayer& engine) override;
    void didHitPayBtnAfterPreviewWithVideoPlayer(ZVVideoPlayer& engine, const std::any& goods) override;
    void didHitCancelBtnAfterPreviewWithVideoPlayer(ZVVideoPlayer& engine) override;

    // ---- ZVPlayerAdDelegate (the slots the screen answers) ----
    void ZVPlayerAd_AdBeginWillLoad(ZVPlayerAd* manager, const ZVAdvertisementPtr& ad) override;
    // The empty body here and in two advert slots below, for the finished pause advert and the tap
    // on the video advert, means that these reports change nothing on the screen.
    void ZVPlayerAd_AdBeginDidLoad(ZVPlayerAd*, const ZVAdvertisementPtr&) override {}
    void ZVPlayerAd_onHitAdBegin(ZVPlayerAd* manager, const ZVAdvertisementPtr& ad) override;
    void ZVPlayerAd_onHitAdPause(ZVPlayerAd* manager, const ZVAdvertisementPtr& ad) override;
    void ZVPlayerAd_AdBeginDidFinish(ZVPlayerAd* manager, const ZVAdvertisementPtr& ad) override;
    void ZVPlayerAd_AdPauseDidFinish(ZVPlayerAd*, const ZVAdvertisementPtr&) override {}
    void ZVPlayerAd_AdVideoBeginWillPlay(ZVPlayerAd* manager, const ZVAdvertisementPtr& ad) override;
    void ZVPlayerAd_AdVideoBeginDidPlay(ZVPlayerAd* manager, const ZVAdvertisementPtr& ad) override;
    void ZVPlayerAd_onHitAdVideoBegin(ZVPlayerAd*, const ZVAdvertisementPtr&) override {}
    void ZVPlayerAd_onHitAdVideoBeginBackButton(ZVPlayerAd* manager, const ZVAdvertisementPtr& ad) override;
    void ZVPlayerAd_AdVideoBeginDidFinish(ZVPlayerAd* manager, const ZVAdvertisementPtr& ad) override;

    // ---- engine and advert answers: the rest ----
    void getSimilarVodInfoList4GW() { gatewaySession().getSimilarVodInfoList4GW(); }
    // On the way out this runs after leaveCoordinatorSeat, which still needs _videoPlayer to
    // compare it with the seated engine.
    void clearPlayer();
    void reloadRatingScore() {}
    void resetPlayerStyleWithTypeWillPlay4Morvicke(int32_t) {}
    void refreshNavBarAfterGetEpgList(const std::vector<ZVEpgPtr>& list);

    // ---- EPG and programme lists (kept by the lists the screen owns) ----
    ZVPlayerLists& lists() const;
    // The wrappers of this group go through lists(), so the first one to run also creates the
    // ZVPlayerLists object.
    void getLiveInfoList() { lists().getLiveInfoList(); }
    void getLiveTodayEpgList() { lists().getLiveTodayEpgList(); }
    void refreshEpg(const std::vector<ZVEpgPtr>& list) { lists().refreshEpg(list); }
    void getPlaybackTodayEpgList() { lists().getPlaybackTodayEpgList(); }
    void getSimilarVodInfoList() { lists().getSimilarVodInfoList(); }
    void getVodInfoInPlaying() { lists().getVodInfoInPlaying(); }
    void getSimilarVodItemList(const ZVVodInfoPtr& vod) { lists().getSimilarVodItemList(vod); }
    // What plays now, as one text: a list fetched for other media is dropped.
    std::string mediaKey() const;
    void onHitEpisodeButton(ui::Control* sender);
    void onHitEpisode(ui::Control* sender);
    void onHitHelpButton(ui::Control* sender);
    // Shared by the help timer and a tap on the picture: it hides a visible picture and leaves a
    // hidden one alone, so a late timer does no harm.
    void timerFireMethod();
    void onTouchPlayHelpImage(ui::Control* sender);
    void onHitPushScreenButton(ui::Control* sender);
    void onHitPullScreenButton(ui::Control* sender);

    // ---- gateway lists (asked by the gateway session the screen owns) ----
    ZVPlayerGatewaySession& gatewaySession() const;
    void gwGetPrograms(int64_t day) { gatewaySession().gwGetPrograms(day); }
    void getEpgFromGW(int64_t day) { gatewaySession().getEpgFromGW(day); }

    // ---- loading and messages ----
    void startLoading();
    void stopLoading();
    void showHudLoading();
    void hideHudLoading();
    void showHudMessage(const std::string& text);
    void showHudStrNoti();
    void hideHudStrNoti();
    void showStrMesgInTimesInPlayer(const std::string& text, double delay);
    void showGWNotPlayFluencyMsg();
    void showiOS8NotSupportMesg();
    void showTimeShiftAlter();
    void showNotSupportTimeshiftMesg();

    // ---- gestures ----
    void onHitDoubleTap(ui::GestureRecognizer& recogniser);
    void setTwoFingerSwipe();
    void setTwoFingerSwipe_LR();
    void twoFingerSwipeUpAction(ui::GestureRecognizer& recogniser);
    void twoFingerSwipeDownAction(ui::GestureRecognizer& recogniser);
    void twoFingerSwipeLeftAction(ui::GestureRecognizer& recogniser);
    void twoFingerSwipeRightAction(ui::GestureRecognizer& recogniser);
    void removeSwipeGesture();
    void scrollViewWillBeginDragging(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override;
    // The answers of the hand-typed box address dialog and of the network alert.
    void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    // A dotted IPv4 address, ":" and a port 1-65535, else nothing.
    static std::optional<std::pair<std::string, uint16_t>> parseBoxAddress(const std::string& text);

    // ---- praise view and next-item dialog ----
    void onHitPraiseInPraiseView() override {}
    void onHitRefuseInPraiseView() override {}
    void showPraiseView() {}
    void onHitConfirmBtn() override;
    void onHitCancelBtn() override;

    // ---- state (read by tests and the neighbours) ----
    std::shared_ptr<ZVVideoPlayer> videoPlayer() const { return _videoPlayer; }
    // The view accessors return the screen's own pointers, not copies of the views, and a caller
    // must expect null, as the way out does when it tests the bars and panels.
    std::shared_ptr<ZVPlayerPlayBar> playBar() const { return _playBar; }
    std::shared_ptr<ZVPlayerNavigationBar> navBar() const { return _navBar; }
    std::shared_ptr<ZVPlayerVolumePannel> volumePannel() const { return _volumePannel; }
    std::shared_ptr<ui::Control> controlPannel() const { return _controlPannel; }
    std::shared_ptr<ui::ImageView> imgvStatusBarBg() const { return _imgvStatusBarBg; }
    std::shared_ptr<ui::ImageView> imgvLoadingBg() const { return _imgvLoadingBg; }
    std::shared_ptr<ZVHudView> hudLoading() const { return _hudLoading; }
    std::shared_ptr<ZVHudView> hudMessage() const { return _hudMessage; }
    std::shared_ptr<ui::Label> lableLiveRecharge() const { return _lableLiveRecharge; }
    std::shared_ptr<ZVBlurModalView> blurAlertView() const { return _blurAlertView; }
    // Null when no presenter was given or when it has been destroyed since, because the screen
    // holds it weakly.
    std::shared_ptr<ui::ViewController> controllerPresenting() const { return _controllerPresenting.lock(); }
    bool isLoadingJuHuaShowing() const { return _isLoadingJuHuaShowing; }
    // Shows why play failed in place of the loading spinner and of any other
    // notice, until the user touches the screen, starts something else or
    // leaves the player.
    void showFailure(const std::string& text);
    void dismissFailure();
    bool isFailureShowing() const { return _failureShowing; }
    bool isProgressSlipping() const { return _isProgressSlipping; }
    int64_t currentScalingMode() const { return _currentScalingMode; }
    const std::string& liveVideoGravity() const { return _liveVideoGravity; }
    bool hasTimerAutoHide() const { return _timerAutoHide != nullptr; }
    bool hasTimerProgress() const { return _playTimer != nullptr; }
    std::shared_ptr<ui::SwipeGestureRecognizer> twoFingerSwipe(unsigned direction) const;

    // The help picture of the right action panel by media type ("" none).
    std::string helpImageName;

private:
    // The body is in ZViPhonePlayerViewController.cpp, so the template can be instantiated just
    // there: a new entry that calls it has to be written in that file.
    template <class Entry>
    void enter(const std::shared_ptr<ui::ViewController>& presenting, Entry&& make);
    void layOutForMediaType(ZVVideoPlayer& engine, ZVMediaType type);
    void beginAdvert(ZVMediaType type, const std::optional<std::string>& adId);
    void pauseAdvert();
    void setControlsLocked(bool locked, bool includeSliders);
    void showBars(bool shown);
    void actionPanelsByOrientation();
    // A play-bar button that opens a pop-up closes the guide panel first and
    // then shows or hides its pop-up as its selection says.
    // Hides the next-item question, then does `then` once it is gone.
    void closeNextItemQuestion(void (*then)(ZViPhonePlayerViewController&));
    void togglePopUp(const std::shared_ptr<ui::Button>& button, void (ZViPhonePlayerViewController::*show)(double),
                     void (ZViPhonePlayerViewController::*hide)(double));
    void seekContinuously(ui::GestureRecognizer& recogniser, bool forward);
    void observeGatewayNotifications();
    // Changes the seat if it holds this screen's own engine and not otherwise. Called on the way
    // out and again from the destructor.
    void leaveCoordinatorSeat();
    // Reads the VOD duration and the slider value, so cleanAndDismissPlayer calls it before the
    // engine is stopped.
    void postWillDisappear();
    static ZVLiveInfoWithCurrentEpgPtr channelWithProgramme(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epg);

    // Null until an entry succeeds. Once set it blocks further entries. The coordinator's seat is
    // given the same engine, so the engine may be in use outside this screen.
    std::shared_ptr<ZVVideoPlayer> _videoPlayer;
    std::shared_ptr<ui::ImageView> _imgvStatusBarBg;
    std::shared_ptr<ZVPlayerPlayBar> _playBar;
    std::shared_ptr<ZVPlayerActionPannel> _actionPannel;
    std::shared_ptr<ZVPlayActionPannelRight> _actionPannelRight;
    std::shared_ptr<ZVPlayerNavigationBar> _navBar;
    std::shared_ptr<ZVPlayerVolumePannel> _volumePannel;
    std::shared_ptr<ui::Control> _controlPannel;
    // The progress timer, in spite of its plain name: hasTimerProgress() reports on it.
    core::TimerPtr _playTimer;
    core::TimerPtr _timerAutoHide;
    // The destructor cancels this timer together with _playTimer, _timerAutoHide and _helpTimer; a
    // new timer member has to be added to that loop.
    core::TimerPtr _timerPlayNextItem;
    std::shared_ptr<ui::ImageView> _imgvLoadingBg;
    bool _isLoadingJuHuaShowing = false;
    // The failure message on screen, which stays until the user acts.
    bool _failureShowing = false;
    std::shared_ptr<ZVHudView> _hudStrNoti, _hudLoading, _hudMessage;
    std::shared_ptr<ui::SwipeGestureRecognizer> _twoFingerSwipeUp, _twoFingerSwipeDown, _twoFingerSwipeLeft,
        _twoFingerSwipeRight;
    std::shared_ptr<ui::TapGestureRecognizer> _tap, _doubleTap;
    std::shared_ptr<ui::LongPressGestureRecognizer> _backwardLongPress, _forwardLongPress;
    bool _isProgressSlipping = false;
    int64_t _currentScalingMode = 1;
    std::string _liveVideoGravity;
    // Weak, so the player does not keep alive the controller that presented it; it has to be
    // locked and tested before use.
    std::weak_ptr<ui::ViewController> _controllerPresenting;
    std::shared_ptr<ZVBlurModalView> _blurAlertView;
    std::shared_ptr<ZVAlertView> _nextItemAlert;
    std::shared_ptr<ui::Label> _lableLiveRecharge;
    // Replaced on each tap of the help button. The old timer is invalidated first, or its earlier
    // end would cut the new five seconds short.
    core::TimerPtr _helpTimer;
    // The size of the view when it loaded: W the short side, H the long one.
    double W_ = 320, H_ = 568;
    // Not reset when the view disappears, so the gateway observers stay registered until the
    // destructor removes them, and a second call to observeGatewayNotifications adds nothing.
    bool observing_ = false;
    // Its address is in use as well as its value, as the key under which its two observers are
    // registered, so it has to stay an ordinary member and cannot become a bit-field.
    bool orientationObserving_ = false;
    // Made at first use: they hold the screen by a weak pointer, which the
    // constructor cannot hand out.
    mutable std::shared_ptr<ZVPlayerLists> lists_;
    // mutable lets the const accessor gatewaySession() create the session on first use.
    mutable std::shared_ptr<ZVPlayerGatewaySession> gateway_;
};
