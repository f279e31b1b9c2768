/*
 * Stores favourite channels per user in TableLiveCollect and settles whether an incoming record
 * replaces the stored one. Single saves and page saves go through the same save rule, which
 * compares stamps and returns an Outcome; the outcome is turned into a notification only after
 * withDb or the page transaction has finished. Deleting several channels at once skips that rule:
 * it marks the rows with status -1 and server stamp "0", which is what the query for new deletions
 * looks for. A separate call removes rows outright.
 */
#include "store/ZVDBUtil+LiveCollect.h"

#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "store/ZVDBUtilRows.h"

namespace {

// A statement that keeps failing (a locked file, a full disk) is given up
// after this many tries rather than retried forever.
constexpr int kMaxAttempts = 3;

// Text columns stay optional here, so NULL survives the reading. The userName column is not copied
// into the record, as the queries already filter by it.
void fillCollect(const db::Statement& st, ZVLiveCollectInfo& c) {
    c.channelID = st.text("channelId");
    c.channelName = st.text("channelName");
    c.imageUrl = st.text("imageUrl");
    c.localModifyTime = ZVDBUtil::readStamp(st.text("localModifyTime"));
    c.serverModifyTime = ZVDBUtil::readStamp(st.text("serverModifyTime"));
    c.status = zvdb::integerColumn(st, "status");
}

// The parameters must be in the order of the question marks in the SQL, which differs between the
// callers below.
std::vector<ZVLiveCollectInfoPtr> query(ZVDBUtil& self, std::string_view sql, std::vector<db::Param> params) {
    return self.withDb(
        [&](db::Database& d) { return zvdb::queryList<ZVLiveCollectInfo>(d, sql, params, fillCollect); });
}

// Inserted also covers a row written with status -1, a deletion kept as a marker. RemovedForGood
// means the old row was deleted and nothing was put in its place.
enum class Outcome { Unchanged, Inserted, InsertFailed, RemovedForGood };

// The three statements of the save rule, tied to one connection and reused for each record of a
// list. A row is identified by channelId and userName together, so two users can hold the same
// channel.
struct Statements {
    explicit Statements(db::Database& d)
        : lookUp(
              d,
              "select serverModifyTime, localModifyTime from 'TableLiveCollect' where channelId = ? and userName = ?"),
          insert(d,
                 "insert into 'TableLiveCollect' (channelId, channelName, imageUrl, localModifyTime, "
                 "serverModifyTime, status, userName) values (?, ?, ?, ?, ?, ?, ?)"),
          remove(d, "delete from 'TableLiveCollect' where channelId = ? and userName = ?") {}
    zvdb::Reused lookUp, insert, remove;
};

// The favourite-channel save rule. Runs under the connection's lock; the
// caller posts notifications after the lock is released. A failed statement
// (logged) clears `ok`.
Outcome save(Statements& s, const ZVLiveCollectInfo& info, const std::string& owner, bool& ok) {
    const std::string server = ZVDBUtil::storedStamp(info.serverModifyTime, 4);
    const std::string local = ZVDBUtil::storedStamp(info.localModifyTime);
    // Status is bound as text, as it is in the queries of this file.
    auto insert = [&] {
        bool inserted =
            s.insert.run({db::borrow(info.channelID), db::borrow(info.channelName), db::borrow(info.imageUrl),
                          db::borrow(local), db::borrow(server), std::to_string(info.status), db::borrow(owner)});
        // The statement has run before `ok` is combined, so an earlier failure never skips it, and
        // a later success cannot hide that failure.
        ok = inserted && ok;
        return inserted ? Outcome::Inserted : Outcome::InsertFailed;
    };
    auto remove = [&] { ok = s.remove.run({db::borrow(info.channelID), db::borrow(owner)}) && ok; };
    auto row = s.lookUp.stamps({db::borrow(info.channelID), db::borrow(owner)}, ok);
    // With no stored row the record is inserted whatever its stamps or status, even when it is a
    // deletion.
    if (!row) return insert();
    // A server stamp of exactly "0" marks a change the server has not confirmed. It replaces the
    // row without any comparison of stamps.
    if (info.serverModifyTime == "0") {
        remove();
        return insert();
    }
    // The local stamp is tested before the server stamp, and the order matters for deletions. A
    // record with status -1 that is later on both stamps is written back here as a marker, whereas
    // one later only on the server stamp has its row dropped below.
    if (ZVDBUtil::isLaterStamp(local, row->local)) {
        remove();
        return insert();
    }
    // Example: stored local 100 and server 50, incoming local 100 and server 60. With status 0 the
    // row is replaced; with status -1 it is removed and not inserted again.
    if (ZVDBUtil::isLaterStamp(server, row->server)) {
        remove();
        if (info.status == -1) return Outcome::RemovedForGood;
        return insert();
    }
    return Outcome::Unchanged;
}

// Returns the outcome out of withDb, so that a caller can post it once the lock is released. The
// statements are prepared for this one record.
Outcome saveOne(ZVDBUtil& self, const ZVLiveCollectInfo& info, const std::string& owner) {
    return self.withDb([&](db::Database& d) {
        Statements statements(d);
        bool ok = true;
        return save(statements, info, owner, ok);
    });
}

void postOutcome(Outcome outcome, const ZVLiveCollectInfo& info, const std::string& owner);

void postChannel(const char* name, const ZVLiveCollectInfo& info, const std::string& owner) {
    core::NotificationCenter::defaultCenter().post(
        name, {}, core::UserInfo{{"channelId", info.channelID.value_or("")}, {"userName", owner}});
}

void postOutcome(Outcome outcome, const ZVLiveCollectInfo& info, const std::string& owner) {
    switch (outcome) {
    case Outcome::Inserted:
        // A freshly inserted row with status -1 records a cancellation, so it is announced as one.
        postChannel(
            info.status == -1 ? ZVDBUtil_LiveCollect::kNotiCancelChannelSave : ZVDBUtil_LiveCollect::kNotiChannelSaved,
            info, owner);
        break;
    case Outcome::RemovedForGood: postChannel(ZVDBUtil_LiveCollect::kNotiCancelChannelSave, info, owner); break;
    case Outcome::InsertFailed:
    case Outcome::Unchanged: break;
    }
}

// "?, ?, ?" for n values.
std::string placeholders(size_t n) {
    // Zero values give "", which would leave "in ()" in the SQL; both callers return early on an
    // empty list.
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

// Tries follow each other without a pause, inside the caller's withDb. Repeating is harmless
// because the update sets fixed values and the delete names fixed identifiers.
bool runWithRetries(db::Database& d, const std::string& sql, const std::vector<db::Param>& params) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (zvdb::run(d, sql, params)) return true;
    }
    return false;
}

}  // namespace

void ZVDBUtil_LiveCollect::saveLiveCollectInfo(ZVDBUtil& self, const ZVLiveCollectInfoPtr& info) {
    if (!info) return;
    const std::string owner = ZVDBUtil::currentOwner();
    postOutcome(saveOne(self, *info, owner), *info, owner);
}

bool ZVDBUtil_LiveCollect::updateLiveCollectInfo(ZVDBUtil& self, const ZVLiveCollectInfoPtr& info) {
    if (!info) return true;
    return saveOne(self, *info, ZVDBUtil::currentOwner()) != Outcome::InsertFailed;
}

void ZVDBUtil_LiveCollect::saveLiveCollectInfoList(ZVDBUtil& self, const std::vector<ZVLiveCollectInfoPtr>& list) {
    // The list becomes a single page, so it is kept or rolled back as a whole.
    saveLiveCollectInfoPages(self, {list});
}

std::vector<bool> ZVDBUtil_LiveCollect::saveLiveCollectInfoPages(
    ZVDBUtil& self, const std::vector<std::vector<ZVLiveCollectInfoPtr>>& pages) {
    // What each record's save would announce, by page, posted only once the
    // transaction is committed and the lock is released; a page rolled back
    // announces nothing.
    std::vector<std::vector<std::pair<Outcome, const ZVLiveCollectInfo*>>> outcomes(pages.size());
    // Records are saved in page order, so the page of each is found by
    // searching on from the previous one.
    size_t page = 0, next = 0;
    // Finds a record by address, not by content, so it needs references to the very objects in
    // `pages`, in page order. With pages {A, B} and {C}, A and B give 0, then the search runs off
    // the first page and C gives 1. Null entries and empty pages are passed over.
    auto pageOf = [&](const ZVLiveCollectInfo& info) {
        for (; page < pages.size(); ++page, next = 0) {
            for (; next < pages[page].size(); ++next) {
                if (pages[page][next].get() == &info) {
                    // Stepping past the match lets a record listed twice be found at its second
                    // place the next time.
                    ++next;
                    return page;
                }
            }
        }
        // Not found: the caller below then records no announcement.
        return pages.size();
    };
    std::string owner;
    std::vector<bool> kept = zvdb::savePages<Statements>(
        self, pages, [&](Statements& statements, const ZVLiveCollectInfo& info, const std::string& listOwner) {
            // Notifications then carry the same owner the rows were saved under. It stays empty
            // only when no record was saved, and then there is nothing to post.
            owner = listOwner;
            const size_t at = pageOf(info);
            bool ok = true;
            Outcome outcome = save(statements, info, listOwner, ok);
            if (at < pages.size() && (outcome == Outcome::Inserted || outcome == Outcome::RemovedForGood))
                outcomes[at].emplace_back(outcome, &info);
            return ok;
        });
    // The stored pointers are still valid here because `pages` holds the records for the whole
    // call.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!kept[i]) continue;
        for (const auto& [outcome, info] : outcomes[i]) postOutcome(outcome, *info, owner);
    }
    return kept;
}

std::vector<ZVLiveCollectInfoPtr> ZVDBUtil_LiveCollect::queryChannelCollection(ZVDBUtil& self) {
    return query(self,
                 "select * from 'TableLiveCollect' where userName = ? and status = ? order by localModifyTime desc",
                 {ZVDBUtil::currentOwner(), "0"});
}

std::vector<ZVLiveCollectInfoPtr> ZVDBUtil_LiveCollect::queryNewAddedLiveCollectInfoList(ZVDBUtil& self) {
    // Status "0" here and "-1" in the next query split the unconfirmed rows into additions and
    // deletions.
    return query(self, "select * from 'TableLiveCollect' where serverModifyTime = ? and status = ? and userName = ?",
                 {"0", "0", ZVDBUtil::currentOwner()});
}

std::vector<ZVLiveCollectInfoPtr> ZVDBUtil_LiveCollect::queryNewDeletedLiveCollectInfoList(ZVDBUtil& self) {
    return query(self, "select * from 'TableLiveCollect' where serverModifyTime = ? and status = ? and userName = ?",
                 {"0", "-1", ZVDBUtil::currentOwner()});
}

bool ZVDBUtil_LiveCollect::deleteMultipleChannelCollection(ZVDBUtil& self,
                                                           const std::vector<ZVLiveCollectInfoPtr>& list) {
    // Null entries are dropped first, so that the question marks, the bound identifiers and the
    // announced ones all have the same count.
    std::vector<ZVLiveCollectInfoPtr> records;
    for (const auto& info : list) {
        if (info) records.push_back(info);
    }
    if (records.empty()) return true;

    // status, server stamp, local stamp, the identifiers, the owner.
    std::vector<db::Param> params{"-1", "0", ZVDBUtil::storedStamp(records.front()->localModifyTime)};
    std::vector<std::string> ids;
    for (const auto& info : records) {
        params.emplace_back(info->channelID);
        ids.push_back(info->channelID.value_or(""));
    }
    // The owner goes last, after the identifiers, because its question mark closes the statement.
    params.emplace_back(ZVDBUtil::currentOwner());
    const std::string sql =
        "update 'TableLiveCollect' set status = ?, serverModifyTime = ?, localModifyTime = ? where channelId in (" +
        placeholders(records.size()) + ") and userName = ?";
    self.withDb([&](db::Database& d) { runWithRetries(d, sql, params); });

    // The identifiers are captured by value, since the block runs half a second after this
    // function has returned. A record without an identifier is announced as "".
    core::dispatch::after(0.5, core::dispatch::main(), [ids] {
        core::NotificationCenter::defaultCenter().post(kNotiMultipleCancelChannelSave, ids);
    });
    return true;
}

bool ZVDBUtil_LiveCollect::deleteChannelCollectLocalRecordList(ZVDBUtil& self,
                                                               const std::vector<std::string>& channelIds) {
    if (channelIds.empty()) return true;
    // Identifiers first, owner last, as in the SQL. These rows are really deleted rather than
    // marked, and no notification is posted.
    std::vector<db::Param> params(channelIds.begin(), channelIds.end());
    params.emplace_back(ZVDBUtil::currentOwner());
    const std::string sql =
        "delete from 'TableLiveCollect' where channelId in (" + placeholders(channelIds.size()) + ") and userName = ?";
    self.withDb([&](db::Database& d) { runWithRetries(d, sql, params); });
    return true;
}
