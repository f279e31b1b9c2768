/*
 * Checks the live reminder and favourite channel tables through their save, list and delete
 * functions. A fixture builds records with chosen stamps, saves them for whoever is logged in and
 * collects the notifications that the channel functions post. The tests then compare the lists,
 * raw rows and notifications with the merge rules, in which a server stamp of zero marks a change
 * the server has not confirmed. Time comes from a clock the tests move by hand, and delayed
 * notifications arrive only while the main run loop is run.
 */
#include <gtest/gtest.h>

#include "platform/core/Dispatch.h"
#include "store/ZVDBUtil+LiveCollect.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/testing/StoreTestFixture.h"

namespace {

class LiveTablesTest : public StoreTest {
protected:
    // A reminder due `secondsAhead` from now.
    ZVLiveRemindInfoPtr remind(const std::string& program, double secondsAhead, const std::string& server = "0",
                               long long status = 0) {
        // The local stamp is the test clock's present moment, so a second reminder built after
        // clock_->advance() carries a later stamp, and one built without it carries an equal
        // stamp.
        auto r = std::make_shared<ZVLiveRemindInfo>();
        r->channelID = "cctv1";
        r->channelName = "频道一";
        r->programId = program;
        r->programName = "新闻 " + program;
        r->remindTime = msStamp(secondsAhead);
        r->localModifyTime = msStamp(0);
        r->serverModifyTime = server;
        r->status = status;
        // Set only so that a test can show that neither this nor startTime comes back from the
        // table.
        r->epgSeriesId = "series";
        r->startTime = "20260101001000";
        return r;
    }
    // Takes both stamps as given, unlike remind(), because the channel tests turn on which of the
    // two is later than the stored one.
    static ZVLiveCollectInfoPtr channel(const std::string& id, const std::string& server, const std::string& local,
                                        long long status = 0, const std::string& name = "n") {
        auto c = std::make_shared<ZVLiveCollectInfo>();
        c->channelID = id;
        c->channelName = name;
        c->serverModifyTime = server;
        c->localModifyTime = local;
        c->status = status;
        return c;
    }
    // Both overloads write for the current owner, so a login() or logout() before the call decides
    // whose row is touched.
    void save(const ZVLiveRemindInfoPtr& r) { ZVDBUtil_LiveRemind::saveLiveRemindInfo(*dbu_, r); }
    void save(const ZVLiveCollectInfoPtr& c) { ZVDBUtil_LiveCollect::saveLiveCollectInfo(*dbu_, c); }

    // Notifications of the favourite-channel table, in order: name and channelId.
    std::vector<std::pair<std::string, std::string>> channelNotes;
    // One entry per notification, each holding the whole list of channel ids it carried.
    std::vector<std::vector<std::string>> multipleNotes;
    // Has to be called before the saves under test, because the center passes on only what is
    // posted after an observer is added.
    void observe() {
        auto& center = core::NotificationCenter::defaultCenter();
        for (const char* name :
             {ZVDBUtil_LiveCollect::kNotiChannelSaved, ZVDBUtil_LiveCollect::kNotiCancelChannelSave}) {
            center.addObserver(this, name, [this](const core::Notification& n) {
                auto id = core::infoGet<std::string>(n.userInfo, "channelId");
                auto user = core::infoGet<std::string>(n.userInfo, "userName");
                // A failed assertion here leaves only this callback, not the test. It keeps the
                // lines below from dereferencing a missing value.
                ASSERT_TRUE(id && user);
                EXPECT_EQ(*user, ZVDBUtil::currentOwner());
                channelNotes.emplace_back(n.name, *id);
            });
        }
        center.addObserver(this, ZVDBUtil_LiveCollect::kNotiMultipleCancelChannelSave,
                           [this](const core::Notification& n) {
                               // The pointer form of any_cast gives null on a type mismatch
                               // instead of throwing, so a wrong payload is reported as a failed
                               // assertion.
                               auto ids = std::any_cast<std::vector<std::string>>(&n.object);
                               ASSERT_TRUE(ids);
                               multipleNotes.push_back(*ids);
                           });
    }
    using Notes = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(LiveTablesTest, ReminderListsFilterByTheReminderTime) {
    save(remind("ahead", 600));
    save(remind("past", -60));
    // Due exactly now and expected to be missing below, which shows that the filter is strict: a
    // reminder has to lie after the present moment.
    save(remind("now", 0));
    auto ahead = ZVDBUtil_LiveRemind::queryLiveRemindInfoList(*dbu_);
    ASSERT_EQ(ahead.size(), 1u);
    EXPECT_EQ(ahead[0]->programId, "ahead");
    EXPECT_EQ(ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(*dbu_).size(), 3u);
    auto added = ZVDBUtil_LiveRemind::queryNewAddedLiveRemindInfoList(*dbu_);
    ASSERT_EQ(added.size(), 1u) << "an unconfirmed reminder whose time passed is not pushed";

    const auto& r = *ahead[0];
    EXPECT_EQ(r.channelName, "频道一");
    EXPECT_EQ(r.remindTime, msStamp(600)) << "stored unconverted";
    // Stamps are stored without their last three digits and get three zeros back when read, so an
    // unconfirmed "0" returns as "0000". That form is what lets a later save recognise a record
    // that was read back.
    EXPECT_EQ(r.serverModifyTime, "0000");
    EXPECT_EQ(r.localModifyTime, msStamp(0));
    EXPECT_FALSE(r.epgSeriesId || r.epgSeriesName || r.channelLogoUrl || r.startTime) << "memory-only fields";

    // The reminder was due at 600 seconds, so one second past it the same row drops out of the
    // list without any write.
    clock_->advance(601);
    EXPECT_TRUE(ZVDBUtil_LiveRemind::queryLiveRemindInfoList(*dbu_).empty());
}

// Neither save carries the read-back server stamp "0000", so the deletion goes through the
// comparison of stamps. Its local stamp is 5 seconds later than the row's, and a later deletion
// removes the row without inserting one in its place.
TEST_F(LiveTablesTest, ADeletionMadeHereRemovesTheReminderRow) {
    save(remind("p", 600));
    clock_->advance(5);
    save(remind("p", 595, "0", -1));  // fresh local stamp, server stamp "0"
    EXPECT_EQ(count("table_live_remind"), 0);
    EXPECT_TRUE(ZVDBUtil_LiveRemind::queryNewDeletedLiveRemindInfoList(*dbu_).empty());

    // ...and one that is not newer changes nothing.
    save(remind("q", 600));
    // The clock has not moved, so both stamps equal the stored ones. Nothing is later, and the row
    // stays in place.
    save(remind("q", 600, "0", -1));
    EXPECT_EQ(ZVDBUtil_LiveRemind::queryLiveRemindInfoList(*dbu_).size(), 1u);
}

// With no row to compare against, a record is inserted whatever its status, so the deletion itself
// becomes a row with status -1. The list of deletions to push leaves out "old", whose time passed
// 600 seconds ago.
TEST_F(LiveTablesTest, ADeletionWithoutARowWaitsToBePushedWhileItLiesAhead) {
    save(remind("p", 600, "0", -1));
    save(remind("old", -600, "0", -1));
    auto deleted = ZVDBUtil_LiveRemind::queryNewDeletedLiveRemindInfoList(*dbu_);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]->programId, "p");
    EXPECT_TRUE(ZVDBUtil_LiveRemind::queryLiveRemindInfoList(*dbu_).empty());
}

TEST_F(LiveTablesTest, AReminderReadBackAndDeletedKeepsItsRowMarkedDeleted) {
    save(remind("p", 600));
    auto listed = ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(*dbu_);
    ASSERT_EQ(listed.size(), 1u);
    listed[0]->status = -1;  // stamps unchanged, as the booking list does it
    // The server stamp is now "0000", which counts as an unconfirmed local change. The row is
    // therefore replaced although no stamp is later, and the replacement keeps status -1 instead
    // of vanishing as in the test of a fresh deletion.
    save(listed[0]);
    auto all = rows("select status, serverModifyTime from 'table_live_remind'");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["status"], "-1");
    // "0000" is not longer than four characters, so it is written as "0" again and the round trip
    // does not make the stamp grow.
    EXPECT_EQ(all[0]["serverModifyTime"], "0");
    EXPECT_EQ(ZVDBUtil_LiveRemind::queryNewDeletedLiveRemindInfoList(*dbu_).size(), 1u);
}

// Above four characters the last three are dropped, so "12345" becomes "12". With four or fewer
// the result is "0", so "1234" does not become "1".
TEST_F(LiveTablesTest, ReminderServerStampsAreCutOnlyAboveFourCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"1234", "0"}, {"12345", "12"}, {"1700000000000", "1700000000"}, {"0", "0"}};
    int i = 0;
    for (const auto& [server, storedServer] : cases) {
        // A new programme for each case means there is no earlier row, so the stamp is stored
        // without being weighed against another.
        std::string program = "p" + std::to_string(i++);
        save(remind(program, 600, server));
        auto row = rows("select serverModifyTime from 'table_live_remind' where programID = ?", {program});
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0]["serverModifyTime"], storedServer) << server;
    }
}

TEST_F(LiveTablesTest, RemindersBelongToTheirOwnerAndAreKeyedByChannelAndProgramme) {
    save(remind("p", 600));
    auto other = remind("p", 600);
    // Only the channel differs from the first reminder, so two rows show that the programme alone
    // is not the key.
    other->channelID = "cctv2";
    save(other);
    EXPECT_EQ(ZVDBUtil_LiveRemind::queryLiveRemindInfoList(*dbu_).size(), 2u);
    login("bob");
    EXPECT_TRUE(ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(*dbu_).empty());
    ZVDBUtil_LiveRemind::saveLiveRemindInfoList(*dbu_, {remind("x", 600), remind("y", 600)});
    EXPECT_EQ(ZVDBUtil_LiveRemind::queryLiveRemindInfoList(*dbu_).size(), 2u);
    // count() looks at the whole table: two rows of the first owner and two of bob. Changing the
    // login hides the other rows but does not delete them.
    EXPECT_EQ(count("table_live_remind"), 4);
}

// Each case saves one record over a row whose two stamps are both base, then checks the row and
// the notifications together. Unlike a fresh reminder deletion, a channel deletion with a newer
// local stamp keeps its row with status -1; only a confirmed deletion with no newer local stamp
// takes the row away.
TEST_F(LiveTablesTest, FavouriteChannelSaveRuleAndItsNotifications) {
    observe();
    const std::string base = "1700000000000";
    struct Case {
        const char* what;
        std::string server, local;
        long long status;
        std::optional<std::string> rowStatus;  // nullopt: no row left
        std::string rowName;
        // The cases spell the notification names out, so a changed constant fails here too.
        Notes notes;
    } cases[] = {
        {"unconfirmed always replaces", "0", "1600000000000", 0, "0", "new", {{"NotiChannelSaved", "c"}}},
        {"unconfirmed deletion", "0", "1600000000000", -1, "-1", "new", {{"NotiCancelChannelSave", "c"}}},
        {"confirmed deletion, local not newer",
         "1700000009000",
         base,
         -1,
         std::nullopt,
         "",
         {{"NotiCancelChannelSave", "c"}}},
        {"deletion with a newer local stamp", base, "1700000009000", -1, "-1", "new", {{"NotiCancelChannelSave", "c"}}},
        {"newer server", "1700000009000", base, 0, "0", "new", {{"NotiChannelSaved", "c"}}},
        {"nothing newer", base, base, 0, "0", "row", {}},
        {"read back form is not a local change here", "0000", base, 0, "0", "row", {}},
    };
    for (const auto& c : cases) {
        dbu_->withDb([](db::Database& d) { d.execute("delete from 'TableLiveCollect'"); });
        save(channel("c", base, base, 0, "row"));
        // Saving the starting row announces itself, and that note must not be counted with those
        // of the case.
        channelNotes.clear();
        save(channel("c", c.server, c.local, c.status, "new"));
        auto all = rows("select channelName, status from 'TableLiveCollect'");
        if (!c.rowStatus) {
            EXPECT_TRUE(all.empty()) << c.what;
        } else {
            ASSERT_EQ(all.size(), 1u) << c.what;
            EXPECT_EQ(all[0]["status"], c.rowStatus) << c.what;
            EXPECT_EQ(all[0]["channelName"], c.rowName) << c.what;
        }
        // Compared as a whole, so a save that changed nothing must also have announced nothing.
        EXPECT_EQ(channelNotes, c.notes) << c.what;
    }

    // The same rule without notifications.
    channelNotes.clear();
    // updateLiveCollectInfo tells its outcome by its return value, where saveLiveCollectInfo posts
    // a notification.
    EXPECT_TRUE(ZVDBUtil_LiveCollect::updateLiveCollectInfo(*dbu_, channel("d", "0", base)));
    EXPECT_TRUE(ZVDBUtil_LiveCollect::updateLiveCollectInfo(*dbu_, channel("d", base, base)));  // unchanged
    EXPECT_TRUE(channelNotes.empty());
    dbu_->withDb([](db::Database& d) { d.execute("drop table 'TableLiveCollect'"); });
    EXPECT_FALSE(ZVDBUtil_LiveCollect::updateLiveCollectInfo(*dbu_, channel("d", "0", base)));
    save(channel("e", "0", base));
    EXPECT_TRUE(channelNotes.empty()) << "a failed insert announces nothing";
}

// The null entry in the first list is skipped and does not fail the list. "b" has no row, yet its
// deletion is stored and announced as a cancellation.
TEST_F(LiveTablesTest, ListsAreStoredWholeOrNotAtAllAndAnnounceOnlyWhatWasKept) {
    observe();
    const std::string base = "1700000000000";
    ZVDBUtil_LiveCollect::saveLiveCollectInfoList(
        *dbu_, {channel("a", "0", base), nullptr, channel("b", "0", base, -1), channel("a", base, base)});
    // As each single save would announce, in the list's order (the server's
    // confirmation of "a" is newer than its unconfirmed row).
    EXPECT_EQ(channelNotes,
              (Notes{{"NotiChannelSaved", "a"}, {"NotiCancelChannelSave", "b"}, {"NotiChannelSaved", "a"}}));
    // Four entries leave two rows: "a" was saved twice under one key, "b" is stored as deleted,
    // and the null entry wrote nothing.
    EXPECT_EQ(count("TableLiveCollect"), 2);

    // The triggers refuse inserts only. Replacing a row removes it first and then inserts, so the
    // failure comes when the old row is already gone and only a rollback can bring it back.
    dbu_->withDb([](db::Database& d) {
        for (const char* table : {"TableLiveCollect", "table_live_remind"}) {
            ASSERT_TRUE(d.execute(std::string("create trigger 'refuse_") + table + "' before insert on '" + table +
                                  "' begin select raise(abort, 'refused'); end"));
        }
    });
    channelNotes.clear();
    const size_t before = logs().size();
    ZVDBUtil_LiveCollect::saveLiveCollectInfoList(*dbu_,
                                                  {channel("a", "0", base, 0, "renamed"), channel("c", "0", base)});
    EXPECT_TRUE(channelNotes.empty()) << "a list rolled back announces nothing";
    // "n" is the default name that channel() gave the first time, so the old row is back and
    // "renamed" left no trace.
    EXPECT_EQ(rows("select channelName from 'TableLiveCollect' where channelId = 'a'").at(0)["channelName"], "n");

    ZVDBUtil_LiveRemind::saveLiveRemindInfoList(*dbu_, {remind("p1", 60), remind("p2", 60)});
    EXPECT_EQ(count("table_live_remind"), 0);
    // A failed statement logs two lines and a list stops at its first failure, so two lists give 2
    // x 2 = 4. Going on to the second record of each list would have logged more.
    EXPECT_EQ(logs().size(), before + 4);  // one failed statement per list
}

TEST_F(LiveTablesTest, FavouriteChannelListsOfTheOwner) {
    save(channel("old", "1700000000000", "1700000001000"));
    save(channel("new", "0", "1700000003000"));
    save(channel("mid", "0", "1700000002000"));
    // Has the latest local stamp of all, so it would head the list if deleted rows were not left
    // out.
    save(channel("gone", "0", "1700000004000", -1));
    auto present = ZVDBUtil_LiveCollect::queryChannelCollection(*dbu_);
    ASSERT_EQ(present.size(), 3u);
    // Ordered by local stamp with the latest first, which is the reverse of neither the saving
    // order nor the ids: 3000, 2000, then 1000 in the last four digits.
    EXPECT_EQ(present[0]->channelID, "new");
    EXPECT_EQ(present[1]->channelID, "mid");
    EXPECT_EQ(present[2]->channelID, "old");
    EXPECT_EQ(present[2]->serverModifyTime, "1700000000000");
    // "new" and "mid" have server stamp "0" and are not deleted; "old" was confirmed by the server
    // and needs no push.
    EXPECT_EQ(ZVDBUtil_LiveCollect::queryNewAddedLiveCollectInfoList(*dbu_).size(), 2u);
    auto deleted = ZVDBUtil_LiveCollect::queryNewDeletedLiveCollectInfoList(*dbu_);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]->channelID, "gone");
    login("carol");
    EXPECT_TRUE(ZVDBUtil_LiveCollect::queryChannelCollection(*dbu_).empty());
    EXPECT_TRUE(ZVDBUtil_LiveCollect::queryNewDeletedLiveCollectInfoList(*dbu_).empty());
}

TEST_F(LiveTablesTest, SeveralChannelsAreMarkedDeletedTogetherAndAnnouncedHalfASecondLater) {
    observe();
    save(channel("a", "1700000000000", "1700000000000"));
    // An id with a quote and a comment sign would break the statement, or cut it short, if it were
    // pasted into the SQL.
    save(channel("b'; --", "1700000000000", "1700000000000"));
    save(channel("c", "1700000000000", "1700000000000"));
    save(channel("untouched", "1700000000000", "1700000000000"));
    login("dave");
    save(channel("a", "1700000000000", "1700000000000"));  // another owner's row of the same channel
    logout();
    ASSERT_TRUE(ZVDBUtil_LiveCollect::deleteMultipleChannelCollection(
        *dbu_, {channel("a", "x", "1700000050000"), channel("b'; --", "x", "1"), channel("c", "x", "")}));

    auto marked = rows(
        "select channelId, status, serverModifyTime, localModifyTime from 'TableLiveCollect' "
        "where userName = 'freeuser' and status = '-1' order by channelId");
    ASSERT_EQ(marked.size(), 3u);
    // All three rows get the first record's local stamp, cut to seconds, and the server stamp "0".
    // The "x" stamps and the other local stamps, "1" and "", are not used.
    for (auto& row : marked) {
        EXPECT_EQ(row["serverModifyTime"], "0");
        EXPECT_EQ(row["localModifyTime"], "1700000050");
    }
    EXPECT_EQ(rows("select status from 'TableLiveCollect' where userName = 'dave'")[0]["status"], "0");
    EXPECT_EQ(rows("select status from 'TableLiveCollect' where channelId = 'untouched'")[0]["status"], "0");

    // The announcement is due after half a second: 0.4 seconds is too early, and 0.2 more makes
    // 0.6.
    core::RunLoop::main().runFor(0.4);
    EXPECT_TRUE(multipleNotes.empty());
    core::RunLoop::main().runFor(0.2);
    ASSERT_EQ(multipleNotes.size(), 1u);
    EXPECT_EQ(multipleNotes[0], (std::vector<std::string>{"a", "b'; --", "c"}));

    // Nothing to mark: no statement, no announcement.
    EXPECT_TRUE(ZVDBUtil_LiveCollect::deleteMultipleChannelCollection(*dbu_, {}));
    // Runs well past the half second, so a wrongly scheduled announcement would have arrived and
    // raised the count to 2.
    core::RunLoop::main().runFor(1);
    EXPECT_EQ(multipleNotes.size(), 1u);
}

TEST_F(LiveTablesTest, RemovingSeveralChannelsTakesOnlyTheOwnersRows) {
    save(channel("a", "0", "1"));
    save(channel("b", "0", "1"));
    save(channel("c", "0", "1"));
    login("erin");
    save(channel("a", "0", "1"));
    logout();
    // "zz" has no row, and removing nothing still counts as success; only a failed statement would
    // not.
    EXPECT_TRUE(ZVDBUtil_LiveCollect::deleteChannelCollectLocalRecordList(*dbu_, {"a", "c", "zz"}));
    EXPECT_TRUE(ZVDBUtil_LiveCollect::deleteChannelCollectLocalRecordList(*dbu_, {}));
    auto left = rows("select channelId, userName from 'TableLiveCollect' order by channelId");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]["channelId"], "a");
    EXPECT_EQ(left[0]["userName"], "erin");
    EXPECT_EQ(left[1]["channelId"], "b");
}

// Needs no database, hence no fixture. Fields that were never set print as (null), while a stamp
// of "0" prints as it is.
TEST(ZVLiveCollectInfoTest, Description) {
    ZVLiveCollectInfo c;
    c.channelID = "c1";
    c.channelName = "一台";
    c.serverModifyTime = "0";
    c.status = -1;
    EXPECT_EQ(c.description(),
              "ZVLiveCollectInfo, channelId:c1, channelName:一台, imageUrl:(null), localModifyTime:(null), "
              "serverModifyTime:0, status:-1");
}

}  // namespace
