/*
 * Stores programme reminders per owner in table_live_remind and reads them back, with or without
 * those whose time has passed. Single saves, lists and pages share one save function, which looks
 * up the stored stamps and hands them to zvdb::mergeRecord together with the insert and remove
 * steps. The queries share one helper that binds the current owner and, when asked, filters by
 * time after the database work is done. Unlike favourite channels, saves here post no
 * notifications.
 */
#include "store/ZVDBUtil+LiveRemind.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "store/ZVDBUtilRows.h"

namespace {

// Text columns stay optional, so NULL survives the reading. The owner column is not copied into
// the record.
void fillRemind(const db::Statement& st, ZVLiveRemindInfo& r) {
    r.channelID = st.text("channelID");
    r.channelName = st.text("channelName");
    r.programId = st.text("programID");
    r.programName = st.text("programName");
    r.imageUrl = st.text("imageUrl");
    r.localModifyTime = ZVDBUtil::readStamp(st.text("localModifyTime"));
    r.serverModifyTime = ZVDBUtil::readStamp(st.text("serverModifyTime"));
    r.remindTime = st.text("remindTime");
    r.status = zvdb::integerColumn(st, "status");
}

// The SQL must have exactly one question mark, for the owner; status and stamp conditions are
// written into the text by the callers.
std::vector<ZVLiveRemindInfoPtr> query(ZVDBUtil& self, std::string_view sql, bool onlyAhead) {
    auto list = self.withDb([&](db::Database& d) {
        return zvdb::queryList<ZVLiveRemindInfo>(d, sql, {ZVDBUtil::currentOwner()}, fillRemind);
    });
    if (onlyAhead) {
        const double now = core::nowWall();
        // A reminder due exactly now has already fired.
        std::erase_if(list, [now](const ZVLiveRemindInfoPtr& r) {
            // remindTime is in milliseconds and the clock in seconds. "1700000005000" becomes
            // 1700000005.0, so it is kept while the clock shows 1700000004.9 and dropped at
            // 1700000005.0. A missing time is converted as "".
            return !(core::text::doubleValue(r->remindTime.value_or("")) / 1000.0 > now);
        });
    }
    return list;
}

// A reminder is identified by channel, programme and owner together, so one channel can hold
// several reminders. The lookup and the delete must use the same three columns, or a replaced
// reminder could leave its old row behind.
struct Statements {
    explicit Statements(db::Database& d)
        : lookUp(d,
                 "select serverModifyTime, localModifyTime from 'table_live_remind' "
                 "where channelID = ? and programID = ? and owner = ?"),
          insert(d,
                 "insert into 'table_live_remind' (channelID, channelName, programID, programName, imageUrl, "
                 "localModifyTime, serverModifyTime, remindTime, status, owner) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          remove(d, "delete from 'table_live_remind' where channelID = ? and programID = ? and owner = ?") {}
    zvdb::Reused lookUp, insert, remove;
};

// The merge rule for one record. False when a statement failed (logged).
bool save(Statements& s, const ZVLiveRemindInfo& info, const std::string& owner) {
    // The portal's reminder stamps are cut only above four characters.
    const std::string server = ZVDBUtil::storedStamp(info.serverModifyTime, 4);
    const std::string local = ZVDBUtil::storedStamp(info.localModifyTime);
    bool ok = true;
    // The two steps only run if mergeRecord calls them. Each runs its statement before combining
    // with `ok`, so one failure is remembered without stopping the next step.
    auto insert = [&] {
        ok = s.insert.run({db::borrow(info.channelID), db::borrow(info.channelName), db::borrow(info.programId),
                           db::borrow(info.programName), db::borrow(info.imageUrl), db::borrow(local),
                           db::borrow(server), db::borrow(info.remindTime), info.status, db::borrow(owner)}) &&
             ok;
    };
    auto remove = [&] {
        ok = s.remove.run({db::borrow(info.channelID), db::borrow(info.programId), db::borrow(owner)}) && ok;
    };
    // The lookup can clear `ok` too, so a failed read also makes save return false.
    auto row = s.lookUp.stamps({db::borrow(info.channelID), db::borrow(info.programId), db::borrow(owner)}, ok);
    // A record read back from the table unconfirmed is a change made here.
    zvdb::mergeRecord(row, info.serverModifyTime == "0000", server, local, info.status == -1, insert, remove);
    return ok;
}

}  // namespace

std::vector<ZVLiveRemindInfoPtr> ZVDBUtil_LiveRemind::queryLiveRemindInfoList(ZVDBUtil& self) {
    return query(self, "select * from 'table_live_remind' where status = 0 and owner = ?", true);
}

std::vector<ZVLiveRemindInfoPtr> ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(ZVDBUtil& self) {
    // The same rows as the query above, but past reminders stay in the list.
    return query(self, "select * from 'table_live_remind' where status = 0 and owner = ?", false);
}

std::vector<ZVLiveRemindInfoPtr> ZVDBUtil_LiveRemind::queryNewAddedLiveRemindInfoList(ZVDBUtil& self) {
    // Unconfirmed additions, limited to reminders still ahead: one that fell due before it was
    // confirmed is not returned.
    return query(self, "select * from 'table_live_remind' where serverModifyTime = 0 and status = 0 and owner = ?",
                 true);
}

std::vector<ZVLiveRemindInfoPtr> ZVDBUtil_LiveRemind::queryNewDeletedLiveRemindInfoList(ZVDBUtil& self) {
    // The time limit holds for deletions as well, so a deleted reminder whose time has passed is
    // not returned.
    return query(self, "select * from 'table_live_remind' where serverModifyTime = 0 and status = -1 and owner = ?",
                 true);
}

void ZVDBUtil_LiveRemind::saveLiveRemindInfo(ZVDBUtil& self, const ZVLiveRemindInfoPtr& info) {
    if (!info) return;
    const std::string owner = ZVDBUtil::currentOwner();
    self.withDb([&](db::Database& d) {
        Statements statements(d);
        // The result is dropped, as this call has no way to report a failure.
        save(statements, *info, owner);
    });
}

void ZVDBUtil_LiveRemind::saveLiveRemindInfoList(ZVDBUtil& self, const std::vector<ZVLiveRemindInfoPtr>& list) {
    // saveAll gets the same save function, so a record in a list follows the same merge rule as a
    // single one.
    zvdb::saveAll<Statements>(self, list, save);
}

std::vector<bool> ZVDBUtil_LiveRemind::saveLiveRemindInfoPages(
    ZVDBUtil& self, const std::vector<std::vector<ZVLiveRemindInfoPtr>>& pages) {
    // The false that save returns for a failed statement is what savePages has to go by when it
    // reports each page as kept or not.
    return zvdb::savePages<Statements>(self, pages, save);
}
