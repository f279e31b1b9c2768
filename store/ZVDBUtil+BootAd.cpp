/*
 * Keeps boot adverts in table_boot_ad, one row per adId, and tells a caller whether an advert has
 * to be fetched again. Saving deletes the old row and inserts a new one, with an update as the
 * fallback when the old row survives. Reading the list turns rows into records inside withDb, then
 * moves their picture paths under the current Caches folder after it returns.
 */
#include "store/ZVDBUtil+BootAd.h"

#include "foundation/ZVTimeUtil.h"
#include "platform/core/FileLocations.h"
#include "store/ZVDBUtilRows.h"

namespace {

// A NULL text column becomes "", so callers cannot tell a missing value from an empty one.
void fillBootAd(const db::Statement& st, ZVBootAdInfo& a) {
    a.adId = st.text("adId").value_or("");
    a.version = st.text("version").value_or("");
    a.imageUrl = st.text("imageUrl").value_or("");
    a.type = zvdb::integerColumn(st, "type");
    a.duration = zvdb::integerColumn(st, "duration");
    a.targetUrl = st.text("targetUrl").value_or("");
    a.startDate = st.text("startDate").value_or("");
    a.endDate = st.text("endDate").value_or("");
    a.description = st.text("description").value_or("");
    a.resolution = st.text("resolution").value_or("");
    a.localAdImageUrl = st.text("localAdImageUrl").value_or("");
    a.locationid = st.text("locationid").value_or("");
}

// The stored path names a file of an earlier installation's Caches folder;
// the same file now lives under the current one.
std::string rebasedImagePath(const std::string& stored) {
    // The tail is cut from the first "/image", slash included. With /new/Caches as the current
    // folder, "/old/Caches/image/a.png" becomes "/new/Caches/image/a.png".
    auto at = stored.find("/image");
    if (at == std::string::npos) return "";
    const std::string caches = core::files::caches();
    std::string path = core::files::normalize(core::files::join(caches, stored.substr(at)));
    // "/image/../../x" must not lead out of the cache.
    return core::files::isInside(path, caches) ? path : "";
}

// Empty when the text does not read as a date, which makes queryBootAdNeedDownload compare the
// plain texts instead.
std::optional<double> versionTime(const std::string& version) { return ZVTimeUtil::fullDateForTimeString(version); }

}  // namespace

bool ZVDBUtil_BootAd::deleteBootAdRecord(ZVDBUtil& self, const std::string& adId) {
    return self.withDb(
        [&](db::Database& d) { return zvdb::run(d, "delete from 'table_boot_ad' where adId = ?", {adId}); });
}

bool ZVDBUtil_BootAd::saveBootAdInfo(ZVDBUtil& self, const ZVBootAdInfoPtr& info) {
    if (!info) return false;
    return self.withDb([&](db::Database& d) {
        // This enters withDb again from inside withDb, so the save relies on nested calls working.
        // The result is not used; the select below decides by looking for the row itself.
        deleteBootAdRecord(self, info->adId);
        bool stillThere = false;
        {
            // The inner braces end this statement's life before the update or insert runs on the
            // same table.
            auto st = d.prepare("select * from 'table_boot_ad' where adId = ?");
            st.bindAll({info->adId});
            stillThere = st.step();
        }
        if (stillThere) {
            // The removal failed: overwrite the row instead.
            return zvdb::run(d,
                             "update 'table_boot_ad' set version = ?, imageUrl = ?, type = ?, duration = ?, "
                             "targetUrl = ?, startDate = ?, endDate = ?, description = ?, resolution = ?, "
                             "localAdImageUrl = ?, locationid = ? where adId = ?",
                             {info->version, info->imageUrl, info->type, info->duration, info->targetUrl,
                              info->startDate, info->endDate, info->description, info->resolution,
                              info->localAdImageUrl, info->locationid, info->adId});
        }
        // Values are matched to columns by position. A new column needs a place in the names, the
        // marks and the values here, in the update above and in fillBootAd.
        return zvdb::run(
            d,
            "insert into 'table_boot_ad' (adId, version, imageUrl, type, duration, targetUrl, startDate, "
            "endDate, description, resolution, localAdImageUrl, locationid) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {info->adId, info->version, info->imageUrl, info->type, info->duration, info->targetUrl, info->startDate,
             info->endDate, info->description, info->resolution, info->localAdImageUrl, info->locationid});
    });
}

std::vector<ZVBootAdInfoPtr> ZVDBUtil_BootAd::queryBootAdInfoList(ZVDBUtil& self) {
    auto list = self.withDb([&](db::Database& d) {
        return zvdb::queryList<ZVBootAdInfo>(d, "select * from 'table_boot_ad'", {}, fillBootAd);
    });
    // Only the returned records change; the table keeps the path as it was saved.
    for (auto& ad : list) ad->localAdImageUrl = rebasedImagePath(ad->localAdImageUrl);
    return list;
}

bool ZVDBUtil_BootAd::queryBootAdNeedDownload(ZVDBUtil& self, const ZVBootAdInfoPtr& info) {
    if (!info) return false;
    // An empty optional means no row, while a row whose version is NULL gives "". Only the first
    // forces a download outright.
    auto stored = self.withDb([&](db::Database& d) -> std::optional<std::string> {
        auto st = d.prepare("select * from 'table_boot_ad' where adId = ?");
        st.bindAll({info->adId});
        if (!st.step()) return std::nullopt;
        return st.text("version").value_or("");
    });
    if (!stored) return true;
    auto storedTime = versionTime(*stored);
    auto givenTime = versionTime(info->version);
    // A version that is no time cannot be ordered; fetch again unless nothing changed.
    if (!storedTime || !givenTime) return *stored != info->version;
    // Strictly earlier: a stored time of 100 against a given 200 asks for a download, while 200
    // against 200 or 150 does not.
    return *storedTime < *givenTime;
}
