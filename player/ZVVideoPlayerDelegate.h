#pragma once
// What the playback engine tells its screen. Every operation is optional: the
// defaults do nothing and mark themselves unanswered, so the engine can tell
// whether a delegate answers an operation (some of its work depends on it).
// Sent on the main thread only.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "live/ZVEpg.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"

class ZVVideoPlayer;

class ZVVideoPlayerDelegate {
public:
    virtual ~ZVVideoPlayerDelegate() = default;

    // 1
    virtual void ZVPlayer_resetPlayerStyleWithTypeWillPlay(ZVVideoPlayer&, int32_t /*type*/) { notAnswered(); }
    // 2
    virtual void ZVPlayer_didChangeProgressValue(ZVVideoPlayer&, double /*value*/) { notAnswered(); }
    // 3-8
    virtual void ZVPlayerStartLoading(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerStopLoading(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerDidPlay(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerDidPause(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerDidEnd(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerNeedDisappear(ZVVideoPlayer&) { notAnswered(); }
    // 9
    virtual void ZVPlayerCurrentItemDidEnd(ZVVideoPlayer&, int64_t /*indexCurrentItem*/) { notAnswered(); }
    // 10-13
    virtual void ZVPlayerLiveRecharge(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerPlaythroughOK(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerResetTimerAutoHide(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerStopTimerAutoHide(ZVVideoPlayer&) { notAnswered(); }
    // 14-16
    virtual void ZVPlayer_updateProgeressLeftText(ZVVideoPlayer&, const std::string&) { notAnswered(); }
    virtual void ZVPlayer_updateProgeressRightText(ZVVideoPlayer&, const std::string&) { notAnswered(); }
    virtual void ZVPlayerOnHitPlayerView(ZVVideoPlayer&) { notAnswered(); }
    // 17-18: today's guide of the live channel (with the time-shift window), of the catch-up channel
    virtual void ZVPlayer_didGotTodayEpgList(ZVVideoPlayer&, const std::vector<ZVEpgPtr>&,
                                             double /*timeshiftDuration*/) {
        notAnswered();
    }
    virtual void ZVPlayer_didGotTodayEpgList(ZVVideoPlayer&, const std::vector<ZVEpgPtr>&,
                                             const ZVEpgPtr& /*curEpgPlaybackInPlay*/) {
        notAnswered();
    }
    // 19
    virtual void ZVPlayer_didGotSimilarVodList(ZVVideoPlayer&, const std::vector<std::any>&) { notAnswered(); }
    // 20-22 (no engine argument)
    virtual void playerTimeshiftProgressDidChangeValue(double /*value*/, double /*timeshiftMax*/) { notAnswered(); }
    virtual void resetActionPannelRight(bool) { notAnswered(); }
    virtual void loadEpgOrProgramList() { notAnswered(); }
    // 23-26
    virtual void ZVPlayerDidDisappear(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerWillPlayLocalFile(ZVVideoPlayer&) { notAnswered(); }
    virtual void ZVPlayerShoudRefreshPlayingIndex(const ZVLiveInfoWithCurrentEpgPtr&) { notAnswered(); }
    virtual void ZVPlayerPlaythroughError(ZVVideoPlayer&) { notAnswered(); }
    // 27-28
    virtual void didHitPayBtnAfterPreviewWithVideoPlayer(ZVVideoPlayer&, const std::any& /*purchaseGoodsInfo*/) {
        notAnswered();
    }
    virtual void didHitCancelBtnAfterPreviewWithVideoPlayer(ZVVideoPlayer&) { notAnswered(); }

    // For the engine: clears the mark before a send and reads it after.
    void clearAnswerMark() const { unanswered_ = false; }
    bool lastWasAnswered() const { return !unanswered_; }

protected:
    void notAnswered() const { unanswered_ = true; }

private:
    mutable bool unanswered_ = false;
};
