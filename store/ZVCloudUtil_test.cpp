// Single-record changes and the eight pushes, against the fake portal.
#include <functional>

#include "store/testing/ZVCloudUtilTestFixture.h"

namespace {

using PushTest = CloudTest;

// The list methods send without a logged-in user; whether a push is allowed is decided before they
// are called. Each case compares the whole parameter object, so a member too many fails just like
// a missing one.
TEST_F(PushTest, EachPushSendsItsListKeyAndTextMembers) {
    // Positions are held in seconds and sent as text in milliseconds: 95 goes out as "95000", and
    // -1 is multiplied like any other value to "-1000".
    auto h95 = history("p1", "e1", 95, "0", "1767225000000");
    auto hEnd = history("p2", "e9", -1, "0", "1767225001000");
    auto hNoEpisode = history("p3", std::nullopt, 30, "0", "1767225002000");
    // Without a local stamp the member localModifyTime is left out altogether instead of being
    // sent as null or as empty text.
    auto noLocal = favorite("f2", "0", std::nullopt);
    struct Case {
        const char* name;
        std::function<void()> push;
        const char* method;
        // The list key depends on the method, down to upper and lower case: channel updates use
        // "Live" and channel deletions "live". Favourites use "vod" for both, while history and
        // reminders put their deletions under "deletes".
        core::Json parameters;
    } cases[] = {
        {"favourite update",
         [&] {
             cloud().updateVodFavoriteInfoList({favorite("f1", "1767225500000"), noLocal});
         },
         "updateVodFavorite",
         {{"vod", {{{"programId", "f1"}, {"localModifyTime", "1767225000000"}}, {{"programId", "f2"}}}}}},
        {"favourite deletion",
         [&] { cloud().deleteVodFavoriteInfoList({favorite("f1", "0", "1767225000000", -1)}); },
         "deleteVodFavorite",
         {{"vod", {{{"programId", "f1"}, {"localModifyTime", "1767225000000"}}}}}},
        // A missing episode leaves out that member only: the position still goes.
        {"history update",
         [&] {
             cloud().updateVodHistoryInfoList({h95, hEnd, hNoEpisode});
         },
         "updateHistory",
         {{"updates",
           {{{"programId", "p1"}, {"episodeId", "e1"}, {"lastPosition", "95000"}, {"localModifyTime", "1767225000000"}},
            {{"programId", "p2"}, {"episodeId", "e9"}, {"lastPosition", "-1000"}, {"localModifyTime", "1767225001000"}},
            {{"programId", "p3"}, {"lastPosition", "30000"}, {"localModifyTime", "1767225002000"}}}}}},
        {"history deletion",
         [&] { cloud().deleteVodHistoryInfoList({h95}); },
         "deleteHistory",
         {{"deletes", {{{"programId", "p1"}, {"localModifyTime", "1767225000000"}}}}}},
        {"reminder update",
         [&] { cloud().updateLiveRemindInfoList({reminder("c1", "epg1")}); },
         "updateRemind",
         {{"reminds", {{{"channelId", "c1"}, {"remindTime", "1767229200000"}, {"localModifyTime", "1767225000000"}}}}}},
        {"reminder deletion",
         [&] { cloud().deleteLiveRemindInfoList({reminder("c1", "epg1", "0", "1767225000000", -1)}); },
         "deleteRemind",
         {{"deletes", {{{"channelId", "c1"}, {"remindTime", "1767229200000"}, {"localModifyTime", "1767225000000"}}}}}},
        {"channel update",
         [&] { cloud().updateLiveCollectInfoList({channel("c1")}); },
         "updateLiveFavorite",
         {{"Live", {{{"channelId", "c1"}, {"localModifyTime", "1767225000000"}}}}}},
        {"channel deletion",
         [&] { cloud().deleteLiveCollectInfoList({channel("c1", "0", "1767225000000", -1)}); },
         "deleteLiveFavorite",
         {{"live", {{{"channelId", "c1"}, {"localModifyTime", "1767225000000"}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal().clearRecord();
        c.push();
        // No drain comes before this, so the request must already have been made when push
        // returns.
        ASSERT_EQ(cloudMethods(), std::vector<std::string>{c.method});
        EXPECT_EQ(parametersOf(c.method), c.parameters);
    }
}

// Null entries are skipped, so a list of nothing but nulls counts as empty, and an empty list must
// not turn into a request without records. The drain shows that nothing was queued for later
// either.
TEST_F(PushTest, EmptyListsSendNothing) {
    cloud().updateVodFavoriteInfoList({});
    cloud().deleteVodFavoriteInfoList({nullptr});
    cloud().updateVodHistoryInfoList({});
    cloud().deleteVodHistoryInfoList({});
    cloud().updateLiveRemindInfoList({});
    cloud().deleteLiveRemindInfoList({nullptr, nullptr});
    cloud().updateLiveCollectInfoList({});
    cloud().deleteLiveCollectInfoList({});
    drain();
    EXPECT_EQ(portal().requestCount(), 0u);
}

// The reply's stamps confirm the pushed records by identifier; they are
// written on the main queue, never by the pushing thread.
TEST_F(PushTest, UpdateRepliesConfirmTheMatchingRecords) {
    logIn();
    for (const char* id : {"p1", "p2", "p3"}) ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite(id));
    for (const char* id : {"c1", "c2", "c3"}) ZVDBUtil_LiveCollect::saveLiveCollectInfo(store(), channel(id));
    portal().answer("updateVodFavorite", Answer::ok({{"vod",
                                                      {{{"programId", "p1"}, {"serverModifyTime", "1767225700000"}},
                                                       {{"programId", "p2"}, {"serverModifyTime", 1767225800000}},
                                                       {{"programId", "ghost"}, {"serverModifyTime", "1767225900000"}},
                                                       "not an object"}}}));
    portal().answer("updateLiveFavorite", Answer::ok({{"Live",
                                                       {{{"channelId", "c1"}, {"serverModifyTime", "1767225700000"}},
                                                        {{"channelId", "c2"}, {"serverModifyTime", 1767225800000}},
                                                        {{"channelId", "ghost"}, {"serverModifyTime", "1"}}}}}));

    // Kept in variables, because the reply's stamp is written to these objects as well as to the
    // table, and both are checked.
    auto favorites = ZVDBUtil_VodFavorite::queryNewAddedVodFavoriteInfoList(store());
    auto channels = ZVDBUtil_LiveCollect::queryNewAddedLiveCollectInfoList(store());
    cloud().updateVodFavoriteInfoList(favorites);
    cloud().updateLiveCollectInfoList(channels);
    // The reply has already been received, but its stamp waits on the main queue. "0000" is the
    // stored "0" with three zeros appended on reading.
    EXPECT_EQ(favorites[0]->serverModifyTime, "0000") << "set only on the main queue";
    EXPECT_EQ(channels[0]->serverModifyTime, "0000");
    core::RunLoop::main().runUntilIdle();

    EXPECT_EQ(favorites[0]->serverModifyTime, "1767225700000");
    // A favourite stamp that is no text leaves the favourite unconfirmed.
    EXPECT_EQ(ids(ZVDBUtil_VodFavorite::queryNewAddedVodFavoriteInfoList(store())),
              (std::vector<std::string>{"p2", "p3"}));
    EXPECT_EQ(rows("select serverModifyTime from table_vod_favorite where ProgramID = 'p1'")[0]["serverModifyTime"],
              "1767225700");
    EXPECT_TRUE(rows("select * from table_vod_favorite where ProgramID = 'ghost'").empty());
    // Channel stamps arrive as text or as numbers.
    EXPECT_EQ(ids(ZVDBUtil_LiveCollect::queryNewAddedLiveCollectInfoList(store())), (std::vector<std::string>{"c3"}));
    EXPECT_EQ(rows("select serverModifyTime from TableLiveCollect where channelId = 'c2'")[0]["serverModifyTime"],
              "1767225800");
    EXPECT_TRUE(rows("select * from TableLiveCollect where channelId = 'ghost'").empty());
}

// A deletion mark may go only when the reply names its channel. A successful status without a list
// is not enough: if the row were removed then, a deletion the portal had not carried out would be
// lost.
TEST_F(PushTest, OnlyConfirmedChannelDeletionsRemoveRows) {
    struct Case {
        const char* name;
        Answer answer;
        std::vector<std::string> left;
    } cases[] = {
        {"two confirmed, one element without id",
         Answer::ok({{"live", {{{"channelId", "c1"}}, {{"other", 1}}, {{"channelId", "c3"}}}}}),
         {"c2"}},
        {"no list", Answer::ok(), {"c1", "c2", "c3"}},
        {"failure status without data", Answer::status("1", "refused"), {"c1", "c2", "c3"}},
        {"not JSON", Answer::rawReturn("<html>"), {"c1", "c2", "c3"}},
        {"SOAP fault", Answer::soapFault(), {"c1", "c2", "c3"}},
        {"connection dropped", Answer::closeConnection(), {"c1", "c2", "c3"}},
    };
    logIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before has left, so that each one starts from the same three
        // deletion marks.
        store().withDb([](db::Database& d) { return d.execute("delete from TableLiveCollect"); });
        for (const char* id : {"c1", "c2", "c3"})
            ZVDBUtil_LiveCollect::saveLiveCollectInfo(store(), channel(id, "0", "1767225000000", -1));
        portal().answer("deleteLiveFavorite", c.answer);
        cloud().deleteLiveCollectInfoList(ZVDBUtil_LiveCollect::queryNewDeletedLiveCollectInfoList(store()));
        drain();
        EXPECT_EQ(ids(ZVDBUtil_LiveCollect::queryNewDeletedLiveCollectInfoList(store())), c.left);
    }
}

// The replies fail in different ways: a fault, no JSON, an array in place of an object, a failure
// status, lists of the wrong type and a dropped connection. Whole rows are compared, so not even a
// stamp may change. As the rows stay unconfirmed, each turn of the loop finds and pushes them
// again.
TEST_F(PushTest, FailedUpdatesLeaveTheRecordsUnconfirmed) {
    const Answer failures[] = {Answer::soapFault(),
                               Answer::rawReturn("oops"),
                               Answer::reply(core::Json::array()),
                               Answer::status("1", "no"),
                               Answer::ok({{"vod", "text"}, {"Live", 5}}),
                               Answer::closeConnection()};
    logIn();
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(store(), favorite("p1"));
    ZVDBUtil_LiveCollect::saveLiveCollectInfo(store(), channel("c1"));
    const auto before = rows("select * from table_vod_favorite");
    const auto beforeChannels = rows("select * from TableLiveCollect");
    for (const Answer& failure : failures) {
        // One default answer serves both pushes, which is why the fifth failure holds a wrong
        // value under "vod" and "Live" together.
        portal().setDefaultAnswer(failure);
        cloud().updateVodFavoriteInfoList(ZVDBUtil_VodFavorite::queryNewAddedVodFavoriteInfoList(store()));
        cloud().updateLiveCollectInfoList(ZVDBUtil_LiveCollect::queryNewAddedLiveCollectInfoList(store()));
        drain();
        EXPECT_EQ(rows("select * from table_vod_favorite"), before);
        EXPECT_EQ(rows("select * from TableLiveCollect"), beforeChannels);
    }
}

// ---- single-record changes ------------------------------------------------------

TEST_F(PushTest, AChangeIsStampedSavedAndThenPushedAloneOnAGlobalQueue) {
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* method;
        // A function and not a value, because the row can be read only after change has run.
        std::function<std::optional<std::string>()> savedStamp;
        std::function<long long()> savedStatus;
        long long expectedStatus;
    };
    auto fav = favorite("p1");
    // favGone and chanGone are created without a deletion status, so the delete methods have to
    // set -1 themselves, in the record and in the row. histGone and remGone bring it along.
    auto favGone = favorite("p2");
    auto hist = history("h1");
    auto histGone = history("h2", "e1", 10, "0", "1767225000000", -1);
    auto rem = reminder("c1", "epg1");
    auto remGone = reminder("c2", "epg2", "0", "1767225000000", -1);
    auto chan = channel("k1");
    auto chanGone = channel("k2");
    // Returns a query to be run later. sql is captured by value, as the parameter is gone by then.
    auto stampOf = [this](const std::string& sql) {
        return [this, sql]() -> std::optional<std::string> {
            auto r = rows(sql);
            return r.empty() ? std::nullopt : r[0]["localModifyTime"];
        };
    };
    // 99 stands for a missing row or status. The cases expect 0 or -1, so a change that was not
    // saved cannot pass by accident.
    auto statusOf = [this](const std::string& sql) {
        return [this, sql]() -> long long {
            auto r = rows(sql);
            return r.empty() ? 99 : std::stoll(r[0]["status"].value_or("99"));
        };
    };
    const std::string favRow = "select * from table_vod_favorite where ProgramID = ",
                      histRow = "select * from table_vod_history where ProgramID = ",
                      remRow = "select * from table_live_remind where channelID = ",
                      chanRow = "select * from TableLiveCollect where channelId = ";
    Case cases[] = {
        {"favourite added", [&] { cloud().updateVodFavoriteInfo(fav); }, "updateVodFavorite", stampOf(favRow + "'p1'"),
         statusOf(favRow + "'p1'"), 0},
        {"favourite deleted", [&] { cloud().deleteVodFavoriteInfo(favGone); }, "deleteVodFavorite",
         stampOf(favRow + "'p2'"), statusOf(favRow + "'p2'"), -1},
        {"history stored", [&] { cloud().updateVodHistoryInfo(hist); }, "updateHistory", stampOf(histRow + "'h1'"),
         statusOf(histRow + "'h1'"), 0},
        {"history deleted", [&] { cloud().deleteVodHistoryInfo(histGone); }, "deleteHistory", stampOf(histRow + "'h2'"),
         statusOf(histRow + "'h2'"), -1},
        {"reminder stored", [&] { cloud().updateLiveRemindInfo(rem); }, "updateRemind", stampOf(remRow + "'c1'"),
         statusOf(remRow + "'c1'"), 0},
        {"reminder deleted", [&] { cloud().deleteLiveRemindInfo(remGone); }, "deleteRemind", stampOf(remRow + "'c2'"),
         statusOf(remRow + "'c2'"), -1},
        {"channel stored", [&] { cloud().updateLiveCollectInfo(chan); }, "updateLiveFavorite",
         stampOf(chanRow + "'k1'"), statusOf(chanRow + "'k1'"), 0},
        {"channel deleted", [&] { cloud().deleteLiveCollectInfo(chanGone); }, "deleteLiveFavorite",
         stampOf(chanRow + "'k2'"), statusOf(chanRow + "'k2'"), -1},
    };
    logIn();
    cloudOn();
    knowServerClock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal().clearRecord();
        c.change();
        // Saved at once with the server-adjusted stamp; the push waits on the global queue.
        EXPECT_EQ(c.savedStamp(), kServerNowStored);
        EXPECT_EQ(c.savedStatus(), c.expectedStatus);
        EXPECT_EQ(portal().requestCount(), 0u);
        EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
        drain();
        ASSERT_EQ(cloudMethods(), std::vector<std::string>{c.method});
        const core::Json parameters = parametersOf(c.method);
        ASSERT_TRUE(parameters.is_object());
        // The object has a single member whose key differs by method, so the list is taken as its
        // first value. items refers into parameters, which therefore has to be a named copy.
        const core::Json& items = parameters.begin().value();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]["localModifyTime"], kServerNow);
    }
    EXPECT_EQ(fav->localModifyTime, kServerNow);
    EXPECT_EQ(favGone->status, -1);
    EXPECT_EQ(chanGone->status, -1);
}

// The held push works on the values the record had at the time of the change. If it read the
// caller's record on sending, it would name "other" with the stamp "1" instead of p1 with
// kServerNow.
TEST_F(PushTest, ThePushCarriesTheRecordAsItWasWhenChanged) {
    logIn();
    cloudOn();
    knowServerClock();
    auto fav = favorite("p1");
    cloud().updateVodFavoriteInfo(fav);
    // The caller goes on using its record while the push waits.
    fav->programID = "other";
    fav->localModifyTime = "1";
    drain();
    EXPECT_EQ(parametersOf("updateVodFavorite"),
              (core::Json{{"vod", {{{"programId", "p1"}, {"localModifyTime", kServerNow}}}}}));
}

// The change is still saved, with the server stamp "0" that marks it as unconfirmed, so a later
// run can pick it up. Without a user the row belongs to "freeuser".
TEST_F(PushTest, NothingIsPushedWithTheSwitchOffOrNobodyLoggedIn) {
    struct Case {
        const char* name;
        bool switchOn;
        const char* user;
        const char* owner;
    } cases[] = {
        {"switch off", false, "alice", "alice"},
        {"nobody logged in", true, nullptr, "freeuser"},
        {"neither", false, nullptr, "freeuser"},
    };
    // A known clock keeps the portal from being asked for its time, so the request count concerns
    // the pushes alone.
    knowServerClock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloudOn(c.switchOn);
        if (c.user) logIn(c.user);
        else logOut();
        auto fav = favorite(std::string("p-") + c.name);
        cloud().updateVodFavoriteInfo(fav);
        cloud().deleteLiveCollectInfoList4Device({channel("k1"), channel("k2")});
        // Not even a block is queued: switch and user are looked at when the change is made.
        EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 0u);
        drain();
        EXPECT_EQ(portal().requestCount(), 0u);
        auto saved =
            rows("select owner, serverModifyTime from table_vod_favorite where ProgramID = ?", {*fav->programID});
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0]["owner"], c.owner);
        EXPECT_EQ(saved[0]["serverModifyTime"], "0");
    }
}

// The device clock stands at 1767225600 plus the fraction, and the known offset adds 90 seconds.
// The sum ending in 690.4 becomes 690 and the one ending in 690.6 becomes 691; cutting off the
// fraction would give 690 for both.
TEST_F(PushTest, StampsRoundToTheNearestServerSecond) {
    struct Case {
        double fraction;
        const char* stamp;
    } cases[] = {{0.4, "1767225690000"}, {0.6, "1767225691000"}};
    knowServerClock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        auto clock = core::RunLoop::main().resetWithVirtualClock(kDeviceStart + c.fraction);
        auto fav = favorite("p1");
        cloud().updateVodFavoriteInfo(fav);
        EXPECT_EQ(fav->localModifyTime, c.stamp);
    }
}

// While the offset is unknown the change is put off as a whole, until the portal has answered or
// failed. In the second case the device's own time is used, 90 seconds behind kServerNow. The
// offset then stays unknown instead of becoming zero, so a failed attempt is not mistaken for a
// known clock.
TEST_F(PushTest, AnUnknownServerClockIsAskedFirstAndTheDeviceClockStandsInWhenItCannotBeHad) {
    struct Case {
        const char* name;
        Answer serverTime;
        const char* stamp;
        bool offsetLearnt;
    } cases[] = {
        {"portal tells the time", Answer::ok({{"serverTime", "20260101000130"}}), kServerNow, true},
        {"portal cannot tell", Answer::rawReturn("down"), "1767225600000", false},
    };
    logIn();
    cloudOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the offset learnt in the first case; without this the second would be stamped at
        // once.
        ZVSystemUtil::resetForTests();
        portal().clearRecord();
        portal().answer("getServerTime", c.serverTime);
        auto hist = history("h1");
        cloud().updateVodHistoryInfo(hist);
        EXPECT_EQ(hist->localModifyTime, "1767225000000") << "not stamped before the answer";
        drain();
        EXPECT_EQ(hist->localModifyTime, c.stamp);
        EXPECT_EQ(rows("select localModifyTime from table_vod_history")[0]["localModifyTime"],
                  std::string(c.stamp).substr(0, 10));
        EXPECT_EQ(cloudMethods(), std::vector<std::string>{"updateHistory"});
        EXPECT_EQ(ZVSystemUtil::sharedSingleton().serverOffset() != ZVSystemUtil::kUnknownServerOffset, c.offsetLearnt);
    }
}

// A reminder deleted on this device keeps a deletion mark until the portal
// has it, so a deletion that could not be pushed is not lost.
TEST_F(PushTest, AReminderDeletionStaysMarkedUntilThePortalHasIt) {
    logIn();
    knowServerClock();
    auto booked = reminder("c1", "epg1");
    cloud().updateLiveRemindInfo(booked);
    auto unbooked = reminder("c1", "epg1", "0", "1767225000000", -1);
    cloud().deleteLiveRemindInfo(unbooked);

    auto marks = ZVDBUtil_LiveRemind::queryNewDeletedLiveRemindInfoList(store());
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->programId, "epg1");
    EXPECT_TRUE(ZVDBUtil_LiveRemind::queryLiveRemindInfoList(store()).empty());
    EXPECT_EQ(unbooked->serverModifyTime, "0") << "the caller's record keeps its stamp";

    // The portal's own record of the deletion settles it.
    ZVDBUtil_LiveRemind::saveLiveRemindInfo(store(), reminder("c1", "epg1", "1767225700000", "1767225690000", -1));
    // A deletion that comes with a server stamp removes the row altogether, because there is
    // nothing left to tell the portal.
    EXPECT_TRUE(rows("select * from table_live_remind").empty());
}

TEST_F(PushTest, SeveralChannelsAreDeletedTogether) {
    logIn();
    cloudOn();
    knowServerClock();
    // k1 has been confirmed before, unlike k2 and k3. Deleting it must set its server stamp back
    // to "0", or the deletion would count as confirmed and a later run would not send it.
    std::vector<ZVLiveCollectInfoPtr> list{channel("k1", "1767225000000"), channel("k2"), channel("k3")};
    for (const auto& c : list) ZVDBUtil_LiveCollect::saveLiveCollectInfo(store(), c);
    cloud().deleteLiveCollectInfoList4Device(list);
    for (const auto& c : list) {
        EXPECT_EQ(c->status, -1);
        EXPECT_EQ(c->localModifyTime, kServerNow);
    }
    auto marked = rows("select status, serverModifyTime, localModifyTime from TableLiveCollect");
    ASSERT_EQ(marked.size(), 3u);
    for (auto& row : marked)
        EXPECT_EQ(row, (Row{{"status", "-1"}, {"serverModifyTime", "0"}, {"localModifyTime", kServerNowStored}}));
    drain();
    // One request carries the whole list, not one for each channel.
    ASSERT_EQ(cloudMethods(), std::vector<std::string>{"deleteLiveFavorite"});
    EXPECT_EQ(parametersOf("deleteLiveFavorite")["live"].size(), 3u);
}

}  // namespace
