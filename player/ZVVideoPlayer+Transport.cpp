// The engine's hands on its players (start, pause, stop, the loading report,
// progress moves) and its ears on them (item reports, controller notifications).
#include <algorithm>
#include <cmath>

#include "boxlink/ZVInteractDataUtil.h"
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/LivePlayer.h"
#include "platform/ui/Window.h"
#include "player/ZVVideoPlayer.h"
#include "vod/ZVGWVodUtil_A7.h"
#include "vod/ZVVodUtil.h"

namespace {
// The item properties watched on the live player. Each one is reported to observeValueForKeyPath,
// which acts on "status" and "playbackLikelyToKeepUp".
constexpr const char* kKeyPaths[] = {"status", "seekableTimeRanges", "playbackBufferEmpty", "playbackBufferFull",
                                     "playbackLikelyToKeepUp"};

// Gives null when the controller or its view is missing, so callers can test the returned pointer
// instead of each link of the chain.
std::shared_ptr<media::LivePlayer> livePlayerOf(const ZVLiveMoviePlayerController* c) {
    return c && c->viewLiveAVPlayer ? c->viewLiveAVPlayer->player() : nullptr;
}

// Where the live player now plays, for whoever follows the player by its log.
void logTimeShiftPosition(const ZVVideoPlayer& engine) {
    const auto* c = engine.playerLiveController.get();
    if (!c) return;
    if (ZVVideoPlayer::isTimeShiftUrl(engine.urlOfCurrentlyPlayingInPlayer()))
        core::log::infof("player: time-shift, %.0f s behind the live edge", c->timeMoveTotal * (1 - c->valueTimeshift));
    else core::log::info("player: live again");
}
}  // namespace

// Unlike moviePlayerOfType, this includes the live controller. The notification handlers use it to
// decide whether a sender is the controller in charge now; a type without a controller gives null.
media::MoviePlayerController* ZVVideoPlayer::controllerOfType() const {
    switch (typeMediaPlay_) {
    case ZVMediaType::live: return playerLiveController.get();
    case ZVMediaType::vod: return playerVodController.get();
    case ZVMediaType::catchUp: return playerPlaybackController.get();
    default: return nullptr;
    }
}

void ZVVideoPlayer::startLoading() {
    isLoading = true;
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerStartLoading(*this); });
}

// The flags are cleared only if a load had been reported, but the delegate is told each time, so
// it must bear repeated calls. Clearing isLivingSwitchToTimemove ends the time in which a ready
// item may set timeMoveTotal; code that needs the flag has to read it before calling this.
void ZVVideoPlayer::stopLoading() {
    if (isLoading) {
        isLoading = false;
        if (playerLiveController) playerLiveController->isLivingSwitchToTimemove = false;
    }
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerStopLoading(*this); });
}

// x is a start position in seconds: from the window's start for time-shifted live, from the file's
// start for vod, from the programme's start for catch-up. The content address must be set before
// the call, because prepareToPlay works on it.
void ZVVideoPlayer::ZVPlayer_Play(double x) {
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        auto player = livePlayerOf(playerLiveController.get());
        if (!playerLiveController) return;
        // Observing begins before play, so the reports caused by starting are heard as well.
        // Installing again on the same item is harmless, as the old observation is dropped first.
        if (player) installNotificationOrKVOInAVPlayerItem(player->currentItem());
        if (player) player->play();
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
        // A start of 0 means no seek, which leaves a live stream at its own position. Fractions of
        // a second are cut off.
        if (player && x > 0) player->seekToTime(std::trunc(x));
        // The controller is tested again because the delegate has just been called and may have
        // closed the player. The flag lets the next move into time-shift send its count once in
        // didProgressChangedValue.
        if (playerLiveController) playerLiveController->isFirstInTimeMove = true;
        break;
    }
    case ZVMediaType::vod:
        if (!playerVodController) return;
        playerVodController->prepareToPlay();
        playerVodController->setInitialPlaybackTime(x);
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
        break;
    case ZVMediaType::catchUp: {
        auto* c = playerPlaybackController.get();
        if (!c) return;
        c->prepareToPlay();
        // Turns an offset in the programme into a position in the file. For a single file with b =
        // 300, x = 60 gives 360. For a segment that starts 1200 s into the programme, b = -1200
        // and x = 1500 gives 300.
        double b = c->seeBackBeginTimeBetFileName;
        // A segment stream already begins at the programme's start.
        double y = (c->indexCurPlayInHistoryUrlArr == -1 || b <= 0) ? b + x : x;
        c->setInitialPlaybackTime(y);
        // Kept as well as the initial time, because loadStateDidChange seeks here once more when
        // the controller can take it, and then sets the field to -1.
        c->initPlaybackBeginTime = y;
        break;
    }
    default: break;
    }
}

// Opens the media at x but leaves it standing, so a picture can be ready without playback. It
// mirrors ZVPlayer_Play, yet sends the delegate no message. For vod and catch-up the pause has to
// follow prepareToPlay and the position.
void ZVVideoPlayer::ZVPlayer_Pause(double x) {
    switch (typeMediaPlay_) {
    case ZVMediaType::live:
        if (auto player = livePlayerOf(playerLiveController.get())) {
            player->pause();
            if (x > 0) player->seekToTime(std::trunc(x));
        }
        break;
    case ZVMediaType::vod:
        if (!playerVodController) return;
        playerVodController->prepareToPlay();
        playerVodController->setInitialPlaybackTime(x);
        playerVodController->pause();
        break;
    case ZVMediaType::catchUp: {
        auto* c = playerPlaybackController.get();
        if (!c) return;
        c->prepareToPlay();
        // The same position rule as the start, so a segmented preview opens
        // at the programme's start.
        double b = c->seeBackBeginTimeBetFileName;
        double y = (c->indexCurPlayInHistoryUrlArr == -1 || b <= 0) ? b + x : x;
        c->setInitialPlaybackTime(y);
        c->initPlaybackBeginTime = y;
        c->pause();
        break;
    }
    default: break;
    }
}

// Tears down whatever is playing and leaves all three controllers null. The reset methods call it
// before they build the next controller, so anything they still need from the old one must be held
// in a variable or a by-value parameter first.
void ZVVideoPlayer::ZVPlayer_StopAndSetNil() {
    // Handlers go first, so that the pauses and stops below are not taken for events of running
    // media. This must also precede clearing playerLiveController, through which the observed item
    // is found.
    removeMovieNotificationHandlers();
    // Background work started for the old media compares this number when it comes back and drops
    // its result if the number has moved on. changeEpisode and switchLiveItem depend on it.
    ++mediaGeneration_;
    movieAtEnd_ = false;
    if (auto c = playerLiveController) {
        if (auto player = livePlayerOf(c.get())) player->pause();
        c->viewLiveAVPlayer->removeFromSuperview();
        playerLiveController = nullptr;
    }
    // The record is saved while the vod controller still exists and has not been stopped.
    if (playerVodController) savePlayRecord();
    for (media::MoviePlayerController* c : std::initializer_list<media::MoviePlayerController*>{
             playerVodController.get(), playerPlaybackController.get()}) {
        if (!c) continue;
        c->pause();
        c->setInitialPlaybackTime(-1);
        c->stop();
        c->setInitialPlaybackTime(-1);
        c->view()->removeFromSuperview();
    }
    playerVodController = nullptr;
    playerPlaybackController = nullptr;
}

// Keeps at most one item under observation: all earlier ones are released before the new one is
// entered. A null item changes nothing, so the previous observation then stays.
void ZVVideoPlayer::installNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item) {
    if (!item) return;
    // The items are copied out first because each removal erases from arrmPlayerItem, which would
    // invalidate a loop running over it.
    std::vector<std::shared_ptr<media::PlayerItem>> observed;
    for (auto& e : arrmPlayerItem) observed.push_back(e.item);
    for (auto& other : observed) removeNotificationOrKVOInAVPlayerItem(other);
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    // The entry is made before the first observe call, since a report can come in during that call
    // and act on the list. Each token is then stored by looking the item up again; if the item has
    // gone, its token is dropped.
    arrmPlayerItem.push_back(ObservedItem{item, {}});
    for (const char* key : kKeyPaths) {
        auto token = item->observe(key, [weak](media::PlayerItem& i, const std::string& k) {
            if (auto self = weak.lock()) self->observeValueForKeyPath(i, k);
        });
        // An initial report may already have replaced the item.
        for (auto& e : arrmPlayerItem)
            if (e.item == item) e.observations.push_back(std::move(token));
    }
}

// Erasing the entry destroys its observation tokens, and no other step is taken to end the
// observation. An item that is not in the list is ignored.
void ZVVideoPlayer::removeNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item) {
    if (!item) return;
    arrmPlayerItem.erase(std::remove_if(arrmPlayerItem.begin(), arrmPlayerItem.end(),
                                        [&](const ObservedItem& e) { return e.item == item; }),
                         arrmPlayerItem.end());
}

// Receives the live item's reports. A failed item ends loading with an error, a ready one ends
// loading and may set the time-shift window, and the keep-up report switches the loading display
// on or off.
void ZVVideoPlayer::observeValueForKeyPath(media::PlayerItem& item, const std::string& keyPath) {
    if (keyPath == "status") {
        int status = item.status();
        if (status == media::PlayerItem::StatusFailed) {
            if (typeMediaPlay_ == ZVMediaType::live && playerLiveController) {
                // The failed item is released before the delegate hears of it, so it sends no more
                // reports while the error is handled.
                if (auto player = livePlayerOf(playerLiveController.get()))
                    removeNotificationOrKVOInAVPlayerItem(player->currentItem());
                // A failed channel would otherwise leave the spinner up for good.
                stopLoading();
                sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerPlaythroughError(*this); });
            }
        } else if (status == media::PlayerItem::StatusReadyToPlay) {
            auto player = livePlayerOf(playerLiveController.get());
            auto ranges = player && player->currentItem() ? player->currentItem()->seekableTimeRanges()
                                                          : std::vector<media::TimeRange>{};
            if (!ranges.empty()) {
                double d = ranges.front().duration;
                // The first ready item after a stay in the background tells the delegate that
                // playback can go on. Clearing the flag keeps that message to one per return.
                if (isApplicationInBackgroud) {
                    sendToDelegate([&](ZVVideoPlayerDelegate& dl) { dl.ZVPlayerPlaythroughOK(*this); });
                    isApplicationInBackgroud = false;
                }
                auto* c = playerLiveController.get();
                // After a switch into time-shift, the length of the first seekable range becomes
                // the real window, for example 3600 s. This has to stand before stopLoading, which
                // clears isLivingSwitchToTimemove.
                if (c && c->valueTimeshift < 1 && c->isLivingSwitchToTimemove && d > 0) c->timeMoveTotal = d;
            }
            stopLoading();
        }
    } else if (keyPath == "playbackLikelyToKeepUp") {
        if (item.playbackLikelyToKeepUp()) stopLoading();
        else startLoading();
    }
}

// Can be called repeatedly: the flag keeps each handler registered once. The handlers hold a plain
// this, so removeMovieNotificationHandlers must have run before the engine is destroyed.
void ZVVideoPlayer::installMovieNotificationObservers() {
    if (observersInstalled_) return;
    observersInstalled_ = true;
    auto& nc = core::NotificationCenter::defaultCenter();
    // Notifications arrive from whichever movie controller posts them, so each sender is compared
    // with the controller of the current type. One from a controller already replaced is ignored.
    // The stored type is checked before the cast, because any_cast throws on a mismatch.
    auto fromMine = [this](const core::Notification& n) {
        auto* c = controllerOfType();
        auto* sender = n.object.has_value() && n.object.type() == typeid(media::MoviePlayerController*)
                           ? std::any_cast<media::MoviePlayerController*>(n.object)
                           : nullptr;
        return c && sender == c;
    };
    nc.addObserver(this, media::kMPMoviePlayerLoadStateDidChangeNotification,
                   [this, fromMine](const core::Notification& n) {
                       if (fromMine(n)) loadStateDidChange(n);
                   });
    nc.addObserver(this, media::kMPMoviePlayerPlaybackDidFinishNotification,
                   [this, fromMine](const core::Notification& n) {
                       if (fromMine(n)) moviePlayBackDidFinish(n);
                   });
    nc.addObserver(this, media::kMPMoviePlayerPlaybackStateDidChangeNotification,
                   [this, fromMine](const core::Notification& n) {
                       if (fromMine(n)) moviePlayBackStateDidChange(n);
                   });
    // The engine only notes the background and tells the delegate; it does not pause the player
    // here. While the flag is set, loadStateDidChange shows no loading for a stall.
    nc.addObserver(this, ui::kApplicationDidEnterBackgroundNotification, [this](const core::Notification&) {
        isApplicationInBackgroud = true;
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPause(*this); });
    });
    nc.addObserver(this, zvbox::kPullScreenResp,
                   [this](const core::Notification& n) { resetPlayerWithPullScreenNotification(n); });
    nc.addObserver(this, zvbox::kPushScreenRequ,
                   [this](const core::Notification& n) { resetPlayerWithPushScreenNotification(n); });
    nc.addObserver(this, ZVGWVodUtil_A7::kItemDataNotification,
                   [this](const core::Notification& n) { didGetVodItemData(n); });
    nc.addObserver(this, ZVGWVodUtil_A7::kPlayEligibilityNotification,
                   [this](const core::Notification& n) { gwdidGetPlayEligibility(n); });
    installNotificationHLSDownload();
}

// The names here must match those registered in installMovieNotificationObservers; one added there
// and forgotten here would stay active after a stop. Clearing the flag allows the next install to
// register again. The live item is released too, and ZVPlayer_Play observes it anew.
void ZVVideoPlayer::removeMovieNotificationHandlers() {
    auto& nc = core::NotificationCenter::defaultCenter();
    for (const char* name :
         {media::kMPMoviePlayerLoadStateDidChangeNotification, media::kMPMoviePlayerPlaybackDidFinishNotification,
          media::kMPMoviePlayerPlaybackStateDidChangeNotification, ui::kApplicationDidEnterBackgroundNotification,
          zvbox::kPullScreenResp, zvbox::kPushScreenRequ, ZVGWVodUtil_A7::kItemDataNotification,
          ZVGWVodUtil_A7::kPlayEligibilityNotification})
        nc.removeObserver(this, name);
    removeNotificationHLSDownload();
    observersInstalled_ = false;
    if (auto player = livePlayerOf(playerLiveController.get()))
        removeNotificationOrKVOInAVPlayerItem(player->currentItem());
}

// The state is a set of bits and one notification can carry several, so each bit is tested by
// itself. Bit 1 performs the pending start seek, bit 2 ends loading, bit 4 starts it.
void ZVVideoPlayer::loadStateDidChange(const core::Notification&) {
    auto* c = controllerOfType();
    if (!c) return;
    unsigned state = c->loadState();
    if (state & 1u) {
        // The start position is applied once. Setting it to -1 marks it as used, so later load
        // reports don't throw the viewer back to the start; the vod branch below works the same
        // way.
        if (typeMediaPlay_ == ZVMediaType::catchUp && playerPlaybackController &&
            playerPlaybackController->initPlaybackBeginTime != -1) {
            playerPlaybackController->setCurrentPlaybackTime(playerPlaybackController->initPlaybackBeginTime);
            playerPlaybackController->initPlaybackBeginTime = -1;
        }
        if (typeMediaPlay_ == ZVMediaType::vod && playerVodController && playerVodController->initVodBeginTime != -1) {
            playerVodController->setCurrentPlaybackTime(playerVodController->initVodBeginTime);
            playerVodController->initVodBeginTime = -1;
        }
    }
    if (state & 2u) {
        stopLoading();
        isStatePlaythroughOKPassed = true;
        if (isApplicationInBackgroud) {
            sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerPlaythroughOK(*this); });
            isApplicationInBackgroud = false;
        }
    }
    if (state & 4u) {
        if (auto* p = playerPlaybackController.get()) {
            double dur = p->duration();
            double now = p->currentPlaybackTime();
            // The stall at the end of a recording is not shown.
            if (dur >= 30 && now >= dur - p->seeBackBeginTimeBetFileName && now >= 30) return;
        }
        if (!isApplicationInBackgroud) startLoading();
    }
}

// Reason 1 is passed on as an error; reason 0 is a normal end and leads to the next segment, the
// next episode or the end report. A missing reason, or one that is not an int, stays -1 and
// nothing happens.
void ZVVideoPlayer::moviePlayBackDidFinish(const core::Notification& n) {
    int reason = -1;
    auto it = n.userInfo.find(media::kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
    if (it != n.userInfo.end() && it->second.type() == typeid(int)) reason = std::any_cast<int>(it->second);
    if (reason == 1) {
        stopLoading();
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerPlaythroughError(*this); });
    } else if (reason == 0) {
        if (typeMediaPlay_ == ZVMediaType::catchUp && playerPlaybackController) {
            auto* c = playerPlaybackController.get();
            int64_t k = c->indexCurPlayInHistoryUrlArr;
            // An index of -1 means the programme is one file and not a queue, so its end is the
            // programme's end.
            if (k == -1 || !c->curPlaybackEpg) {
                reportMovieEnd();
                return;
            }
            std::string level;
            // The lookup also writes the level it found into level. That level is adopted if it
            // differs, so the following segment is opened at a level the queue really has.
            core::Json list =
                ZVCommonUtil::getUrlListWithStrBitrite(c->curPlaybackEpg->dicmHistoryUrlQueue, strBitriteInUse, &level);
            if (!level.empty() && level != strBitriteInUse) strBitriteInUse = level;
            int64_t count = list.is_array() ? static_cast<int64_t>(list.size()) : 0;
            // With three segments, the end of index 1 opens index 2, while the end of index 2
            // falls through to reportMovieEnd. A list that is not an array counts as empty.
            if (k + 1 < count) {
                auto date = getDateInPlaybackUrlName(
                    getPlaybackUrlWithDicHistoryUrl(c->curPlaybackEpg->dicmHistoryUrlQueue, k + 1));
                // A segment without a date cannot be placed; the programme ends there.
                if (date) {
                    // This call drops the controller that c points to, so c must not be used
                    // afterwards; the return sees to that.
                    switchPlaybackUrlInQueueWithAbsoluteDate(*date, strBitriteInUse);
                    return;
                }
            }
            reportMovieEnd();
        } else if (typeMediaPlay_ == ZVMediaType::vod && playerVodController) {
            vodPlayBackDidEnded = true;
            // With ten episodes, the end of offset 8 moves on to offset 9, and the end of offset 9
            // is reported as the end of the movie.
            if (curPlayOffset < totalPlayNum - 1) next();
            else if (core::compareSystemVersion("6.0") >= 0) reportMovieEnd();
        }
    }
}

void ZVVideoPlayer::reportMovieEnd() {
    // Lets playOrPause start again from the beginning instead of resuming at the end. A progress
    // move or a stop clears it.
    movieAtEnd_ = true;
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidEnd(*this); });
}

// playOrPause starts a movie controller without telling the delegate; the message comes from here
// once the controller reports state 1.
void ZVVideoPlayer::moviePlayBackStateDidChange(const core::Notification&) {
    auto* c = controllerOfType();
    if (c && c->playbackState() == 1) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
}

// Empty when there is no live player or no current item. didProgressChangedValue takes that as
// nothing to switch and leaves early.
std::string ZVVideoPlayer::urlOfCurrentlyPlayingInPlayer() const {
    auto player = livePlayerOf(playerLiveController.get());
    return player && player->currentItem() ? player->currentItem()->url() : std::string();
}

// For moves made by the engine itself: the delegate is told the new value first, then the move is
// made. didProgressChangedValue alone moves without that message.
void ZVVideoPlayer::resetProgressWithValue(double value) {
    // NaN needs its own test because it compares false with everything and would pass through
    // clamp unchanged. It becomes 0.
    double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didChangeProgressValue(*this, v); });
    didProgressChangedValue(v);
}

// Turns a fraction from 0 to 1 into a move suited to the media: a seek in a file, another segment
// of a queue, catch-up for a gateway channel, or a change between live and time-shift. The last
// three may replace the item or the whole controller.
void ZVVideoPlayer::didProgressChangedValue(double value) {
    double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
    movieAtEnd_ = false;
    if (typeMediaPlay_ == ZVMediaType::vod && playerVodController) {
        playerVodController->setCurrentPlaybackTime(v * playerVodController->duration());
        return;
    }
    if (typeMediaPlay_ == ZVMediaType::catchUp && playerPlaybackController) {
        auto* p = playerPlaybackController.get();
        if (p->indexCurPlayInHistoryUrlArr != -1) {
            checkHistoryUrlQueuePlayWithProgressValue(v);
            return;
        }
        // The programme can be a window inside a longer file. With b = 300, e = 2100 and a file of
        // 3600 s, v = 0.5 gives 300 + 0.5 * 1800 = 1200. If the file is only 1800 s long it limits
        // the window, and the result is 300 + 0.5 * 1500 = 1050.
        double b = p->seeBackBeginTimeBetFileName, e = p->seeBackEndTimeBetFileName, dur = p->duration();
        if (std::isnan(dur)) dur = 0;
        double t;
        if (b >= 0 && e > 0) t = b + v * (std::min(dur, e) - b);
        else if (b < 0) t = v * std::min(dur, e);
        else t = v * dur;
        p->setCurrentPlaybackTime(t);
        return;
    }
    if (typeMediaPlay_ != ZVMediaType::live || !playerLiveController) return;
    auto* c = playerLiveController.get();
    if (v < 1 && isGatewayChannel()) {
        // A gateway channel's past is played as catch-up of the programme on air.
        double now = core::nowWall();
        auto startOf = [](const ZVEpgPtr& e) {
            return ZVTimeUtil::fullDateForTimeString(e->startTime.value_or("")).value_or(0);
        };
        auto endOf = [](const ZVEpgPtr& e) {
            return ZVTimeUtil::fullDateForTimeString(e->endTime.value_or("")).value_or(0);
        };
        ZVEpgPtr found, latest;
        for (const auto* list : {&c->arrPlayEpg, &c->arrTimeshiftEpg})
            for (const auto& e : *list) {
                if (!e) continue;
                // The first programme that covers the present wins, with arrPlayEpg searched
                // before arrTimeshiftEpg. An entry whose end cannot be read counts as ending at 0
                // and so is not on air.
                if (!found && startOf(e) <= now && endOf(e) >= now) found = e;
                // Kept as a fallback for gaps in the guide: the entry with the latest start. On
                // equal starts the earlier one in the search stays.
                if (!latest || startOf(e) > startOf(latest)) latest = e;
            }
        // Taken into a local before the reset, which destroys the live controller. The programme
        // pointers found above are shared copies for the same reason.
        auto channel = c->curLiveInfoWithCurEpg->liveInfo;
        if (found) {
            // The fraction covers the time from the programme's start to now, not its full length.
            // If it began 1200 s ago, 0.5 gives 600, and catch-up opens 600 s after the start.
            gwVodPlayTime = static_cast<int64_t>(std::trunc(v * (now - startOf(found))));
            resetPlayerWithPlaybackPullScreenInfo(channel, found, startOf(found) + static_cast<double>(gwVodPlayTime));
        } else {
            // With nothing on air the fraction has no meaning, so the latest programme is opened
            // at its beginning.
            gwVodPlayTime = 0;
            if (latest) resetPlayerWithPlaybackPullScreenInfo(channel, latest, startOf(latest));
        }
        return;
    }
    // Stored before any switch begins, because the answer in switchLiveItem arrives later and
    // reads this value to find where to seek.
    c->valueTimeshift = v;
    std::string url = urlOfCurrentlyPlayingInPlayer();
    if (url.empty()) return;
    if (v < 1) {
        if (isTimeShiftUrl(url)) {
            auto player = livePlayerOf(c);
            auto ranges = player->currentItem()->seekableTimeRanges();
            // The item already holds the time-shift stream, so a seek is enough. A range starting
            // at 100 with a length of 3600 and v = 0.5 gives 1900.
            if (!ranges.empty()) player->seekToTime(std::trunc(ranges.front().start + v * ranges.front().duration));
            player->play();
            sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
            logTimeShiftPosition(*this);
        } else {
            switchToTimemovePlayWithLivingUrl(url);
        }
        // Counts the first move into time-shift since the player was started; further moves are
        // not counted until ZVPlayer_Play sets the flag again. The report is sent from a
        // background queue so the move does not wait for it.
        if (c->isFirstInTimeMove) {
            c->isFirstInTimeMove = false;
            // The count goes to the address of the stream actually playing.
            core::dispatch::global().async([url] { ZVLiveUtil::sharedSingleton().sendTimemoveCountInfo(url); });
        }
    } else if (isTimeShiftUrl(url)) {
        switchToLivingPlayWithTimemoveUrl(url);
    }
    double w = c->timeMoveTotal;
    // Seconds behind the live edge: a window of 3600 and a value of 0.75 give 900. The delegate
    // hears the target at once, even if the switch of streams is still waiting for its answer.
    c->timeMoveBetweenNow = w - w * c->valueTimeshift;
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.playerTimeshiftProgressDidChangeValue(v, w); });
}

media::MoviePlayerController* ZVVideoPlayer::moviePlayerOfType() const {
    if (typeMediaPlay_ == ZVMediaType::vod) return playerVodController.get();
    if (typeMediaPlay_ == ZVMediaType::catchUp) return playerPlaybackController.get();
    return nullptr;
}

// While a live switch is under way the player still obeys but the delegate is not told, since
// switchLiveItem sends its own message when the new item takes over. pause and playOrPause keep
// the same rule.
void ZVVideoPlayer::play() {
    if (typeMediaPlay_ == ZVMediaType::live) {
        auto player = livePlayerOf(playerLiveController.get());
        if (!player) return;
        player->play();
        if (!liveSwitching()) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
        return;
    }
    auto* m = moviePlayerOfType();
    if (!m) return;
    // The reset methods create controllers with autoplay off, so an explicit play has to turn it
    // on.
    if (!m->shouldAutoplay()) m->setShouldAutoplay(true);
    m->play();
    if (!liveSwitching()) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
}

void ZVVideoPlayer::pause() {
    if (typeMediaPlay_ == ZVMediaType::live) {
        auto player = livePlayerOf(playerLiveController.get());
        if (!player) return;
        player->pause();
        if (!liveSwitching()) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPause(*this); });
        return;
    }
    auto* m = moviePlayerOfType();
    if (!m) return;
    m->pause();
    if (!liveSwitching()) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPause(*this); });
}

void ZVVideoPlayer::playOrPause() {
    if (typeMediaPlay_ == ZVMediaType::live) {
        auto player = livePlayerOf(playerLiveController.get());
        if (!player) return;
        // Live counts as playing when the rate is above 0 and there is no error; anything else,
        // including a failed player, makes the button try to play.
        if (player->rate() > 0 && player->error().empty()) {
            player->pause();
            if (!liveSwitching()) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPause(*this); });
        } else {
            player->play();
            if (!liveSwitching()) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
        }
        return;
    }
    auto* m = moviePlayerOfType();
    if (!m) return;
    int state = m->playbackState();
    // States 0 and 2 are treated as standing still and lead to play. Every other state is treated
    // as activity and is paused.
    if (state != 2 && state != 0) {
        m->pause();
        if (!liveSwitching()) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPause(*this); });
    } else if (movieAtEnd_) {
        playAgainFromTheStart();
    } else {
        if (!m->shouldAutoplay()) m->setShouldAutoplay(true);
        m->play();
    }
}

// The programme's own beginning, not the file's: a catch-up recording may
// start before the programme, or the programme may be a queue of segments
// (then the seek opens the first one, on a new controller).
void ZVVideoPlayer::playAgainFromTheStart() {
    resetProgressWithValue(0);
    // Looked up only after the seek, because the seek may have put a new controller in place of
    // the old one.
    auto* m = moviePlayerOfType();
    if (!m) return;
    if (!m->shouldAutoplay()) m->setShouldAutoplay(true);
    // A segment opened anew waits for its play right; it starts by itself then.
    if (m->contentURL().empty()) return;
    m->play();
}

// Starts a vod or catch-up controller that is standing still and leaves one in any other state
// alone. In live it does nothing, as moviePlayerOfType returns null there.
void ZVVideoPlayer::playForAdFinish() {
    auto* m = moviePlayerOfType();
    if (!m) return;
    int state = m->playbackState();
    if (state != 2 && state != 0) return;
    if (!m->shouldAutoplay()) m->setShouldAutoplay(true);
    // Before the play right has given the address there is nothing to open:
    // the right's answer starts play (or says why not), not a failed stream.
    if (m->contentURL().empty()) return;
    m->play();
}

void ZVVideoPlayer::forward() { step(true); }
void ZVVideoPlayer::backward() { step(false); }

// Moves by 30 seconds, but expresses the target as a fraction, because the progress methods take a
// value from 0 to 1. Each media type therefore needs its own length to divide by, and without a
// usable length the step is dropped.
void ZVVideoPlayer::step(bool fwd) {
    resetTimerAutoHide();
    const double dir = fwd ? 30 : -30;
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        auto* c = playerLiveController.get();
        auto player = livePlayerOf(c);
        if (!c) return;
        double v = c->valueTimeshift, w = c->timeMoveTotal;
        if (fwd && v >= 1) return;
        if (!fwd && v <= 0) return;
        if (!fwd && v >= 1) {
            // At the live edge the length comes from timeMoveTotal: a window of 3600 s gives 3570
            // / 3600, about 0.992. A window of 30 s or less ends at 0, its oldest point.
            if (w > 0) resetProgressWithValue(std::clamp((w - 30) / w, 0.0, 1.0));
            return;
        }
        auto ranges = player && player->currentItem() ? player->currentItem()->seekableTimeRanges()
                                                      : std::vector<media::TimeRange>{};
        if (ranges.empty() || ranges.front().duration <= 0) return;
        double d = ranges.front().duration;
        // Inside time-shift the item's own range is the measure. With 1800 s, a forward step from
        // 0.5 gives about 0.517. Reaching 1 returns the player to the live stream.
        resetProgressWithValue(fwd ? std::min(1.0, v + 30 / d) : std::max(0.0, v - 30 / d));
        return;
    }
    case ZVMediaType::vod: {
        auto* c = playerVodController.get();
        if (!c) return;
        bool gateway = c->curVodInfo && c->curVodInfo->isFromGW;
        if (gateway) {
            double m = c->curVodItem ? static_cast<double>(c->curVodItem->movieLength) : 0;
            // The position is gwVodPlayTime, not the player's clock. At 600 s in a film of 5400 s,
            // a forward step gives 630 / 5400, about 0.117. Values outside 0 to 1 are limited by
            // the called method.
            if (m > 0) didProgressChangedValue((static_cast<double>(gwVodPlayTime) + dir) / m);
            return;
        }
        double dur = c->duration();
        // Written as a negation so that NaN is refused along with 0 and negative lengths.
        if (!(dur > 0)) return;
        double t = c->currentPlaybackTime();
        if (fwd) resetProgressWithValue((t + 30) / dur);
        else didProgressChangedValue((t - 30) / dur);
        return;
    }
    case ZVMediaType::catchUp: {
        auto* c = playerPlaybackController.get();
        if (!c) return;
        if (c->curPlaybackChannel && c->curPlaybackChannel->from.value_or("") == "2") {
            auto epg = c->curPlaybackEpg;
            double s = epg ? ZVTimeUtil::fullDateForTimeString(epg->startTime.value_or("")).value_or(0) : 0;
            double e = epg ? ZVTimeUtil::fullDateForTimeString(epg->endTime.value_or("")).value_or(0) : 0;
            // The guide's start and end give the length here, and gwVodPlayTime the position: 600
            // s into a programme of 3600 s, a backward step gives 570 / 3600, about 0.158. A
            // missing guide entry makes the length 0 and nothing moves.
            if (e - s > 0) resetProgressWithValue((static_cast<double>(gwVodPlayTime) + dir) / (e - s));
            return;
        }
        double t = c->currentPlaybackTime(), dur = c->duration();
        double b = c->seeBackBeginTimeBetFileName, e = c->seeBackEndTimeBetFileName;
        if (!(e - b > 0)) return;
        // Marks a file whose clock already starts at the programme's start, so b must not be
        // subtracted again.
        bool segmentStart = b > 0 && e > dur;
        double value;
        if (fwd && t + 30 > e) value = 1;
        else value = segmentStart ? (t + dir) / (e - b) : (t + dir - b) / (e - b);
        resetProgressWithValue(std::clamp(value, 0.0, 1.0));
        return;
    }
    default: return;
    }
}

namespace {

// A held step button repeats its step every half second until released.
void startRepeating(core::TimerPtr& timer, std::weak_ptr<ZVVideoPlayer> weak, void (ZVVideoPlayer::*step)()) {
    // A timer that is still valid goes on alone. A second one would double the steps, and the
    // first could no longer be reached to stop it. The weak pointer keeps a held button from
    // keeping the engine alive.
    if (timer && timer->isValid()) return;
    timer = core::RunLoop::main().schedule(0.5, true, [weak, step](core::Timer&) {
        if (auto self = weak.lock()) ((*self).*step)();
    });
}

void stopRepeating(core::TimerPtr& timer) {
    if (timer) timer->invalidate();
    timer = nullptr;
}

}  // namespace

void ZVVideoPlayer::startContinousForward() { startRepeating(forwardTimer, weak_from_this(), &ZVVideoPlayer::forward); }

void ZVVideoPlayer::endContinousForward() { stopRepeating(forwardTimer); }

void ZVVideoPlayer::startContinousBackward() {
    startRepeating(backwardTimer, weak_from_this(), &ZVVideoPlayer::backward);
}

void ZVVideoPlayer::endContinousBackward() { stopRepeating(backwardTimer); }

void ZVVideoPlayer::next() {
    if (typeMediaPlay_ != ZVMediaType::vod || curPlayOffset + 1 >= totalPlayNum) return;
    // The display goes back to 0 at once, because changeEpisode first fetches the episode's data
    // and the new player comes later.
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didChangeProgressValue(*this, 0); });
    changeEpisode(curPlayOffset + 1);
}

void ZVVideoPlayer::prev() {
    if (typeMediaPlay_ != ZVMediaType::vod || curPlayOffset <= 0) return;
    changeEpisode(curPlayOffset - 1);
}

// Looks up the programme on a background queue and then rebuilds the player on the main queue. An
// index outside the list is ignored. An episode without a programme id is still opened, with null
// programme info.
void ZVVideoPlayer::changeEpisode(int64_t index) {
    if (!playerVodController) return;
    // A copy of the list, because the background work outlives this call and the controller that
    // owns the original may be gone by then.
    auto items = playerVodController->arrProgramItems;
    if (index < 0 || index >= static_cast<int64_t>(items.size())) return;
    auto programId = items[static_cast<size_t>(index)] ? items[static_cast<size_t>(index)]->programID : std::nullopt;
    uint64_t generation = mediaGeneration_;
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    core::dispatch::global().async([weak, items, index, programId, generation] {
        ZVVodInfoPtr info;
        if (programId) info = ZVVodUtil::sharedSingleton().getProgramInfo(*programId, "", "");
        core::dispatch::main().async([weak, items, index, info, generation] {
            auto self = weak.lock();
            // The episode change belongs to the media it was asked from.
            if (!self || generation != self->mediaGeneration_) return;
            self->resetPlayerWithProgramPullScreenInfo(items, index, 0, info);
        });
    });
}

// The held-button timers are stopped first so that no step runs on a closing player. The delegate
// is told last, when the controllers are already gone.
void ZVVideoPlayer::stopAndDismissPlayer() {
    isZVPlayerDisappearing = true;
    endContinousForward();
    endContinousBackward();
    ZVPlayer_StopAndSetNil();
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidDisappear(*this); });
}

// The arguments are taken by value because they may come from the very controller that the first
// line destroys. initProgramWillPlay has to leave a new vod controller in place, as the next line
// uses it.
void ZVVideoPlayer::resetPlayerWithProgramPullScreenInfo(std::vector<ZVVodItemPtr> items, int64_t offset,
                                                         double seekTime, ZVVodInfoPtr programInfo) {
    ZVPlayer_StopAndSetNil();
    initProgramWillPlay(items, offset, seekTime, programInfo);
    playerVodController->setShouldAutoplay(false);
    setupPlayer(std::nullopt, seekTime);
}

void ZVVideoPlayer::resetPlayerWithPlaybackPullScreenInfo(ZVLiveInfoPtr channel, ZVEpgPtr epgPlayback,
                                                          double absoluteTime) {
    ZVPlayer_StopAndSetNil();
    initPlaybackWillPlay(channel, epgPlayback, absoluteTime);
    playerPlaybackController->setShouldAutoplay(false);
    double s = epgPlayback ? ZVTimeUtil::fullDateForTimeString(epgPlayback->startTime.value_or("")).value_or(0) : 0;
    // setupPlayer expects an offset from the programme's start, while callers give a point in
    // time. For a programme starting at 20:00, a call for 20:10 gives 600.
    setupPlayer(std::nullopt, absoluteTime - s);
}

// Finds the segment of a queued programme that holds the point x, then seeks in it or opens
// another one. Outside 0 to 1, or without a queue or guide entry, nothing moves.
void ZVVideoPlayer::checkHistoryUrlQueuePlayWithProgressValue(double x) {
    auto* c = playerPlaybackController.get();
    if (x < 0 || x > 1 || !c || c->indexCurPlayInHistoryUrlArr < 0 || !c->curPlaybackEpg) return;
    const auto& epg = c->curPlaybackEpg;
    std::string level;
    // Called for the level it writes out, not for the list it returns. With no level asked for,
    // the queue's own choice becomes the level in use.
    ZVCommonUtil::getUrlListWithStrBitrite(epg->dicmHistoryUrlQueue, std::nullopt, &level);
    if (!level.empty()) strBitriteInUse = level;
    double s = ZVTimeUtil::fullDateForTimeString(epg->startTime.value_or("")).value_or(0);
    double e = ZVTimeUtil::fullDateForTimeString(epg->endTime.value_or("")).value_or(0);
    // Seconds from the programme's start: a programme of 3600 s and x = 0.25 give 900, and t is
    // that point as an absolute time.
    double g = (e - s) * x;
    double t = s + g;
    // The walk would make the level found the level in use; it already is.
    int64_t k = getIndexOfHistoryQueueWithDicHistoryUrlAndAbsoluteTime(epg->dicmHistoryUrlQueue, t);
    if (k == c->indexCurPlayInHistoryUrlArr) {
        double b = c->seeBackBeginTimeBetFileName;
        // The target lies in the open segment, so no reload is needed. If that segment starts 600
        // s into the programme, b is -600 and g = 900 becomes 300 in the file.
        c->setCurrentPlaybackTime(b <= 0 ? g + b : g);
        return;
    }
    switchPlaybackUrlInQueueWithAbsoluteDate(t, level.empty() ? std::nullopt : std::optional<std::string>(level));
}

void ZVVideoPlayer::switchPlaybackUrlInQueueWithAbsoluteDate(double date, const std::optional<std::string>& level) {
    auto* c = playerPlaybackController.get();
    if (!c) return;
    // Channel and programme are held here before the stop below destroys the controller that owns
    // them.
    auto channel = c->curPlaybackChannel;
    auto epg = c->curPlaybackEpg;
    double s = epg ? ZVTimeUtil::fullDateForTimeString(epg->startTime.value_or("")).value_or(0) : 0;
    double seek = date - s;
    ZVPlayer_StopAndSetNil();
    initPlaybackWillPlay(channel, epg, date);
    // Autoplay is on here, unlike in the other resets, because the viewer is moving on within a
    // programme and expects the next segment to run by itself.
    playerPlaybackController->setShouldAutoplay(true);
    setupPlayer(level, seek);
}

void ZVVideoPlayer::switchToTimemovePlayWithLivingUrl(const std::string&) {
    if (typeMediaPlay_ != ZVMediaType::live || !playerLiveController) return;
    // Set before the switch so that play and pause messages stay quiet. It is cleared at once if
    // the stream is already time-shifted; otherwise switchLiveItem clears it when it handles the
    // answer.
    playerLiveController->isSwitching = true;
    if (isTimeShiftUrl(urlOfCurrentlyPlayingInPlayer())) {
        playerLiveController->isSwitching = false;
        return;
    }
    resetPlayWithTimemoveUrl(getTimeShiftUrlWithLivingUrl());
}

void ZVVideoPlayer::switchToLivingPlayWithTimemoveUrl(const std::string&) {
    if (typeMediaPlay_ != ZVMediaType::live || !playerLiveController) return;
    playerLiveController->isSwitching = true;
    if (!isTimeShiftUrl(urlOfCurrentlyPlayingInPlayer())) {
        playerLiveController->isSwitching = false;
        return;
    }
    resetPlayWithLivingUrl(getLivingUrlWithTimeShiftUrl());
}

void ZVVideoPlayer::resetPlayWithTimemoveUrl(const std::string& url) { switchLiveItem(true, url); }
void ZVVideoPlayer::resetPlayWithLivingUrl(const std::string& url) { switchLiveItem(false, url); }

// Asks for the channel's play right on a background queue and exchanges the item on the main
// queue. Until the answer is accepted the current item keeps playing, so a refusal does not
// interrupt the picture.
void ZVVideoPlayer::switchLiveItem(bool intoTimeShift, const std::string& url) {
    if (!playerLiveController || !playerLiveController->curLiveInfoWithCurEpg) return;
    auto channelId = playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID;
    uint64_t media = mediaGeneration_;
    // Numbers the switches so that the latest request wins. If the viewer goes into time-shift and
    // quickly back to live, the first answer finds a newer number and is dropped. mediaGeneration_
    // covers the other case, a player replaced altogether.
    uint64_t sw = ++switchGeneration_;
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    core::dispatch::global().async([weak, channelId, media, sw, intoTimeShift, url] {
        auto r = ZVLiveUtil::sharedSingleton().getAuthAndStatisticsAppendingInfoWithChannelId(channelId);
        ZVLiveAuthErrorInfo result = r ? *r : ZVLiveAuthErrorInfo();
        core::dispatch::main().async([weak, media, sw, intoTimeShift, url, result] {
            auto self = weak.lock();
            if (!self || media != self->mediaGeneration_ || sw != self->switchGeneration_) return;
            auto* c = self->playerLiveController.get();
            if (!c) return;
            const bool granted = intoTimeShift ? self->isPermissionPlayWithAfterAuthUrlAndAclMaskTimeShift(result)
                                               : self->isPermissionPlayWithAfterAuthUrlAndAclMaskLive(result);
            const std::string& code = intoTimeShift ? result.errorCodeTimeShit() : result.errorCode();
            // A preview answer or a refusal leaves the current item playing.
            if (!granted || code != "authResultOk" || !self->playerLiveController) {
                if (self->playerLiveController) self->playerLiveController->isSwitching = false;
                return;
            }
            const std::string& appendix =
                intoTimeShift ? result.strTimeShitPlayingAppending() : result.strPlayAppending();
            if (intoTimeShift) self->isStatePlaythroughOKPassed = false;
            self->replaceLiveItem(getRealUrlForPlayWithOrginalUrlAndAppendInfo(url, appendix), appendix);
            auto player = livePlayerOf(c);
            if (intoTimeShift && c->valueTimeshift < 1 && player)
                player->seekToTime(std::trunc(c->timeMoveTotal * c->valueTimeshift));
            // Must follow the exchange of the item: when the new item becomes ready, this flag
            // allows its seekable length to replace timeMoveTotal.
            if (intoTimeShift) c->isLivingSwitchToTimemove = true;
            else c->isTimemoveSwitchToLiving = true;
            self->sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*self); });
            if (player) player->play();
            c->isSwitching = false;
            logTimeShiftPosition(*self);
        });
    });
}

// Swaps the stream inside the existing player and view. The old item is released before the new
// one is current, so its late reports cannot affect the loading display.
void ZVVideoPlayer::replaceLiveItem(const std::string& url, const std::string& appendix) {
    auto* c = playerLiveController.get();
    auto player = livePlayerOf(c);
    if (!player) return;
    removeNotificationOrKVOInAVPlayerItem(player->currentItem());
    auto item = media::PlayerItem::create(url);
    // Set before the item goes to the player, so that requests made while loading already carry
    // the query.
    item->setNestedRequestQuery(appendix);
    player->replaceCurrentItemWithPlayerItem(item);
    c->viewLiveAVPlayer->setPlayer(player);
    installNotificationOrKVOInAVPlayerItem(item);
}

// Notes the position, quiets the current controller and sets up again at another level. The
// controller is kept, so the media stays the same and mediaGeneration_ does not change. Handlers
// are removed first so the pause is not reported as an event.
void ZVVideoPlayer::resetPlayerForOtherBitrate(const std::optional<std::string>& level) {
    removeMovieNotificationHandlers();
    double p = 0;
    switch (typeMediaPlay_) {
    case ZVMediaType::catchUp:
        if (auto* c = playerPlaybackController.get()) {
            // The reverse of the rule in ZVPlayer_Play, giving seconds from the programme's start.
            // File position 900 with b = 300 gives 600; position 300 in a segment with b = -600
            // gives 900. A point before the start counts as 0.
            p = std::max(0.0, c->currentPlaybackTime() - c->seeBackBeginTimeBetFileName);
            c->pause();
            c->setInitialPlaybackTime(-1);
        }
        break;
    case ZVMediaType::vod:
        if (auto* c = playerVodController.get()) {
            p = c->currentPlaybackTime();
            c->pause();
            c->setInitialPlaybackTime(-1);
            // Leaves the position for loadStateDidChange, which seeks to it once the new stream
            // has loaded enough.
            c->initVodBeginTime = p;
        }
        break;
    case ZVMediaType::live:
        if (auto* c = playerLiveController.get()) {
            if (c->valueTimeshift != 1) {
                auto player = livePlayerOf(c);
                auto ranges = player && player->currentItem() ? player->currentItem()->seekableTimeRanges()
                                                              : std::vector<media::TimeRange>{};
                // In time-shift the position is the same share of the seekable length, for example
                // 3600 * 0.5 = 1800. At the live edge p stays 0.
                p = ranges.empty() ? 0 : ranges.front().duration * c->valueTimeshift;
            }
            c->pause();
        }
        break;
    default: break;
    }
    setupPlayer(level, p);
}

void ZVVideoPlayer::resetPlayerWithChannelPullScreenInfo(ZVLiveInfoWithCurrentEpgPtr channel,
                                                         double timemoveSeekBetNow) {
    ZVPlayer_StopAndSetNil();
    initChannelWillPlay(channel, timemoveSeekBetNow);
    auto* c = playerLiveController.get();
    c->setShouldAutoplay(false);
    // A negative start means seconds behind the live edge: -600 in a window of 3600 gives position
    // 3000. Zero or more starts live.
    double p = c->timeMoveInitBetNow < 0 ? c->timeMoveTotal + c->timeMoveInitBetNow : 0;
    setupPlayer(std::nullopt, p);
}

// Opens the current media afresh through the matching reset method. Each branch holds a shared
// copy of its controller, so the values read from it stay valid while that method tears the player
// down.
void ZVVideoPlayer::resetPlayer() {
    switch (typeMediaPlay_) {
    case ZVMediaType::live:
        if (auto c = playerLiveController)
            resetPlayerWithChannelPullScreenInfo(c->curLiveInfoWithCurEpg, c->timeMoveInitBetNow);
        break;
    case ZVMediaType::vod:
        if (auto c = playerVodController)
            resetPlayerWithProgramPullScreenInfo(c->arrProgramItems, curPlayOffset, c->initVodBeginTime, c->curVodInfo);
        break;
    case ZVMediaType::catchUp:
        if (auto c = playerPlaybackController) {
            double s = c->curPlaybackEpg
                           ? ZVTimeUtil::fullDateForTimeString(c->curPlaybackEpg->startTime.value_or("")).value_or(0)
                           : 0;
            // Goes back to the point first asked for, not the one reached since. If none was
            // given, the programme's start is used.
            resetPlayerWithPlaybackPullScreenInfo(c->curPlaybackChannel, c->curPlaybackEpg,
                                                  c->datePlaybackInitAbsoluteTime.value_or(s));
        }
        break;
    default: break;
    }
}

// Sets up a vod preview directly, without setupPlayer. Observers are installed before playback
// starts so that the first load reports are heard; without a controller or a current item the
// method ends there.
void ZVVideoPlayer::resetPlayerWithProgramPreview(int64_t) {
    isStatePlaythroughOKPassed = false;
    isApplicationInBackgroud = false;
    media::AudioSession::shared().setCategory("AVAudioSessionCategoryPlayback");
    installMovieNotificationObservers();
    auto* c = playerVodController.get();
    if (!c || !c->curVodItem) return;
    std::string ignored;
    auto url = ZVCommonUtil::getUrlWithStrBitrite(c->curVodItem->movieUrl, std::nullopt, &ignored);
    c->setContentURL((url && url->is_string() ? url->get<std::string>() : std::string()) + "?");
    c->setNestedRequestQuery("");
    sendToDelegate([](ZVVideoPlayerDelegate& d) { d.loadEpgOrProgramList(); });
    // Follows the address and query, which prepareToPlay needs. The loading display is switched on
    // after it and goes off again when loadStateDidChange sees bit 2.
    ZVPlayer_Play(0);
    c->setControlStyle(0);
    c->setRepeatMode(0);
    startLoading();
    c->view()->setBackgroundColor(ui::Color::black());
    c->setAllowsAirPlay(true);
}
