// The screen's answers to the engine's and the advert manager's reports.
#include <cmath>

#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Preferences.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "playerui/ZVAdForPlayerViewController.h"
#include "playerui/ZVPlayActionPannelRight.h"
#include "playerui/ZVPlayerActionPannel.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "playerui/ZVPlayerVolumePannel.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVSystemUtil.h"

namespace {

// Tests only that the key is present; its value is not read, and a configuration that is not an
// object counts as having none. The answer picks the route in both beginAdvert and pauseAdvert:
// with the key, adverts are asked for by advert id; without it, by channel or column, and only
// where the charges allow it.
bool configurationHasAdvertKey() {
    auto config = ZVSystemUtil::sharedSingleton().getConfigAllNoRequest();
    return config.is_object() && config.contains("213");
}

// Takes the front entry and ignores the rest. Text is used as it is and a number becomes its JSON
// text, so 57 gives "57"; any other kind of entry gives no id. The array and empty tests must stay
// ahead of front(), which may not be called on an empty array.
std::optional<std::string> firstAdId(const ZVLiveInfoPtr& channel) {
    if (!channel || !channel->arrAdIds || !channel->arrAdIds->is_array() || channel->arrAdIds->empty())
        return std::nullopt;
    const auto& first = channel->arrAdIds->front();
    if (first.is_string()) return first.get<std::string>();
    if (first.is_number()) return first.dump();
    return std::nullopt;
}

}  // namespace

// ---- Algorithm 1: the layout for what is about to play ---------------------------------------------

void ZViPhonePlayerViewController::ZVPlayer_resetPlayerStyleWithTypeWillPlay(ZVVideoPlayer& engine, int32_t type) {
    if (!_videoPlayer) return;
    layOutForMediaType(engine, mediaTypeFromValue(type));
}

// Lays out the screen in a fixed order: the size list comes off, sliders and buttons are set for
// the type, the help picture is chosen, the size list goes back on, and the title and score
// follow. For type none the three branches are passed over, so sliders, buttons and help picture
// keep their state and no advert is begun.
void ZViPhonePlayerViewController::layOutForMediaType(ZVVideoPlayer& engine, ZVMediaType type) {
    if (_playBar && _playBar->viewChangeSizeButton) _playBar->viewChangeSizeButton->removeFromSuperview();
    // The bar holds two sets of one slider and two time labels. Each call shows one set and hides
    // the other: true shows the TimeMove set for live, false the plain set for vod and catch-up.
    // ZVPlayer_didChangeProgressValue feeds the sliders by the same split, so the two must change
    // together.
    auto showSlider = [&](bool timeShift) {
        if (!_playBar) return;
        for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
                 _playBar->progressViewTimeMove, _playBar->playTimeTimeMove, _playBar->totalTimeTimeMove})
            if (v) v->setHidden(!timeShift);
        for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{_playBar->progressView, _playBar->playTime,
                                                                        _playBar->totalTime})
            if (v) v->setHidden(timeShift);
    };
    // With rightPanel false the right panel is not shown or hidden at all; it keeps the state it
    // had. Only vod passes true.
    auto showButtons = [&](bool shown, bool rightPanel) {
        if (_playBar) {
            if (_playBar->epgButton) _playBar->epgButton->setHidden(!shown);
            if (_playBar->bitrateButton) _playBar->bitrateButton->setHidden(!shown);
        }
        if (_actionPannel) _actionPannel->setHidden(!shown);
        if (rightPanel && _actionPannelRight) _actionPannelRight->setHidden(!shown);
    };
    auto facts = core::device();
    // Compares real pixels, points times scale: 320 x 568 at scale 2 gives 640 x 1136 and is tall.
    // Every other size, including the same one with its sides swapped, takes the 960 pictures.
    bool tall = facts.screenWidth * facts.scale == 640 && facts.screenHeight * facts.scale == 1136;
    bool known = type != ZVMediaType::none;
    if (type == ZVMediaType::live) {
        auto live = engine.playerLiveController;
        auto channel = live && live->curLiveInfoWithCurEpg ? live->curLiveInfoWithCurEpg->liveInfo : nullptr;
        // Live and vod clear this, so a programme left from catch-up does not stay marked as the
        // one in play; the catch-up branch sets it.
        if (_playBar) _playBar->epgPlaybacking = nullptr;
        showSlider(true);
        showButtons(true, false);
        if (_playBar && channel) _playBar->initChangeUrlSizeButtonListView(channel->channelUrl);
        helpImageName = tall ? "player_live_help_1136.png" : "player_live_help_960.png";
    } else if (type == ZVMediaType::vod) {
        auto vod = engine.playerVodController;
        bool local = engine.isPlayLocationFile();
        if (_playBar) _playBar->epgPlaybacking = nullptr;
        showSlider(false);
        // A local file hides the guide and bitrate buttons and both action panels. Catch-up below
        // hides the same things except the right panel.
        showButtons(!local, true);
        if (_playBar && vod && vod->curVodItem) _playBar->initChangeUrlSizeButtonListView(vod->curVodItem->movieUrl);
        helpImageName = tall ? "player_vod_help_1136.png" : "player_vod_help_960.png";
    } else if (type == ZVMediaType::catchUp) {
        auto pb = engine.playerPlaybackController;
        bool local = engine.isPlayLocationFile();
        if (_playBar) _playBar->epgPlaybacking = pb ? pb->curPlaybackEpg : nullptr;
        showSlider(false);
        showButtons(!local, false);
        if (_playBar && pb && pb->curPlaybackEpg)
            _playBar->initChangeUrlSizeButtonListView(pb->curPlaybackEpg->historyUrl);
        helpImageName = tall ? "player_vod_help_1136.png" : "player_vod_help_960.png";
    }
    // The guard on the type matters because helpImageName is a member: for none it still holds the
    // name from an earlier layout, or nothing yet.
    if (known && _actionPannelRight && _actionPannelRight->imgvPlayHelpRight)
        _actionPannelRight->imgvPlayHelpRight->setImage(UIImage_ZVThemeManager::ZVimageNamed(helpImageName));
    if (_playBar && _playBar->viewChangeSizeButton) {
        // The list is read from the bar again here, after the branches have handed their addresses
        // to initChangeUrlSizeButtonListView. It is lined up with the bitrate button, or keeps its
        // own x when there is no such button.
        auto list = _playBar->viewChangeSizeButton;
        double cx = _playBar->bitrateButton ? _playBar->bitrateButton->center().x : list->center().x;
        auto b = view()->bounds().size;
        // The shorter side is the height in landscape, so the position comes out the same
        // whichever way the view is turned at this moment.
        double l = std::min(b.width, b.height);
        double p = _playBar->frame().size.height;
        double n = _navBar ? _navBar->frame().size.height : 0;
        // Centres the list between the bottom of the navigation bar and the top of the play bar.
        // With a shorter side of 320, a play bar of 50, a navigation bar of 44 and a status bar of
        // 20, the free space runs from 64 to 270 and the centre is (320 - 50 + 44 + 20) / 2 = 167.
        list->setCenter({cx, (l - p + n + kStatusBarHeight) / 2});
        // The list is put on the screen fully transparent, so laying out does not open it; it
        // shows once its alpha is raised.
        list->setAlpha(0);
        view()->addSubview(list);
    }
    if (_navBar && _navBar->titleName) _navBar->titleName->setText(engine.getPlayerTitleName());
    reloadRatingScore();
    resetPlayerStyleWithTypeWillPlay4Morvicke(mediaTypeValue(type));
    // The begin advert comes last, once the screen is laid out.
    if (type == ZVMediaType::live) {
        auto live = engine.playerLiveController;
        beginAdvert(ZVMediaType::live,
                    firstAdId(live && live->curLiveInfoWithCurEpg ? live->curLiveInfoWithCurEpg->liveInfo : nullptr));
    } else if (type == ZVMediaType::vod) {
        // A local file asks for no begin advert. The advert manager is told that the begin advert
        // is finished instead.
        if (engine.isPlayLocationFile()) {
            ZVPlayerAd::sharedSingleton()->finishAdBegin();
        } else {
            auto vod = engine.playerVodController;
            beginAdvert(ZVMediaType::vod, vod && vod->curVodInfo ? vod->curVodInfo->adId : std::nullopt);
        }
    } else if (type == ZVMediaType::catchUp) {
        // Catch-up has no advert id to give. Without the configuration key this makes no
        // difference, as that route works from the programme's start time and the channel.
        beginAdvert(ZVMediaType::catchUp, std::nullopt);
    }
}

// ---- Algorithms 2 and 3: the begin and the pause advert ----------------------------------------------

void ZViPhonePlayerViewController::beginAdvert(ZVMediaType type, const std::optional<std::string>& adId) {
    // The id is used only on the route with the configuration key. The other route ignores it and
    // reads the charges and ids from the player's current item.
    auto ad = ZVPlayerAd::sharedSingleton();
    if (configurationHasAdvertKey()) {
        if (ZVPlayerAd::isCanSkipAd()) {
            // Skipping runs the same slot as the end of a video advert, so the bars return and the
            // player starts just as if an advert had been shown. Null arguments are fine because
            // that slot reads neither.
            ZVPlayerAd_AdVideoBeginDidFinish(nullptr, nullptr);
        } else if (ZVScreens::open().playerAdverts.isGotVideoAd()) {
            ad->showVideoAdBeginWithAdId(adId);
        } else {
            ad->showAdBeginWithAdId(adId);
        }
        // This route ends here: the charges below are not looked at when the key is present.
        return;
    }
    if (!_videoPlayer) return;
    long long charges = 0;
    // A borrowed pointer to the base class, so that one call can set autoplay for all three
    // players. The engine keeps ownership, and the pointer is not used beyond this method.
    media::MoviePlayerController* controller = nullptr;
    if (type == ZVMediaType::live && _videoPlayer->playerLiveController &&
        _videoPlayer->playerLiveController->curLiveInfoWithCurEpg) {
        charges = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo->charges;
        controller = _videoPlayer->playerLiveController.get();
    } else if (type == ZVMediaType::vod && _videoPlayer->playerVodController) {
        auto& info = _videoPlayer->playerVodController->curVodInfo;
        // A vod or catch-up item without its details counts as free, so the advert is still asked
        // for. pauseAdvert is stricter and shows nothing in that case.
        charges = info ? info->charges : 0;
        controller = _videoPlayer->playerVodController.get();
    } else if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController) {
        auto& ch = _videoPlayer->playerPlaybackController->curPlaybackChannel;
        charges = ch ? ch->charges : 0;
        controller = _videoPlayer->playerPlaybackController.get();
    }
    // A negative charge counts as charged: play starts by itself, no advert
    // is asked for, and the controls the set-up locked for the advert are
    // free at once, as no advert will end to free them.
    if (charges != 0) {
        if (controller) controller->setShouldAutoplay(true);
        setControlsLocked(false, true);
        return;
    }
    if (type == ZVMediaType::live) {
        auto channel = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo;
        // The last argument is "1" in the begin requests here and "2" in the pause requests of
        // pauseAdvert. A missing id is sent as empty text.
        ad->showAdWithChannelId(channel->channelID.value_or(""), "1");
    } else if (type == ZVMediaType::vod) {
        auto& info = _videoPlayer->playerVodController->curVodInfo;
        ad->showAdWithColumnId(info ? info->columnID.value_or("") : "", "1");
    } else if (type == ZVMediaType::catchUp) {
        auto pb = _videoPlayer->playerPlaybackController;
        ad->showAdWithChannelIdAbsTime(pb->curPlaybackEpg ? pb->curPlaybackEpg->startTime.value_or("") : "",
                                       pb->curPlaybackChannel ? pb->curPlaybackChannel->channelID.value_or("") : "",
                                       "1");
    }
}

// The counterpart of beginAdvert, called when the engine reports a pause. It first collects the
// current item for each type without assuming that any of them exists, then takes one of the same
// two routes.
void ZViPhonePlayerViewController::pauseAdvert() {
    if (!_videoPlayer) return;
    auto ad = ZVPlayerAd::sharedSingleton();
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    auto live = _videoPlayer->playerLiveController;
    auto channel = live && live->curLiveInfoWithCurEpg ? live->curLiveInfoWithCurEpg->liveInfo : nullptr;
    auto vod = _videoPlayer->playerVodController;
    auto info = vod ? vod->curVodInfo : nullptr;
    auto pb = _videoPlayer->playerPlaybackController;
    if (configurationHasAdvertKey()) {
        // ZVPlayerAd_AdVideoBeginDidPlay pauses the programme itself. The second test keeps a
        // pause reported during the opening video advert from laying a pause advert on top of it.
        if (ZVPlayerAd::isCanSkipAd() || ad->isVideoAdBeginShowing()) return;
        if (type == ZVMediaType::live) ad->showAdPauseWithAdId(firstAdId(channel));
        if (type == ZVMediaType::vod) ad->showAdPauseWithAdId(info ? info->adId : std::nullopt);
        if (type == ZVMediaType::catchUp) ad->showAdPauseWithAdId(std::nullopt);
        return;
    }
    // Only a charge of exactly 0 brings a pause advert on this route: -1 and 5 both give none, in
    // line with beginAdvert, where a negative charge counts as charged.
    if (type == ZVMediaType::live && channel && channel->charges == 0) {
        ad->showAdWithChannelId(channel->channelID.value_or(""), "2");
    } else if (type == ZVMediaType::vod && info && info->charges == 0 && !_videoPlayer->isPlayLocationFile()) {
        ad->showAdWithColumnId(info->columnID.value_or(""), "2");
    } else if (type == ZVMediaType::catchUp && pb && pb->curPlaybackChannel && pb->curPlaybackChannel->charges == 0) {
        ad->showAdWithChannelIdAbsTime(pb->curPlaybackEpg ? pb->curPlaybackEpg->startTime.value_or("") : "",
                                       pb->curPlaybackChannel->channelID.value_or(""), "2");
    }
}

// ---- engine slots ----------------------------------------------------------------------------------

void ZViPhonePlayerViewController::ZVPlayer_didChangeProgressValue(ZVVideoPlayer&, double value) {
    // NaN is dropped before it reaches a slider, since it fails every comparison and so cannot be
    // limited to a range. For the two kinds of slider see showSlider in layOutForMediaType.
    if (!_videoPlayer || std::isnan(value) || !_playBar) return;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::live && _playBar->progressViewTimeMove)
        _playBar->progressViewTimeMove->setValue(static_cast<float>(value));
    if ((type == ZVMediaType::vod || type == ZVMediaType::catchUp) && _playBar->progressView)
        _playBar->progressView->setValue(static_cast<float>(value));
}

void ZViPhonePlayerViewController::ZVPlayerStartLoading(ZVVideoPlayer&) {
    if (_videoPlayer) startLoading();
}

// Hides the loading display for every type but touches the play button only for live. For vod and
// catch-up the button follows the play and pause reports.
void ZViPhonePlayerViewController::ZVPlayerStopLoading(ZVVideoPlayer&) {
    if (!_videoPlayer) return;
    stopLoading();
    if (_videoPlayer->typeMediaPlay() != ZVMediaType::live || !_playBar || !_playBar->playButton) return;
    // Only a live player that runs shows the playing state; a paused one stays paused.
    auto live = _videoPlayer->playerLiveController;
    // The rate decides, because loading can also end on a paused player: a rate of 0 means that it
    // stands still.
    auto player = live ? live->viewLiveAVPlayer->player() : nullptr;
    if (player && player->rate() > 0) _playBar->playButton->setSelected(true);
}

// The selected state of the button means playing. Play also ends the pause advert that
// ZVPlayerDidPause may have brought up, so the two slots must stay a pair.
void ZViPhonePlayerViewController::ZVPlayerDidPlay(ZVVideoPlayer&) {
    if (!_videoPlayer || !_playBar) return;
    if (_playBar->playButton) _playBar->playButton->setSelected(true);
    ZVPlayerAd::sharedSingleton()->finishAdPause();
}

void ZViPhonePlayerViewController::ZVPlayerDidPause(ZVVideoPlayer&) {
    if (!_videoPlayer || !_playBar) return;
    if (_playBar->playButton) _playBar->playButton->setSelected(false);
    pauseAdvert();
}

void ZViPhonePlayerViewController::ZVPlayerDidEnd(ZVVideoPlayer&) {
    if (!_videoPlayer) return;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    // Live and none leave here, so an end report for them changes neither the loading display nor
    // the button.
    if (type != ZVMediaType::vod && type != ZVMediaType::catchUp) return;
    stopLoading();
    // The picture stands on its last frame: the button offers play, which
    // starts the programme again.
    if (_playBar && _playBar->playButton) _playBar->playButton->setSelected(false);
}

void ZViPhonePlayerViewController::ZVPlayerNeedDisappear(ZVVideoPlayer&) {
    if (!_videoPlayer) return;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type != ZVMediaType::none) cleanAndDismissPlayer();
}

// Asks whether to go on to the next item when one vod item has ended. The answer arrives through
// the alert's delegate calls, onHitConfirmBtn and onHitCancelBtn, while a timer runs beside the
// question.
void ZViPhonePlayerViewController::ZVPlayerCurrentItemDidEnd(ZVVideoPlayer&, int64_t) {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::vod) return;
    auto alert = ui::create<ZVAlertView>();
    alert->setAlertViewDelegate(self());
    if (alert->labTitle) alert->labTitle->setFont(ui::Font::systemFont(18));
    alert->showNotifyTitle(ui::localized("提示"), ui::localized("节目已播放完毕，是否继续播放？"));
    if (alert->imgvConfirmCancel && alert->imgvConfirmCancel->btConfirm)
        alert->imgvConfirmCancel->btConfirm->setTitle(ui::localized("是"));
    _nextItemAlert = alert;
    startTimerPlayNextItemWithZVAlertView(alert);
    // A modal that is still held blocks a second one. closeNextItemQuestion clears this member
    // when the old one has gone, which opens the way for the next question.
    if (!_blurAlertView) {
        auto modal = ZVBlurModalView::initWithKeyWindow(alert);
        if (modal) {
            _blurAlertView = modal;
            modal->show();
            // Fired once by hand, so that the first tick comes together with the question and not
            // a full interval later.
            if (_timerPlayNextItem) _timerPlayNextItem->fire();
        }
    }
}

// Closes the question and runs the follow-up only after the hiding animation. The follow-up is a
// plain function pointer, so the lambdas passed in can capture nothing and get the screen as an
// argument. With no modal on screen the timer is stopped but the follow-up does not run.
void ZViPhonePlayerViewController::closeNextItemQuestion(void (*then)(ZViPhonePlayerViewController&)) {
    // The timer goes first, so it cannot tick on during the animation after the user has already
    // answered.
    stopTimerPlayNextItem();
    // The animation may outlast the screen. The weak reference neither keeps the screen alive nor
    // lets the block touch one that is gone.
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    auto modal = _blurAlertView;
    if (!modal) return;
    modal->hideWithDuration(ZVBlurModalView::kDefaultDuration, 0, ui::AnimationCurveEaseOut, [weak, then] {
        auto s = weak.lock();
        if (!s) return;
        // Both members are cleared before the follow-up runs, so a question raised as a result of
        // it finds the place free.
        s->_blurAlertView.reset();
        s->_nextItemAlert.reset();
        then(*s);
    });
}

void ZViPhonePlayerViewController::onHitConfirmBtn() {
    closeNextItemQuestion([](ZViPhonePlayerViewController& s) {
        // Tested again here because this runs after the animation, and clearPlayer may have
        // released the engine in the meantime.
        if (s._videoPlayer) s._videoPlayer->next();
    });
}

void ZViPhonePlayerViewController::onHitCancelBtn() {
    closeNextItemQuestion([](ZViPhonePlayerViewController& s) { s.onHitBackBt(nullptr); });
}

// Shows that the content must be paid for. Catch-up gets a short notice and nothing else changes;
// live ends its adverts, puts a lasting text on the loading picture and locks the transport
// controls. Vod gets neither.
void ZViPhonePlayerViewController::ZVPlayerLiveRecharge(ZVVideoPlayer&) {
    if (!_videoPlayer) return;
    // The pay notice tells why now: one message at a time.
    dismissFailure();
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::catchUp) {
        stopLoading();
        ZVProgressHud::sharedSingleton()->showErrorWithStatus(ui::localized(kTimeShiftPurchaseText), 1.5);
        return;
    }
    if (type != ZVMediaType::live) return;
    auto ad = ZVPlayerAd::sharedSingleton();
    // Any of the three kinds of advert may be up, so all three are ended before the pay text is
    // shown.
    ad->finishAdBegin();
    ad->finishAdPause();
    ad->finishVideoAdBegin();
    stopLoading();
    // The label is made once and kept for repeated reports. It needs the loading picture as its
    // parent, so without one no label is made.
    if (_imgvLoadingBg && !_lableLiveRecharge) {
        auto b = view()->bounds();
        _lableLiveRecharge = ui::create<ui::Label>(ui::Rect{0, 0, b.size.width - 100, 80});
        _lableLiveRecharge->setText(ui::localized(kPayChannelText));
        auto c = view()->center();
        // Places the label for landscape even if the view still has portrait bounds: a centre of
        // (160, 284) becomes (284, 160).
        _lableLiveRecharge->setCenter({std::max(c.x, c.y), std::min(c.x, c.y)});
        _lableLiveRecharge->setTextColor(ui::Color::white(1));
        _lableLiveRecharge->setTextAlignment(ui::TextAlignment::Center);
        _lableLiveRecharge->setFont(ui::Font::systemFont(18));
        _lableLiveRecharge->setLineBreakMode(ui::LineBreakMode::CharWrap);
        // Zero means no limit on lines, so a long translation wraps instead of being cut off.
        _lableLiveRecharge->setNumberOfLines(0);
        _lableLiveRecharge->setBackgroundColor(ui::Color::clear());
        _imgvLoadingBg->addSubview(_lableLiveRecharge);
    }
    if (_playBar) {
        // The guide button is left out on purpose of this list's effect: it keeps its state, and
        // the guide loaded below can still be opened. setControlsLocked(false, true) is what frees
        // these controls again.
        for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
                 _playBar->playButton, _playBar->forwardButton, _playBar->backwardButton, _playBar->bitrateButton,
                 _playBar->progressView, _playBar->progressViewTimeMove})
            if (v) v->setUserInteractionEnabled(false);
    }
    loadEpgOrProgramList();
}

// Enough is loaded to play. While the opening video advert shows, nothing is started, as the
// programme would run behind it; ZVPlayerAd_AdVideoBeginDidFinish starts play later.
void ZViPhonePlayerViewController::ZVPlayerPlaythroughOK(ZVVideoPlayer&) {
    if (!_videoPlayer) return;
    auto ad = ZVPlayerAd::sharedSingleton();
    if (ad->isVideoAdBeginShowing()) return;
    _videoPlayer->play();
    ad->finishAdPause();
}

// The live form of this report. The list is filled before the current row is marked, since the
// mark belongs to the new rows. Without a live player the position falls back to 1.0.
void ZViPhonePlayerViewController::ZVPlayer_didGotTodayEpgList(ZVVideoPlayer&, const std::vector<ZVEpgPtr>& list,
                                                               double timeshiftDuration) {
    if (!_videoPlayer || !_playBar) return;
    _playBar->refreshEpgPannelWithEpgList(list, timeshiftDuration);
    float value = _videoPlayer->playerLiveController
                      ? static_cast<float>(_videoPlayer->playerLiveController->valueTimeshift)
                      : 1.0f;
    _playBar->setCurPlayEpgSelectWithTimemoveValue(value, timeshiftDuration);
}

// The form that names the programme in play. It is stored before the refresh, so it is already in
// place when the panel takes the new list, and the time-shift length comes from the shared live
// settings, not from the caller.
void ZViPhonePlayerViewController::ZVPlayer_didGotTodayEpgList(ZVVideoPlayer&, const std::vector<ZVEpgPtr>& list,
                                                               const ZVEpgPtr& inPlay) {
    if (!_videoPlayer || !_playBar) return;
    _playBar->epgPlaybacking = inPlay;
    _playBar->refreshEpgPannelWithEpgList(
        list, static_cast<double>(ZVLiveUtil::sharedSingleton().getTimeshiftMaxInSecounds()));
}

void ZViPhonePlayerViewController::ZVPlayer_didGotSimilarVodList(ZVVideoPlayer&, const std::vector<std::any>& list) {
    if (!_videoPlayer || !_playBar) return;
    std::vector<ZVVodInfoPtr> vods;
    for (const auto& item : list)
        if (auto* v = std::any_cast<ZVVodInfoPtr>(&item)) vods.push_back(*v);
    _playBar->refreshEpgPannelWithSimilarVodInfoList(vods);
}

// Moves only the mark in the guide for the new time-shift position; the rows are not loaded again.
void ZViPhonePlayerViewController::playerTimeshiftProgressDidChangeValue(double value, double timeshiftMax) {
    if (_playBar) _playBar->setCurPlayEpgSelectWithTimemoveValue(static_cast<float>(value), timeshiftMax);
}

// ---- Algorithm 6: the episode panel -------------------------------------------------------------------

void ZViPhonePlayerViewController::resetActionPannelRight(bool hideEpisodes) {
    if (_playBar && _playBar->progressView) _playBar->progressView->setValue(0);
    if (!_actionPannelRight || !_actionPannelRight->btSelectEpisodes) return;
    auto panel = _actionPannelRight;
    auto& episodes = *panel->btSelectEpisodes;
    auto list = panel->episodeScrollView;
    if (hideEpisodes) {
        // A button that is already hidden ends the call, otherwise the help button would move up
        // once more on every call.
        if (episodes.isHidden()) return;
        // A selected button means that the list is open. The panel and the list then both slide
        // right by the width of the list: with a width of 100, an x of 400 becomes 500.
        if (episodes.isSelected() && list) {
            ui::View::animate(0.1, [panel, list] {
                auto f = panel->frame();
                f.origin.x += list->frame().size.width;
                panel->setFrame(f);
            });
            ui::View::animate(0.1, [list] {
                auto f = list->frame();
                f.origin.x += f.size.width;
                list->setFrame(f);
            });
        }
        episodes.setHidden(true);
        if (panel->btHelp) {
            auto c = panel->btHelp->center();
            // The help button moves up by half its height when the episode button goes, and down
            // by the same amount when it returns: a height of 40 gives 20 each way. The isHidden
            // tests keep the two moves in balance.
            panel->btHelp->setCenter({c.x, c.y - panel->btHelp->frame().size.height / 2});
        }
        return;
    }
    if (episodes.isHidden()) {
        episodes.setHidden(false);
        if (panel->btHelp) {
            auto c = panel->btHelp->center();
            panel->btHelp->setCenter({c.x, c.y + panel->btHelp->frame().size.height / 2});
        }
    }
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::vod || !list ||
        !_videoPlayer->playerVodController)
        return;
    // Works on a copy of the subviews, because taking a view out changes the very list that the
    // loop would be walking through.
    for (auto sub : std::vector<std::shared_ptr<ui::View>>(list->subviews())) sub->removeFromSuperview();
    auto vod = _videoPlayer->playerVodController;
    double width = list->frame().size.width, total = 0;
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    for (size_t i = 0; i < vod->arrProgramItems.size(); ++i) {
        auto& item = vod->arrProgramItems[i];
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        // Rows are 45 high and stacked without gaps, so row 2 starts at 90. The dividing line at
        // 44 takes up the last point of its row.
        b->setFrame({0, 45.0 * static_cast<double>(i), width, 45});
        b->setTitle(item ? item->episodeName.value_or("") : "");
        b->titleLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
        b->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
        b->setTitleColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_2"));
        b->setTitleColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_8"), ui::StateSelected);
        b->titleLabel()->setFont(ui::Font::systemFont(15));
        // The tag carries the row's index with an offset of 200: a tag of 203 is row 3.
        b->setTag(200 + static_cast<int>(i));
        auto line = ui::create<ui::ImageView>(ui::Rect{0, 44, width, 1});
        line->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_split_line_light_horizontal.png"));
        b->addSubview(line);
        b->addTarget(
            this,
            [weak](ui::Control& c) {
                // The button belongs to the list, which the screen owns. A strong reference here
                // would close a ring and keep the screen alive.
                if (auto s = weak.lock()) s->onHitEpisode(&c);
            },
            ui::TouchUpInside);
        // Compares the pointers, not the names, so two episodes with the same title are not both
        // marked. An empty item is never marked, even when no current item is set.
        if (item && item == vod->curVodItem) {
            b->setSelected(true);
            b->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_4"));
        }
        list->addSubview(b);
        total += 45;
    }
    // The height is the sum of the rows, so 12 episodes give 540 and the list scrolls once that
    // exceeds its frame.
    list->setContentSize({3 * panel->frame().size.width, total});
}

// ---- Algorithm 5: the panel's lists ---------------------------------------------------------------------

void ZViPhonePlayerViewController::loadEpgOrProgramList() {
    if (!_videoPlayer) return;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::live) return getLiveTodayEpgList();
    if (type == ZVMediaType::catchUp) return getPlaybackTodayEpgList();
    if (type != ZVMediaType::vod || !_videoPlayer->playerVodController) return;
    auto vod = _videoPlayer->playerVodController;
    size_t n = vod->arrProgramItems.size();
    // Two or more episodes show the choice and a single one hides it. With none the panel is left
    // as it is.
    if (n >= 2) resetActionPannelRight(false);
    else if (n == 1) resetActionPannelRight(true);
    if (vod->curVodInfo && vod->curVodInfo->isFromGW) getSimilarVodInfoList4GW();
    else getSimilarVodInfoList();
}

// ---- local file, errors, previews -----------------------------------------------------------------------

void ZViPhonePlayerViewController::ZVPlayerWillPlayLocalFile(ZVVideoPlayer&) {
    if (!_videoPlayer) return;
    if (_actionPannelRight) {
        if (_actionPannelRight->btHelp) _actionPannelRight->btHelp->setEnabled(false);
        if (_actionPannelRight->btSelectEpisodes) _actionPannelRight->btSelectEpisodes->setEnabled(false);
    }
    if (_actionPannel) {
        if (_actionPannel->btPushScreen) _actionPannel->btPushScreen->setEnabled(false);
        if (_actionPannel->btPullScreen) _actionPannel->btPullScreen->setEnabled(false);
    }
    if (_controlPannel) {
        if (_twoFingerSwipeUp) _controlPannel->removeGestureRecognizer(_twoFingerSwipeUp);
        if (_twoFingerSwipeDown) _controlPannel->removeGestureRecognizer(_twoFingerSwipeDown);
    }
    if (_playBar && _playBar->epgButton) _playBar->epgButton->setEnabled(false);
}

void ZViPhonePlayerViewController::ZVPlayerPlaythroughError(ZVVideoPlayer&) {
    if (!_videoPlayer) return;
    showFailure(ui::localized(kPlayErrorText));
}

// Both answers to the question after a preview leave the screen in the same way; the value passed
// along with the pay answer is not read.
void ZViPhonePlayerViewController::didHitPayBtnAfterPreviewWithVideoPlayer(ZVVideoPlayer&, const std::any&) {
    onHitBackBt(nullptr);
}

void ZViPhonePlayerViewController::didHitCancelBtnAfterPreviewWithVideoPlayer(ZVVideoPlayer&) { onHitBackBt(nullptr); }

// Writes the channel and the programme into the title once a guide has arrived. An empty list
// leaves the title alone, and so do vod and none.
void ZViPhonePlayerViewController::refreshNavBarAfterGetEpgList(const std::vector<ZVEpgPtr>& list) {
    if (list.empty() || !_videoPlayer || !_navBar || !_navBar->titleName) return;
    double now = core::RunLoop::main().clock()->wall();
    ZVEpgPtr onAir;
    for (auto& e : list) {
        if (!e) continue;
        auto s = zvplayerui::programmeTime(e->startTime.value_or(""));
        auto t = zvplayerui::programmeTime(e->endTime.value_or(""));
        // Both ends count as on air. When one programme ends at 20:00 and the next begins at
        // 20:00, the one that comes first in the list wins at that moment. An entry with a time
        // that cannot be read is passed over.
        if (s && t && *s <= now && now <= *t) {
            onAir = e;
            break;
        }
    }
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    std::string channel, programme;
    if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController) {
        auto pb = _videoPlayer->playerPlaybackController;
        channel = pb->curPlaybackChannel ? pb->curPlaybackChannel->channelName.value_or("") : "";
        // Catch-up names the programme the viewer chose, not the one on air now; the search above
        // serves live only.
        programme = pb->curPlaybackEpg ? pb->curPlaybackEpg->programName.value_or("") : "";
    } else if (type == ZVMediaType::live && _videoPlayer->playerLiveController &&
               _videoPlayer->playerLiveController->curLiveInfoWithCurEpg) {
        channel = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelName.value_or("");
        programme = onAir ? onAir->programName.value_or("") : "";
    } else {
        return;
    }
    _navBar->titleName->setText(channel + "《" + programme + "》");
}

// ---- advert slots ------------------------------------------------------------------------------------------

void ZViPhonePlayerViewController::showBars(bool shown) {
    for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{_imgvStatusBarBg, _playBar, _navBar, _actionPannel,
                                                                    _actionPannelRight})
        if (v) v->setHidden(!shown);
}

void ZViPhonePlayerViewController::actionPanelsByOrientation() {
    auto o = ui::Application::shared().statusBarOrientation();
    bool portrait = o == ui::Orientation::Portrait || o == ui::Orientation::PortraitUpsideDown;
    for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{_actionPannel, _actionPannelRight})
        if (v) v->setHidden(portrait);
}

// Blocks touches without changing the enabled state of the controls. With includeSliders false the
// sliders keep their state. For live both sliders are switched, for vod and catch-up only the
// plain one, and for none neither, while the buttons are switched in every case.
void ZViPhonePlayerViewController::setControlsLocked(bool locked, bool includeSliders) {
    if (!_playBar) return;
    ZVMediaType type = _videoPlayer ? _videoPlayer->typeMediaPlay() : ZVMediaType::none;
    if (includeSliders) {
        if (type == ZVMediaType::live && _playBar->progressViewTimeMove)
            _playBar->progressViewTimeMove->setUserInteractionEnabled(!locked);
        if ((type != ZVMediaType::none) && _playBar->progressView)
            _playBar->progressView->setUserInteractionEnabled(!locked);
    }
    for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{_playBar->epgButton, _playBar->bitrateButton,
                                                                    _playBar->backwardButton, _playBar->forwardButton,
                                                                    _playBar->playButton})
        if (v) v->setUserInteractionEnabled(!locked);
}

// Clears the screen for a begin advert and locks the controls. ZVPlayerAd_AdBeginDidFinish undoes
// both, so whatever is hidden or locked here must be restored there.
void ZViPhonePlayerViewController::ZVPlayerAd_AdBeginWillLoad(ZVPlayerAd*, const ZVAdvertisementPtr&) {
    if (!_videoPlayer) return;
    showBars(false);
    ui::Application::shared().setStatusBarHidden(true, false);
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::none) return;
    setControlsLocked(true, true);
    if (_playBar && _playBar->playButton) _playBar->playButton->setSelected(false);
}

// A tap ends the advert before its page opens. A live player is then paused and its button set to
// match, so the channel does not play on behind the page. A missing advert opens the page with an
// empty address.
void ZViPhonePlayerViewController::ZVPlayerAd_onHitAdBegin(ZVPlayerAd*, const ZVAdvertisementPtr& ad) {
    ZVPlayerAd::sharedSingleton()->finishAdBegin();
    if (_videoPlayer && _videoPlayer->typeMediaPlay() == ZVMediaType::live) {
        if (_playBar && _playBar->playButton) _playBar->playButton->setSelected(false);
        if (auto live = _videoPlayer->playerLiveController)
            if (auto p = live->viewLiveAVPlayer->player()) p->pause();
    }
    ui::Application::shared().setStatusBarHidden(true, true);
    auto page = ui::create<ZVAdForPlayerViewController>(ad ? ad->adTargetUrl : std::string());
    presentViewController(page, false);
}

// Unlike the begin advert, this one is not finished by the tap. It stays up until play is reported
// or the pay notice ends it.
void ZViPhonePlayerViewController::ZVPlayerAd_onHitAdPause(ZVPlayerAd*, const ZVAdvertisementPtr& ad) {
    ui::Application::shared().setStatusBarHidden(true, true);
    auto page = ui::create<ZVAdForPlayerViewController>(ad ? ad->adTargetUrl : std::string());
    presentViewController(page, false);
}

void ZViPhonePlayerViewController::ZVPlayerAd_AdBeginDidFinish(ZVPlayerAd*, const ZVAdvertisementPtr&) {
    if (!_videoPlayer) return;
    showBars(true);
    actionPanelsByOrientation();
    ui::Application::shared().setStatusBarHidden(false, true);
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    // playOrPause is a toggle, so this starts catch-up only because the player is standing still
    // when the advert ends. Vod has a call of its own, and live is not started here.
    if (type == ZVMediaType::catchUp) _videoPlayer->playOrPause();
    else if (type == ZVMediaType::vod) _videoPlayer->playForAdFinish();
    if (type == ZVMediaType::none) return;
    setControlsLocked(false, true);
}

void ZViPhonePlayerViewController::ZVPlayerAd_AdVideoBeginWillPlay(ZVPlayerAd*, const ZVAdvertisementPtr&) {
    ui::Application::shared().setStatusBarHidden(true, false);
    showBars(false);
}

// The advert has begun to play, so the programme behind it is stopped.
// ZVPlayerAd_AdVideoBeginDidFinish reverses this for each type.
void ZViPhonePlayerViewController::ZVPlayerAd_AdVideoBeginDidPlay(ZVPlayerAd*, const ZVAdvertisementPtr&) {
    if (!_videoPlayer) return;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::live) {
        if (auto live = _videoPlayer->playerLiveController)
            if (auto p = live->viewLiveAVPlayer->player()) p->pause();
    } else if (type == ZVMediaType::vod || type == ZVMediaType::catchUp) {
        media::MoviePlayerController* c =
            type == ZVMediaType::vod
                ? static_cast<media::MoviePlayerController*>(_videoPlayer->playerVodController.get())
                : _videoPlayer->playerPlaybackController.get();
        if (c) {
            // Autoplay goes off before the pause; otherwise a player that is still loading could
            // start by itself behind the advert.
            c->setShouldAutoplay(false);
            c->pause();
        }
    }
}

void ZViPhonePlayerViewController::ZVPlayerAd_onHitAdVideoBeginBackButton(ZVPlayerAd*, const ZVAdvertisementPtr&) {
    onHitBackBt(nullptr);
}

// Also called straight from beginAdvert when the advert may be skipped, so it must work without a
// preceding advert and with null arguments.
void ZViPhonePlayerViewController::ZVPlayerAd_AdVideoBeginDidFinish(ZVPlayerAd*, const ZVAdvertisementPtr&) {
    ui::Application::shared().setStatusBarHidden(false, false);
    showBars(true);
    actionPanelsByOrientation();
    if (_controlPannel) _controlPannel->setHidden(false);
    if (_videoPlayer) {
        ZVMediaType type = _videoPlayer->typeMediaPlay();
        if (type == ZVMediaType::live) {
            if (auto live = _videoPlayer->playerLiveController)
                if (auto p = live->viewLiveAVPlayer->player()) p->play();
            if (_playBar && _playBar->progressViewTimeMove)
                _playBar->progressViewTimeMove->setUserInteractionEnabled(true);
            if (_playBar && _playBar->progressView) _playBar->progressView->setUserInteractionEnabled(true);
        } else if (type == ZVMediaType::vod || type == ZVMediaType::catchUp) {
            if (_playBar && _playBar->progressView) _playBar->progressView->setUserInteractionEnabled(true);
            media::MoviePlayerController* c =
                type == ZVMediaType::vod
                    ? static_cast<media::MoviePlayerController*>(_videoPlayer->playerVodController.get())
                    : _videoPlayer->playerPlaybackController.get();
            if (c) {
                // Turning autoplay on serves a player that is not ready yet, and play() serves one
                // that is.
                c->setShouldAutoplay(true);
                c->play();
            }
        }
    }
    // showBars changes the hidden flag but not the alpha, so bars that had faded out would still
    // be invisible. A made-up tap sends them through the normal touch handling. The recognizer
    // lives only for this call.
    if (_navBar && _navBar->alpha() <= 0) {
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        onTouchScreen(tap.get());
    }
}

// ---- Algorithm 10: the release ----------------------------------------------------------------------------

void ZViPhonePlayerViewController::clearPlayer() {
    dismissFailure();
    if (_videoPlayer) {
        // The delegate is cut before the engine is let go, so that an engine still held elsewhere
        // cannot report to a screen whose views are gone.
        _videoPlayer->setDelegateZVVideoPlayer(nullptr);
        _videoPlayer.reset();
    }
    // Letting go of the member is not enough, as the parent view holds its own reference; the view
    // has to leave its parent too.
    auto drop = [](auto& p) {
        if (p) {
            p->removeFromSuperview();
            p.reset();
        }
    };
    drop(_imgvLoadingBg);
    drop(_playBar);
    drop(_actionPannel);
    drop(_actionPannelRight);
    drop(_navBar);
    drop(_volumePannel);
    drop(_controlPannel);
    drop(_hudMessage);
    drop(_hudLoading);
    drop(_hudStrNoti);
    if (lists_) lists_->clear();
    if (gateway_) gateway_->clear();
    if (_blurAlertView) {
        _blurAlertView->removeFromSuperview();
        _blurAlertView.reset();
    }
    _nextItemAlert.reset();
    // Its parent, the loading picture, is already gone, but this member still holds the label.
    // Emptying it also lets ZVPlayerLiveRecharge make a new one, which it does only when none is
    // held.
    drop(_lableLiveRecharge);
}
