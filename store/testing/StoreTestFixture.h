/*
 * Rebuilds the process-wide state around each test: the main run loop, the home directory, the
 * preferences, the shared database object and the log sink. Tests work through dbu_, while rows()
 * and count() send their own SQL through withDb. restart() drops and reopens the database object
 * without touching the home or the preferences, so a test can check what outlives the connection.
 */
#pragma once
// A fresh app home with its own database for each test, captured log lines
// and raw reads of the stored form.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "store/ZVDBUtil.h"

class StoreTest : public ::testing::Test {
protected:
    using Row = std::map<std::string, std::optional<std::string>>;

    void SetUp() override {
        clock_ = core::RunLoop::main().resetWithVirtualClock();
        home_ = core::files::makeTempDir("zvstore");
        core::files::setHome(home_);
        core::Preferences::shared().resetForTests();
        ZVDBUtil::resetSharedSingleton();
        // The sink captures this fixture, so TearDown has to reset it before the fixture is
        // destroyed. The mutex lets lines arrive from other threads while logs() copies the list.
        core::log::setSink(std::function<void(std::string_view)>([this](std::string_view line) {
            std::lock_guard<std::mutex> guard(logMutex_);
            logs_.emplace_back(line);
        }));
        // Opened last, once the temporary home and the reset preferences are in place.
        openStore();
    }

    void TearDown() override {
        dbu_.reset();
        ZVDBUtil::resetSharedSingleton();
        core::log::resetSink();
        core::NotificationCenter::defaultCenter().reset();
        core::Preferences::shared().clear();
        core::files::removeFile(home_);
    }

    void openStore() {
        dbu_ = ZVDBUtil::sharedSingleton();
        ASSERT_TRUE(dbu_);
    }

    // As after a restart of the app: the connection is closed and reopened.
    void restart() {
        // The fixture's own reference goes first; while it is held, resetting the singleton could
        // not destroy the old object.
        dbu_.reset();
        ZVDBUtil::resetSharedSingleton();
        openStore();
    }

    static void login(const std::string& user) { core::Preferences::shared().setString("user_current", user); }
    static void logout() { core::Preferences::shared().removeObjectForKey("user_current"); }

    std::string dbPath() const { return core::files::join(core::files::documents(), "pexora.db"); }

    // Every column of every row as text, read past the store's own code.
    std::vector<Row> rows(const std::string& sql, std::initializer_list<db::Param> params = {}) {
        return dbu_->withDb([&](db::Database& d) {
            std::vector<Row> out;
            auto st = d.prepare(sql);
            EXPECT_TRUE(st.valid()) << sql << ": " << d.lastErrorMessage();
            st.bindAll(params);
            while (st.step()) {
                Row row;
                // Cells are keyed by column name, so of two result columns with the same name only
                // the later one is kept; give them aliases in the SQL.
                for (int i = 0; i < st.columnCount(); ++i) row[st.columnName(i)] = st.text(i);
                out.push_back(std::move(row));
            }
            return out;
        });
    }

    long long count(const std::string& table) {
        // A query that yields no value gives -1, which keeps a failed count apart from an empty
        // table's 0.
        return dbu_->withDb(
            [&](db::Database& d) { return d.queryInteger("select count(*) from \"" + table + "\"").value_or(-1); });
    }

    std::vector<std::string> logs() {
        std::lock_guard<std::mutex> guard(logMutex_);
        return logs_;
    }

    // A millisecond stamp `secondsFromNow` away from the virtual clock.
    std::string msStamp(double secondsFromNow) const {
        // The fraction of a second is cut off before the zeros are added: a wall time of
        // 1767225600.7 with an offset of 60 gives "1767225660000".
        return std::to_string(static_cast<long long>(core::nowWall() + secondsFromNow)) + "000";
    }

    std::shared_ptr<core::VirtualClock> clock_;
    std::string home_;
    std::shared_ptr<ZVDBUtil> dbu_;
    std::mutex logMutex_;
    std::vector<std::string> logs_;
};
