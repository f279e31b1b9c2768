/*
 * Sets up the portal environment and fresh singletons, then leaves background work queued so that
 * a test decides when it runs. A test typically prepares records and portal answers, calls
 * cloud(), and calls drain() to let the work and its callbacks finish. It can then look at both
 * ends: cloudMethods() and parametersOf() show what the portal received, rows() what the database
 * holds. TearDown drains first and destroys the environment last, because work still queued may
 * need the portal and the store.
 */
#pragma once
// A client talking to the fake portal over loopback, with a fresh database, a
// virtual clock starting 2026-01-01 00:00:00 UTC and global work held until
// the test runs it. The portal's clock is 90 s ahead of the device's.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Dates.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil+LiveCollect.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"
#include "testing/PortalTestEnvironment.h"

class CloudTest : public ::testing::Test {
protected:
    using Answer = zvtest::Answer;
    using Row = std::map<std::string, std::optional<std::string>>;

    static constexpr double kDeviceStart = 1767225600;  // the virtual clock's wall start
    // The device start plus the 90 s lead, in milliseconds: 1767225600 + 90 = 1767225690, then
    // three zeros. It has to agree with the getServerTime answer in SetUp.
    static constexpr const char* kServerNow = "1767225690000";
    // The same moment without the last three digits, that is, in whole seconds.
    static constexpr const char* kServerNowStored = "1767225690";

    void SetUp() override {
        // Created before everything else, since portal() and logIn() go through it.
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        core::dates::setDeviceTimeZone("UTC");
        ZVSystemUtil::resetForTests();
        ZVDBUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        core::log::setSink(std::function<void(std::string_view)>([this](std::string_view line) {
            std::lock_guard<std::mutex> guard(logMutex_);
            logs_.emplace_back(line);
        }));
        // Switched on before the store is opened and before the test body runs, so global work
        // waits for drain() from here on.
        core::dispatch::setHoldGlobalWork(true);
        // 00:01:30 on the day the virtual clock starts at 00:00:00, which gives the 90 s lead.
        portal().answer("getServerTime", Answer::ok({{"serverTime", "20260101000130"}}));
        store_ = ZVDBUtil::sharedSingleton();
        ASSERT_TRUE(store_);
    }

    void TearDown() override {
        // Runs what the test left queued while the portal, the store and the singletons still
        // exist; only then is the hold lifted.
        drain();
        core::dispatch::setHoldGlobalWork(false);
        ZVCloudUtil::resetSharedSingleton();
        // The fixture's reference has to go before the reset, or the old database object would
        // live on into the next test.
        store_.reset();
        ZVDBUtil::resetSharedSingleton();
        ZVSystemUtil::resetForTests();
        core::NotificationCenter::defaultCenter().reset();
        // The sink captures this fixture and must not outlive it.
        core::log::resetSink();
        core::dates::resetDeviceTimeZone();
        env_.reset();
    }

    zvtest::FakePortal& portal() { return env_->portal(); }
    ZVCloudUtil& cloud() { return ZVCloudUtil::sharedSingleton(); }
    ZVDBUtil& store() { return *store_; }

    // Runs held global work and the main queue until neither has anything left.
    void drain() {
        // Held work can post to the main queue and the main queue can start more global work, so
        // the two take turns. If one task posts a callback that queues a second task, round one
        // runs the first, round two the second, and round three finds nothing and returns. The
        // limit of 1000 rounds turns work that keeps renewing itself into a test failure instead
        // of a hang.
        for (int round = 0; round < 1000; ++round) {
            size_t ran = core::dispatch::runHeldGlobalWork();
            core::RunLoop::main().runUntilIdle();
            // Checking ran alone is not enough: the main queue runs after the held work and may
            // have queued more in this same round.
            if (ran == 0 && core::dispatch::heldGlobalWorkCount() == 0) return;
        }
        ADD_FAILURE() << "work keeps coming";
    }

    // The server clock's offset becomes known, and the record forgets the fetch.
    void knowServerClock() {
        // The callback is empty because only the stored offset matters here; the assertion after
        // drain() confirms that the answer arrived.
        ZVSystemUtil::sharedSingleton().getTimeIntervalBetweenServer([](const std::string&, double, double) {});
        drain();
        ASSERT_NE(ZVSystemUtil::sharedSingleton().serverOffset(), ZVSystemUtil::kUnknownServerOffset);
        // Without this the clock request would still be in the record and show up in later checks
        // of the portal's requests.
        portal().clearRecord();
    }

    // The token is derived from the name, so "alice" gets "token-alice" and requests of different
    // users can be told apart.
    void logIn(const std::string& user = "alice") { env_->logIn(user, "token-" + user); }
    static void logOut() { ZVPreferenceUtil::removeGlobalKey(zvpref::kUserCurrent); }
    static void cloudOn(bool on = true) { ZVPreferenceUtil::setGlobalBoolKey(zvpref::kAutoCloudOn, on); }

    // The cloud methods the portal received, in order (the clock aside).
    std::vector<std::string> cloudMethods() const {
        std::vector<std::string> out;
        for (const auto& r : env_->portal().requests()) {
            // Clock fetches are left out so that an expected list of methods holds only the calls
            // under test.
            if (r.method != "getServerTime") out.push_back(r.method);
        }
        return out;
    }
    core::Json parametersOf(const std::string& method, size_t index = 0) const {
        auto list = env_->portal().requestsFor(method);
        // The index counts requests of this one method from zero, so index 1 needs at least two of
        // them; beyond the end the result is a null Json, not a failure.
        if (index >= list.size()) return nullptr;
        return list[index].parameters().value_or(core::Json());
    }

    // Every column of every row, read past the store's own code.
    std::vector<Row> rows(const std::string& sql, std::initializer_list<db::Param> params = {}) {
        return store_->withDb([&](db::Database& d) {
            std::vector<Row> out;
            auto st = d.prepare(sql);
            // A statement that does not compile is reported with its SQL and the database's
            // message.
            EXPECT_TRUE(st.valid()) << sql << ": " << d.lastErrorMessage();
            st.bindAll(params);
            while (st.step()) {
                Row row;
                for (int i = 0; i < st.columnCount(); ++i) row[st.columnName(i)] = st.text(i);
                out.push_back(std::move(row));
            }
            return out;
        });
    }

    std::vector<std::string> logs() {
        std::lock_guard<std::mutex> guard(logMutex_);
        return logs_;
    }

    // ---- records ----------------------------------------------------------
    static ZVVodFavoriteInfoPtr favorite(const std::string& id, std::optional<std::string> server = "0",
                                         std::optional<std::string> local = "1767225000000", long long status = 0) {
        // By default the record is an unconfirmed change: its server stamp is "0". Its local stamp
        // 1767225000000 lies 600 s before kDeviceStart, so it is older than anything stamped
        // during the test. Passing std::nullopt leaves a stamp absent.
        auto r = std::make_shared<ZVVodFavoriteInfo>();
        r->programID = id;
        r->programName = "name " + id;
        r->serverModifyTime = std::move(server);
        r->localModifyTime = std::move(local);
        r->status = status;
        return r;
    }
    // The same stamp defaults as favorite(), with a resume position of 95 whole seconds in episode
    // "e1". The programme name and the title are left absent.
    static ZVVodHistoryInfoPtr history(const std::string& id, std::optional<std::string> episode = "e1",
                                       long long position = 95, std::optional<std::string> server = "0",
                                       std::optional<std::string> local = "1767225000000", long long status = 0) {
        auto r = std::make_shared<ZVVodHistoryInfo>();
        r->programID = id;
        r->episodeID = std::move(episode);
        r->lastPosition = position;
        r->serverModifyTime = std::move(server);
        r->localModifyTime = std::move(local);
        r->status = status;
        return r;
    }
    // A reminder an hour after the virtual start.
    static ZVLiveRemindInfoPtr reminder(const std::string& channel, const std::string& program,
                                        std::optional<std::string> server = "0",
                                        std::optional<std::string> local = "1767225000000", long long status = 0,
                                        std::string remindTime = "1767229200000") {
        // The default remindTime is 1767229200000, which is kDeviceStart plus 3600 s in
        // milliseconds. It is a plain string, so a reminder built here has one in every case. The
        // in-memory fields, such as startTime, stay absent, as in a reminder read from the
        // database.
        auto r = std::make_shared<ZVLiveRemindInfo>();
        r->channelID = channel;
        r->channelName = "channel " + channel;
        r->programId = program;
        r->programName = "programme " + program;
        r->remindTime = std::move(remindTime);
        r->serverModifyTime = std::move(server);
        r->localModifyTime = std::move(local);
        r->status = status;
        return r;
    }
    // Builds a live channel record with the same stamp defaults as favorite(); the image address
    // stays absent.
    static ZVLiveCollectInfoPtr channel(const std::string& id, std::optional<std::string> server = "0",
                                        std::optional<std::string> local = "1767225000000", long long status = 0) {
        auto r = std::make_shared<ZVLiveCollectInfo>();
        r->channelID = id;
        r->channelName = "channel " + id;
        r->serverModifyTime = std::move(server);
        r->localModifyTime = std::move(local);
        r->status = status;
        return r;
    }

    // Reduces a list of records to their ids, in list order, so that a test can compare it with a
    // plain list of strings. Elements are dereferenced unchecked, so the list must hold no null
    // pointers.
    template <class List>
    static std::vector<std::string> ids(const List& list) {
        std::vector<std::string> out;
        for (const auto& r : list) {
            // Decided at compile time by the exact member name. Favourites and history entries
            // have programID; a reminder spells it programId, so reminders, like channels, are
            // listed by channelID.
            if constexpr (requires { r->programID; }) {
                out.push_back(r->programID.value_or("(null)"));
            } else {
                out.push_back(r->channelID.value_or("(null)"));
            }
        }
        return out;
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
    // Keeps the database object alive for the whole test; store() dereferences it, so it is valid
    // only between SetUp and TearDown.
    std::shared_ptr<ZVDBUtil> store_;
    std::mutex logMutex_;
    std::vector<std::string> logs_;
};
