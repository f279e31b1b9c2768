// What the screen shows around the picture: guides, similar programmes,
// titles, and the history record kept when a VOD stops.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "player/ZVGatewayText.h"
#include "player/ZVVideoPlayer.h"
#include "shell/ZVPreferenceUtil.h"
#include "store/ZVCloudUtil.h"
#include "vod/ZVGWLiveUtil.h"
#include "vod/ZVVodUtil.h"

namespace {

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The frequency as the portal gave it: a number in its decimal form, or its text.
std::string decimalText(const core::Json& v) {
    // Integers are printed exactly and skip the floating-point path, which would switch to an
    // exponent for very long values.
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) {
        char buf[64];
        // Fifteen significant digits hide binary noise and drop trailing zeros: 0.1 prints as
        // "0.1" and 306.0 as "306".
        std::snprintf(buf, sizeof buf, "%.15g", v.get<double>());
        return buf;
    }
    if (v.is_string()) return v.get<std::string>();
    // Null, booleans, arrays and objects end up as an empty attribute.
    return "";
}

}  // namespace

// Builds the schedule request as text. Dates and frequency pass through xmlAttribute because they
// are free text, while the three identifiers are numbers and go in directly. A null channel gives
// a request without a serviceLocator.
std::string ZVVideoPlayer::gatewayScheduleBody(const ZVLiveInfo* channel, double begin, double end) {
    std::string body = kXmlDeclaration;
    body += "<GetProgramSchedule beginDate =\"" + zvgwtext::xmlAttribute(ZVTimeUtil::gwFormatTimeString(begin)) +
            "\" endDate=\"" + zvgwtext::xmlAttribute(ZVTimeUtil::gwFormatTimeString(end)) + "\" count=\"1000\">";
    if (channel) {
        body += "<serviceLocator frequency=\"" + zvgwtext::xmlAttribute(decimalText(channel->freq)) +
                "\" orginalNetworkID=\"" + std::to_string(channel->onetID) + "\" transportID=\"" +
                std::to_string(channel->tsID) + "\" serviceID=\"" + std::to_string(channel->serviceID) + "\" />";
    }
    body += "</GetProgramSchedule>";
    return body;
}

// Asks the gateway for one day's schedule of the live channel. The request body is built before
// the work leaves this thread, so the worker captures plain strings and the day and never touches
// the player. The channel must carry a liveInfo, which is dereferenced without a check.
void ZVVideoPlayer::getEpgFromGW(long long day) {
    if (!playerLiveController || !playerLiveController->curLiveInfoWithCurEpg) return;
    std::string body = gatewayScheduleBody(*playerLiveController->curLiveInfoWithCurEpg->liveInfo,
                                           ZVTimeUtil::getBeginOfDay(day), ZVTimeUtil::getEndOfDay(day));
    std::string url = ZVPreferenceUtil::getGlobalKey("gw_epg_server_url").value_or("");
    // The gateway client blocks its thread; its answer comes back as a main-queue notification.
    core::dispatch::global(core::dispatch::Priority::Default).async([url, body, day] {
        auto client = std::make_shared<ZVGWLiveUtil>();
        client->postGWLiveXml(url, body, day);
    });
}

// Picks the earlier of today's midnight and the start of the time-shift window, so the guide
// reaches back as far as the viewer can. With a window of 7200 s, at 01:00 it starts at 23:00
// yesterday, and at 10:00 it starts at midnight. A negative window counts as zero.
double ZVVideoPlayer::liveGuideStart(double window) {
    return std::min(ZVTimeUtil::getBeginOfToday(), core::nowWall() - std::max(0.0, window));
}

void ZVVideoPlayer::getLiveTodayEpgList() {
    if (typeMediaPlay_ != ZVMediaType::live || !playerLiveController || !playerLiveController->curLiveInfoWithCurEpg)
        return;
    const auto& info = playerLiveController->curLiveInfoWithCurEpg->liveInfo;
    if (!info->channelID) return;
    // Channels from this source get their guide through the gateway, so nothing below runs for
    // them and no list is stored here.
    if (info->from.value_or("") == "2") {
        getEpgFromGW(0);
        return;
    }
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    // The generation is noted before the fetch and compared on the main queue afterwards. If the
    // media has changed in between, the answer is dropped. The weak pointer lets the player be
    // destroyed while the fetch still runs.
    uint64_t generation = mediaGeneration_;
    auto channelId = info->channelID;
    const double from = liveGuideStart(playerLiveController->timeMoveTotal);
    core::dispatch::global(core::dispatch::Priority::Default).async([weak, generation, channelId, from] {
        auto list = ZVLiveUtil::sharedSingleton().getEPGInfoList(channelId, from, ZVTimeUtil::getEndOfToday());
        core::dispatch::main().async([weak, generation, list] {
            auto self = weak.lock();
            // The guide of a channel no longer in play is not shown.
            if (!self || generation != self->mediaGeneration_ || !self->playerLiveController) return;
            // A failed fetch turns into an empty list, so the delegate is still told and the
            // previous guide is replaced.
            std::vector<ZVEpgPtr> epgs = list.value_or(std::vector<ZVEpgPtr>{});
            self->playerLiveController->arrCurChannelEpgList = epgs;
            // Read again on arrival, so the delegate gets the window as it is now, not as it was
            // when the fetch began.
            double window = self->playerLiveController->timeMoveTotal;
            self->sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didGotTodayEpgList(*self, epgs, window); });
        });
    });
}

// Fetches the guide for the day on which the past programme started, which need not be today. It
// follows the same pattern as the live guide: copy what is needed, fetch on a worker, then check
// the generation on the main queue before reporting.
void ZVVideoPlayer::getPlaybackTodayEpgList() {
    if (typeMediaPlay_ != ZVMediaType::catchUp || !playerPlaybackController) return;
    ZVEpgPtr epg = playerPlaybackController->curPlaybackEpg;
    ZVLiveInfoPtr channel = playerPlaybackController->curPlaybackChannel;
    if (!epg || !epg->startTime || !channel || !channel->channelID) return;
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    uint64_t generation = mediaGeneration_;
    auto channelId = channel->channelID;
    auto startText = *epg->startTime;
    core::dispatch::global(core::dispatch::Priority::Default).async([weak, generation, channelId, startText, epg] {
        // Start text that gives no date counts as time 0, and the day requested is then the one
        // containing that time.
        double start = ZVTimeUtil::fullDateForTimeString(startText).value_or(0);
        auto list = ZVLiveUtil::sharedSingleton().getEPGInfoList(channelId, ZVTimeUtil::getBeginOfTheDayWithDate(start),
                                                                 ZVTimeUtil::getEndOfTheDayWithDate(start));
        core::dispatch::main().async([weak, generation, list, epg] {
            auto self = weak.lock();
            if (!self || generation != self->mediaGeneration_) return;
            std::vector<ZVEpgPtr> epgs = list.value_or(std::vector<ZVEpgPtr>{});
            // The delegate receives the programme that was in play when the request was made,
            // captured along with it.
            self->sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didGotTodayEpgList(*self, epgs, epg); });
        });
    });
}

// Goes straight to the list when the programme's details are already known. Otherwise
// getVodInfoInPlaying loads them first and then continues to the list itself, so either path ends
// in getSimilarVodItemList.
void ZVVideoPlayer::getSimilarVodInfoList() {
    if (playerVodController && playerVodController->curVodInfo) {
        getSimilarVodItemList(playerVodController->curVodInfo);
        return;
    }
    getVodInfoInPlaying();
}

void ZVVideoPlayer::getVodInfoInPlaying() {
    if (!playerVodController || !playerVodController->curVodItem || !playerVodController->curVodItem->programID) return;
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    uint64_t generation = mediaGeneration_;
    // Copied out here so that the worker does not read the controller.
    std::string programId = *playerVodController->curVodItem->programID;
    core::dispatch::global(core::dispatch::Priority::Default).async([weak, generation, programId] {
        ZVVodInfoPtr info = ZVVodUtil::sharedSingleton().getProgramInfo(programId, "", "");
        core::dispatch::main().async([weak, generation, info] {
            auto self = weak.lock();
            // Without details there is no column to search, so the chain stops here and the
            // delegate hears nothing.
            if (!self || generation != self->mediaGeneration_ || !info || !self->playerVodController) return;
            // Keeping the details spares the next request this fetch, and also gives playRecord
            // its image and programme name.
            self->playerVodController->curVodInfo = info;
            self->getSimilarVodItemList(info);
        });
    });
}

// Programmes count as similar when they share the column of the given one. The given programme is
// not filtered out of the result here.
void ZVVideoPlayer::getSimilarVodItemList(const ZVVodInfoPtr& info) {
    if (!info) return;
    std::weak_ptr<ZVVideoPlayer> weak = weak_from_this();
    uint64_t generation = mediaGeneration_;
    auto columnId = info->columnID;
    core::dispatch::global(core::dispatch::Priority::Default).async([weak, generation, columnId] {
        auto list = ZVVodUtil::sharedSingleton().getProgramInfoList(columnId, std::string(), 0, 20, std::string(),
                                                                    std::string(), 0, std::string(), 0);
        core::dispatch::main().async([weak, generation, list] {
            auto self = weak.lock();
            if (!self || generation != self->mediaGeneration_) return;
            std::vector<std::any> programmes;
            // Each element holds a ZVVodInfoPtr, and std::any_cast succeeds only with exactly that
            // type.
            for (const auto& p : list.value_or(std::vector<ZVVodInfoPtr>{})) programmes.emplace_back(p);
            self->sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didGotSimilarVodList(*self, programmes); });
        });
    });
}

// Builds the history entry for the VOD in play without storing it. Returns null for live, catch-up
// and local files, and when no item is loaded, so callers must check.
ZVVodHistoryInfoPtr ZVVideoPlayer::playRecord() const {
    if (typeMediaPlay_ != ZVMediaType::vod || !playerVodController || !playerVodController->curVodItem ||
        isPlayLocationFile())
        return nullptr;
    const auto& c = *playerVodController;
    const auto& item = *c.curVodItem;
    auto r = std::make_shared<ZVVodHistoryInfo>();
    r->programID = item.programID;
    r->episodeID = item.episodeID;
    r->titleName = item.titleName;
    r->imageUrl = c.curVodInfo ? c.curVodInfo->imageUrl.value_or("") : std::string();
    // The details may not have been loaded yet; the item's own title then stands in and the image
    // stays empty.
    r->programName = c.curVodInfo ? c.curVodInfo->programName : item.titleName;
    if (c.curVodInfo && c.curVodInfo->isFromGW) {
        // Gateway titles take their position from the play counter, not from the controller. A
        // counter at or past the length is stored as 0: with length 100, 99 is stored as 99 and
        // 100 as 0.
        r->lastPosition = gwVodPlayTime >= item.movieLength ? 0 : gwVodPlayTime;
    } else if (vodPlayBackDidEnded) {
        // -1 marks a title played to its end, distinct from 0 for one that has not got anywhere.
        r->lastPosition = -1;
    } else {
        double t = c.currentPlaybackTime();
        // Converting NaN, infinity or an out-of-range value to an integer is undefined, hence the
        // test for a finite time first. Fractions are cut, so 0.9 s counts as 0 and falls through
        // to the initial position below.
        long long whole = std::isfinite(t) && t > 0 ? static_cast<long long>(t) : 0;
        // Stopped before its first picture: where it was asked to begin.
        if (whole == 0 && c.initialPlaybackTime() > 0) whole = static_cast<long long>(c.initialPlaybackTime());
        r->lastPosition = whole;
    }
    char stamp[32];
    // The literal zeros multiply the whole timestamp by 1000 as text, so 1234 becomes "1234000".
    std::snprintf(stamp, sizeof stamp, "%lld000", static_cast<long long>(ZVTimeUtil::getTimeStampNow()));
    r->localModifyTime = stamp;
    r->serverModifyTime = "0";
    r->status = 0;
    return r;
}

// Builds the record first, so media without a history entry ends here before the login result is
// looked at.
void ZVVideoPlayer::savePlayRecord() {
    auto record = playRecord();
    if (!record) return;
    // A play that was refused for want of a login leaves no trace in the history.
    if (VodAuthErrorInfoForSave && VodAuthErrorInfoForSave->errorCode() == "authResultNeedLogin") return;
    ZVCloudUtil::sharedSingleton().updateVodHistoryInfo(record);
}

// The index is ignored; the name follows from the kind of media in play.
std::string ZVVideoPlayer::movieNameForItem(int64_t) {
    switch (typeMediaPlay_) {
    case ZVMediaType::catchUp: {
        const auto* c = playerPlaybackController.get();
        std::string channel = c && c->curPlaybackChannel ? c->curPlaybackChannel->channelName.value_or("") : "";
        std::string name = c && c->curPlaybackEpg ? c->curPlaybackEpg->programName.value_or("") : "";
        // Both parts are joined only when both exist, so a missing channel or programme leaves no
        // stray " - ". With neither, the result is empty.
        if (!channel.empty() && !name.empty()) return channel + " - " + name;
        if (channel.empty()) return name;
        return channel;
    }
    case ZVMediaType::vod:
        return playerVodController && playerVodController->curVodItem
                   ? playerVodController->curVodItem->titleName.value_or("")
                   : "";
    case ZVMediaType::live:
        return playerLiveController && playerLiveController->curLiveInfoWithCurEpg
                   ? playerLiveController->curLiveInfoWithCurEpg->liveInfo->channelName.value_or("")
                   : "";
    default: return "";
    }
}

// Only live has a second line, the programme now on air; other media get an empty string.
std::string ZVVideoPlayer::movieSubNameForItem(int64_t) {
    if (typeMediaPlay_ == ZVMediaType::live && playerLiveController && playerLiveController->curLiveInfoWithCurEpg &&
        playerLiveController->curLiveInfoWithCurEpg->currentEpg)
        return playerLiveController->curLiveInfoWithCurEpg->currentEpg->currentProgramName.value_or("");
    return "";
}

std::string ZVVideoPlayer::getPlayerTitleName() { return movieNameForItem(0); }
std::string ZVVideoPlayer::getPlayerSubTitleName() { return movieSubNameForItem(0); }

// The player runs no timer here and just passes the request on to its delegate, as
// stopTimerAutoHide does.
void ZVVideoPlayer::resetTimerAutoHide() {
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerResetTimerAutoHide(*this); });
}

void ZVVideoPlayer::stopTimerAutoHide() {
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerStopTimerAutoHide(*this); });
}
