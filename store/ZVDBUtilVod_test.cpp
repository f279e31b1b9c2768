/*
 * Runs favourite and history records through the save and query calls and checks both the records
 * that come back and the raw rows underneath. The server stamp steers the outcome: zero marks a
 * local change not yet confirmed, a real one marks a portal record, which must be newer in one of
 * its stamps to replace the row. Stamps go in as millisecond text, lie in the table as seconds and
 * come back with three zeros added. Rows belong to whoever is logged in when they are saved, so
 * the order of login, logout and save matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/Text.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/testing/StoreTestFixture.h"

namespace {

// The stamps are optional so that a test can pass an absent one as well as an empty one. Status 0
// is a live record and -1 a deletion.
ZVVodFavoriteInfoPtr favorite(const std::string& id, std::optional<std::string> server,
                              std::optional<std::string> local, long long status = 0, const std::string& name = "n") {
    auto f = std::make_shared<ZVVodFavoriteInfo>();
    f->programID = id;
    f->programName = name;
    f->serverModifyTime = std::move(server);
    f->localModifyTime = std::move(local);
    f->status = status;
    return f;
}

ZVVodHistoryInfoPtr history(const std::string& id, const std::string& episode, long long position,
                            const std::string& local, const std::string& server = "0") {
    auto h = std::make_shared<ZVVodHistoryInfo>();
    h->programID = id;
    h->episodeID = episode;
    h->titleName = "第" + episode + "集";
    h->lastPosition = position;
    h->localModifyTime = local;
    h->serverModifyTime = server;
    return h;
}

// The three lists split the current owner's rows: present() has those not deleted, added() the
// unconfirmed ones among them, deleted() the deletions still to be pushed. A row can be in none of
// them, so stored() reads the table itself, with no owner filter and no conversion of stamps.
class VodTablesTest : public StoreTest {
protected:
    std::vector<ZVVodFavoriteInfoPtr> present() { return ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*dbu_); }
    std::vector<ZVVodFavoriteInfoPtr> added() { return ZVDBUtil_VodFavorite::queryNewAddedVodFavoriteInfoList(*dbu_); }
    std::vector<ZVVodFavoriteInfoPtr> deleted() {
        return ZVDBUtil_VodFavorite::queryNewDeletedVodFavoriteInfoList(*dbu_);
    }
    void save(const ZVVodFavoriteInfoPtr& f) { ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, f); }
    std::vector<Row> stored() { return rows("select * from 'table_vod_favorite'"); }
};

TEST_F(VodTablesTest, ARecordBuiltHereHasServerStampZeroAndReadsBackAsFourZeros) {
    auto fresh = std::make_shared<ZVVodFavoriteInfo>();
    EXPECT_EQ(fresh->status, 0);
    EXPECT_EQ(fresh->totalEpisode, 0);
    EXPECT_EQ(std::make_shared<ZVVodHistoryInfo>()->lastPosition, 0);

    save(favorite("p", "0", "1700000000000"));
    auto list = added();
    ASSERT_EQ(list.size(), 1u);
    // Reading adds three zeros to whatever is stored, so 0 comes back as 0000. Saving cuts the
    // last three characters again, which gives 0 and keeps the record a local change.
    EXPECT_EQ(list[0]->serverModifyTime, "0000");
    EXPECT_EQ(list[0]->localModifyTime, "1700000000000");
    EXPECT_EQ(stored()[0]["serverModifyTime"], "0");
    EXPECT_EQ(stored()[0]["localModifyTime"], "1700000000");
}

TEST_F(VodTablesTest, LocalChangesAlwaysReplaceTheRow) {
    save(favorite("p", "0", "1700000005000", 0, "first"));
    save(favorite("p", "0", "1700000001000", 0, "second"));  // even with an older local stamp
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(present()[0]->programName, "second");

    // A record read back and saved again is a local change too.
    auto back = present()[0];
    back->programName = "third";
    // The read gave this record the server stamp 0000, which is stored as 0 again, so no stamps
    // are compared.
    save(back);
    EXPECT_EQ(present()[0]->programName, "third");

    // A local deletion stays as an unconfirmed row until it is pushed.
    auto gone = present()[0];
    gone->status = -1;
    save(gone);
    EXPECT_TRUE(present().empty());
    EXPECT_TRUE(added().empty());
    ASSERT_EQ(deleted().size(), 1u);
    EXPECT_EQ(deleted()[0]->programID, "p");
}

// The row starts with both stamps at 1700000000 seconds. One later stamp is enough for the portal
// record to win: server 1700000009 replaces the row although the local stamp is only 1600000000.
// Equal stamps do not count as newer. A winning record with status -1 removes the row instead of
// rewriting it.
TEST_F(VodTablesTest, PortalRecordsReplaceTheRowOnlyWhenAStampIsNewer) {
    struct Case {
        const char* what;
        std::string server, local;
        long long status;
        bool replaced;  // the row now holds the portal's name
        size_t rowsLeft;
    } cases[] = {
        {"neither newer", "1700000000000", "1700000000000", 0, false, 1},
        {"both older", "1600000000000", "1600000000000", 0, false, 1},
        {"same server, newer local", "1700000000000", "1700000009000", 0, true, 1},
        {"newer server, older local", "1700000009000", "1600000000000", 0, true, 1},
        {"newer server, deleted on the portal", "1700000009000", "1700000000000", -1, false, 0},
        {"deleted on the portal but not newer", "1700000000000", "1700000000000", -1, false, 1},
    };
    for (const auto& c : cases) {
        dbu_->withDb([](db::Database& d) { d.execute("delete from 'table_vod_favorite'"); });
        save(favorite("p", "1700000000000", "1700000000000", 0, "row"));
        save(favorite("p", c.server, c.local, c.status, "portal"));
        auto all = stored();
        ASSERT_EQ(all.size(), c.rowsLeft) << c.what;
        if (c.rowsLeft) {
            EXPECT_EQ(all[0]["ProgramName"], c.replaced ? "portal" : "row") << c.what;
        }
    }
}

TEST_F(VodTablesTest, StampsCompareAsNumbersWhateverTheirLength) {
    // "999999999" sorts after "1700000000" as text but is the older stamp: the
    // portal's copy must not replace the newer row.
    save(favorite("p", "1700000000000", "1700000000000", 0, "row"));
    save(favorite("p", "999999999000", "1000", 0, "portal"));
    EXPECT_EQ(present()[0]->programName, "row");
    save(favorite("p", "1700000001000", "1000", 0, "newer"));
    EXPECT_EQ(present()[0]->programName, "newer");
}

// With no row to compare against, the record is inserted despite its status. present() and added()
// leave it out because it is a deletion, deleted() because its server stamp is not 0: the portal
// already knows, so nothing has to be pushed.
TEST_F(VodTablesTest, APortalDeletionWithoutARowIsKeptButListedNowhere) {
    save(favorite("p", "1700000000000", "1700000000000", -1));
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(present().empty());
    EXPECT_TRUE(added().empty());
    EXPECT_TRUE(deleted().empty());
}

TEST_F(VodTablesTest, ShortOrMissingStampsAreStoredAsZero) {
    const std::optional<std::string> stamps[] = {std::nullopt, "", "1", "123"};
    int i = 0;
    for (const auto& s : stamps) {
        save(favorite("p" + std::to_string(i++), s, s));
    }
    for (const auto& row : stored()) {
        EXPECT_EQ(row.at("serverModifyTime"), "0");
        EXPECT_EQ(row.at("localModifyTime"), "0");
    }
    // A zero server stamp means unconfirmed, so all four ids count as new.
    EXPECT_EQ(added().size(), 4u);
}

// The rating is rounded before it is stored, 1.23456789 becoming 1.234568. The text column then
// writes the number without padding zeros but with a decimal point, so 0 ends up as 0.0.
TEST_F(VodTablesTest, RatingIsStoredAsItsSixDecimalNumeralAndReadAtSinglePrecision) {
    struct Case {
        double rank;
        std::string storedText;  // what the text column ends up holding
    } cases[] = {{7.5, "7.5"}, {8.7, "8.7"}, {1.23456789, "1.234568"}, {0, "0.0"}};
    for (const auto& c : cases) {
        dbu_->withDb([](db::Database& d) { d.execute("delete from 'table_vod_favorite'"); });
        auto f = favorite("p", "0", "1700000000000");
        f->rank = c.rank;
        save(f);
        // The same value as a numeral with six decimals in a literal, the way
        // earlier versions wrote it, lands as the same text.
        auto literal = rows("select cast(" + core::text::formatNumberC(c.rank, 6) + " as text) as t")[0]["t"];
        EXPECT_EQ(stored()[0]["rank"], literal) << c.rank;
        EXPECT_EQ(stored()[0]["rank"], c.storedText) << c.rank;
        // Reading narrows to float and widens again: 8.7 comes back as about 8.6999998, so a
        // comparison with the plain double would fail.
        EXPECT_EQ(present()[0]->rank, static_cast<double>(static_cast<float>(std::stod(c.storedText)))) << c.rank;
    }
    EXPECT_NE(present()[0]->rank, 8.7 + 1e-7);
}

// The owner comes from the login state at the time of the call, for queries as well as saves. The
// three rows at the end are two for alice and one for the free user.
TEST_F(VodTablesTest, EachOwnerSeesOnlyTheirOwnRows) {
    save(favorite("free", "0", "1700000000000"));
    ZVDBUtil_VodHistory::saveVodHistoryInfo(*dbu_, history("free", "e1", 10, "1700000000000"));
    login("alice");
    EXPECT_TRUE(present().empty());
    EXPECT_TRUE(added().empty());
    EXPECT_TRUE(ZVDBUtil_VodHistory::queryVodHistoryInfoList(*dbu_).empty());
    save(favorite("alice's", "0", "1700000000000"));
    // The same programme for two owners is two rows.
    save(favorite("free", "0", "1700000000000"));
    EXPECT_EQ(present().size(), 2u);
    logout();
    ASSERT_EQ(present().size(), 1u);
    EXPECT_EQ(present()[0]->programID, "free");
    EXPECT_EQ(stored().size(), 3u);
}

TEST_F(VodTablesTest, HistoryKeepsOneRowPerProgrammeNewestFirst) {
    auto& self = *dbu_;
    ZVDBUtil_VodHistory::saveVodHistoryInfo(self, history("a", "e1", 120, "1700000001000"));
    ZVDBUtil_VodHistory::saveVodHistoryInfo(self, history("b", "e1", -1, "1700000003000"));
    ZVDBUtil_VodHistory::saveVodHistoryInfo(self, history("a", "e2", 30, "1700000002000"));
    ZVDBUtil_VodHistory::saveVodHistoryInfoList(self, {nullptr, history("c", "e9", 5, "1700000000000")});

    auto list = ZVDBUtil_VodHistory::queryVodHistoryInfoList(self);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->programID, "b");
    EXPECT_EQ(list[0]->lastPosition, -1);
    EXPECT_EQ(list[1]->programID, "a");
    EXPECT_EQ(list[1]->episodeID, "e2");
    EXPECT_EQ(list[1]->titleName, "第e2集");
    EXPECT_EQ(list[1]->lastPosition, 30);
    EXPECT_EQ(list[2]->programID, "c");
    EXPECT_EQ(ZVDBUtil_VodHistory::queryNewAddedVodHistoryInfoList(self).size(), 3u);

    // A portal entry that is newer replaces ours and is confirmed; its deletion removes it.
    ZVDBUtil_VodHistory::saveVodHistoryInfo(self, history("c", "e9", 7, "1700000000000", "1700000100000"));
    EXPECT_EQ(ZVDBUtil_VodHistory::queryNewAddedVodHistoryInfoList(self).size(), 2u);
    auto del = history("a", "e2", 30, "1700000002000");
    // The server stamp is the default 0, so this is a local deletion: the row of a stays with
    // status -1 to be pushed, while the visible list shrinks to b and c.
    del->status = -1;
    ZVDBUtil_VodHistory::saveVodHistoryInfo(self, del);
    ASSERT_EQ(ZVDBUtil_VodHistory::queryNewDeletedVodHistoryInfoList(self).size(), 1u);
    EXPECT_EQ(ZVDBUtil_VodHistory::queryVodHistoryInfoList(self).size(), 2u);
}

// The one-character stamps are all stored as 0, so it is the position in the list that makes last
// replace first. Null elements are skipped.
TEST_F(VodTablesTest, SavingAListSavesEveryElementInOrder) {
    ZVDBUtil_VodFavorite::saveVodFavoriteInfoList(*dbu_, {favorite("p", "0", "1", 0, "first"), nullptr,
                                                          favorite("p", "0", "2", 0, "last"), favorite("q", "0", "3")});
    auto list = present();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->programName, "last");
    ZVDBUtil_VodFavorite::saveVodFavoriteInfoList(*dbu_, {});
    EXPECT_EQ(present().size(), 2u);
}

// A list is saved as one unit. A trigger refuses one id in the middle of it, first with no
// transaction open and then inside one that the caller owns.
TEST_F(VodTablesTest, AListWithAFailingRowIsUndoneWholeAndLoggedAndTheNextListIsSaved) {
    struct Kind {
        const char* table;
        std::function<void(const std::vector<std::string>&, const std::string&)> saveList;  // ids, local stamp
    } kinds[] = {
        {"table_vod_favorite",
         [&](const std::vector<std::string>& ids, const std::string& local) {
             std::vector<ZVVodFavoriteInfoPtr> list;
             for (const auto& id : ids) list.push_back(favorite(id, "0", local, 0, local));
             ZVDBUtil_VodFavorite::saveVodFavoriteInfoList(*dbu_, list);
         }},
        {"table_vod_history",
         [&](const std::vector<std::string>& ids, const std::string& local) {
             std::vector<ZVVodHistoryInfoPtr> list;
             for (const auto& id : ids) list.push_back(history(id, local, 1, local));
             ZVDBUtil_VodHistory::saveVodHistoryInfoList(*dbu_, list);
         }},
    };
    for (const auto& k : kinds) {
        const std::string table = k.table;
        auto names = [&] {
            std::vector<std::string> out;
            for (auto& row : rows("select ProgramID from '" + table + "' order by ProgramID"))
                out.push_back(*row["ProgramID"]);
            return out;
        };
        k.saveList({"kept"}, "1000");
        dbu_->withDb([&](db::Database& d) {
            // raise(abort) takes back just the failing statement and leaves an open transaction
            // alive, so the rows saved before it vanish only if the list save undoes them itself.
            // A failed ASSERT in here leaves the lambda, not the test.
            ASSERT_TRUE(d.execute("create trigger 'refuse' before insert on '" + table +
                                  "' when new.ProgramID = 'bad' begin select raise(abort, 'refused'); end"));
        });
        const size_t before = logs().size();
        // "kept" is replaced before the failing row and must come back as it was.
        k.saveList({"a", "kept", "bad", "c"}, "2000");
        EXPECT_EQ(names(), std::vector<std::string>{"kept"}) << table;
        EXPECT_EQ(rows("select localModifyTime from '" + table + "'")[0]["localModifyTime"], "1") << table;
        auto lines = logs();
        // One reported error is two lines, so the failing insert must be the only thing logged.
        ASSERT_EQ(lines.size(), before + 2) << table;
        EXPECT_EQ(lines[before].rfind("Before Line ", 0), 0u);
        EXPECT_EQ(lines[before + 1], "Error Message = refused");

        // Inside a transaction of the caller only the list is undone.
        dbu_->withDb([&](db::Database& d) {
            ASSERT_TRUE(d.beginTransaction());
            ASSERT_TRUE(d.execute("delete from '" + table + "'"));
            // Undoing the caller's whole transaction would bring kept back, and undoing just the
            // failing row would leave x. The table found empty after the commit rules out both.
            k.saveList({"x", "bad"}, "3000");
            EXPECT_TRUE(d.inTransaction());
            ASSERT_TRUE(d.commit());
        });
        EXPECT_TRUE(names().empty()) << table;

        // Trigger names are unique within a database, so this one has to go before the next table
        // creates its own.
        dbu_->withDb([](db::Database& d) { ASSERT_TRUE(d.execute("drop trigger 'refuse'")); });
        k.saveList({"b", "a", "b"}, "4000");
        EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"})) << table;
        EXPECT_FALSE(dbu_->withDb([](db::Database& d) { return d.inTransaction(); }));
    }
}

// The address in the middle changes from run to run, so the start and the end of the text are
// checked separately.
TEST_F(VodTablesTest, DescriptionNamesTheProgramme) {
    auto f = favorite("p42", "0", "0");
    f->totalEpisode = 12;
    auto text = f->description();
    EXPECT_EQ(text.rfind("<ZVVodFavoriteInfo: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", ID: p42, totalEpisode: 12>"), std::string::npos) << text;
}

}  // namespace
