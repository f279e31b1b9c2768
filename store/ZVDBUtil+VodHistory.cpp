/*
 * Stores and lists the current owner's play history. Writing follows one path: save() converts the
 * stamps, finds the programme's row and lets zvdb::mergeRecord choose between the insert and
 * remove callbacks, whether the record came alone, in a list or in a page. Reading selects rows by
 * status and server stamp, and the main list is then sorted in memory because the text stamps need
 * a numeric comparison.
 */
#include "store/ZVDBUtil+VodHistory.h"

#include <algorithm>

#include "store/ZVDBUtilRows.h"

namespace {

void fillHistory(const db::Statement& st, ZVVodHistoryInfo& h) {
    h.programID = st.text("ProgramID");
    h.programName = st.text("ProgramName");
    h.episodeID = st.text("episodeID");
    h.titleName = st.text("titleName");
    h.imageUrl = st.text("imageUrl");
    h.lastPosition = zvdb::integerColumn(st, "lastPosition");
    // Stored stamps are whole seconds, so "1700000000" reaches the record as "1700000000000"; the
    // original milliseconds are not kept.
    h.localModifyTime = ZVDBUtil::readStamp(st.text("localModifyTime"));
    h.serverModifyTime = ZVDBUtil::readStamp(st.text("serverModifyTime"));
    h.status = zvdb::integerColumn(st, "status");
}

std::vector<ZVVodHistoryInfoPtr> query(ZVDBUtil& self, std::string_view sql) {
    return self.withDb([&](db::Database& d) {
        return zvdb::queryList<ZVVodHistoryInfo>(d, sql, {ZVDBUtil::currentOwner()}, fillHistory);
    });
}

struct Statements {
    explicit Statements(db::Database& d)
        : lookUp(d,
                 "select serverModifyTime, localModifyTime from 'table_vod_history' where programID = ? and owner = ?"),
          insert(d,
                 "insert into 'table_vod_history' (ProgramID, ProgramName, episodeID, titleName, imageUrl, "
                 "lastPosition, localModifyTime, serverModifyTime, status, owner) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          remove(d, "delete from 'table_vod_history' where programID = ? and owner = ?") {}
    zvdb::Reused lookUp, insert, remove;
};

// The merge rule for one record. False when a statement failed (logged).
bool save(Statements& s, const ZVVodHistoryInfo& info, const std::string& owner) {
    const std::string server = ZVDBUtil::storedStamp(info.serverModifyTime);
    const std::string local = ZVDBUtil::storedStamp(info.localModifyTime);
    bool ok = true;
    auto insert = [&] {
        ok = s.insert.run({db::borrow(info.programID), db::borrow(info.programName), db::borrow(info.episodeID),
                           db::borrow(info.titleName), db::borrow(info.imageUrl), info.lastPosition, db::borrow(local),
                           db::borrow(server), info.status, db::borrow(owner)}) &&
             ok;
    };
    // The key leaves out the episode: deleting by programme and owner clears the programme's entry
    // whichever episode it names, making room for the new one.
    auto remove = [&] { ok = s.remove.run({db::borrow(info.programID), db::borrow(owner)}) && ok; };
    auto row = s.lookUp.stamps({db::borrow(info.programID), db::borrow(owner)}, ok);
    // Status -1 with server stamp "0" is a deletion made locally, which
    // queryNewDeletedVodHistoryInfoList looks for; with a real server stamp it is the portal's
    // deletion.
    zvdb::mergeRecord(row, server == "0", server, local, info.status == -1, insert, remove);
    return ok;
}

}  // namespace

std::vector<ZVVodHistoryInfoPtr> ZVDBUtil_VodHistory::queryVodHistoryInfoList(ZVDBUtil& self) {
    auto list = query(self, "select * from 'table_vod_history' where status = 0 and owner = ?");
    // Newest first, by the same stamp order as every other comparison of the store.
    std::stable_sort(list.begin(), list.end(), [](const ZVVodHistoryInfoPtr& a, const ZVVodHistoryInfoPtr& b) {
        // An absent stamp counts as "" and sorts last. Entries with equal stamps are neither later
        // than the other, so the stable sort leaves them in the database's order.
        return ZVDBUtil::isLaterStamp(a->localModifyTime.value_or(""), b->localModifyTime.value_or(""));
    });
    return list;
}

std::vector<ZVVodHistoryInfoPtr> ZVDBUtil_VodHistory::queryNewAddedVodHistoryInfoList(ZVDBUtil& self) {
    return query(self, "select * from 'table_vod_history' where serverModifyTime = 0 and status = 0 and owner = ?");
}

std::vector<ZVVodHistoryInfoPtr> ZVDBUtil_VodHistory::queryNewDeletedVodHistoryInfoList(ZVDBUtil& self) {
    return query(self, "select * from 'table_vod_history' where serverModifyTime = 0 and status = -1 and owner = ?");
}

void ZVDBUtil_VodHistory::saveVodHistoryInfo(ZVDBUtil& self, const ZVVodHistoryInfoPtr& info) {
    if (!info) return;
    // Taken once, so the look-up, delete and insert of this save agree on the owner even if the
    // login changes meanwhile.
    const std::string owner = ZVDBUtil::currentOwner();
    self.withDb([&](db::Database& d) {
        Statements statements(d);
        save(statements, *info, owner);
    });
}

void ZVDBUtil_VodHistory::saveVodHistoryInfoList(ZVDBUtil& self, const std::vector<ZVVodHistoryInfoPtr>& list) {
    zvdb::saveAll<Statements>(self, list, save);
}

std::vector<bool> ZVDBUtil_VodHistory::saveVodHistoryInfoPages(
    ZVDBUtil& self, const std::vector<std::vector<ZVVodHistoryInfoPtr>>& pages) {
    return zvdb::savePages<Statements>(self, pages, save);
}
