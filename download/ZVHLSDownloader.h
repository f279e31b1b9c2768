#pragma once
// The HLS download engine: accepts downloads by video id and playlist URL,
// has each playlist analysed, keeps one segment-list download per video,
// toggles them, keeps every video's state in the preferences under
// "com.brenwick." keys, re-analyses live playlists every 4 s, and serves the
// downloaded programmes to the player through the loopback HTTP server.
//
// Threads: callable from any thread. Tasks and their segment transfers are
// confined to the main queue (calls from elsewhere hop there), so every
// delegate call and the ready notification come from the main thread, and
// the delegate is never called while the task list lock is held.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/LocalHlsServer.h"
#include "download/ZVHLSAnalyse.h"
#include "download/ZVM3U8SegmentListDownload.h"

class ZVHLSDownloader;

class ZVHLSDownloaderDelegate {
public:
    virtual ~ZVHLSDownloaderDelegate() = default;
    virtual void HLSDownloader_downloadProgress(ZVHLSDownloader& /*downloader*/, double /*progress*/,
                                                int64_t /*totalBytesWritten*/, const std::string& /*videoId*/) {}
    // A segment of that video failed for good; the state then becomes 4.
    virtual void HLSDownloader_downloadDeletewithVideoId(ZVHLSDownloader& /*downloader*/,
                                                         const std::string& /*videoId*/) {}
    virtual void HLSDownloader_downloadStateDidChange(ZVHLSDownloader& /*downloader*/, long /*state*/,
                                                      const std::string& /*videoId*/) {}
};

inline constexpr const char* kLocalLiveUrlIsReadyNotification = "com.brenwick.localLiveUrlIsReadyNotification";
inline constexpr const char* kLocalLiveUrlIsReadyNotificationVidItem =
    "com.brenwick.localLiveUrlIsReadyNotificationVidItem";
inline constexpr const char* kLocalLiveUrlIsReadyNotificationLiveUrlItem =
    "com.brenwick.localLiveUrlIsReadyNotificationLiveUrlItem";
inline constexpr const char* kDownloadVidsKey = "com.brenwick.downloadVids";
inline constexpr const char* kDownloadedVidsKey = "com.brenwick.downloadedVids";
// The mark a download-table row carries as movieTempPath for an HLS entry.
inline constexpr const char* kHLSDownloadMark = "com.brenwick.hlsDownload";

class ZVHLSDownloader : public ZVHLSAnalyseDelegate,
                        public ZVM3U8SegmentListDownloadDelegate,
                        public std::enable_shared_from_this<ZVHLSDownloader> {
public:
    static std::shared_ptr<ZVHLSDownloader> sharedHLSDownloadManager();
    // Drops the shared instance (its server stops); the next call makes a new one.
    static void resetSharedForTests();
    // An independent engine (tests).
    static std::shared_ptr<ZVHLSDownloader> create();
    ~ZVHLSDownloader() override;

    void setDelegateHLSDownloader(std::weak_ptr<ZVHLSDownloaderDelegate> delegate);

    // Stores the URL and type, then analyses on a global queue; returns at once.
    void addDownloadVideoWithVideoId(const std::string& videoId, const std::string& videoUrl, long type);
    // Type 2 downloads; the video id they were given.
    std::string addDownloadLiveHLSwithChannelId(const std::string& channelId, const std::string& channelLiveUrl);
    std::string addDownloadLiveHLSwithChannelId(const std::string& channelId, const std::string& channelLiveUrl,
                                                double date);
    void changeDownloadVideoStateWithVideoId(const std::string& videoId);
    bool cancelDownloadVideoWithVideoId(const std::string& videoId);
    bool stopDownloadVideoWithVideoId(const std::string& videoId);
    // True when the id was a finished download and is now gone.
    bool deleteDownloadedVideoWithVideoId(const std::string& videoId);

    bool isVidInHLSVideoDownloadList(const std::string& videoId) const;
    bool isVidInHLSVideoDownloadedList(const std::string& videoId) const;
    std::vector<std::string> getDownloadVideoIdList() const;
    std::vector<std::string> getDownloadedVideoIdList() const;
    std::vector<std::string> getDownloadVideoIdListWithType(long type) const;
    std::vector<std::string> getDownloadedVideoIdListWithType(long type) const;
    // Starts the loopback server when it is not running, so the URL plays.
    std::string getLocalPlayUrlWithDownloadedVideoId(const std::string& videoId);
    std::optional<std::string> getLocalLiveUrlWithLiveDownloadVideoId(const std::string& videoId);
    double getDownloadProgressWithVideoId(const std::string& videoId) const;
    int64_t getDownloadLengthBytesWithVideoId(const std::string& videoId) const;
    long getDownloadStateWithVideoId(const std::string& videoId) const;
    long getDownloadTypeWithVideoId(const std::string& videoId) const;
    std::optional<std::string> getOrginalHLSUrlWithVid(const std::string& videoId) const;
    ZVM3U8SegmentListDownloadPtr getSegmentListDownloadWithVideoId(const std::string& videoId) const;

    static std::string getLiveHLSVidPlusDate(const std::string& channelId);
    static std::string getLiveHLSVid(const std::string& channelId, double date);
    static std::optional<std::string> getOrginalVidWithDownloadLiveVid(const std::string& videoId);
    static std::optional<std::string> getTimestampWithDownloadLiveVid(const std::string& videoId);

    static std::string getHLSUrlKeyWithVid(const std::string& videoId);
    static std::string getProgressKeyWithVid(const std::string& videoId);
    static std::string getLengthKeyWithVid(const std::string& videoId);
    static std::string getDownloadStateKeyWithVid(const std::string& videoId);
    static std::string getDownloadTypeKeyWithVid(const std::string& videoId);

    // The loopback server on the setting "download.localHlsPort" (54345;
    // 0 picks a free port), document root <caches>/DownloadHLSVideos.
    bool setHttpServerForLocalM3U8Play();
    bool restartHttpServerForLocalM3U8Play();
    bool isHttpServerRunning() const;
    int httpServerPort() const;
    void stopHttpServer();
    // "http://127.0.0.1:<port>" of the running server (else of the setting).
    std::string localBaseUrl() const;

    // Deletes the video's folder under <caches>/DownloadHLSVideos, and nothing outside it.
    static bool removeLocalFolderWithVideoId(const std::string& videoId);

    // Runs one analysis on the calling thread.
    void analyseM3U8WithVideoId(const std::string& videoId, const std::string& videoUrl, long type);

    // Seconds between the end of a live analysis and the next.
    double liveReanalyseInterval = 4.0;

    void HLSAnalyseFinish(ZVHLSAnalyse& analyse) override;
    void HLSAnalyseFail(ZVHLSAnalyse& analyse, const core::ErrorPtr& error) override;

    void M3U8SegmentListDownloadFinished(ZVM3U8SegmentListDownload& list) override;
    void M3U8SegmentListDownloadFailed(ZVM3U8SegmentListDownload& list) override;
    void M3U8SegmentListDownload_Progress(ZVM3U8SegmentListDownload& list, double progress,
                                          int64_t totalBytesWritten) override;
    void M3U8SegmentListDownload_downloadStateChange(ZVM3U8SegmentListDownload& list, long state) override;
    void M3U8SegmentListDownload_localLiveUrlIsReadyToPlay(ZVM3U8SegmentListDownload& list,
                                                           const std::string& liveUrl) override;

private:
    ZVHLSDownloader() = default;
    void analysisFinishedOnMain(const std::string& videoId, const std::string& videoUrl, long type,
                                ZVM3U8SegmentListPtr list);
    void analysisFailedOnMain(const std::string& videoId, long type);
    void addVideoDownloadTask(const ZVM3U8SegmentListDownloadPtr& task);
    bool removeVideoDownloadTaskWithVid(const std::string& videoId);
    ZVM3U8SegmentListDownloadPtr takeTaskLocked(const std::string& videoId);
    void saveDownloadVidList();
    void addDownloadedVidInUserDefaults(const std::string& videoId);
    void removeDownloadedVidInUserDefaults(const std::string& videoId);
    void removeTaskEntries(const std::string& videoId);
    void storeFailedState(const std::string& videoId);
    void scheduleLiveReanalysis(const std::string& videoId, const std::string& videoUrl, long type);
    std::vector<std::string> storedList(const char* key) const;
    std::shared_ptr<ZVHLSDownloaderDelegate> delegate() const;
    std::string ensureServerBaseUrl();
    bool startServerLocked();

    mutable std::mutex mutex_;                         // tasks_, wanted_, delegate_
    std::vector<ZVM3U8SegmentListDownloadPtr> tasks_;  // newest first
    std::set<std::string> wanted_;                     // added and not cancelled, awaiting a first analysis
    std::weak_ptr<ZVHLSDownloaderDelegate> delegate_;

    static constexpr double kStoredProgressStep = 0.005;
    std::map<std::string, double> lastStoredProgress_;  // main queue only

    mutable std::mutex serverMutex_;
    std::unique_ptr<download::LocalHlsServer> httpServer_;
};
