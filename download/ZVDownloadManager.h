#pragma once
// The one download queue of the client. MP4 episodes are fetched by its own
// request queue (one request at a time, partial files continued by Range);
// HLS episodes are handed to the HLS downloader. Every entry's state lives in
// memory and in the download table, and each change is announced under the
// entry's own notification names ("<programItemID>_noti_status_...").
//
// Threads: call it on the main thread (calls from elsewhere hop there and
// wait). Entries change only on the main thread; the list itself is guarded
// by one lock that is never held while anything is reported. Table writes run
// in order on one background writer, so the row always ends with the last
// value written.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/ZVHLSDownloader.h"
#include "download/ZVVodDownloadItem.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"

inline constexpr const char* kNotiStatusWaiting = "noti_status_waiting";
inline constexpr const char* kNotiStatusDownloading = "noti_status_downloading";
inline constexpr const char* kNotiStatusPaused = "noti_status_paused";
inline constexpr const char* kNotiStatusDownloaded = "noti_status_downloaded";
inline constexpr const char* kNotiStatusFail = "noti_status_fail";
inline constexpr const char* kNotiStatusProgressChange = "noti_status_progress_change";
inline constexpr const char* kNotiStatusDelete = "noti_status_delete";
inline constexpr const char* kKeyDownloadProgress = "key_download_progress";        // float
inline constexpr const char* kNotiAddOneVodDownload = "noti_add_one_vod_download";  // {"programItemID": string}

class ZVDownloadManagerDelegate {
public:
    virtual ~ZVDownloadManagerDelegate() = default;
    virtual void didDownloadStatusUpdate(const ZVVodDownloadItemPtr& /*item*/) {}
    virtual void didMovieDataLengthUpdate(const ZVVodDownloadItemPtr& /*item*/) {}
};

class ZVDownloadManager : public ZVHLSDownloaderDelegate, public std::enable_shared_from_this<ZVDownloadManager> {
public:
    // Created on first use with the shared HLS downloader.
    static std::shared_ptr<ZVDownloadManager> sharedSingleton();
    // Drops the shared manager (its requests stop, its writes finish).
    static void resetSharedSingleton();
    // An independent manager over `hls` (tests). Loads the table as a start
    // of the process does.
    static std::shared_ptr<ZVDownloadManager> create(std::shared_ptr<ZVHLSDownloader> hls);
    ~ZVDownloadManager() override;

    // The new entry's state (1), or the state of the entry that already has
    // this programItemID (nothing else happens then); 0 for an episode
    // without a programItemID.
    long addVodDownloadItem(const ZVVodItemPtr& item, const ZVVodInfoPtr& vodInfo);
    // The pause/resume toggle: the state an MP4 entry moves to; 0 for HLS
    // entries (their state comes back from the downloader) and unknown ids.
    long changeDownloadStatus(const std::string& programItemID);
    // Stops and forgets the entry, its row and its files (only files inside
    // <caches>/temp and <caches>/download are ever removed).
    void deleteDownloadItem(const ZVVodDownloadItemPtr& item);
    // A snapshot of the entries, oldest first, each with the progress its row
    // holds (the HLS progress reaches the screens that way).
    std::vector<ZVVodDownloadItemPtr> getVodDownloadList();

    std::weak_ptr<ZVDownloadManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ZVDownloadManagerDelegate> delegate);
    // Kept for its callers; progress goes out as notifications instead.
    void setProgressDelegate(const std::shared_ptr<void>& listener, const ZVVodDownloadItemPtr& item);
    // Starts the first waiting MP4 entry when the queue is idle and drops the
    // requests of paused or waiting ones. Nothing calls it on its own.
    void processDownloadList();

    // Stops every waiting or downloading MP4 entry (HLS entries go on).
    void pauseAllDownloadingItems();

    // 1 → 3, 2 → 3, 3 → 1, 4 → 4, 5 → 1, anything else → 0.
    static long nextStatus(long status);
    // Contains ".m3u8" or ".M3U8".
    static bool isHLSPlayUrl(const std::string& url);
    // By the URL its dictionary gives, or by the HLS mark of a stored row.
    static bool isHLSDownloadItem(const ZVVodDownloadItem& item);
    // The URL cut after its first ".mp4" with "?sid=" and the session value
    // (setting "download.mp4Sid"); nullopt when there is no ".mp4".
    static std::optional<std::string> mp4DownloadUrl(const std::string& chosenUrl);
    // Any other single-file programme (MKV, WebM, an upper-case ".MP4"): the
    // URL as given, when it is an http(s) URL.
    static std::optional<std::string> singleFileDownloadUrl(const std::string& chosenUrl);
    // The file name of a single-file download: the MD5 of its URL and the
    // extension of its path (".mp4" when it has none that is plain).
    static std::string singleFileName(const std::string& downloadUrl);

    // Requests the MP4 queue holds (running or waiting).
    size_t mp4RequestCount() const;

    void HLSDownloader_downloadProgress(ZVHLSDownloader& downloader, double progress, int64_t totalBytesWritten,
                                        const std::string& videoId) override;
    void HLSDownloader_downloadDeletewithVideoId(ZVHLSDownloader& downloader, const std::string& videoId) override;
    void HLSDownloader_downloadStateDidChange(ZVHLSDownloader& downloader, long state,
                                              const std::string& videoId) override;

    struct Impl;

private:
    ZVDownloadManager();
    void initFolders();
    void enablePauseNotify();
    void networkReachabilityChanged(int status);
    void startDownloadVodItem(const ZVVodDownloadItemPtr& item);
    void stopDownloadVodItem(const ZVVodDownloadItemPtr& item);
    bool stopDownloadTask(const ZVVodDownloadItemPtr& item);
    void delayUpdateDB(const ZVVodDownloadItemPtr& item, double delay);
    void downloadStatusUpdate(const ZVVodDownloadItemPtr& item);
    ZVVodDownloadItemPtr findItem(const std::string& programItemID) const;
    std::vector<ZVVodDownloadItemPtr> snapshot() const;

    // MP4 request callbacks, on the main thread.
    void requestStarted(const std::string& programItemID);
    void didReceiveResponseHeaders(const std::string& programItemID, int64_t totalBytes);
    void setProgress(const std::string& programItemID, float progress);
    void requestFinished(const std::string& programItemID);
    void requestFailed(const std::string& programItemID);

    mutable std::mutex lockArrDownloadList_;
    std::vector<ZVVodDownloadItemPtr> arrDownloadList_;  // oldest first
    std::string tempFolder_;
    std::string downloadFolder_;
    ZVVodDownloadItemPtr curDownloadingVodItem_;  // main thread
    double currentDownloadProgress_ = 0;          // main thread: the progress last stored
    double progressStoredAt_ = -1e300;            // main thread: when, on the run loop's clock
    // The running MP4 entry's progress reaches its row at the queue's
    // checkpoints (pause, stop, failure, finish) and at most about once a
    // second between them.
    void storeProgress(const ZVVodDownloadItemPtr& item);
    mutable std::mutex delegateMutex_;
    std::weak_ptr<ZVDownloadManagerDelegate> delegate_;
    std::shared_ptr<ZVHLSDownloader> hls_;
    std::unique_ptr<Impl> impl_;
};
