/*
 * Stores download items as rows of table_vod_download and rebuilds them from those rows. Reads and
 * writes go through the owner's withDb, which lends the database handle to a lambda and passes
 * back its result. The delete and the updates share one helper, while saving first looks for an
 * existing row and inserts when it finds none. Sizes and progress travel as text. Absolute paths
 * are stored as given and moved to the present caches folder as they are read.
 */
#include "download/ZVDBUtil+vodDownload.h"

#include <cmath>
#include <filesystem>

#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"

namespace {

// The statement numbers the error lines have always carried, so support can
// tell the failing statement from a console log.
enum StatementMark : int {
    kInsertMark = 53,
    kDeleteMark = 66,
    kSizeMark = 121,
    kProgressMark = 133,
    kStatusMark = 147
};

// Returns true when there was an error, so callers negate it to report success. It reads the
// handle's last error, so it must run before another statement on that handle.
bool logFailure(const db::Database& d, int mark) {
    if (d.lastErrorCode() == 0) return false;
    core::log::infof("Before Line %d, Error Code = %d", mark, d.lastErrorCode());
    core::log::infof("Error Message = %s", d.lastErrorMessage().c_str());
    return true;
}

// Sizes and progress are stored as six-decimal numerals in text columns.
std::string sixDecimals(double value) { return core::text::formatNumberC(std::isfinite(value) ? value : 0.0, 6); }

// The stored numerals have always been read back at single precision.
double storedNumber(const std::optional<std::string>& text) {
    // Compare the result with a tolerance: a stored 0.100000 comes back as about 0.1000000015.
    return static_cast<double>(core::text::floatValue(text.value_or("")));
}

// True means that the statement raised no error, not that a row matched: an unknown programItemID
// also gives true.
bool runUpdate(ZVDBUtil& self, std::string_view sql, std::initializer_list<db::Param> params, int mark) {
    return self.withDb([&](db::Database& d) {
        d.execute(sql, params);
        return !logFailure(d, mark);
    });
}

}  // namespace

// A row that already exists is left as it is and counts as success, so new values for it must go
// through the update methods. An item without an id is saved under the empty string, so a second
// one is taken for already saved.
bool ZVDBUtil_vodDownload::saveVodDownloadItem(ZVDBUtil& self, const ZVVodDownloadItem& item) {
    const std::string id = item.programItemID.value_or("");
    return self.withDb([&](db::Database& d) {
        auto look = d.prepare("select * from 'table_vod_download' where programItemID = ?");
        look.bindAll({id});
        if (look.step()) return true;
        // Lets go of the lookup before the insert runs on the same handle.
        look = db::Statement();
        d.execute(
            "insert into 'table_vod_download' (programItemID, programID, titleName, posterUrl, currentDownloadUrl, "
            "episodeID, episodeName, movieDataLength, movieTempPath, movieLocalPath, downloadProgress, "
            "downloadStatus) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, item.programID, item.titleName, item.posterUrl, item.currentDownloadUrl, item.episodeID,
             item.episodeName, sixDecimals(item.movieDataLength), item.movieTempPath, item.movieLocalPath,
             sixDecimals(item.downloadProgress), static_cast<long long>(item.downloadStatus)});
        return !logFailure(d, kInsertMark);
    });
}

// Removes only the row; the files its paths name stay on disk.
bool ZVDBUtil_vodDownload::deleteVodDownloadItem(ZVDBUtil& self, const std::string& programItemID) {
    return runUpdate(self, "delete from 'table_vod_download' where programItemID = ?", {programItemID}, kDeleteMark);
}

// The result is dropped here, so a failed write shows only in the log.
void ZVDBUtil_vodDownload::updateVodDataLength(ZVDBUtil& self, double megabytes, const std::string& programItemID) {
    runUpdate(self, "update 'table_vod_download' set movieDataLength = ? where programItemID = ?",
              {sixDecimals(megabytes), programItemID}, kSizeMark);
}

// A progress that is NaN or infinite is stored as 0.000000.
bool ZVDBUtil_vodDownload::updateVodDownloadProgress(ZVDBUtil& self, double progress,
                                                     const std::string& programItemID) {
    return runUpdate(self, "update 'table_vod_download' set downloadProgress = ? where programItemID = ?",
                     {sixDecimals(progress), programItemID}, kProgressMark);
}

bool ZVDBUtil_vodDownload::updateVodDownloadStatus(ZVDBUtil& self, long status, const std::string& programItemID) {
    return runUpdate(self, "update 'table_vod_download' set downloadStatus = ? where programItemID = ?",
                     {static_cast<long long>(status), programItemID}, kStatusMark);
}

// With folderName "temp" and currentFolder "/new/temp", "/old/temp/a.mp4" becomes
// "/new/temp/a.mp4", while "/temp/x/a.mp4" stays as it is because its parent is "x". Empty and
// relative paths also come back unchanged.
std::string ZVDBUtil_vodDownload::rerootedPath(const std::string& stored, std::string_view folderName,
                                               const std::string& currentFolder) {
    // Only the folder the file sits in decides, never a "/temp" further up:
    // an install root may itself contain such a part.
    if (stored.empty() || stored.front() != '/') return stored;
    std::filesystem::path p(stored);
    std::string name = p.filename().string();
    // A path that ends in a slash has an empty file name, and joining ".." would lead out of the
    // current folder.
    if (name.empty() || name == "." || name == "..") return stored;
    if (p.parent_path().filename().string() != folderName) return stored;
    return core::files::join(currentFolder, name);
}

// A query that cannot be prepared gives an empty list, just as an empty table does, so callers
// cannot tell the two apart. The query sets no order for the rows.
std::vector<ZVVodDownloadItemPtr> ZVDBUtil_vodDownload::queryVodDownloadItemList(ZVDBUtil& self) {
    const std::string caches = core::files::caches();
    const std::string tempFolder = core::files::join(caches, "temp");
    const std::string downloadFolder = core::files::join(caches, "download");
    return self.withDb([&](db::Database& d) {
        std::vector<ZVVodDownloadItemPtr> list;
        auto st = d.prepare("select * from 'table_vod_download'");
        if (!st.valid()) return list;
        while (st.step()) {
            auto item = std::make_shared<ZVVodDownloadItem>();
            item->programItemID = st.text("programItemID");
            item->programID = st.text("programID");
            item->titleName = st.text("titleName");
            item->posterUrl = st.text("posterUrl");
            item->currentDownloadUrl = st.text("currentDownloadUrl").value_or("");
            item->episodeID = st.text("episodeID");
            item->episodeName = st.text("episodeName");
            item->downloadStatus = static_cast<long>(core::text::integerValue(st.text("downloadStatus").value_or("")));
            item->movieDataLength = storedNumber(st.text("movieDataLength"));
            item->downloadProgress = storedNumber(st.text("downloadprogress"));
            core::log::infof("documentsDirectory%s", caches.c_str());
            // Only the item gets the moved path; the row keeps the stored one, so this is worked
            // out again on each read.
            item->movieTempPath = rerootedPath(st.text("movieTempPath").value_or(""), "temp", tempFolder);
            item->movieLocalPath = rerootedPath(st.text("movieLocalPath").value_or(""), "download", downloadFolder);
            list.push_back(std::move(item));
        }
        if (!st.done()) list.clear();  // a read that broke off lists nothing
        return list;
    });
}
