// Several lists saved in one transaction, each a part of it of its own.
#include <gtest/gtest.h>

#include <functional>

#include "store/ZVDBUtil+LiveCollect.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/testing/StoreTestFixture.h"

namespace {

using Ids = std::vector<std::string>;

// Runs the same checks on four tables. Kind hides the record type behind a table name, a key
// column and a save function that takes only keys, so one test body serves them all.
class PagesTest : public StoreTest {
protected:
    struct Kind {
        const char* table;
        const char* keyColumn;
        // Saves one page per list of keys, every record a local change named
        // `name`; gives what savePages gave.
        std::function<std::vector<bool>(const std::vector<Ids>&, const std::string& name)> save;
    };

    // Record has to be named by the caller, because it cannot be deduced from a lambda passed as a
    // std::function.
    template <class Record>
    static std::vector<std::vector<std::shared_ptr<Record>>> pagesOf(
        const std::vector<Ids>& pages, const std::function<std::shared_ptr<Record>(const std::string&)>& make) {
        std::vector<std::vector<std::shared_ptr<Record>>> out;
        for (const auto& ids : pages) {
            // Added even for an empty list of ids, so an empty page keeps its place and the
            // results line up with the pages by index.
            out.emplace_back();
            for (const auto& id : ids) out.back().push_back(make(id));
        }
        return out;
    }

    // The order matters to the later tests, which take the favourites with front() and the
    // channels with back(). The save functions hold this fixture and must not outlive it.
    std::vector<Kind> kinds() {
        return {
            {"table_vod_favorite", "ProgramID",
             [this](const std::vector<Ids>& pages, const std::string& name) {
                 return ZVDBUtil_VodFavorite::saveVodFavoriteInfoPages(
                     *dbu_, pagesOf<ZVVodFavoriteInfo>(pages, [&](const std::string& id) {
                         auto r = std::make_shared<ZVVodFavoriteInfo>();
                         r->programID = id;
                         r->programName = name;
                         // Server stamp "0" marks a change not yet confirmed, which replaces an
                         // existing row even though the local stamp is the same in every save.
                         r->serverModifyTime = "0";
                         r->localModifyTime = "1700000000000";
                         return r;
                     }));
             }},
            {"table_vod_history", "ProgramID",
             [this](const std::vector<Ids>& pages, const std::string& name) {
                 return ZVDBUtil_VodHistory::saveVodHistoryInfoPages(
                     *dbu_, pagesOf<ZVVodHistoryInfo>(pages, [&](const std::string& id) {
                         auto r = std::make_shared<ZVVodHistoryInfo>();
                         r->programID = id;
                         r->programName = name;
                         r->serverModifyTime = "0";
                         r->localModifyTime = "1700000000000";
                         return r;
                     }));
             }},
            {"table_live_remind", "programID",
             [this](const std::vector<Ids>& pages, const std::string& name) {
                 return ZVDBUtil_LiveRemind::saveLiveRemindInfoPages(
                     *dbu_, pagesOf<ZVLiveRemindInfo>(pages, [&](const std::string& id) {
                         auto r = std::make_shared<ZVLiveRemindInfo>();
                         // Reminders are keyed by channel and programme together. One fixed
                         // channel leaves the programme id as the only part that varies, as with
                         // the other tables.
                         r->channelID = "c1";
                         r->programId = id;
                         r->programName = name;
                         // A reminder counts as a local change only in its read-back form.
                         r->serverModifyTime = "0000";
                         r->localModifyTime = "1700000000000";
                         return r;
                     }));
             }},
            {"TableLiveCollect", "channelId",
             [this](const std::vector<Ids>& pages, const std::string& name) {
                 return ZVDBUtil_LiveCollect::saveLiveCollectInfoPages(
                     *dbu_, pagesOf<ZVLiveCollectInfo>(pages, [&](const std::string& id) {
                         auto r = std::make_shared<ZVLiveCollectInfo>();
                         r->channelID = id;
                         r->channelName = name;
                         r->serverModifyTime = "0";
                         r->localModifyTime = "1700000000000";
                         return r;
                     }));
             }},
        };
    }

    // Key → name of every row.
    std::map<std::string, std::string> contents(const Kind& k) {
        // The name column differs between the tables, so it is chosen by table and given the alias
        // n in the query.
        const std::string name =
            std::string(k.table) == "table_vod_favorite" || std::string(k.table) == "table_vod_history" ? "ProgramName"
            : std::string(k.table) == "TableLiveCollect"                                                ? "channelName"
                                                                                                        : "programName";
        std::map<std::string, std::string> out;
        for (auto& row : rows(std::string("select ") + k.keyColumn + " as k, " + name + " as n from '" + k.table + "'"))
            out[*row["k"]] = row["n"].value_or("(null)");
        return out;
    }

    // The trigger refuses only the key 'bad'. raise(abort) undoes that one statement and leaves
    // the transaction open, so undoing the rest of the page is left to the code under test.
    void refuseKey(const Kind& k, bool on) {
        dbu_->withDb([&](db::Database& d) {
            ASSERT_TRUE(d.execute(on ? std::string("create trigger 'refuse' before insert on '") + k.table +
                                           "' when new." + k.keyColumn +
                                           " = 'bad' begin select raise(abort, 'refused'); end"
                                     : std::string("drop trigger 'refuse'")));
        });
    }
};

TEST_F(PagesTest, APageThatFailsIsUndoneAloneAndTheOthersAreKept) {
    for (const Kind& k : kinds()) {
        // Names the table in a failure message, which the shared loop body would not show
        // otherwise.
        SCOPED_TRACE(k.table);
        k.save({{"kept"}}, "before");
        refuseKey(k, true);
        // Taken after the setup, so that only lines logged by the saves below are counted.
        const size_t before = logs().size();
        // The second page replaces "kept" before it fails; the replacement goes with it.
        auto kept = k.save({{"a", "b"}, {"kept", "bad", "c"}, {}, {"d"}}, "after");
        // Page one is written straight into the new transaction. Page two runs in a savepoint,
        // fails at "bad" and is rolled back to it, so "c" is never tried. The empty page has
        // nothing to fail and reports true, and "d" is saved in a savepoint of its own.
        EXPECT_EQ(kept, (std::vector<bool>{true, false, true, true}));
        // "kept" is back to "before" because the savepoint also covers the removal of its old row.
        EXPECT_EQ(contents(k), (std::map<std::string, std::string>{
                                   {"a", "after"}, {"b", "after"}, {"d", "after"}, {"kept", "before"}}));
        const auto lines = logs();
        ASSERT_EQ(lines.size(), before + 2) << "the failed statement, logged once";
        EXPECT_EQ(lines[before + 1], "Error Message = refused");
        EXPECT_FALSE(dbu_->withDb([](db::Database& d) { return d.inTransaction(); }));

        // A first page that fails is undone alone too; the next ones are kept.
        EXPECT_EQ(k.save({{"kept", "bad"}, {"e"}}, "first"), (std::vector<bool>{false, true}));
        // Nothing had been kept when the first page failed, so the whole transaction was rolled
        // back instead of a savepoint, and a new one was begun for "e".
        EXPECT_EQ(contents(k).at("kept"), "before");
        EXPECT_EQ(contents(k).at("e"), "first");
        // Two more lines for the one refused insert. The rollback and the new begin log nothing
        // when they succeed.
        EXPECT_EQ(logs().size(), before + 4);
        EXPECT_FALSE(dbu_->withDb([](db::Database& d) { return d.inTransaction(); }));

        // Inside a transaction of the caller, the pages are a part of it.
        dbu_->withDb([&](db::Database& d) {
            ASSERT_TRUE(d.beginTransaction());
            // The save enters withDb again from inside this callback, so that call has to allow
            // nesting. With a transaction already open each page becomes a savepoint, and true
            // means only that the page is part of the caller's transaction, not that it is
            // committed.
            EXPECT_EQ(k.save({{"f"}, {"bad"}}, "inner"), (std::vector<bool>{true, false}));
            EXPECT_TRUE(d.inTransaction());
            ASSERT_TRUE(d.rollback());
        });
        EXPECT_EQ(contents(k).count("f"), 0u) << "undone with the caller's transaction";

        // Each table's turn creates a trigger with this same name, so it has to be dropped before
        // the next one.
        refuseKey(k, false);
        EXPECT_TRUE(k.save({}, "none").empty());
        // Pages without records are reported as kept, and no transaction is begun for them.
        EXPECT_EQ(k.save({{}, {}}, "none"), (std::vector<bool>{true, true}));
        dbu_->withDb([&](db::Database& d) { ASSERT_TRUE(d.execute(std::string("delete from '") + k.table + "'")); });
    }
}

TEST_F(PagesTest, OnlyKeptPagesOfFavouriteChannelsAnnounceTheirSaves) {
    // The observer below reads the table through this Kind by reference, so it is kept in a local
    // of the test.
    const Kind channels = kinds().back();
    std::vector<std::pair<std::string, bool>> notes;  // channel, whether its row was there when told
    core::NotificationCenter::defaultCenter().addObserver(
        this, ZVDBUtil_LiveCollect::kNotiChannelSaved, [&](const core::Notification& n) {
            const std::string* found = core::infoGet<std::string>(n.userInfo, "channelId");
            const std::string id = found ? *found : "";
            // Looks the row up at the moment of the notification, so an announcement made before
            // the row was written would show as false.
            notes.emplace_back(id, contents(channels).count(id) == 1);
        });
    refuseKey(channels, true);
    channels.save({{"a"}, {"b", "bad"}, {"c", "a"}}, "n");
    // "b" was written before "bad" failed, so its absence shows that announcements wait until
    // their page is known to be kept. "a" appears twice because it is saved in two kept pages.
    EXPECT_EQ(notes, (std::vector<std::pair<std::string, bool>>{{"a", true}, {"c", true}, {"a", true}}));
}

// A full disk ends the whole transaction, not only the page that met it:
// nothing of the kind is kept and nothing after it runs on its own.
TEST_F(PagesTest, AnErrorThatEndsTheTransactionKeepsNoPage) {
    const Kind favorites = kinds().front();
    // Committed before the limit is set, so it has to survive the failure that follows.
    favorites.save({{"before"}}, "n");
    // Far larger than SQLite's default page of 4096 bytes, so storing it takes several new pages.
    const std::string big(20000, 'x');
    dbu_->withDb([](db::Database& d) {
        auto pages = d.queryInteger("pragma page_count");
        ASSERT_TRUE(pages);
        // The present size becomes the ceiling: small rows still fit into pages that exist, but
        // the file cannot grow.
        ASSERT_TRUE(d.execute("pragma max_page_count = " + std::to_string(*pages)));
    });
    // A Kind gives every record of a save the same name, while here only one of the three may be
    // large.
    auto record = [](const std::string& id, const std::string& name) {
        auto r = std::make_shared<ZVVodFavoriteInfo>();
        r->programID = id;
        r->programName = name;
        r->serverModifyTime = "0";
        r->localModifyTime = "1700000000000";
        return r;
    };
    // Only the middle page needs room the file may not grow to.
    EXPECT_EQ(ZVDBUtil_VodFavorite::saveVodFavoriteInfoPages(
                  *dbu_, {{record("a", "n")}, {record("b", big)}, {record("c", "n")}}),
              (std::vector<bool>{false, false, false}));
    // "a" had been written when "b" ended the transaction, so it went too and its result was
    // turned to false. "c" would have fitted but was not tried, since it would have run outside
    // any transaction.
    EXPECT_EQ(contents(favorites), (std::map<std::string, std::string>{{"before", "n"}}));
    EXPECT_FALSE(dbu_->withDb([](db::Database& d) { return d.inTransaction(); }));

    // With room to grow again the next save succeeds, which shows that the error left the
    // connection usable.
    dbu_->withDb([](db::Database& d) { ASSERT_TRUE(d.execute("pragma max_page_count = 1073741823")); });
    EXPECT_EQ(favorites.save({{"a"}}, "n"), (std::vector<bool>{true}));
}

}  // namespace
