// The full synchronisation against the fake portal.
#include <algorithm>
#include <functional>
#include <set>

#include "store/testing/ZVCloudUtilTestFixture.h"

namespace {

// Records which kinds are reported to the delegate, in order of arrival, and on which thread.
// Tests compare calls with the exact sequence they expect, so a repeated or missing report fails
// as well.
class SpyDelegate : public ZVCloudUtilDelegate {
public:
    void didVodFavoriteUpdated() override { note("favorites"); }
    void didVodHistoryUpdated() override { note("history"); }
    void didLiveRemindUpdated() override { note("reminders"); }
    void didLiveCollectUpdated() override { note("channels"); }

    std::vector<std::string> calls;
    // Can only fall from true to false, so one callback off the main thread is remembered however
    // many correct ones follow.
    bool allOnMain = true;

private:
    void note(const char* what) {
        calls.emplace_back(what);
        allOnMain = allOnMain && core::dispatch::isMainThread();
    }
};

// Lets tests stop a run between its stages. Background work is held until a test lets it go:
// runHeldGlobalWork carries out the blocks on the global queue, the main run loop those queued
// there, and drain takes the run to its end.
class SyncTest : public CloudTest {
protected:
    const std::vector<std::string> kQueries{"queryVodFavorite", "queryHistory", "queryRemind", "queryLiveFavorite"};

    // Keeps the recorded requests whose method is listed, in the order they were sent and with
    // repeats. The order of the argument has no influence, so comparing the result with kQueries
    // also checks the sending order.
    std::vector<std::string> requestsOf(const std::vector<std::string>& methods) const {
        std::vector<std::string> out;
        for (const auto& m : cloudMethods()) {
            if (std::find(methods.begin(), methods.end(), m) != methods.end()) out.push_back(m);
        }
        return out;
    }
};

// Both entry points are tried without a user, without the switch and without either. No run may be
// marked as started, yet the completion must still be called, or a caller waiting for it would
// wait for ever.
TEST_F(SyncTest, NoUserOrNoCloudSwitchMeansNoRun) {
    struct Case {
        const char* name;
        bool user;
        bool switchOn;
    } cases[] = {{"nobody logged in", false, true}, {"switch off", true, false}, {"neither", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.user) logIn();
        else logOut();
        cloudOn(c.switchOn);
        cloud().syncCloudData();
        EXPECT_FALSE(cloud().isSyncRunning());
        int completions = 0;
        // Starts as text, so that the null checked below can only have come from the completion.
        core::Json given = "unset";
        cloud().syncCloudDataWithSyncType(ZVCloudUtil::kSyncAll, [&](const core::Json& j) {
            ++completions;
            given = j;
        });
        // Checked before drain, so the completion has to be called within the call itself when no
        // run can start.
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(given.is_null());
        drain();
        EXPECT_EQ(portal().requestCount(), 0u);
    }
}

// One full run from the queries to the pushes. The favourite update goes ahead of the favourite
// deletion, and a kind with nothing to push sends no request, which is why history has a query but
// no updateHistory.
TEST_F(SyncTest, QueriesEveryKindThenPushesWhatThePortalHasNotConfirmed) {
    logIn();
    cloudOn();
    // Unconfirmed local changes of every kind but history, which has no rows.
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite("added"));
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite("deleted", "0", "1767225000000", -1));
    ZVDBUtil_LiveRemind::saveLiveRemindInfo(store(), reminder("c1", "epg1"));
    ZVDBUtil_LiveCollect::saveLiveCollectInfo(store(), channel("k-added"));
    // k-old and k-new both carry a server stamp, so neither counts as unconfirmed. The later
    // stamp, 1767225500000, becomes the lastQueryTime of the channel query; the unconfirmed
    // k-added does not lower it.
    ZVDBUtil_LiveCollect::saveLiveCollectInfo(store(), channel("k-old", "1767225000000", "1767225000000"));
    ZVDBUtil_LiveCollect::saveLiveCollectInfo(store(), channel("k-new", "1767225500000", "1767225000000"));

    cloud().syncCloudData();
    EXPECT_TRUE(cloud().isSyncRunning());
    EXPECT_EQ(portal().requestCount(), 0u) << "returns before any request";
    drain();

    EXPECT_EQ(cloudMethods(), (std::vector<std::string>{"queryVodFavorite", "queryHistory", "queryRemind",
                                                        "queryLiveFavorite", "updateVodFavorite", "deleteVodFavorite",
                                                        "updateRemind", "updateLiveFavorite"}));
    auto query = [](const char* since) { return core::Json{{"lastQueryTime", since}, {"start", "0"}, {"end", "100"}}; };
    // Stamps are stored in seconds and read back with three zeros appended. An unconfirmed row
    // holds "0", which reads as "0000", whereas an empty table gives a plain "0".
    EXPECT_EQ(parametersOf("queryVodFavorite"), query("0000"));  // rows, none confirmed
    EXPECT_EQ(parametersOf("queryHistory"), query("0"));         // no rows at all
    EXPECT_EQ(parametersOf("queryRemind"), query("0000"));
    EXPECT_EQ(parametersOf("queryLiveFavorite"), query("1767225500000"));
    EXPECT_EQ(parametersOf("deleteVodFavorite"),
              (core::Json{{"vod", {{{"programId", "deleted"}, {"localModifyTime", "1767225000000"}}}}}));
    EXPECT_EQ(parametersOf("updateLiveFavorite")["Live"][0]["channelId"], "k-added");
    EXPECT_FALSE(cloud().isSyncRunning());
}

// A run has three stages: queries on the global queue, saves on the main queue, then the pushes.
// Each stage is let go separately and a further call is made in the gap before it, so the running
// flag has to hold from the first call until the pushes are done. The one unconfirmed history row
// would be pushed twice if a second run got in.
TEST_F(SyncTest, ARequestWhileARunIsUnderWayIsDropped) {
    logIn();
    cloudOn();
    ZVDBUtil_VodHistory::saveVodHistoryInfo(store(), history("h1"));
    cloud().syncCloudData();
    cloud().syncCloudData();  // before the queries
    core::dispatch::runHeldGlobalWork();
    cloud().syncCloudData();  // before the saves
    core::RunLoop::main().runUntilIdle();
    cloud().syncCloudData();  // before the pushes
    drain();
    EXPECT_EQ(requestsOf(kQueries), kQueries);
    EXPECT_EQ(portal().requestsFor("updateHistory").size(), 1u);

    cloud().syncCloudData();  // a run after the last one ends goes ahead
    drain();
    EXPECT_EQ(requestsOf(kQueries).size(), 8u);
}

// Each favourite meets a different rule. The rows of keep and gone hold the server stamp
// 1767225000000, older than the portal's 1767225600000, so one is overwritten and the other
// deleted. The row of stale holds 1767225500000, newer than the portal's 1767225400000, and stays
// as it is. No row exists for fresh, so it is inserted. Three favourites remain.
TEST_F(SyncTest, PortalChangesAreMergedByTheSaveRules) {
    logIn();
    cloudOn();
    auto keep = favorite("keep", "1767225000000", "1767225000000");
    // The portal's record has no episode count, so an overwrite that replaced the whole row would
    // lose this 12.
    keep->totalEpisode = 12;
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), keep);
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite("gone", "1767225000000", "1767225000000"));
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite("stale", "1767225500000", "1767225000000"));
    ZVDBUtil_LiveCollect::saveLiveCollectInfo(store(), channel("k1", "1767225000000", "1767225000000"));
    portal().answer("queryVodFavorite", Answer::ok({{"vod",
                                                     {{{"programId", "keep"},
                                                       {"programName", "renamed"},
                                                       {"randk", "8.5"},
                                                       {"localModifyTime", "1767225000000"},
                                                       {"serverModifyTime", "1767225600000"},
                                                       {"status", "0"}},
                                                      {{"programId", "gone"},
                                                       {"localModifyTime", "1767225000000"},
                                                       {"serverModifyTime", 1767225600000},
                                                       {"status", -1}},
                                                      {{"programId", "stale"},
                                                       {"programName", "older"},
                                                       {"localModifyTime", "1767225000000"},
                                                       {"serverModifyTime", "1767225400000"},
                                                       {"status", 0}},
                                                      {{"programId", "fresh"},
                                                       {"localModifyTime", "1767225100000"},
                                                       {"serverModifyTime", "1767225600000"},
                                                       {"status", "0"}}}}}));
    // lastPosition travels as text in milliseconds and is kept in whole seconds with the remainder
    // cut off: 95999 becomes 95, not 96.
    portal().answer("queryHistory", Answer::ok({{"historys",
                                                 {{{"programId", "h1"},
                                                   {"episodeId", "e2"},
                                                   {"lastPosition", "95999"},
                                                   {"localModifyTime", "1767225000000"},
                                                   {"serverModifyTime", "1767225600000"},
                                                   {"status", "0"}}}}}));
    // A deletion is a deletion whether its status comes as text or as a number.
    portal().answer("queryLiveFavorite", Answer::ok({{"Live",
                                                      {{{"channelId", "k1"},
                                                        {"localModifyTime", "1767225000000"},
                                                        {"serverModifyTime", "1767225600000"},
                                                        {"status", -1}},
                                                       {{"channelId", "k2"},
                                                        {"localModifyTime", "1767225000000"},
                                                        {"serverModifyTime", "1767225600000"},
                                                        {"status", "0"}}}}}));
    cloud().syncCloudData();
    drain();

    auto favorites = ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(store());
    std::map<std::string, ZVVodFavoriteInfoPtr> byId;
    for (const auto& f : favorites) byId[*f->programID] = f;
    EXPECT_EQ(byId.size(), 3u);
    EXPECT_FALSE(byId.count("gone"));
    // ASSERT rather than EXPECT, because byId["keep"] on a missing key would insert a null pointer
    // that the next lines dereference.
    ASSERT_TRUE(byId.count("keep"));
    EXPECT_EQ(byId["keep"]->programName, "renamed");
    EXPECT_EQ(byId["keep"]->totalEpisode, 12) << "the episode count stays with the local row";
    EXPECT_FLOAT_EQ(static_cast<float>(byId["keep"]->rank), 8.5f);
    EXPECT_EQ(byId["stale"]->programName, "name stale");
    EXPECT_EQ(byId["fresh"]->totalEpisode, 0);

    auto watched = ZVDBUtil_VodHistory::queryVodHistoryInfoList(store());
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0]->lastPosition, 95);
    EXPECT_EQ(watched[0]->episodeID, "e2");

    EXPECT_EQ(ids(ZVDBUtil_LiveCollect::queryChannelCollection(store())), std::vector<std::string>{"k2"});
    // Nothing unconfirmed was left to push.
    EXPECT_EQ(cloudMethods(), kQueries);
}

// A reminder with status 0 leads to the add hook and one with status -1 to the remove hook, each
// on the main thread and after the save.
TEST_F(SyncTest, PortalRemindersAreFollowedByTheBookingsOnceStored) {
    logIn();
    cloudOn();
    std::vector<std::string> calls;
    // The inner lambda copies what, because that parameter is gone once hook has returned. The
    // rest can be taken by reference, since calls and the test object outlive the run that drain
    // completes.
    auto hook = [&](const char* what) {
        return [&, what](const ZVLiveRemindInfoPtr& r) {
            // The reminder is already in the table when its notification is armed.
            auto stored = rows("select status from table_live_remind where programID = ?", {*r->programId});
            // The lookup does not filter on status, so a row marked as deleted counts as stored
            // too; "remove epg2 stored" relies on that.
            calls.push_back(std::string(what) + " " + *r->programId + (stored.empty() ? " unstored" : " stored"));
            EXPECT_TRUE(core::dispatch::isMainThread());
            return true;
        };
    };
    cloud().setReminderBooking({hook("add"), hook("remove")});
    portal().answer("queryRemind", Answer::ok({{"reminds",
                                                {{{"channelId", "c1"},
                                                  {"programId", "epg1"},
                                                  {"remindTime", 1767229200000},
                                                  {"localModifyTime", "1767225000000"},
                                                  {"serverModifyTime", "1767225600000"},
                                                  {"status", "0"}},
                                                 {{"channelId", "c2"},
                                                  {"programId", "epg2"},
                                                  {"remindTime", "1767229200000"},
                                                  {"localModifyTime", "1767225000000"},
                                                  {"serverModifyTime", "1767225600000"},
                                                  {"status", "-1"}}}}}));
    cloud().syncCloudData();
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"add epg1 stored", "remove epg2 stored"}));
    auto stored = ZVDBUtil_LiveRemind::queryLiveRemindInfoList(store());
    // queryLiveRemindInfoList leaves out reminders marked as deleted. The remindTime of epg1 came
    // as a number and is read back as text.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->remindTime, "1767229200000");
}

// Every request is answered with a SOAP fault, and the run must still pass through all its stages.
// A run that stopped halfway would leave the running flag set, and later calls would be dropped.
TEST_F(SyncTest, FailuresEverywhereStillTellTheDelegatePushAndEndTheRun) {
    logIn();
    cloudOn();
    auto spy = std::make_shared<SpyDelegate>();
    cloud().setDelegate(spy);
    ZVDBUtil_VodHistory::saveVodHistoryInfo(store(), history("h1"));
    // f1 carries a server stamp and h1 does not, so updateHistory is the only push expected.
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite("f1", "1767225000000", "1767225000000"));
    const auto before = rows("select * from table_vod_favorite");
    portal().setDefaultAnswer(Answer::soapFault());
    cloud().syncCloudData();
    drain();

    EXPECT_EQ(spy->calls, (std::vector<std::string>{"favorites", "history", "reminders", "channels"}));
    EXPECT_TRUE(spy->allOnMain);
    EXPECT_EQ(cloudMethods(), (std::vector<std::string>{"queryVodFavorite", "queryHistory", "queryRemind",
                                                        "queryLiveFavorite", "updateHistory"}));
    EXPECT_EQ(rows("select * from table_vod_favorite"), before);
    EXPECT_EQ(ZVDBUtil_VodHistory::queryNewAddedVodHistoryInfoList(store()).size(), 1u);
    EXPECT_FALSE(cloud().isSyncRunning());

    // A delegate that went away is simply not told.
    spy.reset();
    cloud().syncCloudData();
    drain();
    EXPECT_FALSE(cloud().isSyncRunning());
}

// The portal may list the newest changes first: a full page is followed by
// the next, or the older changes would stay behind the newest stamp saved.
TEST_F(SyncTest, FullPagesAreFollowedUntilAShortOrRepeatedPage) {
    // p0 has the newest stamp, 1767225600000, and each further record is one second older, so p100
    // on the second page has 1767225500000. If the run stopped after the first page, the next
    // query would ask for changes since 1767225600000 and miss p100.
    auto page = [](int first, int count) {
        core::Json list = core::Json::array();
        for (int i = first; i < first + count; ++i)
            list.push_back({{"programId", "p" + std::to_string(i)},
                            {"localModifyTime", "1767225000000"},
                            {"serverModifyTime", std::to_string(1767225600000 - i * 1000)},
                            {"status", "0"}});
        return list;
    };
    // A page of 100 is full and calls for another request. The paged portal then returns 3
    // records, a short page, which makes 103. The other portal returns the same 100 again, and
    // that repeat has to end the loop, as no short page would ever come.
    struct Case {
        const char* name;
        bool pagingHonoured;
        size_t requests;
        size_t saved;
    } cases[] = {{"paged portal", true, 2, 103}, {"portal ignoring the paging", false, 2, 100}};
    logIn();
    cloudOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the table brings lastQueryTime back to "0"; the second case would otherwise ask
        // since the newest stamp of the first.
        store().withDb([](db::Database& d) { return d.execute("delete from table_vod_favorite"); });
        portal().clearRecord();
        portal().handle("queryVodFavorite", [&](const zvtest::RecordedRequest& r) {
            const int start = std::stoi(r.parameters().value_or(core::Json::object()).value("start", "0"));
            if (!c.pagingHonoured || start == 0) return Answer::ok({{"vod", page(0, 100)}});
            return Answer::ok({{"vod", page(start, 3)}});
        });
        cloud().syncCloudData();
        drain();
        auto asked = portal().requestsFor("queryVodFavorite");
        ASSERT_EQ(asked.size(), c.requests);
        // Only the window moves on, while lastQueryTime keeps the value the run began with. Asking
        // since the first page's newest stamp would shut out the older records of the second page.
        EXPECT_EQ(asked[1].parameters(), (core::Json{{"lastQueryTime", "0"}, {"start", "100"}, {"end", "200"}}));
        EXPECT_EQ(ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(store()).size(), c.saved);
    }
}

// A kind's pages are saved in one transaction, each page on its own: a page
// the database refuses is undone alone, and the rest of the run goes on.
TEST_F(SyncTest, APageThatFailsToSaveIsUndoneAloneAndTheRunGoesOn) {
    struct Kind {
        const char* method;
        const char* listKey;
        const char* table;
        const char* keyColumn;
        const char* keyMember;
        core::Json extra;  // members every element of the kind carries besides its key
    } kinds[] = {
        {"queryVodFavorite", "vod", "table_vod_favorite", "ProgramID", "programId", core::Json::object()},
        {"queryHistory", "historys", "table_vod_history", "ProgramID", "programId", core::Json::object()},
        {"queryRemind",
         "reminds",
         "table_live_remind",
         "programID",
         "programId",
         {{"channelId", "c1"}, {"remindTime", "1767229200000"}}},
        {"queryLiveFavorite", "Live", "TableLiveCollect", "channelId", "channelId", core::Json::object()},
    };
    // Pages of 100, 100 and 3 records; the second one holds the refused key.
    auto page = [](const Kind& k, int first, int count, bool withBadOne) {
        core::Json list = core::Json::array();
        for (int i = first; i < first + count; ++i) {
            core::Json e = k.extra;
            // In the page that starts at 100, the record at position 150 takes the key "bad". It
            // has records on both sides: those ahead of it have to be undone and those behind it
            // must not be saved either.
            e[k.keyMember] = withBadOne && i == first + 50 ? std::string("bad") : "k" + std::to_string(i);
            e["localModifyTime"] = "1767225000000";
            e["serverModifyTime"] = "1767225600000";
            e["status"] = "0";
            list.push_back(std::move(e));
        }
        return list;
    };
    logIn();
    cloudOn();
    std::vector<std::string> booked;
    cloud().setReminderBooking({[&](const ZVLiveRemindInfoPtr& r) {
                                    booked.push_back(*r->programId);
                                    return true;
                                },
                                nullptr});
    auto spy = std::make_shared<SpyDelegate>();
    cloud().setDelegate(spy);
    for (const Kind& k : kinds) {
        // These handlers run after the loop has ended. They refer to page and to elements of
        // kinds, which last until the end of the test.
        portal().handle(k.method, [&](const zvtest::RecordedRequest& r) {
            const int start = std::stoi(r.parameters().value_or(core::Json::object()).value("start", "0"));
            return Answer::ok({{k.listKey, page(k, start, start < 200 ? 100 : 3, start == 100)}});
        });
        store().withDb([&](db::Database& d) {
            // The trigger makes SQLite refuse an insert whose key is 'bad'. raise(abort) takes
            // back only the statement that failed and leaves the transaction open with its earlier
            // changes, so undoing the rest of the page is up to the code that saves it.
            ASSERT_TRUE(d.execute(std::string("create trigger 'refuse_") + k.table + "' before insert on '" + k.table +
                                  "' when new." + k.keyColumn + " = 'bad' begin select raise(abort, 'refused'); end"));
        });
    }
    // A row the refused page would have replaced comes back as it was.
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite("k120", "1767225000000", "1767225000000"));

    cloud().syncCloudData();
    drain();

    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.table);
        const auto saved = rows(std::string("select ") + k.keyColumn + " as k from " + k.table);
        std::set<std::string> keys;
        for (const auto& row : saved) keys.insert(*row.at("k"));
        const bool favorites = std::string(k.table) == "table_vod_favorite";
        // The first page's 100 and the last page's 3 make 103. Favourites have one more, the k120
        // saved before the run.
        EXPECT_EQ(saved.size(), favorites ? 104u : 103u);
        for (const char* key : {"k0", "k99", "k200", "k202"}) EXPECT_TRUE(keys.count(key)) << key;
        for (const char* key : {"k100", "k199", "bad"}) EXPECT_FALSE(keys.count(key)) << key;
        EXPECT_EQ(keys.count("k120"), favorites ? 1u : 0u);
    }
    // The portal's k120 carried 1767225600000, so the stored 1767225000 shows that the old row
    // came back and not the one from the page.
    EXPECT_EQ(
        rows("select serverModifyTime from table_vod_favorite where ProgramID = 'k120'").at(0)["serverModifyTime"],
        "1767225000");
    EXPECT_FALSE(store().withDb([](db::Database& d) { return d.inTransaction(); }));
    // Only the reminders that were stored are booked.
    EXPECT_EQ(booked.size(), 103u);
    EXPECT_EQ(std::count(booked.begin(), booked.end(), "k150"), 0);
    EXPECT_EQ(spy->calls, (std::vector<std::string>{"favorites", "history", "reminders", "channels"}));
    const auto lines = logs();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error Message = refused"), 4);
    EXPECT_FALSE(cloud().isSyncRunning());
}

// The account changes between the queries and the saves, when alice's answers are in but not yet
// stored. The run has to drop them and skip the pushes, although bob's new favourite is
// unconfirmed and could be sent, and it must still clear the running flag.
TEST_F(SyncTest, AnAccountChangeDuringARunDropsItsResults) {
    logIn("alice");
    cloudOn();
    portal().answer("queryVodFavorite", Answer::ok({{"vod",
                                                     {{{"programId", "alices"},
                                                       {"localModifyTime", "1767225000000"},
                                                       {"serverModifyTime", "1767225600000"},
                                                       {"status", "0"}}}}}));
    cloud().syncCloudData();
    core::dispatch::runHeldGlobalWork();  // alice's queries answered
    logIn("bob");
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite("bobs"));
    drain();
    EXPECT_EQ(ids(ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(store())), std::vector<std::string>{"bobs"});
    EXPECT_EQ(cloudMethods(), kQueries) << "nothing pushed for the wrong account";
    EXPECT_FALSE(cloud().isSyncRunning());
}

// Booking and unbooking happen while nothing can be pushed, so the stored deletion mark alone
// carries the change to the next run. No updateRemind is sent, because the mark has taken the
// place of the booking's row.
TEST_F(SyncTest, AReminderUnbookedOfflineReachesThePortalWithTheNextRun) {
    logIn();
    // With the clock known the changes are stamped at once; otherwise the portal would be asked
    // for its time first.
    knowServerClock();
    cloud().updateLiveRemindInfo(reminder("c1", "epg1"));
    cloud().deleteLiveRemindInfo(reminder("c1", "epg1", "0", "1767225000000", -1));
    EXPECT_EQ(portal().requestCount(), 0u);

    cloudOn();
    cloud().syncCloudData();
    drain();
    EXPECT_EQ(cloudMethods(), (std::vector<std::string>{"queryVodFavorite", "queryHistory", "queryRemind",
                                                        "queryLiveFavorite", "deleteRemind"}));
    // The stamp is kServerNow, the time of the deletion, and not the 1767225000000 the record came
    // with. Channel and remindTime name the reminder; its programId is not sent.
    EXPECT_EQ(
        parametersOf("deleteRemind"),
        (core::Json{
            {"deletes", {{{"channelId", "c1"}, {"remindTime", "1767229200000"}, {"localModifyTime", kServerNow}}}}}));
}

// Each selector must reach only its own query, delegate call and push. The value 9 selects
// nothing, and its completion is called once all the same.
TEST_F(SyncTest, OneKindAtATime) {
    struct Case {
        unsigned long type;
        std::vector<std::string> queries;
        // A full run started this way reports the channels first, whereas syncCloudData reports
        // them last.
        std::vector<std::string> delegateCalls;
    } cases[] = {
        {ZVCloudUtil::kSyncAll,
         {"queryVodFavorite", "queryHistory", "queryRemind", "queryLiveFavorite"},
         {"channels", "favorites", "history", "reminders"}},
        {ZVCloudUtil::kSyncVodFavorite, {"queryVodFavorite"}, {"favorites"}},
        {ZVCloudUtil::kSyncVodHistory, {"queryHistory"}, {"history"}},
        {ZVCloudUtil::kSyncLiveRemind, {"queryRemind"}, {"reminders"}},
        {ZVCloudUtil::kSyncLiveCollect, {"queryLiveFavorite"}, {"channels"}},
        {9, {}, {}},
    };
    logIn();
    cloudOn();
    ZVDBUtil_VodHistory::saveVodHistoryInfo(store(), history("h1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        portal().clearRecord();
        auto spy = std::make_shared<SpyDelegate>();
        cloud().setDelegate(spy);
        int completions = 0;
        cloud().syncCloudDataWithSyncType(c.type, [&](const core::Json& j) {
            ++completions;
            EXPECT_TRUE(j.is_null());
            // The running flag is already cleared when the completion is called, so it does not
            // stand in the way of a run started from there.
            EXPECT_FALSE(cloud().isSyncRunning());
        });
        drain();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(requestsOf(kQueries), c.queries);
        EXPECT_EQ(spy->calls, c.delegateCalls);
        const bool historySelected = c.type == ZVCloudUtil::kSyncAll || c.type == ZVCloudUtil::kSyncVodHistory;
        // h1 is still unconfirmed after the first case has pushed it, so the history case sends it
        // again; the other kinds must leave it alone.
        EXPECT_EQ(portal().requestsFor("updateHistory").size(), historySelected ? 1u : 0u);
    }
}

}  // namespace
