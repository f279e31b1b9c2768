#pragma once
// The lists of the player screen's guide panel: today's guide of the live
// channel, the guide of the catch-up programme's day, the VOD programmes like
// the one in play, the ring of channels the two-finger swipes step through,
// and the refresh chain that reloads the guide when a programme ends. Every
// portal fetch runs on a global queue and is applied on the main queue, and
// only while the media it was asked for still plays; a gateway channel's
// guide is the gateway session's to fetch. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "live/ZVEpg.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/RunLoop.h"
#include "player/ZVMediaType.h"
#include "vod/ZVVodInfo.h"

class ZViPhonePlayerViewController;

class ZVPlayerLists : public std::enable_shared_from_this<ZVPlayerLists> {
public:
    explicit ZVPlayerLists(std::weak_ptr<ZViPhonePlayerViewController> screen);
    ~ZVPlayerLists();
    ZVPlayerLists(const ZVPlayerLists&) = delete;
    ZVPlayerLists& operator=(const ZVPlayerLists&) = delete;

    // ---- the loaders ----
    // Every channel of the portal, as the ring the swipes step through.
    void getLiveInfoList();
    void getLiveTodayEpgList();
    void getPlaybackTodayEpgList();
    // The programme of the VOD in play first when it is not known yet.
    void getSimilarVodInfoList();
    void getVodInfoInPlaying();
    void getSimilarVodItemList(const ZVVodInfoPtr& vod);
    // One timer per programme on the air now, firing a little after its end.
    void armRefreshEpgTimers(const std::vector<ZVEpgPtr>& list);
    // Hands the armed list on again and arms the next refresh.
    void refreshEpg(const std::vector<ZVEpgPtr>& armed);

    // ---- what the lists hold ----
    const std::vector<ZVEpgPtr>& epgList() const { return arrEpgList; }
    const std::vector<ZVEpgPtr>& playbackEpgList() const { return arrPlackBackEpgList; }
    const std::vector<ZVVodInfoPtr>& vodList() const { return arrVodList; }
    const std::vector<ZVLiveInfoWithCurrentEpgPtr>& channelRing() const { return arrmLiveWithCurepgList; }
    bool isLoading() const { return isLoadingEpgOrProgramList; }
    size_t refreshTimerCount() const { return _arrRefreshEpgTimer.size(); }

    // ---- what the gateway session and the screen change ----
    // The guide of the media type's list (live or catch-up; nothing for the others).
    void keepGuide(ZVMediaType type, std::vector<ZVEpgPtr> list);
    void keepSimilar(std::vector<ZVVodInfoPtr> list) { arrVodList = std::move(list); }
    void setLoading(bool loading) { isLoadingEpgOrProgramList = loading; }
    // Empties the three panel lists and ends the refresh chain.
    void clearPanelLists();
    // As clearPanelLists, and the channel ring too.
    void clear();
    // Ends the refresh chain.
    void stopRefreshing();

private:
    // Runs `fetch` on a global queue and hands its result to `apply` on the
    // main queue while the same media still plays; otherwise the loading flag
    // only clears.
    template <class Fetch, class Apply>
    void fetchForThisMedia(Fetch fetch, Apply apply);
    std::shared_ptr<ZViPhonePlayerViewController> screen() const { return screen_.lock(); }

    std::weak_ptr<ZViPhonePlayerViewController> screen_;
    std::vector<ZVEpgPtr> arrEpgList;
    std::vector<ZVEpgPtr> arrPlackBackEpgList;
    std::vector<ZVVodInfoPtr> arrVodList;
    bool isLoadingEpgOrProgramList = false;
    std::vector<ZVLiveInfoWithCurrentEpgPtr> arrmLiveWithCurepgList;
    std::vector<core::TimerPtr> _arrRefreshEpgTimer;
};
