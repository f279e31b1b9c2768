// Recording what plays through the HLS downloader, and playing the recording
// from the device once it is ready.
#include <cmath>
#include <cstdio>

#include "download/ZVHLSDownloader.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/LivePlayer.h"
#include "player/ZVVideoPlayer.h"
#include "shell/ZVSystemUtil.h"

namespace {

// Switches the stream being watched to a copy that the HLS downloader records on the device, and
// back again. A recording is asked for under the channel in play; when the downloader announces a
// local URL, the notification handler checks that it belongs to that same channel and moves the
// player onto it. Stopping sends the player back to its source and then ends the download.
// Catch-up takes an extra step, because its offset is reckoned from the server's clock, and it
// saves the old URL and two times from which the later stop works out where to resume.
std::string channelInPlay(const ZVVideoPlayer& e) {
    if (e.typeMediaPlay() == ZVMediaType::live && e.playerLiveController &&
        e.playerLiveController->curLiveInfoWithCurEpg)
        return e.playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelID.value_or("");
    if (e.typeMediaPlay() == ZVMediaType::catchUp && e.playerPlaybackController &&
        e.playerPlaybackController->curPlaybackChannel)
        return e.playerPlaybackController->curPlaybackChannel->channelID.value_or("");
    return "";
}
}  // namespace

void ZVVideoPlayer::installNotificationHLSDownload() {
    // The callback holds a plain this, so removeNotificationHLSDownload has to run before the
    // player is destroyed.
    core::NotificationCenter::defaultCenter().addObserver(
        this, kLocalLiveUrlIsReadyNotification,
        [this](const core::Notification& n) { didGotLocalHlsLiveUrlReadyNotiy(n); });
}

void ZVVideoPlayer::removeNotificationHLSDownload() {
    core::NotificationCenter::defaultCenter().removeObserver(this, kLocalLiveUrlIsReadyNotification);
}

// Drops empty query items and those that contain starttime, endtime or epgid, and leaves the
// result ending in ? or & so that the caller can add offset= directly. For example,
// a.m3u8?starttime=1&x=2 gives a.m3u8?x=2& and a plain a.m3u8 gives a.m3u8? with nothing after it.
std::string ZVVideoPlayer::catchUpRecordingBase(const std::string& url) {
    size_t q = url.find('?');
    std::string base = url.substr(0, q);
    std::string out = base + "?";
    if (q == std::string::npos) return out;
    std::string query = url.substr(q + 1);
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string item = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        bool window = item.find("starttime") != std::string::npos || item.find("endtime") != std::string::npos ||
                      item.find("epgid") != std::string::npos;
        if (!item.empty() && !window) out += item + "&";
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

void ZVVideoPlayer::startLiveHLSRec() {
    std::string channelId = channelInPlay(*this);
    if (typeMediaPlay_ == ZVMediaType::live) {
        if (channelId.empty()) return;
        ZVHLSDownloader::sharedHLSDownloadManager()->addDownloadLiveHLSwithChannelId(channelId,
                                                                                     urlOfCurrentlyPlayingInPlayer());
        return;
    }
    if (typeMediaPlay_ != ZVMediaType::catchUp || !playerPlaybackController ||
        !playerPlaybackController->curPlaybackEpg)
        return;
    auto& c = *playerPlaybackController;
    // Saved now because the controller's URL is replaced once the local one is ready, and
    // stopLiveHLSRec resumes from this copy.
    playbackURLForResume = c.contentURL();
    std::string base = catchUpRecordingBase(playbackURLForResume);
    double s = ZVTimeUtil::fullDateForTimeString(c.curPlaybackEpg->startTime.value_or("")).value_or(0);
    double watched = c.currentPlaybackTime();
    // The position ends up in a cast to long, which is undefined for NaN or infinity, so such a
    // value counts as the start.
    if (!std::isfinite(watched)) watched = 0;
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    uint64_t generation = mediaGeneration_;
    // The portal's clock is asked off the main thread.
    core::dispatch::global(core::dispatch::Priority::Default).async([weak, generation, channelId, base, s, watched] {
        auto text = ZVSystemUtil::sharedSingleton().getServerTime();
        auto serverNow = text ? ZVTimeUtil::fullDateForTimeString(*text) : std::nullopt;
        core::dispatch::main().async([weak, generation, channelId, base, s, watched, serverNow] {
            auto self = weak.lock();
            // The answer may come after the player is gone or has moved to other media, and must
            // then start no recording.
            if (!self || self->mediaGeneration_ != generation) return;
            if (!serverNow) {
                core::log::info("the server time is unknown: the catch-up is not recorded");
                return;
            }
            // Seconds between the moment being watched and the server's present. With a programme
            // that began 3600 s ago and 600 s watched, this is 3000: the URL gets offset=3000, and
            // the start time passed on is the server time less 3000.
            double behind = (*serverNow - s) - watched;
            char offset[48];
            std::snprintf(offset, sizeof offset, "offset=%li", static_cast<long>(behind));
            ZVHLSDownloader::sharedHLSDownloadManager()->addDownloadLiveHLSwithChannelId(channelId, base + offset,
                                                                                         *serverNow - behind);
            self->timeStartRecord = core::nowWall();
            self->timeIntervalSinceStartOfEpg = watched;
        });
    });
}

void ZVVideoPlayer::didGotLocalHlsLiveUrlReadyNotiy(const core::Notification& n) {
    if (typeMediaPlay_ != ZVMediaType::live && typeMediaPlay_ != ZVMediaType::catchUp) return;
    const auto* vid = core::infoGet<std::string>(n.userInfo, kLocalLiveUrlIsReadyNotificationVidItem);
    const auto* url = core::infoGet<std::string>(n.userInfo, kLocalLiveUrlIsReadyNotificationLiveUrlItem);
    if (!vid || !url || url->empty()) return;
    std::string channel = channelInPlay(*this);
    // The downloader's id is mapped back to its channel, so a late notice for a channel the user
    // has left changes nothing.
    if (channel.empty() || ZVHLSDownloader::getOrginalVidWithDownloadLiveVid(*vid).value_or("") != channel) return;
    if (typeMediaPlay_ == ZVMediaType::live) {
        resetPlayWithLivingUrl(*url);
        return;
    }
    // No null check is needed: in catch-up, channelInPlay gives a non-empty channel only when this
    // controller exists.
    auto& c = *playerPlaybackController;
    c.stop();
    c.setContentURL(*url);
    c.prepareToPlay();
    c.play();
}

void ZVVideoPlayer::stopLiveHLSRec() {
    if (typeMediaPlay_ != ZVMediaType::live && typeMediaPlay_ != ZVMediaType::catchUp) return;
    std::string channel = channelInPlay(*this);
    if (channel.empty()) return;
    auto downloader = ZVHLSDownloader::sharedHLSDownloadManager();
    for (const auto& vid : downloader->getDownloadVideoIdListWithType(2)) {
        if (ZVHLSDownloader::getOrginalVidWithDownloadLiveVid(vid).value_or("") != channel) continue;
        if (typeMediaPlay_ == ZVMediaType::live) {
            if (auto source = downloader->getOrginalHLSUrlWithVid(vid)) resetPlayWithLivingUrl(*source);
        } else if (playerPlaybackController) {
            auto& c = *playerPlaybackController;
            c.stop();
            c.setContentURL(playbackURLForResume);
            // Playback time has run on since the recording was requested. If that was 120 s ago at
            // 600 s into the programme, play resumes at 720 s.
            c.initPlaybackBeginTime = (core::nowWall() - timeStartRecord) + timeIntervalSinceStartOfEpg;
            c.prepareToPlay();
            c.play();
        }
        // Comes after the player has been given its source URL again, so it is not still reading
        // the local stream when the download stops.
        downloader->stopDownloadVideoWithVideoId(vid);
    }
}

void ZVVideoPlayer::networkChangeToWWAN() { core::log::info("network changed to WWAN"); }
void ZVVideoPlayer::networkChangeToNotReachable() { core::log::info("network is not reachable"); }
void ZVVideoPlayer::resizePlayerViewWithFrame(const ui::Rect& frame) { viewForPlay->setFrame(frame); }
