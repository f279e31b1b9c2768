// The slider's texts at both ends, static and while dragging, by media type.
#include <algorithm>
#include <cmath>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Localization.h"
#include "player/ZVVideoPlayer.h"
#include "vod/ZVGWEpg.h"

namespace {
const char* kTimeShift = "时移";
const char* kLive = "正在直播";

// A missing or unreadable text counts as 0, not as an error, so the arithmetic below goes on with
// it.
double dateOf(const std::optional<std::string>& text) {
    return ZVTimeUtil::fullDateForTimeString(text.value_or("")).value_or(0);
}
}  // namespace

// Which channel is asked depends on the media type: the live controller's or the catch-up
// controller's. A true answer therefore also tells the caller that this controller and its channel
// exist, which the dragging text relies on.
bool ZVVideoPlayer::isGatewayChannel() const {
    if (typeMediaPlay_ == ZVMediaType::live && playerLiveController && playerLiveController->curLiveInfoWithCurEpg)
        return playerLiveController->curLiveInfoWithCurEpg->liveInfo->from.value_or("") == "2";
    if (typeMediaPlay_ == ZVMediaType::catchUp && playerPlaybackController &&
        playerPlaybackController->curPlaybackChannel)
        return playerPlaybackController->curPlaybackChannel->from.value_or("") == "2";
    return false;
}

// A true answer implies that playerPlaybackController and curPlaybackEpg are set, so the callers
// below use both without another test.
bool ZVVideoPlayer::isGatewayProgramme() const {
    const auto* p = playerPlaybackController.get();
    // Exactly a gateway programme, not anything derived from one.
    return p && p->curPlaybackEpg && typeid(*p->curPlaybackEpg) == typeid(ZVGWEpg);
}

// Length in seconds of the first seekable range. -1 stands for no player, item or range and makes
// the callers show an empty text, while a real length of 0 is still shown as a time.
double ZVVideoPlayer::firstRangeDuration() const {
    auto* c = playerLiveController.get();
    auto player = c && c->viewLiveAVPlayer ? c->viewLiveAVPlayer->player() : nullptr;
    if (!player || !player->currentItem()) return -1;
    auto ranges = player->currentItem()->seekableTimeRanges();
    return ranges.empty() ? -1 : std::max(0.0, ranges.front().duration);
}

// Programme length in seconds. With an index other than -1 it is the span between the programme's
// own times; otherwise it is cut out of the recording by the begin and end offsets. A duration of
// 3600 with begin 300 and end 2100 gives 1800; if the duration is just 1500, the recording ends
// first and 1200 remains.
double ZVVideoPlayer::catchUpLength() const {
    const auto* p = playerPlaybackController.get();
    if (!p) return 0;
    if (p->indexCurPlayInHistoryUrlArr != -1 && p->curPlaybackEpg)
        return dateOf(p->curPlaybackEpg->endTime) - dateOf(p->curPlaybackEpg->startTime);
    double c = p->duration(), b = p->seeBackBeginTimeBetFileName, e = p->seeBackEndTimeBetFileName;
    if (std::isnan(c)) c = 0;
    if (c < e) return c - b;
    return b >= 0 ? e - b : e;
}

// Seconds played since the programme's start. After the first file of a history list, the date in
// the file's URL is added: a programme from 20:00:00 playing a file dated 20:30:00 at second 120
// gives 1800 + 120 = 1920. Inside one long recording the begin offset is taken off instead:
// position 420 with begin 300 gives 120, and a position before the begin gives 0.
double ZVVideoPlayer::catchUpPlayed() const {
    const auto* p = playerPlaybackController.get();
    if (!p) return 0;
    double now = p->currentPlaybackTime();
    if (p->indexCurPlayInHistoryUrlArr != -1 && p->curPlaybackEpg) {
        double s = dateOf(p->curPlaybackEpg->startTime);
        auto file = getDateInPlaybackUrlName(p->contentURL());
        // The first file, a URL without a date and a file dated at or before the start have no
        // offset to add.
        if (p->indexCurPlayInHistoryUrlArr == 0 || !file || *file <= s) return now;
        return (*file - s) + now;
    }
    double c = p->duration(), b = p->seeBackBeginTimeBetFileName;
    if (std::isnan(c) || c <= 0) return 0;
    double played = (c >= b && b >= 0) ? now - b : now;
    return std::max(0.0, played);
}

// Calling this has effects beyond the text: for vod and catch-up it can report the slider share to
// the delegate, and for catch-up it can stop playback.
std::string ZVVideoPlayer::getProgressLeftText() {
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        auto* c = playerLiveController.get();
        if (!c) return "";
        if (c->valueTimeshift == 1) return core::localized(kTimeShift);
        double d = firstRangeDuration();
        // valueTimeshift is the share of the range left of the slider's knob: with 1800 seconds
        // and 0.75 this side shows 1350 and the right one 450.
        return d < 0 ? "" : ZVTimeUtil::timeStringFor(d * c->valueTimeshift);
    }
    case ZVMediaType::vod: {
        auto* v = playerVodController.get();
        if (!v) return "";
        if (v->curVodInfo && v->curVodInfo->isFromGW)
            return ZVTimeUtil::timeStringFor(static_cast<double>(gwVodPlayTime));
        double t = v->currentPlaybackTime(), dur = v->duration();
        // 0 / 0 gives NaN, which clamp passes through unchanged, so the test below keeps an
        // undefined share from the delegate.
        double share = std::clamp(t / dur, 0.0, 1.0);
        if (!std::isnan(share) && v->playbackState() == 1)
            sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didChangeProgressValue(*this, share); });
        return ZVTimeUtil::timeStringFor(t);
    }
    case ZVMediaType::catchUp: {
        auto* p = playerPlaybackController.get();
        if (!p) return "";
        // The position of a gateway programme is kept in gwVodPlayTime, counted from its start,
        // and is shown as a date rather than as a duration.
        if (isGatewayProgramme())
            return ZVTimeUtil::formatLongTimeDate(dateOf(p->curPlaybackEpg->startTime) +
                                                  static_cast<double>(gwVodPlayTime));
        if (isGatewayChannel()) return "";
        double length = catchUpLength(), played = catchUpPlayed();
        // Lengths of 60 seconds or less do not trigger the stop. When it does happen, no share is
        // reported to the delegate.
        if (p->indexCurPlayInHistoryUrlArr == -1 && length > 60 && played > length) {
            // Past the programme's end inside a longer recording: play stops there.
            p->stop();
            return ZVTimeUtil::timeStringFor(length);
        }
        double share = std::clamp(played / length, 0.0, 1.0);
        if (!std::isnan(share) && p->loadState() == 3)
            sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didChangeProgressValue(*this, share); });
        return ZVTimeUtil::timeStringFor(played);
    }
    default: return "";
    }
}

std::string ZVVideoPlayer::getProgressRightText() {
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        auto* c = playerLiveController.get();
        if (!c) return "";
        if (c->valueTimeshift == 1) return core::localized(kLive);
        double d = firstRangeDuration();
        return d < 0 ? "" : ZVTimeUtil::timeStringFor(d * (1 - c->valueTimeshift));
    }
    case ZVMediaType::vod: {
        auto* v = playerVodController.get();
        if (!v) return "";
        // A gateway item's length comes from movieLength, not from the player.
        if (v->curVodInfo && v->curVodInfo->isFromGW)
            return ZVTimeUtil::timeStringFor(v->curVodItem ? static_cast<double>(v->curVodItem->movieLength) : 0);
        double dur = v->duration();
        return ZVTimeUtil::timeStringFor(std::isnan(dur) ? 0 : dur);
    }
    case ZVMediaType::catchUp: {
        auto* p = playerPlaybackController.get();
        if (!p) return "";
        if (isGatewayProgramme()) return ZVTimeUtil::formatLongTimeDate(dateOf(p->curPlaybackEpg->endTime));
        if (isGatewayChannel()) return "";
        // The length can come out negative while the duration is unknown and counts as 0: begin
        // 300 and end 2100 then give -300, which max shows as 0.
        return ZVTimeUtil::timeStringFor(std::max(0.0, catchUpLength()));
    }
    default: return "";
    }
}

// Text for a knob being dragged, so it derives from value rather than from the player's position.
// NaN counts as 0 and values outside 0 to 1 are pulled to the nearer end, which lets the test for
// exactly 1 also catch a knob pushed past it.
std::string ZVVideoPlayer::getProgressLeftTextInSlippingWithProgressValue(double value) {
    double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        auto* c = playerLiveController.get();
        if (!c) return "";
        if (v == 1) return core::localized(kTimeShift);
        if (isGatewayChannel()) {
            auto& channel = c->curLiveInfoWithCurEpg;
            double now = core::nowWall();
            const auto& cur = channel->currentEpg;
            // A start time shorter than 14 characters counts as missing. The programme whose span
            // covers now is then taken from arrPlayEpg, the first match winning where two spans
            // touch.
            if (!cur || cur->currentStartTime.value_or("").size() < 14) {
                ZVEpgPtr airing;
                for (const auto& e : c->arrPlayEpg)
                    if (e && dateOf(e->startTime) <= now && dateOf(e->endTime) >= now) {
                        airing = e;
                        break;
                    }
                if (!airing) return "";
                auto fresh = std::make_shared<ZVCurrentEpg>();
                fresh->currentProgramName = airing->programName;
                fresh->currentStartTime = airing->startTime;
                fresh->currentEndTime = airing->endTime;
                // Stored in the channel itself, so the next drag finds the start time there and
                // can skip the search.
                channel->currentEpg = fresh;
            }
            double s = dateOf(channel->currentEpg->currentStartTime);
            // The left end is the programme's start and the right end the present moment: 1200
            // seconds after the start, a value of 0.5 gives the start plus 600.
            return ZVTimeUtil::formatLongTimeDate(s + (now - s) * v);
        }
        return ZVTimeUtil::timeStringFor(c->timeMoveTotal * v);
    }
    case ZVMediaType::vod: {
        auto* p = playerVodController.get();
        if (!p) return "";
        if (p->curVodInfo && p->curVodInfo->isFromGW)
            return ZVTimeUtil::timeStringFor(v * (p->curVodItem ? static_cast<double>(p->curVodItem->movieLength) : 0));
        double dur = p->duration();
        return ZVTimeUtil::timeStringFor(v * (std::isnan(dur) ? 0 : dur));
    }
    case ZVMediaType::catchUp: {
        auto* p = playerPlaybackController.get();
        if (!p) return "";
        if (isGatewayProgramme()) {
            double s = dateOf(p->curPlaybackEpg->startTime), e = dateOf(p->curPlaybackEpg->endTime);
            return ZVTimeUtil::formatLongTimeDate(s + (e - s) * v);
        }
        if (isGatewayChannel()) return ZVTimeUtil::timeStringFor(v * 1);
        return ZVTimeUtil::timeStringFor(catchUpLength() * v);
    }
    default: return "";
    }
}

// For live this side shows what is left up to the right end: with timeMoveTotal 3600 and a value
// of 0.25 that is 2700. For vod and catch-up the right end is fixed, so value plays no part.
std::string ZVVideoPlayer::getProgressRightTextInSlippingWithProgressValue(double value) {
    double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 1.0);
    switch (typeMediaPlay_) {
    case ZVMediaType::live: {
        auto* c = playerLiveController.get();
        if (!c) return "";
        if (v == 1 || isGatewayChannel()) return core::localized(kLive);
        return ZVTimeUtil::timeStringFor(c->timeMoveTotal - c->timeMoveTotal * v);
    }
    case ZVMediaType::vod: return getProgressRightText();
    case ZVMediaType::catchUp: {
        auto* p = playerPlaybackController.get();
        if (!p) return "";
        if (isGatewayProgramme()) return ZVTimeUtil::formatLongTimeDate(dateOf(p->curPlaybackEpg->endTime));
        if (isGatewayChannel()) return ZVTimeUtil::timeStringFor(1);
        return ZVTimeUtil::timeStringFor(catchUpLength());
    }
    default: return "";
    }
}

// Keeps no copy of the text; showing it is up to the delegate.
void ZVVideoPlayer::setProgressLeftText(const std::string& text) {
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_updateProgeressLeftText(*this, text); });
}

void ZVVideoPlayer::setProgressRightText(const std::string& text) {
    sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_updateProgeressRightText(*this, text); });
}
