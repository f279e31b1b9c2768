// Entries, life cycle, orientation and the way out.
#include "playerui/ZViPhonePlayerViewController.h"

#include <algorithm>

#include "foundation/UIDeviceHardware.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "playerui/ZVPlayActionPannelRight.h"
#include "playerui/ZVPlayerActionPannel.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/ZVPlayerVolumePannel.h"
#include "screens/ZVScreens.h"
#include "shell/ZVSystemUtil.h"

namespace {
// A channel counts as a gateway one when from is "2". A null channel or an unset from gives false,
// so callers may pass a channel they have not checked.
bool isGatewayChannel(const ZVLiveInfoPtr& channel) { return channel && channel->from && *channel->from == "2"; }
}  // namespace

ZViPhonePlayerViewController::~ZViPhonePlayerViewController() {
    leaveCoordinatorSeat();
    ui::Application::shared().setStatusBarHidden(false);
    auto& nc = core::NotificationCenter::defaultCenter();
    // Drops the gateway observers, which are registered under this. The pair added by
    // addDeviceOrientationNotification has a key of its own and is not touched here.
    nc.removeObserver(this);
    for (auto* t : {&_playTimer, &_timerAutoHide, &_timerPlayNextItem, &_helpTimer})
        if (*t) (*t)->invalidate();
    // The engine is shared and may outlive the screen, so it must not go on reporting to it.
    if (_videoPlayer) _videoPlayer->setDelegateZVVideoPlayer(nullptr);
}

// ---- entries ------------------------------------------------------------------------------

template <class Entry>
void ZViPhonePlayerViewController::enter(const std::shared_ptr<ui::ViewController>& presenting, Entry&& make) {
    // The first entry that yields an engine wins. If make() returns null, neither presenter nor
    // seat is set and a later entry can still succeed.
    if (_videoPlayer) return;
    _videoPlayer = make();
    if (!_videoPlayer) return;
    _videoPlayer->setDelegateZVVideoPlayer(self());
    if (presenting) _controllerPresenting = presenting;
    // The seat gets the engine last, when the delegate is already in place, so whoever takes it
    // from there finds it wired to this screen.
    if (auto* seat = ZVScreens::open().coordinator()) seat->setPlayer(_videoPlayer);
}

void ZViPhonePlayerViewController::setiPhonePlayerWithLiveInfoWithCurEpg(
    const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow,
    const std::shared_ptr<ui::ViewController>& presenting) {
    // The lambda puts off making the engine until enter() has seen that there is none yet, so a
    // second entry builds no spare one. Capturing by reference works because enter() runs the
    // lambda before it returns.
    enter(presenting, [&] { return ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel, playInitTimeBetNow); });
}

void ZViPhonePlayerViewController::setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
    const std::vector<ZVVodItemPtr>& items, int64_t offset, double beginPlayTime, const ZVVodInfoPtr& programInfo,
    const std::shared_ptr<ui::ViewController>& presenting) {
    enter(presenting, [&] {
        return ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(items, offset, beginPlayTime,
                                                                                      programInfo);
    });
}

void ZViPhonePlayerViewController::setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(
    const ZVLiveInfoPtr& channel, const ZVEpgPtr& epgPlayback, std::optional<double> dateStartPlay,
    const std::shared_ptr<ui::ViewController>& presenting) {
    enter(presenting, [&] {
        return ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(channel, epgPlayback, dateStartPlay);
    });
}

void ZViPhonePlayerViewController::setiPhonePlayerWithLiveNetInfo(
    const ZVLiveNetInfoPtr& info, const std::shared_ptr<ui::ViewController>& presenting) {
    enter(presenting, [&] { return ZVVideoPlayer::initPlayerWithLiveNetInfo(info); });
}

void ZViPhonePlayerViewController::setiPhonePlayerWithLiveSite(const ZVLiveSitePtr& site,
                                                               const std::shared_ptr<ui::ViewController>& presenting) {
    enter(presenting, [&] { return ZVVideoPlayer::initPlayerWithLiveSite(site); });
}

void ZViPhonePlayerViewController::resetiPhonePlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& channel,
                                                                           double playInitTimeBetNow) {
    // Keeps the engine, its delegate and the seat and hands over a new channel. Going through
    // enter() would have no effect here, because an engine exists.
    if (_videoPlayer) _videoPlayer->resetPlayerWithChannelPullScreenInfo(channel, playInitTimeBetNow);
}

// Reads the ids on the calling thread, asks the network helper on a background queue and comes
// back to the main queue to act. Result 1 stops the player and shows the outside-network alert;
// other results change nothing.
void ZViPhonePlayerViewController::checkNetwork4Morvicke() {
    if (!_videoPlayer) return;
    std::optional<std::string> channelId, programId;
    // Catch-up takes the id of the playback channel; in other cases, or when that channel is
    // missing, the current live channel is used if there is one. The programme id is read
    // independently, and an id that was not found is sent as an empty string.
    if (_videoPlayer->typeMediaPlay() == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController &&
        _videoPlayer->playerPlaybackController->curPlaybackChannel)
        channelId = _videoPlayer->playerPlaybackController->curPlaybackChannel->channelID;
    else if (_videoPlayer->playerLiveController && _videoPlayer->playerLiveController->curLiveInfoWithCurEpg)
        channelId = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID;
    if (_videoPlayer->playerVodController && _videoPlayer->playerVodController->curVodInfo)
        programId = _videoPlayer->playerVodController->curVodInfo->programID;
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    // The ids are captured by value, so the background block works on its own strings and does not
    // touch the engine.
    core::dispatch::global(core::dispatch::Priority::Default).async([weak, channelId, programId] {
        int kind = ZVSystemUtil::sharedSingleton().getNetworkTypeByDNSWithChannelId(channelId.value_or(""),
                                                                                    programId.value_or(""), nullptr);
        core::dispatch::main().async([weak, kind] {
            auto s = weak.lock();
            // The lookup may outlast the screen or its engine, so both are checked again before
            // anything is stopped.
            if (!s || kind != 1 || !s->_videoPlayer) return;
            s->_videoPlayer->stopAndDismissPlayer();
            std::string title = ui::localized(kOutsideNetworkText);
            title += core::settings::text(kCustomerServiceNumberSetting, "");
            auto alert = ui::create<ui::AlertView>(title, "", s, ui::localized("确定"));
            alert->setTag(kOutsideNetworkAlertTag);
            alert->show();
        });
    });
}

// ---- life cycle ---------------------------------------------------------------------------

void ZViPhonePlayerViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::black());
}

// Expects an entry to have run, since the play view and the engine come from it. Without one the
// bars are still set up, but there is no picture and nothing is prepared to play.
void ZViPhonePlayerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    _currentScalingMode = 1;
    lists().clearPanelLists();
    addDeviceOrientationNotification();
    setSelfViewStatusbarOffset();
    // The layers are laid out for landscape: H across, W down.
    auto b = view()->bounds().size;
    // A view of 375 x 667 and one of 667 x 375 both give W_ 375 and H_ 667, so it does not matter
    // which way round the view loads.
    W_ = std::min(b.width, b.height);
    H_ = std::max(b.width, b.height);
    if (_videoPlayer && _videoPlayer->viewForPlay) {
        _videoPlayer->viewForPlay->setFrame({0, 0, H_, W_});
        // Added first, so that views which the set-up calls below add to the same parent lie over
        // the picture.
        view()->addSubview(_videoPlayer->viewForPlay);
    }
    setupLoading();
    setupControlPannel();
    setupNavgationBar();
    setupPlayBar();
    setupAdWebView();
    setupSomeData();
    observeGatewayNotifications();
    // The engine is prepared after the bars and the gateway observers, because its reports come
    // back to this screen and expect them to be there.
    if (_videoPlayer) _videoPlayer->prepareZVPlayerToPlay();
    setPresentingViewControllerViewHidden(true);
}

void ZViPhonePlayerViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    setPresentingViewControllerViewHidden(false);
    setSelfViewStatusbarOffset();
    // While there is a video advert that cannot be skipped, the bars are not brought up here.
    if (ZVPlayerAd::isCanSkipAd() || !ZVScreens::open().playerAdverts.isGotVideoAd()) {
        showNavigationBarInTime(kActionFade);
        showPlayBarInTime(kActionFade);
        showActionPannelInTime(kActionFade);
    }
    setTimerAutoHide();
    setTimerProgress();
    // A device that passes this hardware test gets no warning, whatever the media type.
    if (!_videoPlayer || UIDeviceHardware::sharedSingleton().isIphone6OrIphone6plus()) return;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    bool warn = false;
    if (type == ZVMediaType::live && _videoPlayer->playerLiveController &&
        _videoPlayer->playerLiveController->curLiveInfoWithCurEpg)
        warn = isGatewayChannel(_videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo);
    else if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController)
        warn = isGatewayChannel(_videoPlayer->playerPlaybackController->curPlaybackChannel);
    else if (type == ZVMediaType::vod && _videoPlayer->playerVodController &&
             _videoPlayer->playerVodController->curVodInfo) {
        // Points times scale gives pixels: 375 x 667 at scale 2 is 750 x 1334, and 414 x 736 at
        // scale 3 is 1242 x 2208. A match drops the warning for gateway VOD; the live and catch-up
        // branches do not look at the size.
        auto facts = core::device();
        double pw = facts.screenWidth * facts.scale, ph = facts.screenHeight * facts.scale;
        bool bigPhone = (pw == 750 && ph == 1334) || (pw == 1242 && ph == 2208);
        warn = !bigPhone && _videoPlayer->playerVodController->curVodInfo->isFromGW;
    }
    if (warn) showGWNotPlayFluencyMsg();
}

void ZViPhonePlayerViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    removeDeviceOrientationNotification();
    stopTimerAutoHide();
    stopTimerProgress();
}

void ZViPhonePlayerViewController::setupSomeData() {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::live || !lists().channelRing().empty()) return;
    auto live = _videoPlayer->playerLiveController;
    if (live && live->curLiveInfoWithCurEpg && isGatewayChannel(live->curLiveInfoWithCurEpg->liveInfo)) return;
    getLiveInfoList();
}

// For VOD the notice carries duration and progress as floats, with 0 where the controller or the
// slider is missing; for other media the info is empty.
void ZViPhonePlayerViewController::postWillDisappear() {
    core::UserInfo info;
    if (_videoPlayer && _videoPlayer->typeMediaPlay() == ZVMediaType::vod) {
        float duration = 0;
        if (auto vod = _videoPlayer->playerVodController) duration = static_cast<float>(vod->duration());
        float progress = _playBar && _playBar->progressView ? static_cast<float>(_playBar->progressView->value()) : 0;
        info["vodDuration"] = duration;
        info["vodProgress"] = progress;
    }
    core::NotificationCenter::defaultCenter().post(kNoticeWillDisappear, {}, info);
}

void ZViPhonePlayerViewController::leaveCoordinatorSeat() {
    // Only this screen's own engine leaves the seat: a newer screen may hold it by now.
    auto* seat = ZVScreens::open().coordinator();
    // The engines are compared by identity. With no coordinator, an empty seat or another engine
    // in the seat, the seat is left as it is.
    auto seated = seat ? seat->player() : nullptr;
    if (seated && _videoPlayer && seated == _videoPlayer) seat->setPlayer(nullptr);
}

// The order counts: list refreshes and the opening advert stop first, the views come off, the
// timers end, the last position is posted, and then the engine stops, gives up the seat and is
// cleared before the screen is dismissed.
void ZViPhonePlayerViewController::cleanAndDismissPlayer() {
    if (lists_) lists_->stopRefreshing();
    stopAdPlayerBeginPlay();
    // The guide list can be held elsewhere for a while; without its delegate it sends no more
    // scroll calls to a screen that is leaving.
    if (_playBar && _playBar->scrvEpgList) _playBar->scrvEpgList->delegate.reset();
    if (_controlPannel) {
        removeSwipeGesture();
        _controlPannel->removeFromSuperview();
    }
    if (_navBar) _navBar->removeFromSuperview();
    if (_playBar) _playBar->removeFromSuperview();
    if (_actionPannel) _actionPannel->removeFromSuperview();
    if (_actionPannelRight) _actionPannelRight->removeFromSuperview();
    stopTimerProgress();
    stopTimerAutoHide();
    stopTimerPlayNextItem();
    postWillDisappear();
    if (_videoPlayer) _videoPlayer->stopAndDismissPlayer();
    leaveCoordinatorSeat();
    clearPlayer();
    dismissViewControllerAnimated(false, [] { ui::Application::shared().setStatusBarHidden(false); });
    core::NotificationCenter::defaultCenter().post(kNotiPlayerDealloc);
}

// ---- orientation and the presenter ------------------------------------------------------

unsigned ZViPhonePlayerViewController::supportedInterfaceOrientations() const {
    ui::Application::shared().setStatusBarStyle(1);
    return ui::MaskLandscape;
}

void ZViPhonePlayerViewController::addDeviceOrientationNotification() {
    if (orientationObserving_) return;
    orientationObserving_ = true;
    auto& nc = core::NotificationCenter::defaultCenter();
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    // Registered under the address of the flag and not under this, so that removing the pair
    // leaves the gateway observers in place.
    nc.addObserver(&orientationObserving_, kNotiIOS8NotSupport, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->showiOS8NotSupportMesg();
    });
    nc.addObserver(&orientationObserving_, kNoticeBuyTimeShift, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->showTimeShiftAlter();
    });
}

void ZViPhonePlayerViewController::removeDeviceOrientationNotification() {
    if (!orientationObserving_) return;
    orientationObserving_ = false;
    core::NotificationCenter::defaultCenter().removeObserver(&orientationObserving_);
}

void ZViPhonePlayerViewController::deviceOrientationDidChange(const core::Notification&) {
    auto o = ui::Application::shared().statusBarOrientation();
    if (ui::isLandscape(o) && !ui::Application::shared().isStatusBarHidden()) setSelfViewStatusbarOffset();
}

// Stretches the view over the key window from the origin. Without a key window, or before the view
// is loaded, nothing is moved.
void ZViPhonePlayerViewController::setSelfViewStatusbarOffset() {
    // Only the oldest systems (Foundation 993 and before) place the view themselves.
    if (static_cast<long>(core::device().foundationVersion) > 993) return;
    auto key = ui::Application::shared().keyWindow();
    if (key && isViewLoaded()) view()->setFrame({0, 0, key->bounds().size.width, key->bounds().size.height});
}

void ZViPhonePlayerViewController::setPresentingViewControllerViewHidden(bool hidden) {
    auto presenter = _controllerPresenting.lock();
    if (!presenter) return;
    if (auto nav = presenter->navigationController()) {
        nav->setNavigationBarHidden(hidden, false);
        if (auto tabs = nav->tabBarController()) tabs->view()->setHidden(hidden);
    }
    presenter->view()->setHidden(hidden);
    presenter->view()->setNeedsDisplay();
}

// ---- the gateway session and the observers of its answers ----------------------------------------

ZVPlayerGatewaySession& ZViPhonePlayerViewController::gatewaySession() const {
    // The cast is there because self() is not const. The session is kept after the first call, so
    // later calls share its state.
    if (!gateway_)
        gateway_ = std::make_shared<ZVPlayerGatewaySession>(const_cast<ZViPhonePlayerViewController*>(this)->self());
    return *gateway_;
}

void ZViPhonePlayerViewController::observeGatewayNotifications() {
    if (observing_) return;
    observing_ = true;
    auto& nc = core::NotificationCenter::defaultCenter();
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    // Each callback gets its own copy of the name, since answer() is told by name which reply came
    // in.
    for (const char* name : {kGwDidGotEpgInfo, kGwLiveChannelPrograms, kGwPlaybackPullResponse, kGwVodAssociated}) {
        std::string n = name;
        nc.addObserver(this, n, [weak, n](const core::Notification& note) {
            auto s = weak.lock();
            if (!s) return;
            s->gatewaySession().answer(n, note);
        });
    }
}
