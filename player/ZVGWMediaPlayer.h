#pragma once
// The player of the cable gateway's play sessions: it selects the title, opens
// the session, plays its stream on the media component and tells the gateway
// where it plays, when it pauses and when it ends. It works for one engine,
// held weakly. Main thread only; every gateway request leaves on a global queue.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/media/MoviePlayerController.h"
#include "vod/GWSelectionStart.h"
#include "vod/ZVVodInfo.h"

class ZVVideoPlayer;

class ZVGWMediaPlayer : public media::MediaComponentController {
public:
    static std::shared_ptr<ZVGWMediaPlayer> initWithZVVideoPlayer(const std::shared_ptr<ZVVideoPlayer>& player);
    ~ZVGWMediaPlayer() override;

    void gwSetMediaPlayerView();
    void gwPrepareToPlay(double seconds);
    void gwPlay();
    void gwPause();
    void gwPlayAndPause();
    void gwStop();
    void gwShutdown();
    void gwSetContentURLString(const std::string& url);
    void gwBeginPlayVod(int64_t startSecond);
    void gwBeginPlayVodForSeek(int64_t startSecond);
    void gwBeginPlayBack(int64_t startSecond);
    void gwBeginPlayBackForSeek(int64_t startSecond);
    void gwPausePlayVod(const ZVVodInfoPtr& info);
    void gwPausePlayBack();
    void gwTearDownPlayVod(const std::string& clientSessionId);
    void gwResetVodSeries(int64_t index);
    void gwResetPlayBack();
    void gwSelectionStart(int64_t index);
    void gwPlayBackSelectionStart();
    void gwRequestPlay(const GWSelectionStartPtr& start);

    void gwDidGetSelectionStart(const core::Notification& n);
    void gwDidGetPlayInfo(const core::Notification& n);
    void gwFailedGetPlayInfo(const core::Notification& n);
    void gwRequestFailed(const core::Notification& n);

    // The gateway's texts, values escaped.
    static std::string selectionStartUrl(const std::string& a7, const std::string& client, const std::string& account,
                                         const std::string& serviceId, const std::string& titleAssetId,
                                         const std::string& assetId);
    static std::string channelSelectionStartUrl(const std::string& a7, const std::string& client,
                                                const std::string& channelId, const std::string& assetId,
                                                const std::string& start, const std::string& end,
                                                const std::string& account);
    static std::string playBody(const std::string& clientSessionId, const std::string& range);
    static std::string requestPlayBody(const std::string& purchaseToken);
    static std::string pauseBody(const std::string& clientSessionId);
    static std::string tearDownBody(const std::string& clientSessionId, const std::string& purchaseToken);

    std::weak_ptr<ZVVideoPlayer> videoPlayer;
    double seekTimeInit = 0;

private:
    ZVGWMediaPlayer() = default;
    bool isMine(const core::Notification& n) const;
    void subscribe();
    void unsubscribe();
    // Posts one M1 request from a global queue; `then` runs on the main queue once it has returned.
    void postM1(const std::string& path, const std::string& body, std::function<void()> then = nullptr);
    void sendPlay(bool vod, int64_t startSecond, bool flushAfter);
    // The session's identifiers: the gateway programme's for catch-up, the VOD programme's for VOD.
    std::string sessionId() const;
    std::string purchaseToken() const;
    // While the component plays, the engine's counter follows the session's position.
    void followPosition();

    uint64_t token_ = 0;
    int64_t sessionStartSecond_ = 0;
    core::TimerPtr counter_;
};
