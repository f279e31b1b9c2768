#pragma once
// Downloads one HLS segment file. The transfer runs on a global queue; every
// report reaches the delegate on the main queue. A paused (or cut) transfer
// leaves its partial file and a resume record, kept in the preferences under
// the segment URL, so the next start continues by Range.
//
// Main-thread object: start, pause and cancel are called on the main queue.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
    std::weak_ptr<ZVM3U8SegmentDownloadDelegate> delegateSegmentDownload;

    // Nothing while a transfer is set. A start during a pause that has not
    // ended yet starts again as soon as it has.
    void start();
    void pause();
    void cancel();
    bool hasTask() const { return task_ != nullptr; }
    std::string destinationPath() const;

    // The preference entry of a segment URL (a non-empty URL only).
    static void setUserDefaultsResumeData(const std::string& data, const std::string& url);
    static std::optional<std::string> getUserDefaultsResumeDataWithUrl(const std::string& url);
    static void removeUserDefaultsResumeDataWithUrl(const std::string& url);
    // Outside input never becomes a bare preference key: the URL is hashed under a prefix.
    static std::string resumeDataKey(const std::string& url);

private:
    enum class Stop { None, Pause, Cancel };
    struct Task {
        net::CancelFlag cancel = net::makeCancelFlag();
        Stop stop = Stop::None;
        std::atomic<bool> progressQueued{false};
        std::atomic<int64_t> received{0};
        std::atomic<int64_t> total{-1};
    };

    void onProgress(const std::shared_ptr<Task>& task);
    void onEnded(const std::shared_ptr<Task>& task, const net::DownloadResult& result);

    std::shared_ptr<Task> task_;
    bool startWhenStopped_ = false;
};

using ZVM3U8SegmentDownloadPtr = std::shared_ptr<ZVM3U8SegmentDownload>;
