#pragma once
// Downloads all segments of one HLS programme, one after another, into the
// programme's folder; remembers the segment in progress so a later run
// resumes there; writes the local playlists the loopback server serves.
//
// Main-thread object: every operation runs on the main queue (the downloader
// hops there), and so do all segment reports.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/EnginePreferences.h"
#include "download/HlsLocalFiles.h"
#include "download/TransferThread.h"
#include "download/ZVM3U8SegmentDownload.h"
#include "download/ZVM3U8SegmentList.h"
#include "platform/core/Error.h"
#include "platform/core/RunLoop.h"

class ZVM3U8SegmentListDownload;

// HLS download states.
enum ZVHLSDownloadState : long {
    ZVHLSDownloadStateDownloading = 1,
    ZVHLSDownloadStateWaiting = 2,
    ZVHLSDownloadStatePausing = 3,
    ZVHLSDownloadStateFailed = 4,
    ZVHLSDownloadStateFinished = 5,
};

// 1 VOD programme, 2 live recording.
enum ZVHLSDownloadType : long { ZVHLSDownloadTypeVod = 1, ZVHLSDownloadTypeLive = 2 };

class ZVM3U8SegmentListDownloadDelegate {
public:
    virtual ~ZVM3U8SegmentListDownloadDelegate() = default;
    virtual void M3U8SegmentListDownloadFinished(ZVM3U8SegmentListDownload& /*list*/) {}
    // The current segment failed and its retries are spent (or it cannot be retried).
    virtual void M3U8SegmentListDownloadFailed(ZVM3U8SegmentListDownload& /*list*/) {}
    virtual void M3U8SegmentListDownload_Progress(ZVM3U8SegmentListDownload& /*list*/, double /*progress*/,
                                                  int64_t /*totalBytesWritten*/) {}
    virtual void M3U8SegmentListDownload_downloadStateChange(ZVM3U8SegmentListDownload& /*list*/, long /*state*/) {}
    virtual void M3U8SegmentListDownload_localLiveUrlIsReadyToPlay(ZVM3U8SegmentListDownload& /*list*/,
                                                                   const std::string& /*liveUrl*/) {}
};

class ZVM3U8SegmentListDownload : public ZVM3U8SegmentDownloadDelegate,
                                  public std::enable_shared_from_this<ZVM3U8SegmentListDownload> {
public:
    static std::shared_ptr<ZVM3U8SegmentListDownload> initWithSegmentList(ZVM3U8SegmentListPtr list);

    ZVM3U8SegmentListPtr segmentList;
    std::string vid;
    long typeHLSDownload = ZVHLSDownloadTypeVod;
    std::vector<ZVM3U8SegmentDownloadPtr> arrmSegmentToDownload;  // pending; the first is current
    std::vector<ZVM3U8SegmentDownloadPtr> arrmSegmentDownloaded;  // finished, in order
    bool isDownloading = false;
    long indexLiveTSCurrent = 0;
    std::weak_ptr<ZVM3U8SegmentListDownloadDelegate> delegateSegmentListDownload;
    // "http://127.0.0.1:<port>" of the loopback server the playlists point at.
    std::string localBaseUrl;

    long stateSegmentListDownload() const { return state_; }
    void setStateSegmentListDownload(long state);

    void startDownloadVideo();
    void pauseDownloadVideo();
    void cancelDownloadVideo();
    // Cancels and deletes the video's folder, again once the transfer has
    // really ended (it may have been about to write).
    void cancelDownloadVideoAndRemoveFolder();
    void stopDownloadVideo();  // live recordings only
    // The engine ends: the transfer in hand stops (its bytes kept for the
    // next run) and the transfer thread is joined.
    void shutdown();
    void addSegmentToDownload(const ZVM3U8SegmentListPtr& list);

    bool createLocalM3U8File();
    // Writes live.m3u8 and movie.m3u8; the local live URL.
    std::string createLocalLiveM3U8File();

    // The folder of a video id, created when missing.
    static std::optional<std::string> getFolderPathWithVideoId(const std::string& videoId, core::ErrorPtr* error);

    // Resume point: the URL of the segment last started.
    static void setUserDefaultsSegmentUrl(const std::string& url, const std::string& videoId);
    static std::optional<std::string> getUserDefaultsSegmentUrlWithVideoId(const std::string& videoId);
    static void removeUserDefaultsSegmentUrlWithVideoId(const std::string& videoId);
    static std::string resumePointKey(const std::string& videoId);

    // A failed segment is tried again this many times, after 1, 2, 4 … s.
    int maxSegmentRetries = 3;

    void M3U8SegmentDownloadFinished(ZVM3U8SegmentDownload& download) override;
    void M3U8SegmentDownloadFailed(ZVM3U8SegmentDownload& download) override;
    void M3U8SegmentDownload(ZVM3U8SegmentDownload& download, double progress, int64_t totalBytesWritten) override;
    void M3U8SegmentDownloadCancelled(ZVM3U8SegmentDownload& download) override;

private:
    ZVM3U8SegmentDownloadPtr makeSegmentDownload(const ZVM3U8SegmentInfoPtr& segment, const std::string& fileName);
    void startCurrent();
    std::vector<download::LocalPlaylistEntry> finishedEntries() const;
    void cancelRetry();
    void endFailed();
    void queueInitialLiveSegments();
    // Flushes the segments finished since the last checkpoint to the disk, so
    // that a resume point written after it never names a segment past a file
    // that a power loss could take.
    void checkpoint();
    void checkpointIfDue();
    void withdrawQueued();
    void cancelQueued();

    long state_ = 0;
    int retries_ = 0;
    // VOD segments whose retries were spent in this run, in playlist order.
    std::vector<ZVM3U8SegmentDownloadPtr> missing_;
    // The local file of each key and initialisation section, by what names its bytes (fetchIdOf).
    std::map<std::string, std::string> auxNames_;
    core::TimerPtr retryTimer_;
    bool liveReadyReported_ = false;
    bool liveStarted_ = false;
    bool removeFolderWhenCancelled_ = false;
    std::shared_ptr<download::TransferThread> transfers_;
    std::shared_ptr<std::atomic<bool>> chainOk_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int64_t>> lastProgressPost_ = std::make_shared<std::atomic<int64_t>>(0);
    std::vector<std::string> notDurable_;  // finished since the last checkpoint
    double lastCheckpoint_ = 0;
    download::FlushGuard flushGuard_;
};

using ZVM3U8SegmentListDownloadPtr = std::shared_ptr<ZVM3U8SegmentListDownload>;
