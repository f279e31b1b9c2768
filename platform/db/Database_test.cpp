/*
 * Exercises the SQLite wrapper against a real database file through Google Test. The fixture gives
 * each of its tests a fresh folder, an open connection and an empty table t, so row counts and row
 * ids can be checked as exact numbers. Tests write through bound parameters, read back through a
 * stepped statement, and consult the connection's last error wherever a false step could mean
 * either the end or a failure. The failed-open test stands apart from the fixture, since it needs
 * a connection that never opened.
 */
#include "platform/db/Database.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/FileLocations.h"

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = core::files::makeTempDir("zvdb");
        path_ = dir_ + "/t.db";
        // A fatal failure here makes Google Test skip the test body, so no test runs on a
        // connection that did not open.
        ASSERT_TRUE(db_.open(path_)) << db_.lastErrorMessage();
        // Column e has no declared type, so SQLite applies no conversion to what is stored there.
        ASSERT_TRUE(db_.execute("create table t (a text, b integer, c real, d blob, e)"));
    }
    void TearDown() override {
        // Closed first, so the connection no longer holds the database file when its folder is
        // removed.
        db_.close();
        core::files::removeFile(dir_);
    }
    std::string dir_, path_;
    db::Database db_;
};

TEST_F(DatabaseTest, EveryKindOfValueRoundTripsThroughBoundParameters) {
    // The explicit length 6 (three escaped bytes plus abc) keeps the leading zero byte from ending
    // the string at once. The literal is split because a, b and c are hex digits and would
    // otherwise be read as part of the \xff escape.
    const std::string binary(
        "\0\x01\xff"
        "abc",
        6);
    const std::string hostile = "it's; drop table t; -- \"中文\"";
    // The integer is -(2^53 + 1), which a double cannot hold: a detour through floating point
    // would give -9007199254740992 and fail the comparisons below.
    ASSERT_TRUE(db_.execute("insert into t values (?, ?, ?, ?, ?)",
                            {hostile, -9007199254740993LL, 2.5, db::Blob{binary}, db::null}));
    EXPECT_EQ(db_.changes(), 1);
    EXPECT_EQ(db_.lastInsertRowId(), 1);

    auto st = db_.prepare("select * from t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text("a"), hostile);
    EXPECT_EQ(st.integer("B"), -9007199254740993LL);  // names ignore case
    EXPECT_DOUBLE_EQ(st.real(2), 2.5);
    ASSERT_TRUE(st.blob("d").has_value());
    EXPECT_EQ(st.blob("d")->bytes, binary);
    EXPECT_TRUE(st.isNull("e"));
    EXPECT_EQ(st.text("e"), std::nullopt);
    EXPECT_EQ(st.text("no_such_column"), std::nullopt);
    EXPECT_EQ(st.value(1), db::Value(-9007199254740993LL));
    EXPECT_FALSE(st.step());
    EXPECT_TRUE(st.done());
    EXPECT_EQ(db_.lastErrorCode(), 0);
    EXPECT_EQ(db_.queryInteger("select count(*) from t"), 1);  // the table survived the "injection"
}

TEST_F(DatabaseTest, EmptyBlobAndEmptyTextAreNotNull) {
    ASSERT_TRUE(db_.execute("insert into t (a, d) values (?, ?)", {"", db::Blob{}}));
    auto st = db_.prepare("select a, d from t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), std::string());
    // SQLite hands back a null pointer for a zero-length blob, so emptiness and NULL have to be
    // told apart by the column's type.
    ASSERT_TRUE(st.blob(1).has_value());
    EXPECT_TRUE(st.blob(1)->bytes.empty());
}

TEST_F(DatabaseTest, BorrowedTextBindsLikeCopiedText) {
    const std::string hostile = "it's 中文";
    const std::optional<std::string> absent;
    const std::optional<std::string> empty = std::string();
    // A default string_view has a null data pointer, which SQLite's text binding would take as
    // NULL; the last case expects empty text instead.
    const std::string_view noStorage;
    auto ins = db_.prepare("insert into t (a, e) values (?, ?)");
    struct Case {
        db::Param a;
        std::optional<std::string> expected;
    } cases[] = {
        {db::borrow(hostile), hostile},
        {db::borrow(absent), std::nullopt},
        {db::borrow(empty), ""},
        {db::TextView{noStorage}, ""},
    };
    int row = 0;
    for (const Case& c : cases) {
        ins.clearBindings();
        // The row number goes into e, giving 0 to 3, so the later query can return rows in the
        // order of the cases.
        ASSERT_TRUE(ins.bindAll({c.a, row++}));
        // An insert yields no row, so false is the successful outcome here and the error code
        // confirms it.
        EXPECT_FALSE(ins.step());
        EXPECT_EQ(db_.lastErrorCode(), 0);
        ins.reset();
    }
    auto st = db_.prepare("select a from t order by e");
    for (const Case& c : cases) {
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), c.expected);
    }
}

TEST_F(DatabaseTest, NamedParametersAndReuseAfterReset) {
    auto ins = db_.prepare("insert into t (a, b) values (:a, :b)");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ins.bind(":a", "row" + std::to_string(i)));
        ASSERT_TRUE(ins.bind(":b", i));
        EXPECT_FALSE(ins.step());
        EXPECT_TRUE(ins.done());
        ins.reset();
    }
    EXPECT_FALSE(ins.bind(":missing", 1));
    EXPECT_NE(db_.lastErrorCode(), 0);
    // The rows hold 0, 1 and 2, so 3 shows that each reuse stored its own value and the failed
    // bind added nothing.
    EXPECT_EQ(db_.queryInteger("select sum(b) from t"), 3);
}

TEST_F(DatabaseTest, ErrorsCarryCodeAndMessageAndClearOnSuccess) {
    struct Case {
        const char* sql;
        int code;
    } cases[] = {
        {"select * from missing_table", 1 /* SQLITE_ERROR */},
        {"this is not sql", 1},
        {"select 1; select 2", 21 /* SQLITE_MISUSE: one statement per call */},
        {"select 1; drop table t", 21},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(db_.execute(c.sql)) << c.sql;
        EXPECT_EQ(db_.lastErrorCode(), c.code) << c.sql;
        EXPECT_FALSE(db_.lastErrorMessage().empty()) << c.sql;
        // A success after every failure shows that the old code and message do not linger.
        EXPECT_TRUE(db_.execute("select 1"));
        EXPECT_EQ(db_.lastErrorCode(), 0);
        EXPECT_TRUE(db_.lastErrorMessage().empty());
    }
    // What follows the first statement may be blanks, semicolons or comments; only further SQL is
    // refused.
    for (const char* harmlessTail : {"select 1;", "select 1 ; ", "select 1; -- done", "select 1 /* c */;"}) {
        EXPECT_TRUE(db_.execute(harmlessTail)) << harmlessTail << ": " << db_.lastErrorMessage();
    }
    // Table t still exists, so the drop placed after a semicolon above never ran.
    EXPECT_EQ(db_.queryInteger("select count(*) from sqlite_master where name = 't'"), 1);
    EXPECT_FALSE(db_.execute("insert into t (a) values (?)", {1, 2}));  // one parameter too many
    EXPECT_EQ(db_.lastErrorCode(), 25 /* SQLITE_RANGE */);
}

TEST_F(DatabaseTest, RollbackUndoesAndCommitKeeps) {
    ASSERT_TRUE(db_.beginTransaction());
    EXPECT_TRUE(db_.inTransaction());
    ASSERT_TRUE(db_.execute("insert into t (a) values ('x')"));
    ASSERT_TRUE(db_.rollback());
    EXPECT_FALSE(db_.inTransaction());
    EXPECT_EQ(db_.queryInteger("select count(*) from t"), 0);

    ASSERT_TRUE(db_.beginTransaction());
    ASSERT_TRUE(db_.execute("insert into t (a) values ('y')"));
    ASSERT_TRUE(db_.commit());
    // Reopening makes the count come from the file rather than from state held by the old
    // connection.
    db_.close();
    ASSERT_TRUE(db_.open(path_));
    EXPECT_EQ(db_.queryInteger("select count(*) from t where a = ?", {"y"}), 1);
}

TEST(DatabaseOpen, FailureIsReportedAndUseAfterwardsIsSafe) {
    std::string dir = core::files::makeTempDir("zvdb");
    db::Database d;
    // SQLite creates a missing file but not missing folders, so this open must fail.
    EXPECT_FALSE(d.open(dir + "/no/such/folder/x.db"));
    EXPECT_NE(d.lastErrorCode(), 0);
    EXPECT_FALSE(d.isOpen());
    EXPECT_FALSE(d.execute("select 1"));
    EXPECT_FALSE(d.prepare("select 1").valid());
    EXPECT_EQ(d.queryInteger("select 1"), std::nullopt);
    core::files::removeFile(dir);
}

}  // namespace
