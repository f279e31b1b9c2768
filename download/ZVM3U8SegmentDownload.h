#pragma once
// Downloads one HLS segment file. The transfer runs on the programme's
// transfer thread (or a global queue when it has none); every report reaches
// the delegate on the main queue, progress at most about every 100 ms. A
// paused (or cut) transfer leaves its partial file and a resume record, kept
// in the preferences under the segment URL and beside the partial file, so
// the next start (also after a kill) continues by Range.
//
// Main-thread object: start, pause and cancel are called on the main queue.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "download/TransferThread.h"
#include "download/ZVM3U8SegmentInfo.h"
#include "platform/net/HttpClient.h"

class ZVM3U8SegmentDownload;

class ZVM3U8SegmentDownloadDelegate {
public:
    virtual ~ZVM3U8SegmentDownloadDelegate() = default;
    virtual void M3U8SegmentDownloadFinished(ZVM3U8SegmentDownload& /*download*/) {}
    // A transfer error; a pause or a cancel is not one.
    virtual void M3U8SegmentDownloadFailed(ZVM3U8SegmentDownload& /*download*/) {}
    virtual void M3U8SegmentDownload(ZVM3U8SegmentDownload& /*download*/, double /*progress*/,
                                     int64_t /*totalBytesWritten*/) {}
    // A cancelled transfer has ended and left nothing behind.
    virtual void M3U8SegmentDownloadCancelled(ZVM3U8SegmentDownload& /*download*/) {}
};

class ZVM3U8SegmentDownload : public std::enable_shared_from_this<ZVM3U8SegmentDownload> {
public:
    static std::shared_ptr<ZVM3U8SegmentDownload> initWithUrl(const std::string& url, const std::string& filePath,
                                                              const std::string& fileName);

    std::string fileUrl;   // without any "\n"
    std::string filePath;  // destination folder
    std::string fileName;
    ZVM3U8SegmentInfoPtr segmentInfoDownload;
    std::string resumeData;  // the last record produced in this run; cleared by cancel
    int64_t totalLengthBytes = 0;
    // Why the last transfer failed ("HTTP 404", a transport error), for the log.
    std::string lastFailure;
    std::weak_ptr<ZVM3U8SegmentDownloadDelegate> delegateSegmentDownload;
    // Set by the list download: where transfers run, and whether a file
    // already at the destination came from an earlier run of this programme
    // (it is then checked against the server by Range instead of fetched anew).
    std::shared_ptr<download::TransferThread> transferThread;
    bool continueFinishedFile = false;
    // Whether the job run last on the transfer thread ended well; shared by
    // the segments of one programme.
    std::shared_ptr<std::atomic<bool>> chainOk;
    // When a progress report last left for the main queue (steady-clock
    // nanoseconds), shared by the segments of one programme so that the
    // programme as a whole reports about every 100 ms however short its
    // segments are.
    std::shared_ptr<std::atomic<int64_t>> lastProgressPost;

    // Nothing while a transfer is set. A start during a pause that has not
    // ended yet starts again as soon as it has.
    void start();
    // Queues the transfer behind the one running on the transfer thread, to
    // begin the moment that one ends well; it is dropped unbegun when that one
    // fails. Nothing without a transfer thread or while a transfer is set.
    void startAfterCurrent();
    // Takes back a transfer queued by startAfterCurrent (keeping any bytes it
    // already wrote for a later start), without reports.
    void withdraw();
    void pause();
    void cancel();
    bool hasTask() const { return task_ != nullptr; }
    std::string destinationPath() const;
    // What names this file's bytes at the source (its URL, and its byte range
    // when it is a window of a file): the key of its resume entry and of the
    // programme's resume point.
    std::string fetchId() const;

    // The preference entry of a segment URL (a non-empty URL only).
    static void setUserDefaultsResumeData(const std::string& data, const std::string& url);
    static std::optional<std::string> getUserDefaultsResumeDataWithUrl(const std::string& url);
    static void removeUserDefaultsResumeDataWithUrl(const std::string& url);
    // Outside input never becomes a bare preference key: the URL is hashed under a prefix.
    static std::string resumeDataKey(const std::string& url);

private:
    enum class Stop { None, Pause, Cancel, Withdraw };
    struct Task {
        net::CancelFlag cancel = net::makeCancelFlag();
        Stop stop = Stop::None;
        bool queuedBehind = false;
        std::atomic<bool> skipped{false};  // set by the transfer thread before its report
        std::atomic<bool> progressQueued{false};
        std::atomic<int64_t> received{0};
        std::atomic<int64_t> total{-1};
        int64_t reported = -1;  // the bytes of the last report (main thread)
    };

    void launch(bool behindCurrent);
    void onProgress(const std::shared_ptr<Task>& task);
    void onEnded(const std::shared_ptr<Task>& task, const net::DownloadResult& result);

    std::shared_ptr<Task> task_;
    bool startWhenStopped_ = false;
};

using ZVM3U8SegmentDownloadPtr = std::shared_ptr<ZVM3U8SegmentDownload>;
