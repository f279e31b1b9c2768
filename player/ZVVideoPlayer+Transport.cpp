// The engine's hands on its players (start, pause, stop, the loading report,
// progress moves) and its ears on them (item reports, controller notifications).
#include <algorithm>
#include <cmath>

#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/LivePlayer.h"
#include "platform/ui/Window.h"
#include "player/ZVVideoPlayer.h"

namespace {
constexpr const char* kKeyPaths[] = {"status", "seekableTimeRanges", "playbackBufferEmpty", "playbackBufferFull",
                                     "playbackLikelyToKeepUp"};

std::shared_ptr<media::LivePlayer> livePlayerOf(const ZVLiveMoviePlayerController* c) {
    return c && c->viewLiveAVPlayer ? c->viewLiveAVPlayer->player() : nullptr;
}
}  // namespace

media::MoviePlayerController* ZVVideoPlayer::controllerOfType() const {
    switch (typeMediaPlay_) {
    case 1: return playerLiveController.get();
    case 2: return playerVodController.get();
    case 3: return playerPlaybackController.get();
    default: return nullptr;
    }
}

void ZVVideoPlayer::startLoading() {
    isLoading = true;
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerStartLoading(*this); });
}

void ZVVideoPlayer::stopLoading() {
    isLoading = false;
    if (playerLiveController) playerLiveController->isLivingSwitchToTimemove = false;
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerStopLoading(*this); });
}

void ZVVideoPlayer::ZVPlayer_Play(double x) {
    switch (typeMediaPlay_) {
    case 1: {
        auto player = livePlayerOf(playerLiveController.get());
        if (!playerLiveController) return;
        if (player) installNotificationOrKVOInAVPlayerItem(player->currentItem());
        if (player) player->play();
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
        if (player && x > 0) player->seekToTime(std::trunc(x));
        if (playerLiveController) playerLiveController->isFirstInTimeMove = true;
        break;
    }
    case 2:
        if (!playerVodController) return;
        playerVodController->prepareToPlay();
        playerVodController->setInitialPlaybackTime(x);
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
        break;
    case 3: {
        auto* c = playerPlaybackController.get();
        if (!c) return;
        c->prepareToPlay();
        double b = c->seeBackBeginTimeBetFileName;
        // A segment stream already begins at the programme's start.
        double y = (c->indexCurPlayInHistoryUrlArr == -1 || b <= 0) ? b + x : x;
        c->setInitialPlaybackTime(y);
        c->initPlaybackBeginTime = y;
        break;
    }
    default:
        break;
    }
}

void ZVVideoPlayer::ZVPlayer_Pause(double x) {
    switch (typeMediaPlay_) {
    case 1:
        if (auto player = livePlayerOf(playerLiveController.get())) {
            player->pause();
            if (x > 0) player->seekToTime(std::trunc(x));
        }
        break;
    case 2:
        if (!playerVodController) return;
        playerVodController->prepareToPlay();
        playerVodController->setInitialPlaybackTime(x);
        playerVodController->pause();
        break;
    case 3: {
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
    default:
        break;
    }
}

void ZVVideoPlayer::ZVPlayer_StopAndSetNil() {
    removeMovieNotificationHandlers();
    ++mediaGeneration_;
    if (auto c = playerLiveController) {
        if (auto player = livePlayerOf(c.get())) player->pause();
        c->viewLiveAVPlayer->removeFromSuperview();
        playerLiveController = nullptr;
    }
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

void ZVVideoPlayer::installNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item) {
    if (!item) return;
    std::vector<std::shared_ptr<media::PlayerItem>> observed;
    for (auto& e : arrmPlayerItem) observed.push_back(e.item);
    for (auto& other : observed) removeNotificationOrKVOInAVPlayerItem(other);
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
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

void ZVVideoPlayer::removeNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item) {
    if (!item) return;
    arrmPlayerItem.erase(std::remove_if(arrmPlayerItem.begin(), arrmPlayerItem.end(),
                                        [&](const ObservedItem& e) { return e.item == item; }),
                         arrmPlayerItem.end());
}

void ZVVideoPlayer::observeValueForKeyPath(media::PlayerItem& item, const std::string& keyPath) {
    if (keyPath == "status") {
        int status = item.status();
        if (status == media::PlayerItem::StatusFailed) {
            if (typeMediaPlay_ == 1 && playerLiveController) {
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
                if (isApplicationInBackgroud) {
                    sendToDelegate([&](ZVVideoPlayerDelegate& dl) { dl.ZVPlayerPlaythroughOK(*this); });
                    isApplicationInBackgroud = false;
                }
                auto* c = playerLiveController.get();
                if (c && c->valueTimeshift < 1 && c->isLivingSwitchToTimemove && d > 0) c->timeMoveTotal = d;
            }
            stopLoading();
        }
    } else if (keyPath == "playbackLikelyToKeepUp") {
        if (item.playbackLikelyToKeepUp())
            stopLoading();
        else
            startLoading();
    }
}

void ZVVideoPlayer::installMovieNotificationObservers() {
    if (observersInstalled_) return;
    observersInstalled_ = true;
    auto& nc = core::NotificationCenter::defaultCenter();
    auto fromMine = [this](const core::Notification& n) {
        auto* c = controllerOfType();
        auto* sender = n.object.has_value() && n.object.type() == typeid(media::MoviePlayerController*)
                           ? std::any_cast<media::MoviePlayerController*>(n.object)
                           : nullptr;
        return c && sender == c;
    };
    nc.addObserver(this, media::kMPMoviePlayerLoadStateDidChangeNotification, [this, fromMine](const core::Notification& n) {
        if (fromMine(n)) loadStateDidChange(n);
    });
    nc.addObserver(this, media::kMPMoviePlayerPlaybackDidFinishNotification, [this, fromMine](const core::Notification& n) {
        if (fromMine(n)) moviePlayBackDidFinish(n);
    });
    nc.addObserver(this, media::kMPMoviePlayerPlaybackStateDidChangeNotification,
                   [this, fromMine](const core::Notification& n) {
                       if (fromMine(n)) moviePlayBackStateDidChange(n);
                   });
    nc.addObserver(this, ui::kApplicationDidEnterBackgroundNotification, [this](const core::Notification&) {
        isApplicationInBackgroud = true;
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPause(*this); });
    });
}

void ZVVideoPlayer::removeMovieNotificationHandlers() {
    auto& nc = core::NotificationCenter::defaultCenter();
    for (const char* name : {media::kMPMoviePlayerLoadStateDidChangeNotification, media::kMPMoviePlayerPlaybackDidFinishNotification,
                             media::kMPMoviePlayerPlaybackStateDidChangeNotification, ui::kApplicationDidEnterBackgroundNotification})
        nc.removeObserver(this, name);
    observersInstalled_ = false;
    if (auto player = livePlayerOf(playerLiveController.get())) removeNotificationOrKVOInAVPlayerItem(player->currentItem());
}

void ZVVideoPlayer::loadStateDidChange(const core::Notification&) {
    auto* c = controllerOfType();
    if (!c) return;
    unsigned state = c->loadState();
    if (state & 1u) {
        if (typeMediaPlay_ == 3 && playerPlaybackController && playerPlaybackController->initPlaybackBeginTime != -1) {
            playerPlaybackController->setCurrentPlaybackTime(playerPlaybackController->initPlaybackBeginTime);
            playerPlaybackController->initPlaybackBeginTime = -1;
        }
        if (typeMediaPlay_ == 2 && playerVodController && playerVodController->initVodBeginTime != -1) {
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

void ZVVideoPlayer::moviePlayBackDidFinish(const core::Notification& n) {
    int reason = -1;
    auto it = n.userInfo.find(media::kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
    if (it != n.userInfo.end() && it->second.type() == typeid(int)) reason = std::any_cast<int>(it->second);
    if (reason == 1) {
        stopLoading();
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerPlaythroughError(*this); });
    } else if (reason == 0) {
        if (typeMediaPlay_ == 3 && playerPlaybackController && playerPlaybackController->indexCurPlayInHistoryUrlArr == -1) {
            sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidEnd(*this); });
        } else if (typeMediaPlay_ == 2 && playerVodController) {
            vodPlayBackDidEnded = true;
            if (curPlayOffset >= totalPlayNum - 1 && core::compareSystemVersion("6.0") >= 0)
                sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidEnd(*this); });
        }
    }
}

void ZVVideoPlayer::moviePlayBackStateDidChange(const core::Notification&) {
    auto* c = controllerOfType();
    if (c && c->playbackState() == 1) sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
}

std::string ZVVideoPlayer::urlOfCurrentlyPlayingInPlayer() const {
    auto player = livePlayerOf(playerLiveController.get());
    return player && player->currentItem() ? player->currentItem()->url() : std::string();
}

void ZVVideoPlayer::resetProgressWithValue(double value) {
    double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didChangeProgressValue(*this, v); });
    didProgressChangedValue(v);
}

void ZVVideoPlayer::didProgressChangedValue(double value) {
    double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
    if (typeMediaPlay_ == 2 && playerVodController) {
        playerVodController->setCurrentPlaybackTime(v * playerVodController->duration());
        return;
    }
    if (typeMediaPlay_ != 1 || !playerLiveController) return;
    auto* c = playerLiveController.get();
    c->valueTimeshift = v;
    std::string url = urlOfCurrentlyPlayingInPlayer();
    if (url.empty()) return;
    if (v < 1 && isTimeShiftUrl(url)) {
        auto player = livePlayerOf(c);
        auto ranges = player->currentItem()->seekableTimeRanges();
        if (!ranges.empty()) player->seekToTime(std::trunc(ranges.front().start + v * ranges.front().duration));
        player->play();
        sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*this); });
        if (c->isFirstInTimeMove) {
            c->isFirstInTimeMove = false;
            core::dispatch::global().async([url] { ZVLiveUtil::sharedSingleton().sendTimemoveCountInfo(url); });
        }
    }
    double w = c->timeMoveTotal;
    c->timeMoveBetweenNow = w - w * c->valueTimeshift;
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.playerTimeshiftProgressDidChangeValue(v, w); });
}
