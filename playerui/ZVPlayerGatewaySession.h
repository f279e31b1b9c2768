#pragma once
// The player screen's conversation with the cable gateway: the programme list
// and the schedule of a gateway channel's days for the guide panel, the titles
// associated with a gateway programme, the resume point and saved programme of
// a gateway title, and the catch-up a pulled box was on. Requests leave from
// global queues; answers are taken only when they name this session as their
// controller, and are applied on the main queue, the only place the session's
// state changes. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/NotificationCenter.h"
#include "vod/ZVVodInfo.h"

class ZViPhonePlayerViewController;

class ZVPlayerGatewaySession : public std::enable_shared_from_this<ZVPlayerGatewaySession> {
public:
    explicit ZVPlayerGatewaySession(std::weak_ptr<ZViPhonePlayerViewController> screen);
    ZVPlayerGatewaySession(const ZVPlayerGatewaySession&) = delete;
    ZVPlayerGatewaySession& operator=(const ZVPlayerGatewaySession&) = delete;

    // ---- where the panel's loaders hand a gateway channel over ----
    void todayEpgList();
    void playbackEpgList();

    // ---- the requests ----
    // Day n (0 today, negative before) of the programme list of the channel in play.
    void gwGetPrograms(int64_t day);
    // Day n of the gateway's schedule of the channel in play.
    void getEpgFromGW(int64_t day);
    // The titles the gateway associates with the VOD programme in play.
    void getSimilarVodInfoList4GW();
    void gwSetResumePoint(int64_t resumePoint, const ZVVodInfoPtr& vod);
    void gwAddSavedProgram(int64_t resumePoint, const ZVVodInfoPtr& vod);
    // The week's programme list (the time-shift window's with `isTimeshift`)
    // of a pulled channel, named by its identifier.
    static void gwPullResponseGetPrograms(const std::string& channelId, bool isTimeshift);

    // ---- the answers ----
    // One of the four gateway notifications the screen observes.
    void answer(const std::string& name, const core::Notification& note);
    void gwDidGotTVAnyTimePrograms(const core::Notification& note);
    void gwDidGotEpgInfo(const core::Notification& note);
    void gwDidGotVodAssoicated(const core::Notification& note);
    void gwResetPlayerWithPlaybackPullScreenNotification(const core::Notification& note);

    // ---- builders ----
    // The programme-list address: every value escaped, the times as "yyyy-MM-dd%20HH:mm:ss".
    static std::string gwProgramsUrl(const std::string& base, const std::string& client, const std::string& account,
                                     const std::string& customerGroup, const std::string& channelId, double start,
                                     double end);
    // The schedule request of day n for a channel (none: no locator), every attribute escaped.
    static std::string gwScheduleBody(int64_t day, const ZVLiveInfoPtr& channel);
    // The programmes of a list that overlap day n, in the list's order.
    static std::vector<ZVEpgPtr> programmesOfDay(const std::vector<ZVEpgPtr>& list, int64_t day);

    // ---- state ----
    // What the gateway clients name as "controller" in this session's answers.
    const std::shared_ptr<int>& token() const { return gatewayToken_; }
    // The programme list last received, every day of it.
    const std::vector<ZVEpgPtr>& programmes() const { return gwTVAnyTimeEpg; }
    bool isFetchingPrograms() const { return isGetingTVAnyTimeEpgFromA7; }
    // Forgets the programme list and the pull in progress (the screen plays a local file).
    void clear();

private:
    std::shared_ptr<ZViPhonePlayerViewController> screen() const { return screen_.lock(); }
    // The panel's loading flag clears: a request has ended, answered or not.
    void loadingEnded() const;

    std::weak_ptr<ZViPhonePlayerViewController> screen_;
    std::shared_ptr<int> gatewayToken_ = std::make_shared<int>(0);
    std::vector<ZVEpgPtr> gwTVAnyTimeEpg;
    bool isGetingTVAnyTimeEpgFromA7 = false;
    int64_t gwCurPlayingPlackBackDayBetToday = 0;
    ZVLiveInfoWithCurrentEpgPtr _gwPullResponseLiveWithCurEpg;
    std::optional<double> _gwPullResponseAbsDate;
    // Today's part from the programme list, which the schedule's programmes to come follow.
    std::vector<ZVEpgPtr> gwTodayFromPrograms_;
    // Answers taken, so a request that ended without one frees the flags.
    uint64_t gwProgramAnswers_ = 0, gwScheduleAnswers_ = 0;
};
