#pragma once
// One episode kept for offline viewing: the episode with its download's
// state, size, files and progress. The download manager changes entries only
// on the main thread; other threads get values copied from them.
#include <memory>
#include <string>

#include "vod/ZVVodItem.h"

// Entry states as stored in the download table and shown by the views.
enum ZVVodDownloadStatus : long {
    ZVVodDownloadStatusNone = 0,  // no state to report
    ZVVodDownloadStatusWaiting = 1,
    ZVVodDownloadStatusDownloading = 2,
    ZVVodDownloadStatusPaused = 3,
    ZVVodDownloadStatusDownloaded = 4,
    ZVVodDownloadStatusFailed = 5,
};

class ZVVodDownloadItem : public ZVVodItem {
public:
    // MP4: the episode URL cut after ".mp4" with the session query; HLS: the
    // playlist URL; empty when the episode had no usable URL.
    std::string currentDownloadUrl;
    long downloadStatus = ZVVodDownloadStatusNone;
    double movieDataLength = 0;  // megabytes; 0 until known
    // MP4: the partial file under <caches>/temp; HLS: the mark kHLSDownloadMark.
    std::string movieTempPath;
    // MP4: the finished file under <caches>/download; HLS: the local play URL.
    std::string movieLocalPath;
    double downloadProgress = 0;  // exactly 1 when complete
};

using ZVVodDownloadItemPtr = std::shared_ptr<ZVVodDownloadItem>;
