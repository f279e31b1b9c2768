// The start of play: stream choice, the play right on a global queue, and what
// plays once its answer is back on the main queue.
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/LivePlayer.h"
#include "player/ZVLocalMedia.h"
#include "player/ZVPlayUrlForms.h"
#include "player/ZVVideoPlayer.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "vod/ZVVodUtil.h"

namespace {

// Takes the chosen live channel, VOD item or catch-up programme from picking a URL to playing it.
// setupPlayer resets the shared flags and hands over to the start method for the media type, which
// finds a stream URL, asks for the play right on a global queue and returns at once. The answer
// comes back to a completion on the main queue, which plays, shows a paused preview or stops
// loading. Each request carries the value of mediaGeneration_ at its start, and the completion
// drops an answer whose value no longer matches. Downloaded VOD skips the request and plays
// directly.
constexpr const char* kAspectFit = "AVLayerVideoGravityResizeAspect";
constexpr const char* kPreviewLogin = "authResultNeedLoginWithPreview";
constexpr const char* kPreviewBuy = "authResultNeedBuyWithPreview";
constexpr const char* kOk = "authResultOk";
constexpr int kSourceFile = 1;
constexpr int kSourceStreaming = 2;

// Both codes lead to the same handling: the completions load the stream with a preview appendix or
// its time-shift counterpart, pause it at 0 and stop loading.
bool isPreview(const std::string& code) { return code == kPreviewLogin || code == kPreviewBuy; }

// A usable stream URL is a string of at least one character.
std::optional<std::string> usable(const std::optional<core::Json>& v) {
    if (v && v->is_string() && !v->get<std::string>().empty()) return v->get<std::string>();
    return std::nullopt;
}

bool onPhone() { return !core::isPad(); }

}  // namespace

void ZVVideoPlayer::prepareZVPlayerToPlay() {
    media::MoviePlayerController* controller = nullptr;
    switch (typeMediaPlay_) {
    case ZVMediaType::live: controller = playerLiveController.get(); break;
    case ZVMediaType::vod: controller = playerVodController.get(); break;
    case ZVMediaType::catchUp: controller = playerPlaybackController.get(); break;
    // Other media types have none of these three controllers. setupPlayer still resets the flags
    // and installs the observers for them, but starts no stream.
    default: setupPlayer(std::nullopt, 0); return;
    }
    auto position = startPositionForPlay();
    // An empty position means that play must not start now, which is different from a position of
    // 0.
    if (!controller || !position) return;
    // Autoplay is off before any URL is set, so loading a stream does not start it ahead of the
    // explicit ZVPlayer_Play that follows the right check.
    controller->setShouldAutoplay(false);
    setupPlayer(std::nullopt, *position);
}

void ZVVideoPlayer::checkPlayerStyle() {
    // A tablet shows the lists beside the picture, so they are fetched at once.
    switch (typeMediaPlay_) {
    case ZVMediaType::live:
        if (core::isPad()) getLiveTodayEpgList();
        break;
    case ZVMediaType::vod:
        if (core::isPad()) getSimilarVodInfoList();
        break;
    case ZVMediaType::catchUp:
        if (core::isPad()) getPlaybackTodayEpgList();
        break;
    // Returns before the delegate call, so the delegate is asked to restyle only for live, VOD and
    // catch-up.
    default: return;
    }
    sendToDelegate([&](ZVVideoPlayerDelegate& d) {
        d.ZVPlayer_resetPlayerStyleWithTypeWillPlay(*this, mediaTypeValue(typeMediaPlay_));
    });
}

bool ZVVideoPlayer::isLocalHttpPlayUrl(const std::string& url) { return zvlocal::isLocalHttpUrl(url); }

// Judges the item by the URL it gives when no level is asked for. The rate reported for that
// lookup is thrown away, so that a mere question does not change strBitriteInUse.
bool ZVVideoPlayer::isPlayLocationFile() const {
    if (!playerVodController || !playerVodController->curVodItem) return false;
    std::string ignored;
    auto url =
        usable(ZVCommonUtil::getUrlWithStrBitrite(playerVodController->curVodItem->movieUrl, std::nullopt, &ignored));
    if (!url) return false;
    return zvlocal::isLocalFilePath(*url) || zvlocal::isLocalHttpUrl(*url);
}

// Asks on the caller's own thread and keeps the answer in authLiveErrInfo, whereas startLive asks
// on a global queue and passes the answer to liveCompletion.
void ZVVideoPlayer::liveAuth() {
    if (!playerLiveController || !playerLiveController->curLiveInfoWithCurEpg) return;
    authLiveErrInfo = ZVLiveUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithChannelId(
        playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID);
}

void ZVVideoPlayer::vodAuth() {
    if (!playerVodController || !playerVodController->curVodItem) return;
    authErrInfo = ZVVodUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithProgramId(
        playerVodController->curVodItem->programID);
}

// An empty level means a fresh start. A given level means the same media at another bit rate, so
// the style and the tablet's lists are left as they are. seekTime is handed on unchanged; for
// live, 0 selects the living stream and any other value the time-shifted one.
void ZVVideoPlayer::setupPlayer(const std::optional<std::string>& level, double seekTime) {
    starttimeData = zvplayer::millisecondsNow();
    isStatePlaythroughOKPassed = false;
    isApplicationInBackgroud = false;
    // Must be cleared before the start method runs, because liveCompletion drops its answer while
    // this flag is set.
    isZVPlayerDisappearing = false;
    media::AudioSession::shared().setCategory("AVAudioSessionCategoryPlayback");
    if (!level) checkPlayerStyle();
    installMovieNotificationObservers();
    switch (typeMediaPlay_) {
    case ZVMediaType::live:
        if (startLive(level, seekTime) && playerLiveController) commonTail(*playerLiveController);
        break;
    case ZVMediaType::vod:
        if (startVod(level, seekTime) && playerVodController) commonTail(*playerVodController);
        break;
    case ZVMediaType::catchUp:
        if (startPlayback(level, seekTime) && playerPlaybackController) commonTail(*playerPlaybackController);
        break;
    default: break;
    }
}

// Runs as soon as a start method has returned true, which on the network paths is while the right
// is still being asked for. The loading begun here is ended by the completions when the right is
// refused or allows only a preview.
void ZVVideoPlayer::commonTail(media::MoviePlayerController& controller) {
    controller.setControlStyle(0);
    controller.setRepeatMode(0);
    startLoading();
    controller.setScalingMode(1);
    controller.view()->setBackgroundColor(ui::Color::black());
    controller.setAllowsAirPlay(true);
}

bool ZVVideoPlayer::startLive(const std::optional<std::string>& level, double x) {
    auto* c = playerLiveController.get();
    const ZVLiveInfoPtr info = c && c->curLiveInfoWithCurEpg ? c->curLiveInfoWithCurEpg->liveInfo : nullptr;
    std::string reported;
    auto u = info ? usable(ZVCommonUtil::getUrlWithStrBitrite(info->channelUrl, level, &reported)) : std::nullopt;
    if (!u) {
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerPlaythroughError(*this); });
        return false;
    }
    // An empty report leaves the earlier value in place, so strBitriteInUse is not wiped when the
    // lookup names no rate.
    if (!reported.empty()) strBitriteInUse = reported;
    c->setMovieSourceType(kSourceStreaming);
    std::string channelId = info->channelID.value_or("");
    uint64_t generation = mediaGeneration_;
    // The request can outlast the player, so it holds only a weak reference and copies of the
    // values it needs. A player released meanwhile is neither kept alive nor called.
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    std::string url = *u;
    core::dispatch::global(core::dispatch::Priority::High).async([weak, channelId, generation, url, x] {
        auto r = ZVLiveUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithChannelId(channelId);
        // With no answer, a default result is passed on, so the completion still runs and decides
        // from its codes as it would for a real answer.
        ZVLiveAuthErrorInfo result = r ? *r : ZVLiveAuthErrorInfo();
        core::dispatch::main().async([weak, channelId, generation, url, x, result] {
            if (auto self = weak.lock()) self->liveCompletion(generation, channelId, result, url, x);
        });
    });
    return true;
}

bool ZVVideoPlayer::startVod(const std::optional<std::string>& level, double x) {
    auto* c = playerVodController.get();
    const ZVVodItemPtr item = c ? c->curVodItem : nullptr;
    std::string reported;
    auto u = item ? usable(ZVCommonUtil::getUrlWithStrBitrite(item->movieUrl, level, &reported)) : std::nullopt;
    if (!reported.empty()) strBitriteInUse = reported;
    if (c) c->setMovieSourceType(kSourceStreaming);
    // Two tests are needed: the item's default URL must be local, and so must the one chosen for
    // this level. Both local branches start at 0 without asking for a right or reading the
    // history, so the seek time passed in plays no part.
    if (u && isPlayLocationFile()) {
        if (zvlocal::isLocalHttpUrl(*u)) {
            c->setContentURL(*u);
            // Clears the appendix that an earlier network play may have left on the controller; a
            // local stream needs none.
            c->setNestedRequestQuery("");
            ZVPlayer_Play(0);
            return true;
        }
        if (zvlocal::isLocalFilePath(*u)) {
            c->setMovieSourceType(kSourceFile);
            c->setContentURL("file://" + *u);
            c->setNestedRequestQuery("");
            ZVPlayer_Play(0);
            return true;
        }
        // The level asked for is not the downloaded one: it plays from the network.
    }
    // A positive seek time was asked for explicitly and wins over the history. Otherwise the first
    // record with the same programme and episode decides; when none matches, x and
    // initVodBeginTime stay as they were.
    if (c && item && x <= 0) {
        // The history lists the newest play first, and that one decides.
        if (auto store = ZVDBUtil::sharedSingleton()) {
            for (const auto& record : ZVDBUtil_VodHistory::queryVodHistoryInfoList(*store)) {
                if (!record || record->programID != item->programID || record->episodeID != item->episodeID) continue;
                // A stored -1 is a marker and not a position: play starts at 0, while
                // initVodBeginTime keeps the -1. A stored 754 sets both to 754.
                if (record->lastPosition == -1) {
                    x = 0;
                    c->initVodBeginTime = -1;
                } else {
                    x = static_cast<double>(record->lastPosition);
                    c->initVodBeginTime = x;
                }
                break;
            }
        }
    }
    if (!u) {
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerPlaythroughError(*this); });
        return false;
    }
    // item cannot be null here, since u is only set when there is an item and a missing u has
    // already returned.
    auto programId = item->programID;
    uint64_t generation = mediaGeneration_;
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    std::string url = *u;
    core::dispatch::global(core::dispatch::Priority::High).async([weak, programId, generation, url, x] {
        auto r = ZVVodUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithProgramId(programId);
        ZVAuthErrorInfo result = r ? *r : ZVAuthErrorInfo();
        core::dispatch::main().async([weak, generation, url, x, result] {
            if (auto self = weak.lock()) self->vodCompletion(generation, result, url, x);
        });
    });
    return true;
}

// An index of -1 means that the programme has a single recording; any other index picks one
// segment from the programme's list. Either way the result is a URL with a begin and an end inside
// that file. A missing programme, URL or segment is reported to the delegate and returns false, so
// commonTail does not start loading.
bool ZVVideoPlayer::startPlayback(const std::optional<std::string>& level, double x) {
    auto* c = playerPlaybackController.get();
    const ZVEpgPtr epg = c ? c->curPlaybackEpg : nullptr;
    auto fail = [&] {
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerPlaythroughError(*this); });
        return false;
    };
    if (!epg) return fail();
    double s = ZVTimeUtil::fullDateForTimeString(epg->startTime.value_or("")).value_or(0);
    double e = ZVTimeUtil::fullDateForTimeString(epg->endTime.value_or("")).value_or(0);
    zvplayurl::CatchUpUrl play;
    if (c->indexCurPlayInHistoryUrlArr == -1) {
        std::string reported;
        auto recording = usable(ZVCommonUtil::getUrlWithStrBitrite(epg->historyUrl, level, &reported));
        if (!reported.empty()) strBitriteInUse = reported;
        if (!recording) return fail();
        auto single = zvplayurl::singleRecordingUrl(*recording, getDateInPlaybackUrlName(*recording), s, e);
        // A recording that can never play is reported, not left spinning.
        if (!single) return fail();
        play = *single;
    } else {
        std::string segment = getPlaybackUrlWithDicHistoryUrl(epg->dicmHistoryUrlQueue, c->indexCurPlayInHistoryUrlArr);
        if (segment.empty()) return fail();
        // When the segment's name holds no date, the programme's own start stands in for it. The
        // single recording above passes its missing date on instead and lets singleRecordingUrl
        // decide.
        play = zvplayurl::segmentUrl(segment, getDateInPlaybackUrlName(segment).value_or(s), s, e);
    }
    // Stored on the controller because only the URL and the seek time travel on to
    // playbackCompletion.
    c->seeBackBeginTimeBetFileName = play.beginInFile;
    c->seeBackEndTimeBetFileName = play.endInFile;
    c->setMovieSourceType(kSourceStreaming);
    auto channelId = c->curPlaybackChannel ? c->curPlaybackChannel->channelID : std::nullopt;
    auto programId = epg->programID;
    uint64_t generation = mediaGeneration_;
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    std::string url = play.url;
    core::dispatch::global(core::dispatch::Priority::High).async([weak, channelId, programId, generation, url, x] {
        auto r =
            ZVLiveUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithChannelIdAndEpgId(channelId, programId);
        ZVAuthErrorInfo result = r ? *r : ZVAuthErrorInfo();
        core::dispatch::main().async([weak, generation, url, x, result] {
            if (auto self = weak.lock()) self->playbackCompletion(generation, result, url, x);
        });
    });
    return true;
}

// Live play gets a new item and a new player for every URL, while VOD and catch-up set a new
// content URL on the controller they have. It has to run before ZVPlayer_Play or ZVPlayer_Pause,
// so that these act on the new player.
void ZVVideoPlayer::createLivePlayer(const std::string& url, const std::string& appendix) {
    if (!playerLiveController) return;
    auto item = media::PlayerItem::create(url);
    // Relative addresses inside an HLS playlist do not inherit the playlist's query, so the
    // appendix is also given separately for the nested requests.
    item->setNestedRequestQuery(appendix);
    auto player = media::LivePlayer::create(item);
    auto& view = playerLiveController->viewLiveAVPlayer;
    view->setVideoFillMode(kAspectFit);
    view->setPlayer(player);
    player->setAllowsExternalPlayback(true);
}

// Decides between two rights: x of 0 uses the live right and the living URL, any other x the
// time-shift right and its URL. Within each, a preview code makes a paused player and an OK code a
// playing one; only the latter sets played, and without it loading is stopped at the end.
void ZVVideoPlayer::liveCompletion(uint64_t generation, const std::string& channelId, const ZVLiveAuthErrorInfo& r,
                                   const std::string& u, double x) {
    auto* c = playerLiveController.get();
    if (generation != mediaGeneration_ || !c || isZVPlayerDisappearing) return;
    if (!c->curLiveInfoWithCurEpg || c->curLiveInfoWithCurEpg->liveInfo->channelID.value_or("") != channelId) return;
    bool played = false;
    std::string p = getRealUrlForPlayWithOrginalUrlAndAppendInfo(u, r.strPlayAppending());
    std::string appendix = r.strPlayAppending();
    if (x == 0) {
        c->valueTimeshift = 1;
        // Play at the live edge must not use a time-shift address, so one is first turned into its
        // living form and then given the appendix again.
        if (isTimeShiftUrl(p))
            p = getRealUrlForPlayWithOrginalUrlAndAppendInfo(getLivingUrlWithTimeShiftUrl(p), appendix);
        if (isPermissionPlayWithAfterAuthUrlAndAclMaskLive(r)) {
            core::NotificationCenter::defaultCenter().post("hideLiveRechargeAlertView");
        } else {
            // A refusal does not return here: the lists are still loaded, and the error code below
            // decides whether a player is made.
            sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
        }
        // The observers and the delegate called above may have dropped the controller that c
        // points to, so it is checked before c is used again.
        if (!playerLiveController) return;
        if (isPreview(r.errorCode())) {
            appendix = r.strPreviewAppending();
            // Built afresh from u, because p already carries the play appendix and a preview needs
            // its own.
            p = getRealUrlForPlayWithOrginalUrlAndAppendInfo(u, appendix);
            c->valueTimeshift = 1;
            if (isTimeShiftUrl(p)) {
                p = getLivingUrlWithTimeShiftUrl(p);
                appendix.clear();
            }
            createLivePlayer(p, appendix);
            sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
            ZVPlayer_Pause(0);
            c->timeMoveBetweenNow = 0;
        }
        if (r.errorCode() == kOk) {
            createLivePlayer(p, appendix);
            sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
            ZVPlayer_Play(x);
            played = true;
        }
    } else {
        // Refusal ends the matter before createLivePlayer, so the view keeps the player it had.
        if (!isPermissionPlayWithAfterAuthUrlAndAclMaskTimeShift(r)) {
            stopLoading();
            return;
        }
        if (!playerLiveController) return;
        // The time-shift form carries the time-shift right's own appendix.
        appendix = r.strTimeShitPlayingAppending();
        p = getRealUrlForPlayWithOrginalUrlAndAppendInfo(getTimeShiftUrlWithLivingUrl(), appendix);
        if (isPreview(r.errorCodeTimeShit())) {
            appendix = r.strTimeShitPlayingAppending();
            // The preview goes back to the URL chosen at the start, not the time-shift address
            // built above, and drops its appendix if it has to be turned into the living form.
            p = getRealUrlForPlayWithOrginalUrlAndAppendInfo(u, appendix);
            c->valueTimeshift = 1;
            if (isTimeShiftUrl(p)) {
                p = getLivingUrlWithTimeShiftUrl(p);
                appendix.clear();
            }
            createLivePlayer(p, appendix);
            if (onPhone()) sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
            ZVPlayer_Pause(0);
        }
        if (r.errorCodeTimeShit() == kOk) {
            createLivePlayer(p, appendix);
            sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
            ZVPlayer_Play(x);
            played = true;
        }
    }
    if (!played) {
        stopLoading();
        return;
    }
    // Applies the initial shift once, after play has started. With a total of 7200 and an initial
    // shift of -1800, the progress is (7200 - 1800) / 7200 = 0.75. The test on the total prevents
    // a division by zero, and the flag is cleared first so that a restart caused by this call does
    // not apply the shift again.
    if (timeMoveInitPending_ && c->timeMoveInitBetNow != 0 && c->timeMoveTotal > 0) {
        timeMoveInitPending_ = false;
        resetProgressWithValue((c->timeMoveTotal + c->timeMoveInitBetNow) / c->timeMoveTotal);
    }
}

void ZVVideoPlayer::vodCompletion(uint64_t generation, const ZVAuthErrorInfo& r, const std::string& u, double x) {
    if (generation != mediaGeneration_) return;
    // Kept before the permission test, so a refused answer is saved too; an outdated one is not.
    VodAuthErrorInfoForSave = std::make_shared<ZVAuthErrorInfo>(r);
    if (!isPermissionPlayWithAfterAuthUrlAndAclMask(r, zvauth::kAclVod)) {
        stopLoading();
        return;
    }
    auto* c = playerVodController.get();
    // The media is checked a second time, because the permission test may have led to a change of
    // what is playing.
    if (!c || generation != mediaGeneration_) return;
    std::string p = u + "?";
    if (isPreview(r.errorCode())) {
        c->setContentURL(getRealUrlForPlayWithOrginalUrlAndAppendInfo(p, r.strPreviewAppending()));
        c->setNestedRequestQuery(r.strPreviewAppending());
        c->setShouldAutoplay(false);
        if (onPhone()) sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
        ZVPlayer_Pause(0);
        stopLoading();
    } else if (r.errorCode() == kOk) {
        c->setContentURL(getRealUrlForPlayWithOrginalUrlAndAppendInfo(u, r.strPlayAppending()));
        c->setNestedRequestQuery(r.strPlayAppending());
        sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
        // Content URL and nested query are both in place by now. x is the seek time that startVod
        // settled, from its caller or from the history.
        ZVPlayer_Play(x);
    } else {
        stopLoading();
    }
}

// Follows the same steps as vodCompletion but tests the catch-up right, does not save the answer,
// and asks for the lists on phones only, even when play is allowed.
void ZVVideoPlayer::playbackCompletion(uint64_t generation, const ZVAuthErrorInfo& r, const std::string& u, double x) {
    if (generation != mediaGeneration_) return;
    if (!isPermissionPlayWithAfterAuthUrlAndAclMask(r, zvauth::kAclCatchUp)) {
        stopLoading();
        return;
    }
    auto* c = playerPlaybackController.get();
    if (!c || generation != mediaGeneration_) return;
    if (isPreview(r.errorCode())) {
        c->setContentURL(getRealUrlForPlayWithOrginalUrlAndAppendInfo(u, r.strPreviewAppending()));
        c->setNestedRequestQuery(r.strPreviewAppending());
        c->setShouldAutoplay(false);
        if (onPhone()) sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
        ZVPlayer_Pause(0);
        stopLoading();
    } else if (r.errorCode() == kOk) {
        c->setContentURL(getRealUrlForPlayWithOrginalUrlAndAppendInfo(u, r.strPlayAppending()));
        c->setNestedRequestQuery(r.strPlayAppending());
        if (onPhone()) sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
        ZVPlayer_Play(x);
    } else {
        stopLoading();
    }
}

// Plays the given channel's URL at once, with no right asked for and so no appendix.
void ZVVideoPlayer::setupPlayerWithLiveNetInfo(const ZVLiveNetInfoPtr& info) {
    if (!playerLiveController || !info) return;
    createLivePlayer(info->channelUrl.value_or(""), "");
    sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
    ZVPlayer_Play(0);
}

void ZVVideoPlayer::setupPlayerWithLiveSite(const ZVLiveSitePtr& site) {
    if (!playerLiveController || !site) return;
    createLivePlayer(site->siteUrl.value_or(""), "");
    sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
    ZVPlayer_Play(0);
}

void ZVVideoPlayer::resetPlayerWithLiveNetInfo(const ZVLiveNetInfoPtr& info) {
    // The old media is stopped first, so that the stop does not hit what the next call sets up.
    // That call must leave a live controller behind, as the line after it uses one unchecked.
    ZVPlayer_StopAndSetNil();
    initLiveNetWillPlay(info);
    playerLiveController->setShouldAutoplay(false);
    setupPlayer(std::nullopt, 0);
}

void ZVVideoPlayer::resetPlayerWithLiveSite(const ZVLiveSitePtr& site) {
    // Same order as for a live net channel: stop the old media, set up the site, turn autoplay
    // off, and only then start from 0.
    ZVPlayer_StopAndSetNil();
    initLiveSiteWillPlay(site);
    playerLiveController->setShouldAutoplay(false);
    setupPlayer(std::nullopt, 0);
}
