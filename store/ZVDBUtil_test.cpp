/*
 * Checks the shared store itself: opening and creating its file, the schema and indexes, error
 * logging, the current owner, stamps, ratings, merging and use from several threads. Tests that
 * need another starting file drop dbu_ and reset the singleton before they touch the file, then go
 * back in through openStore() or sharedSingleton(). The owner is read from the preferences when a
 * call runs, so login() changes what the next save or query works on. The stamp and rating tests
 * call static functions and need no file.
 */
#include "store/ZVDBUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "store/ZVDBUtil+LiveCollect.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/testing/StoreTestFixture.h"

namespace {

// The schema exactly as files written by earlier versions hold it.
const std::map<std::string, std::string> kSchema = {
    {"table_vod_favorite",
     "CREATE TABLE 'table_vod_favorite' (ProgramID text, ProgramName text, actors text, rank text, director text, "
     "year text, imageUrl text, localModifyTime text, serverModifyTime text, status text, totalEpisode text, "
     "owner text)"},
    {"table_vod_history",
     "CREATE TABLE 'table_vod_history' (ProgramID text, ProgramName text, episodeID text, titleName, imageUrl text, "
     "lastPosition text, localModifyTime text, serverModifyTime text, status text, owner text)"},
    {"table_live_remind",
     "CREATE TABLE 'table_live_remind' (channelID text, channelName text, programID text, programName text, "
     "imageUrl text, localModifyTime text, serverModifyTime text, remindTime text, status text, owner text)"},
    {"table_vod_download",
     "CREATE TABLE 'table_vod_download' (programItemID text, programID text, titleName text, posterUrl text, "
     "currentDownloadUrl text, episodeID text, episodeName text, downloadStatus int, movieDataLength text, "
     "movieTempPath text, movieLocalPath text, downloadProgress text)"},
    {"table_boot_ad",
     "CREATE TABLE 'table_boot_ad' (adId text, version text, imageUrl text, type int, duration int, targetUrl text, "
     "startDate text, endDate text, description text, resolution text, localAdImageUrl text, locationid text)"},
    {"TableLiveCollect",
     "CREATE TABLE 'TableLiveCollect' (channelId text, channelName text, imageUrl text, localModifyTime text, "
     "serverModifyTime, status text, userName text)"},
};

// sqlite_master keeps the text of the create statements, so layouts can be compared as plain
// strings. The filter on tables leaves out the indexes, which would upset the count of six and can
// have a null sql that must not be dereferenced.
std::map<std::string, std::string> schemaOf(db::Database& d) {
    std::map<std::string, std::string> out;
    auto st = d.prepare("select name, sql from sqlite_master where type = 'table'");
    while (st.step()) out[*st.text(0)] = *st.text(1);
    return out;
}

// The default server stamp 0 makes this a local, unconfirmed record, which replaces an existing
// row without any comparison of stamps.
ZVVodFavoriteInfoPtr favorite(const std::string& id, const std::string& server = "0",
                              const std::string& local = "1700000000000") {
    auto f = std::make_shared<ZVVodFavoriteInfo>();
    f->programID = id;
    f->programName = "name " + id;
    f->serverModifyTime = server;
    f->localModifyTime = local;
    return f;
}

using ZVDBUtilTest = StoreTest;

TEST_F(ZVDBUtilTest, FirstStartCreatesTheFileWithTheSixTablesAndASecondStartKeepsThem) {
    EXPECT_TRUE(core::files::exists(dbPath()));
    auto schema = dbu_->withDb([](db::Database& d) { return schemaOf(d); });
    EXPECT_EQ(schema.size(), 6u);
    for (const auto& [name, sql] : kSchema) {
        // SQLite keeps the statement as written, apart from the keywords' case.
        std::string stored = schema[name];
        // A missing table gives an empty string here. The size check leaves it empty, so the
        // comparison below reports the table by name.
        if (stored.size() >= 12) stored.replace(0, 12, "CREATE TABLE");
        EXPECT_EQ(stored, sql) << name;
        EXPECT_TRUE(dbu_->isTableExist(name));
    }
    EXPECT_FALSE(dbu_->isTableExist("no_such_table"));
    // The table name has to be treated as a value. Pasted between quotes into the query, this one
    // would make the condition true for any row.
    EXPECT_FALSE(dbu_->isTableExist("x' or '1'='1"));

    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, favorite("p1"));
    restart();
    EXPECT_EQ(dbu_->withDb([](db::Database& d) { return schemaOf(d); }).size(), 6u);
    auto list = ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*dbu_);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->programID, "p1");
    for (const auto& line : logs()) EXPECT_EQ(line.find("failed"), std::string::npos) << line;
}

// Opening an existing file adds what is absent and alters nothing that is there. The file made
// here holds two of the six tables, one of them with columns the store does not expect.
TEST_F(ZVDBUtilTest, AFileWrittenEarlierOpensAndReadsAndOnlyMissingTablesAreAdded) {
    dbu_.reset();
    ZVDBUtil::resetSharedSingleton();
    core::files::removeFile(dbPath());
    {
        // raw is destroyed at the end of this block, before the store opens the same file.
        db::Database raw;
        ASSERT_TRUE(raw.open(dbPath()));
        ASSERT_TRUE(raw.execute(kSchema.at("table_vod_favorite")));
        // A row in the form earlier versions wrote: every value a literal.
        ASSERT_TRUE(raw.execute(
            "insert into 'table_vod_favorite' (ProgramID, ProgramName, actors, rank, director, year, imageUrl, "
            "localModifyTime, serverModifyTime, status, totalEpisode, owner) values ('p9', '老友记', 'A', 8.700000, "
            "'D', '1994', 'http://i/p.jpg', '1700000001', '1700000000', 0, 236, 'freeuser')"));
        // A table of the same name with other columns is left as it is.
        ASSERT_TRUE(raw.execute("create table 'table_boot_ad' (adId text, extra text)"));
    }
    openStore();
    auto schema = dbu_->withDb([](db::Database& d) { return schemaOf(d); });
    EXPECT_EQ(schema.size(), 6u);
    std::vector<std::string> order;
    // Tables dropped and created again would move behind the others. The two old ones still come
    // first, followed by the four that were added.
    for (auto& row : rows("select name from sqlite_master where type = 'table' order by rowid")) {
        order.push_back(*row["name"]);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"table_vod_favorite", "table_boot_ad", "table_vod_history",
                                               "table_live_remind", "table_vod_download", "TableLiveCollect"}));
    EXPECT_EQ(schema["table_boot_ad"], "CREATE TABLE 'table_boot_ad' (adId text, extra text)");

    auto list = ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*dbu_);
    ASSERT_EQ(list.size(), 1u);
    const auto& f = *list[0];
    EXPECT_EQ(f.programID, "p9");
    EXPECT_EQ(f.programName, "老友记");
    // The text column turned the literal 8.700000 into 8.7, and reading goes through single
    // precision, so the result is 8.7f widened to double and not 8.7.
    EXPECT_EQ(f.rank, static_cast<double>(8.7f));
    EXPECT_EQ(f.year, "1994");
    // The row holds seconds and the record milliseconds: 1700000001 gets three zeros appended.
    EXPECT_EQ(f.localModifyTime, "1700000001000");
    EXPECT_EQ(f.serverModifyTime, "1700000000000");
    EXPECT_EQ(f.totalEpisode, 236);
    EXPECT_EQ(f.status, 0);
}

// The old file has all the tables but no indexes. Opening it must add the indexes and still leave
// the create statements of the tables as they were.
TEST_F(ZVDBUtilTest, EveryLookUpFindsItsRowThroughAnIndexOnAnOldFileToo) {
    dbu_.reset();
    ZVDBUtil::resetSharedSingleton();
    core::files::removeFile(dbPath());
    {
        db::Database raw;
        ASSERT_TRUE(raw.open(dbPath()));
        for (const auto& [table, sql] : kSchema) ASSERT_TRUE(raw.execute(sql)) << table;
    }
    openStore();
    auto schema = dbu_->withDb([](db::Database& d) { return schemaOf(d); });
    for (const auto& [table, sql] : kSchema) EXPECT_EQ(schema[table], sql) << table;

    const char* lookUps[] = {
        "select * from 'table_vod_favorite' where programID = ? and owner = ?",
        "select * from 'table_vod_history' where programID = ? and owner = ?",
        "select * from 'table_live_remind' where channelID = ? and programID = ? and owner = ?",
        "select * from 'table_vod_download' where programItemID = ?",
        "select * from 'table_boot_ad' where adId = ?",
        "select * from 'TableLiveCollect' where channelId = ? and userName = ?",
    };
    // The question marks stay unbound, because explain query plan does not run the statement. The
    // look-ups select all columns for a reason: an index that held everything asked for would be
    // reported as USING COVERING INDEX, which the text searched for does not match.
    for (const char* sql : lookUps) {
        std::string plan;
        // A plan can have several rows, so their details are joined, with a null detail taken as
        // empty text.
        for (auto& row : rows(std::string("explain query plan ") + sql)) plan += row["detail"].value_or("") + ";";
        EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << sql << ": " << plan;
    }
    EXPECT_TRUE(logs().empty());
}

TEST_F(ZVDBUtilTest, AFileThatCannotBeOpenedGivesNoInstanceUntilItCan) {
    dbu_.reset();
    ZVDBUtil::resetSharedSingleton();
    core::files::removeFile(dbPath());
    ASSERT_TRUE(core::files::makeDirs(dbPath()));  // a folder where the file belongs
    // A failed open gives a null pointer, not an instance without a database, so a caller has to
    // check the result before using it.
    EXPECT_EQ(ZVDBUtil::sharedSingleton(), nullptr);
    auto lines = logs();
    // Other lines may come before the error pair, so it is looked for at the end. With fewer than
    // two lines, size() - 2 would wrap around to a huge index, hence the fatal check.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("Before Line ", 0), 0u) << lines[lines.size() - 2];
    EXPECT_NE(lines[lines.size() - 2].find(", Error Code = "), std::string::npos);
    EXPECT_EQ(lines.back().rfind("Error Message = ", 0), 0u);

    core::files::removeFile(dbPath());
    openStore();  // nothing was remembered: this call opens it
}

TEST_F(ZVDBUtilTest, AFailingStatementIsLoggedWithItsCodeAndMessage) {
    dbu_->withDb([](db::Database& d) { ASSERT_TRUE(d.execute("drop table 'table_vod_favorite'")); });
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, favorite("p1"));
    EXPECT_TRUE(ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*dbu_).empty());
    auto lines = logs();
    ASSERT_EQ(lines.size(), 4u);  // the look-up and then the insert
    EXPECT_EQ(lines[0].rfind("Before Line ", 0), 0u);
    // 1 is SQLite's general error code, which a missing table gives. It is the message on the next
    // line that names the cause.
    EXPECT_NE(lines[0].find(", Error Code = 1"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Error Message = no such table: table_vod_favorite");
    EXPECT_NE(lines[0], lines[2]) << "each statement is identified by its own place";

    // The table can be put back on the open store, without a restart.
    EXPECT_TRUE(dbu_->createTableVodFavorite());
    EXPECT_TRUE(dbu_->isTableExist("table_vod_favorite"));
}

// A value of another type counts as nobody logged in, like an absent or empty one: the integer 42
// is not turned into the user name 42. In those cases the owner is freeuser and loggedInUser() is
// empty, so code that must tell the two states apart can ask the latter.
TEST_F(ZVDBUtilTest, TheOwnerIsTheLoggedInUserOnlyWhenUserCurrentIsNonEmptyText) {
    auto& prefs = core::Preferences::shared();
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string owner;
    } cases[] = {
        {"absent", [&] { prefs.removeObjectForKey("user_current"); }, "freeuser"},
        {"empty", [&] { prefs.setString("user_current", ""); }, "freeuser"},
        {"integer", [&] { prefs.setInteger("user_current", 42); }, "freeuser"},
        {"list", [&] { prefs.setArray("user_current", core::Json::array({"u"})); }, "freeuser"},
        {"text", [&] { prefs.setString("user_current", "alice"); }, "alice"},
    };
    for (const auto& c : cases) {
        // Each case overwrites or removes the preference that the previous one left, so nothing
        // has to be cleared in between.
        c.set();
        EXPECT_EQ(ZVDBUtil::currentOwner(), c.owner) << c.what;
        EXPECT_EQ(ZVDBUtil::loggedInUser().has_value(), c.owner != "freeuser") << c.what;
    }
}

// cutAbove is a threshold, not the number of units cut. A stamp longer than it loses its last
// three units and any other becomes 0. So 1234 gives 1 above 3 but 0 above 4, and 12345 above 4
// gives 12.
TEST(ZVDBUtilStamps, StoredAndReadForms) {
    struct Case {
        std::optional<std::string> stamp;
        size_t cutAbove;
        std::string stored;
    } cases[] = {
        {std::nullopt, 3, "0"},
        {"", 3, "0"},
        {"1", 3, "0"},
        {"123", 3, "0"},
        {"1234", 3, "1"},
        {"0000", 3, "0"},
        {"1700000000123", 3, "1700000000"},
        {"1234", 4, "0"},
        {"12345", 4, "12"},
        // Lengths count UTF-16 units, not bytes: a CJK character is one.
        {"时间", 3, "0"},
        {"时23", 3, "0"},
        {"时234", 3, "时"},
        {"时间1234", 3, "时间1"},
        {"1时2345", 4, "1时2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVDBUtil::storedStamp(c.stamp, c.cutAbove), c.stored)
            << c.stamp.value_or("(absent)") << " above " << c.cutAbove;
    }
    EXPECT_EQ(ZVDBUtil::readStamp(std::string("0")), "0000");
    EXPECT_EQ(ZVDBUtil::readStamp(std::string("1700000000")), "1700000000000");
    // An absent stamp stays absent. Appending zeros to nothing would make it look like a real
    // value.
    EXPECT_EQ(ZVDBUtil::readStamp(std::nullopt), std::nullopt);
}

// The kind selects the table: 0 asks for the favourites and 4 for the channels, while 3, 5 and -1
// have no answer even for a logged-in user.
TEST_F(ZVDBUtilTest, LastQueryTimeIsTheNewestStoredServerStampOfTheLoggedInUser) {
    for (long long kind : {0LL, 1LL, 2LL, 3LL, 4LL, 5LL, -1LL}) {
        EXPECT_EQ(dbu_->queryLastQueryTime(kind), std::nullopt) << "nobody logged in, kind " << kind;
    }
    login("alice");
    EXPECT_EQ(dbu_->queryLastQueryTime(0), std::nullopt) << "no rows";

    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, favorite("a", "0"));
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, favorite("b", "0"));
    // Absent means no user or no rows. Here there are rows, so the answer is the stored 0 with the
    // three zeros that reading adds.
    EXPECT_EQ(dbu_->queryLastQueryTime(0), "0000") << "all unconfirmed";

    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, favorite("c", "1699999999000"));
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, favorite("d", "1700000005000"));
    EXPECT_EQ(dbu_->queryLastQueryTime(0), "1700000005000");

    // A shorter stamp is an earlier one, although it sorts later as text.
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, favorite("e", "999999999000"));
    EXPECT_EQ(dbu_->queryLastQueryTime(0), "1700000005000");

    login("bob");
    EXPECT_EQ(dbu_->queryLastQueryTime(0), std::nullopt) << "another user's rows do not count";

    auto channel = std::make_shared<ZVLiveCollectInfo>();
    channel->channelID = "c1";
    channel->serverModifyTime = "1700000009000";
    channel->localModifyTime = "1700000009000";
    ZVDBUtil_LiveCollect::saveLiveCollectInfo(*dbu_, channel);
    EXPECT_EQ(dbu_->queryLastQueryTime(4), "1700000009000") << "favourite channels keep the owner in userName";
    for (long long kind : {3LL, 5LL, -1LL}) EXPECT_EQ(dbu_->queryLastQueryTime(kind), std::nullopt) << kind;
}

// The merge changes the owner from freeuser to the logged-in user in three tables and passes over
// TableLiveCollect, whose owner column is userName. Without a login the rows have to stay with
// freeuser, which is checked before alice logs in.
TEST_F(ZVDBUtilTest, MergeGivesTheFreeUsersRowsToTheUserButNotTheFavouriteChannels) {
    dbu_->mergeDefaultRecord();  // nobody logged in: nothing to do
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, favorite("free"));
    auto channel = std::make_shared<ZVLiveCollectInfo>();
    channel->channelID = "c1";
    channel->serverModifyTime = "0";
    ZVDBUtil_LiveCollect::saveLiveCollectInfo(*dbu_, channel);
    dbu_->withDb([](db::Database& d) {
        // These rows are written with plain SQL, so their owner is given here and does not come
        // from the login state.
        ASSERT_TRUE(
            d.execute("insert into 'table_vod_history' (ProgramID, status, owner) values ('h', '0', 'freeuser')"));
        ASSERT_TRUE(
            d.execute("insert into 'table_live_remind' (channelID, status, owner) values ('r', '0', 'freeuser')"));
    });
    dbu_->mergeDefaultRecord();
    EXPECT_EQ(rows("select owner from 'table_vod_favorite'")[0]["owner"], "freeuser");

    login("alice");
    dbu_->mergeDefaultRecord();
    for (const char* table : {"table_vod_favorite", "table_vod_history", "table_live_remind"}) {
        EXPECT_EQ(rows(std::string("select owner from '") + table + "'")[0]["owner"], "alice") << table;
    }
    EXPECT_EQ(rows("select userName from 'TableLiveCollect'")[0]["userName"], "freeuser");
}

// The programme id contains a quote, a complete drop statement and a comment sign. It must be
// stored unchanged, and the second save must recognise it as the same id, which leaves one row.
TEST_F(ZVDBUtilTest, ValuesThatLookLikeSqlStayData) {
    const std::string hostile = "x'); drop table 'table_vod_favorite'; --";
    auto f = favorite(hostile);
    f->programName = "It's \"quoted\"; 中文节目 ' or '1'='1";
    f->actors = "张三;李四";
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, f);
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*dbu_, f);  // the look-up finds the quoted key

    auto list = ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*dbu_);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->programID, hostile);
    EXPECT_EQ(list[0]->programName, f->programName);
    EXPECT_EQ(list[0]->actors, "张三;李四");

    // As part of the query text, this user name would make the condition match the free user's row
    // saved above. Taken as a value, it owns nothing, so both queries come back empty.
    login("' or owner = 'freeuser");
    EXPECT_TRUE(ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*dbu_).empty());
    EXPECT_EQ(dbu_->queryLastQueryTime(0), std::nullopt);
}

TEST_F(ZVDBUtilTest, ConcurrentWritersFromSeveralThreadsAllLand) {
    // Threads race for the first instance too.
    dbu_.reset();
    ZVDBUtil::resetSharedSingleton();
    constexpr int kThreads = 6;
    constexpr int kEach = 15;
    std::atomic<int> started{0};
    std::vector<std::shared_ptr<ZVDBUtil>> seen(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++started;
            // The six threads wait here until the last has started, so that their first calls to
            // sharedSingleton() overlap instead of running one after the other. The seventh thread
            // below does not take part in this count.
            while (started.load() < kThreads) {
            }
            auto self = ZVDBUtil::sharedSingleton();
            // The vector has its full size before the threads start and each writes its own
            // element, so no lock is needed. Growing it from the threads would be a data race.
            seen[t] = self;
            for (int i = 0; i < kEach; ++i) {
                std::string id = std::to_string(t) + "-" + std::to_string(i);
                ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*self, favorite(id));
                // The same record from everyone: the save rule keeps one row.
                ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*self, favorite("shared"));
            }
        });
    }
    // The download subsystem's way in, from its own thread.
    threads.emplace_back([&] {
        auto self = ZVDBUtil::sharedSingleton();
        seen[kThreads] = self;
        for (int i = 0; i < kEach; ++i) {
            self->withDb([&](db::Database& d) {
                d.execute("insert into 'table_vod_download' (programItemID, downloadStatus) values (?, ?)",
                          {std::to_string(i), i});
                // Error code and change count describe the latest statement on the connection.
                // They are read inside the same withDb call as the insert, before a statement from
                // another thread can take its place.
                EXPECT_EQ(d.lastErrorCode(), 0);
                EXPECT_EQ(d.changes(), 1);
            });
        }
    });
    for (auto& th : threads) th.join();
    // dbu_ was reset at the start, so it is fetched again here to compare it with the instance
    // each thread got.
    openStore();
    for (const auto& s : seen) EXPECT_EQ(s, dbu_);
    // 6 threads with 15 ids each make 90 rows, and the record they share adds one, 91 in all. If
    // two threads could both look up shared and find nothing before either inserted it, there
    // would be a surplus row, so look-up and write have to act as one step.
    EXPECT_EQ(count("table_vod_favorite"), kThreads * kEach + 1);
    EXPECT_EQ(count("table_vod_download"), kEach);
}

}  // namespace

// Leading zeros do not count: 0010 is ten and later than 9, while 0 and 000 are equal, and equal
// is not later. An empty stamp comes before 0.
TEST(ZVDBUtilStamps, DigitStampsCompareAsNumbersWhateverTheirLength) {
    struct Case {
        const char *a, *b;
        bool later;
    } cases[] = {
        {"1000000000", "999999999", true},
        {"999999999", "1000000000", false},
        {"1700000001", "1700000000", true},
        {"1700000000", "1700000000", false},
        {"0", "", true},
        {"", "0", false},
        {"0010", "9", true},
        {"0", "000", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVDBUtil::isLaterStamp(c.a, c.b), c.later) << c.a << " vs " << c.b;
}

// The stored rating is the number that the rating's numeral with six decimals
// reads as, to the last bit: at halves of the sixth decimal, at the edges of
// the exact sum, for tiny, negative and very large ratings, and for many
// pseudo-random ones of every magnitude.
TEST(ZVDBUtilRatings, StoredAsTheNumberOfTheirSixDecimalNumeral) {
    // This is the reference result: write the numeral, then read it back. The longest one has a
    // minus sign, 309 digits, the point and six decimals, 317 characters, so the buffer of 400 is
    // large enough.
    auto numeralReading = [](double r) -> std::optional<double> {
        char text[400];
        auto written = std::to_chars(text, text + sizeof text, r, std::chars_format::fixed, 6);
        double read = 0;
        if (written.ec != std::errc() || std::from_chars(text, written.ptr, read).ec != std::errc())
            return std::nullopt;
        return read;
    };
    std::vector<double> ranks = {0.0,
                                 -0.0,
                                 7.5,
                                 static_cast<double>(8.7f),
                                 1.23456789,
                                 0.0078125,  // 2^-7: a half of the sixth decimal
                                 -0.0078125,
                                 2.5 * 0.000001,
                                 0.0000005,
                                 0.00000049999999999,
                                 -0.0000004,
                                 1e-300,
                                 std::numeric_limits<double>::denorm_min(),
                                 8999999999.9999995,
                                 9e9,
                                 9007199254.740991,
                                 1e15,
                                 -1e300,
                                 std::numeric_limits<double>::max()};
    // For k = 7 this is 5.0078125, exactly halfway between two numerals of six decimals, where the
    // rounding rule shows. From k = 51 on the added part is too small for a double near 5 and the
    // sum is 5 again.
    for (int k = 1; k <= 64; ++k) ranks.push_back(std::ldexp(1.0, -k) + 5);  // binary halves near a rating
    // A fixed start gives the same numbers in each run, so a failure can be repeated. It must not
    // be zero, since the shifts and xors below would then yield nothing but zero.
    uint64_t state = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Taking the bits as a double spreads the values over the whole range of exponents.
        // Infinities and NaN turn up among them and are skipped, as they have their own check at
        // the end.
        double r = std::bit_cast<double>(state);
        if (!std::isfinite(r)) continue;
        ranks.push_back(r);
        // The shift leaves 53 bits, which a double holds exactly. Scaling by 2^-50 down to 2^-89
        // puts the values below 8, so ordinary and tiny ratings are covered too, which random
        // exponents would seldom hit.
        ranks.push_back(std::ldexp(static_cast<double>(state >> 11), -50 - static_cast<int>(state % 40)));
    }
    for (double r : ranks) {
        auto expected = numeralReading(r);
        auto stored = ZVDBUtil::storedRating(r);
        ASSERT_EQ(stored.has_value(), expected.has_value()) << r;
        if (stored) {
            // Bits are compared because == takes 0.0 and -0.0 as equal. The rating -0.0000004 is
            // written as -0.000000, so the stored number has to be -0.0.
            EXPECT_EQ(std::bit_cast<uint64_t>(*stored), std::bit_cast<uint64_t>(*expected)) << std::hexfloat << r;
        }
    }
    // The reference cannot serve for these: to_chars writes them as inf or nan and from_chars
    // reads that back, whereas storedRating() has to return no value.
    for (double r : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(ZVDBUtil::storedRating(r).has_value());
}
