/*
 * Reads and writes the current owner's favourites. A save turns the record's two stamps into their
 * stored form, looks up the row with the same programme and owner, and hands both to
 * zvdb::mergeRecord with callbacks that insert or delete. The single, list and paged saves all
 * pass through the same save() and the same three statements, so one merge rule serves them. The
 * queries differ only in their where clause and fill their records through fillFavorite.
 */
#include "store/ZVDBUtil+VodFavorite.h"

#include "platform/core/Text.h"
#include "store/ZVDBUtilRows.h"

namespace {

void fillFavorite(const db::Statement& st, ZVVodFavoriteInfo& f) {
    f.programID = st.text("ProgramID");
    f.programName = st.text("ProgramName");
    f.actors = st.text("actors");
    // The rating has always been read back at single precision.
    f.rank = static_cast<double>(core::text::floatValue(st.text("rank").value_or("")));
    f.director = st.text("director");
    f.year = st.text("year");
    f.imageUrl = st.text("imageUrl");
    f.localModifyTime = ZVDBUtil::readStamp(st.text("localModifyTime"));
    f.serverModifyTime = ZVDBUtil::readStamp(st.text("serverModifyTime"));
    f.status = zvdb::integerColumn(st, "status");
    f.totalEpisode = zvdb::integerColumn(st, "totalEpisode");
}

// The owner is the one value bound, so sql must hold exactly one placeholder.
std::vector<ZVVodFavoriteInfoPtr> query(ZVDBUtil& self, std::string_view sql) {
    return self.withDb([&](db::Database& d) {
        return zvdb::queryList<ZVVodFavoriteInfo>(d, sql, {ZVDBUtil::currentOwner()}, fillFavorite);
    });
}

// The rating goes in with six decimals, so what is stored is what that
// numeral reads as; it is bound as that number.
db::Param rankParam(double rank) {
    // 8.1234567 goes in as 8.123457; NaN and the infinities go in as NULL.
    auto stored = ZVDBUtil::storedRating(rank);
    return stored ? db::Param(*stored) : db::Param(db::null);
}

// Kept together so that a run of records can share them. The look-up yields the server stamp first
// while the insert takes the local stamp first, so the order of bound values must follow each
// statement's own text.
struct Statements {
    explicit Statements(db::Database& d)
        : lookUp(
              d,
              "select serverModifyTime, localModifyTime from 'table_vod_favorite' where programID = ? and owner = ?"),
          insert(d,
                 "insert into 'table_vod_favorite' (ProgramID, ProgramName, actors, rank, director, year, "
                 "imageUrl, localModifyTime, serverModifyTime, status, totalEpisode, owner) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          remove(d, "delete from 'table_vod_favorite' where programID = ? and owner = ?") {}
    zvdb::Reused lookUp, insert, remove;
};

// The merge rule for one record. False when a statement failed (logged).
bool save(Statements& s, const ZVVodFavoriteInfo& info, const std::string& owner) {
    // "1700000000123" becomes "1700000000"; an absent stamp, "12" and "0000" all become "0", which
    // the merge call below takes as the mark of a local change.
    const std::string server = ZVDBUtil::storedStamp(info.serverModifyTime);
    const std::string local = ZVDBUtil::storedStamp(info.localModifyTime);
    bool ok = true;
    // The old ok stands to the right of &&, so the statement runs even after an earlier failure,
    // and that failure still shows in the result.
    auto insert = [&] {
        ok = s.insert.run({db::borrow(info.programID), db::borrow(info.programName), db::borrow(info.actors),
                           rankParam(info.rank), db::borrow(info.director), db::borrow(info.year),
                           db::borrow(info.imageUrl), db::borrow(local), db::borrow(server), info.status,
                           info.totalEpisode, db::borrow(owner)}) &&
             ok;
    };
    auto remove = [&] { ok = s.remove.run({db::borrow(info.programID), db::borrow(owner)}) && ok; };
    auto row = s.lookUp.stamps({db::borrow(info.programID), db::borrow(owner)}, ok);
    zvdb::mergeRecord(row, server == "0", server, local, info.status == -1, insert, remove);
    return ok;
}

}  // namespace

std::vector<ZVVodFavoriteInfoPtr> ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(ZVDBUtil& self) {
    return query(self, "select * from 'table_vod_favorite' where status = 0 and owner = ?");
}

std::vector<ZVVodFavoriteInfoPtr> ZVDBUtil_VodFavorite::queryNewAddedVodFavoriteInfoList(ZVDBUtil& self) {
    // The column has text affinity, so SQLite compares it with '0' as text, exactly what
    // storedStamp writes for a record without a usable server stamp.
    return query(self, "select * from 'table_vod_favorite' where serverModifyTime = 0 and status = 0 and owner = ?");
}

std::vector<ZVVodFavoriteInfoPtr> ZVDBUtil_VodFavorite::queryNewDeletedVodFavoriteInfoList(ZVDBUtil& self) {
    return query(self, "select * from 'table_vod_favorite' where serverModifyTime = 0 and status = -1 and owner = ?");
}

void ZVDBUtil_VodFavorite::saveVodFavoriteInfo(ZVDBUtil& self, const ZVVodFavoriteInfoPtr& info) {
    if (!info) return;
    const std::string owner = ZVDBUtil::currentOwner();
    self.withDb([&](db::Database& d) {
        Statements statements(d);
        save(statements, *info, owner);
    });
}

void ZVDBUtil_VodFavorite::saveVodFavoriteInfoList(ZVDBUtil& self, const std::vector<ZVVodFavoriteInfoPtr>& list) {
    zvdb::saveAll<Statements>(self, list, save);
}

std::vector<bool> ZVDBUtil_VodFavorite::saveVodFavoriteInfoPages(
    ZVDBUtil& self, const std::vector<std::vector<ZVVodFavoriteInfoPtr>>& pages) {
    return zvdb::savePages<Statements>(self, pages, save);
}
