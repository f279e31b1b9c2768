#pragma once
// The download table: one row per entry, keyed by programItemID (kept unique
// here, the table has no key), rows of every user alike.
//
// Paths are stored absolute and re-rooted on reading, because the app's
// folders may move between runs.
#include <string>
#include <string_view>
#include <vector>

#include "download/ZVVodDownloadItem.h"
#include "store/ZVDBUtil.h"

class ZVDBUtil_vodDownload {
public:
    // True when the row was written or already existed (it is then left as it
    // is); false when the insert failed.
    static bool saveVodDownloadItem(ZVDBUtil& self, const ZVVodDownloadItem& item);
    // True also when no row matched.
    static bool deleteVodDownloadItem(ZVDBUtil& self, const std::string& programItemID);
    // Oldest first; empty when the table is empty or cannot be read.
    static std::vector<ZVVodDownloadItemPtr> queryVodDownloadItemList(ZVDBUtil& self);
    static void updateVodDataLength(ZVDBUtil& self, double megabytes, const std::string& programItemID);
    static bool updateVodDownloadProgress(ZVDBUtil& self, double progress, const std::string& programItemID);
    static bool updateVodDownloadStatus(ZVDBUtil& self, long status, const std::string& programItemID);

    // A stored MP4 path moved under today's folder: an absolute path of a file
    // directly inside a folder named `folderName` keeps its file name under
    // `currentFolder`. Anything else (the HLS mark, a play URL) is returned
    // unchanged.
    static std::string rerootedPath(const std::string& stored, std::string_view folderName,
                                    const std::string& currentFolder);
};
