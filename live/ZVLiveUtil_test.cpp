// The live service against the fake portal on loopback.
#include "live/ZVLiveUtil.h"
#include "live/ZVLiveAuthErrorInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/core/Dates.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "shell/ZVSystemUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;
using zvtest::Answer;

Json channel(const std::string& id, const std::string& name = "ch") {
    return Json{{"channelID", id}, {"channelName", name}, {"channelUrl", Json::array({{{"hd", "http://s/" + id}}})}};
}

// Wraps the channels the way the portal's data member carries them. Starting from Json::array()
// makes an empty vector an empty list and not null, two forms which the reply table tells apart.
Json channelsData(const std::vector<Json>& channels) {
    Json list = Json::array();
    for (const auto& c : channels) list.push_back(c);
    return Json{{"channelInfos", list}};
}

// Gives a test its own portal, a new service object and a captured log. Since the service is a
// process-wide singleton, it is reset both before and after a test, or a stored channel list and
// sort type would leak into the next one.
class LiveUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        // Guide times are sent as local texts, so a fixed zone makes the expected values the same
        // on every machine.
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ZVLiveUtil::resetSharedSingleton();
        // Lines can come from threads other than the test's, hence the lock. The sink captures
        // this fixture and has to be removed before the fixture is destroyed.
        core::log::setSink(std::function<void(std::string_view)>([this](std::string_view line) {
            std::lock_guard<std::mutex> guard(logMutex_);
            logs_.emplace_back(line);
        }));
    }
    void TearDown() override {
        // Requests the test set off on other threads end before the service they report to goes.
        EXPECT_TRUE(core::dispatch::waitForGlobalWork(60));
        // Comes after the wait, so that late background work still logs into a living fixture, and
        // before the members it writes to are destroyed.
        core::log::resetSink();
        ZVLiveUtil::resetSharedSingleton();
        core::dates::resetDeviceTimeZone();
        // The portal goes last, after the background work has ended and the service that talks to
        // it has been reset.
        env_.reset();
    }

    zvtest::FakePortal& portal() { return env_->portal(); }
    ZVLiveUtil& live() { return ZVLiveUtil::sharedSingleton(); }
    // Counts what is on record, so tests that expect an exact number call clearRecord first when
    // earlier requests would be counted too.
    size_t requests(const std::string& method) { return portal().requestsFor(method).size(); }
    // Gives a null Json when there was no such request or it had no parameters. Null differs from
    // an empty object, so comparing with Json::object() also proves that the request was sent.
    Json lastParameters(const std::string& method) {
        auto r = portal().lastRequest(method);
        return r && r->parameters() ? *r->parameters() : Json();
    }
    // Returns a copy made under the lock, so a caller can walk through the lines while other
    // threads go on logging.
    std::vector<std::string> logs() {
        std::lock_guard<std::mutex> guard(logMutex_);
        return logs_;
    }
    // Puts one known channel into the full channel list.
    void seedFullList(const std::string& id = "seed") {
        // The answer serves a single request, so it is used up here and does not disturb the
        // answer a test sets next. Category "0", range 0 to 1000 and no channel name are what make
        // this a full-list request.
        portal().answerOnce("getChannelInfoListCoke", Answer::ok(channelsData({channel(id)})));
        // An ASSERT in a helper ends only the helper. The calling test goes on, with the failure
        // already recorded.
        ASSERT_TRUE(live().getChannelInfoListCoke("0", 0, 1000, "", "", 2));
        ASSERT_TRUE(live().cachedChannelList());
        ASSERT_EQ(live().cachedChannelList()->size(), 1u);
    }

    // Held by pointer so that SetUp and TearDown choose when the portal starts and ends, and not
    // the fixture's constructor and destructor.
    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
    // Guards logs_, which the sink fills on whichever thread logs.
    std::mutex logMutex_;
    std::vector<std::string> logs_;
};

// The reply forms of the portal and what the channel list makes of them,
// including whether a full-list request replaced the stored list.
TEST_F(LiveUtilTest, ChannelListReplyForms) {
    // Nil is the missing optional. List is a present one, which may well be empty.
    enum class Outcome { Nil, List };
    struct Case {
        const char* name;
        Answer answer;
        Outcome outcome;
        size_t count;
        // Tells whether the stored list must be replaced; otherwise the seeded channel must still
        // be there.
        bool replacesFullList;
        bool error = false;
    };
    // Three groups. Good data, or data or list simply missing, gives a list and replaces the
    // stored one, even with an empty list. Data or list of the wrong kind gives an empty list but
    // leaves the stored one alone. A reply that is no object, or no usable reply at all, gives
    // nil. The status has no say in any of them.
    const std::vector<Case> cases = {
        {"status text 0", Answer::ok(channelsData({channel("1"), channel("2")})), Outcome::List, 2, true},
        {"status number 1 is not read", Answer::status(1, "failed", channelsData({channel("1")})), Outcome::List, 1,
         true},
        {"status text 1 is not read", Answer::status("1", "failed", channelsData({channel("1")})), Outcome::List, 1,
         true},
        {"no data member", Answer::reply({{"status", 0}}), Outcome::List, 0, true},
        {"no list member", Answer::ok(Json::object()), Outcome::List, 0, true},
        {"empty list", Answer::ok(channelsData({})), Outcome::List, 0, true},
        {"bad elements skipped", Answer::ok({{"channelInfos", {1, "x", nullptr, Json::object(), channel("3")}}}),
         Outcome::List, 1, true},
        {"data null", Answer::reply({{"status", 0}, {"data", nullptr}}), Outcome::List, 0, false},
        {"data is a list", Answer::reply({{"status", 0}, {"data", Json::array({channel("1")})}}), Outcome::List, 0,
         false},
        {"list member null", Answer::ok({{"channelInfos", nullptr}}), Outcome::List, 0, false},
        {"list member an object", Answer::ok({{"channelInfos", channel("1")}}), Outcome::List, 0, false},
        {"reply is a list", Answer::reply(Json::array({channel("1")})), Outcome::Nil, 0, false},
        {"reply is a text", Answer::reply("ok"), Outcome::Nil, 0, false},
        {"reply is no JSON", Answer::rawReturn("<html>"), Outcome::Nil, 0, false},
        {"SOAP fault", Answer::soapFault(), Outcome::Nil, 0, false},
        {"HTTP 500", Answer::http(500, "oops"), Outcome::Nil, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded anew in each round, because the case before may have replaced the list. It must
        // come before the case's answer is set, since seeding sends a request of its own.
        seedFullList();
        portal().answerOnce("getChannelInfoListCoke", c.answer);
        core::ErrorPtr error;
        auto list = live().getChannelInfoListCoke("0", 0, 1000, "", "", 2, &error);
        // Unreadable replies, a SOAP fault and HTTP 500 leave the error unset as well. A caller
        // learns of them only through nil.
        EXPECT_FALSE(error);
        ASSERT_EQ(list.has_value(), c.outcome == Outcome::List);
        if (list) {
            EXPECT_EQ(list->size(), c.count);
        }
        auto stored = live().cachedChannelList();
        ASSERT_TRUE(stored);
        // A replaced list is known by its size, a kept one by the id of the seeded channel.
        if (c.replacesFullList) EXPECT_EQ(stored->size(), c.count);
        else EXPECT_EQ(stored->at(0)->channelID, "seed");
    }
}

// Covers two kinds of failure, a request that is held until it times out and a portal that no
// longer listens. Both must set the error, and the stored channel list must outlive the time-out.
TEST_F(LiveUtilTest, TransportFailuresGiveNilAndTheError) {
    seedFullList();
    // Short, but only the held requests below wait for it.
    core::settings::set("portal.timeoutSeconds", 0.3);
    portal().answerOnce("getChannelInfoListCoke", Answer::hang());
    core::ErrorPtr error;
    EXPECT_FALSE(live().getChannelInfoListCoke("0", 0, 1000, "", "", 2, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, core::urlerror::TimedOut);
    // The timed-out request had the full-list form, so a success would have replaced the seed.
    EXPECT_EQ(live().cachedChannelList()->at(0)->channelID, "seed");
    portal().releaseHeld();

    // Without an out-argument the failure is still nil.
    portal().answerOnce("getCurrentEPGInfo", Answer::hang());
    EXPECT_FALSE(live().getCurrentEPGInfo("0", 0, 1000, 2));
    portal().releaseHeld();

    // With the portal stopped the connection is refused at once, so the code expected below is
    // CannotConnectToHost and not TimedOut.
    portal().stop();
    // Cleared so that the time-out error from above cannot satisfy the next check.
    error.reset();
    auto categories = live().getLiveCategoryList(&error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, core::urlerror::CannotConnectToHost);
    // This operation returns a plain list, not an optional. On a transport failure it still holds
    // the synthetic "-1" category, so the error is the only sign that something went wrong.
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0]->categoryID, "-1");
    EXPECT_EQ(categories[0]->categoryName, "全部");
    EXPECT_FALSE(categories[0]->imageUrl);

    // The operations that return optionals. Wrapping them to a bool lets lists of different
    // element types share one loop.
    for (auto op : std::vector<std::function<bool(core::ErrorPtr*)>>{
             [&](core::ErrorPtr* e) { return live().getChannelInfoList("0", 0, 10, "", "", 2, e).has_value(); },
             [&](core::ErrorPtr* e) { return live().getCurrentEPGInfo("0", 0, 10, 2, e).has_value(); },
             [&](core::ErrorPtr* e) { return live().getEPGInfoList("5", 0, 1, e).has_value(); },
             [&](core::ErrorPtr* e) { return live().getChannelStatus("5", e).has_value(); },
         }) {
        // A new error for each operation, so that one which fails to report cannot pass on the
        // error of the one before.
        core::ErrorPtr e;
        EXPECT_FALSE(op(&e));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->domain, core::kURLErrorDomain);
    }
}

// The reply has status 1, a numeric id, a junk element and an entry without a name. The status is
// ignored, 5 becomes the text "5", the junk is dropped, and the two real categories follow the
// synthetic one in the portal's order.
TEST_F(LiveUtilTest, CategoriesFollowTheSyntheticOne) {
    portal().answer(
        "getLiveCategoryList",
        Answer::status(
            1, "",
            {{"liveCategoryList",
              {{{"categoryID", 5}, {"categoryName", "News"}}, "junk", {{"categoryID", "6"}, {"imageUrl", "i6"}}}}}));
    core::ErrorPtr error;
    auto list = live().getLiveCategoryList(&error);
    EXPECT_FALSE(error);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->categoryID, "-1");
    EXPECT_EQ(list[1]->categoryID, "5");
    EXPECT_EQ(list[1]->categoryName, "News");
    EXPECT_EQ(list[2]->imageUrl, "i6");
    // The request carries an empty parameter object, not a missing one.
    EXPECT_EQ(lastParameters("getLiveCategoryList"), Json::object());

    // A reply that is no object: the synthetic category alone, no error.
    portal().answer("getLiveCategoryList", Answer::reply(Json::array()));
    list = live().getLiveCategoryList(&error);
    EXPECT_FALSE(error);
    ASSERT_EQ(list.size(), 1u);

    // A caught exception gives the empty list.
    portal().answer("getLiveCategoryList", Answer::reply({{"data", "text"}}));
    // Here even the synthetic category is gone, unlike after the array reply above. The error
    // stays unset in both cases.
    EXPECT_TRUE(live().getLiveCategoryList(&error).empty());
    EXPECT_FALSE(error);
}

TEST_F(LiveUtilTest, RequestParametersAreTextsAndTheSortTypeIsRecorded) {
    // One default answer serves the different methods called below. Their results do not matter
    // here, only what was sent and what the service recorded.
    portal().setDefaultAnswer(Answer::ok(Json::object()));
    // Numbers go in and texts go out: start 10 must arrive as "10". The portal's parameter is
    // called end and holds the end position, not a count.
    live().getChannelInfoListCoke("3", 10, 20, "CCTV", "news", 5);
    EXPECT_EQ(lastParameters("getChannelInfoListCoke"),
              Json::parse(R"({"channelType": "3", "start": "10", "end": "20", "channelName": "CCTV",
                              "programName": "news", "sortType": "5"})"));
    EXPECT_EQ(live().currentSortType(), 5u);

    live().getCurrentEPGInfo("4", 0, 1000, 7);
    EXPECT_EQ(lastParameters("getCurrentEPGInfo"),
              Json::parse(R"({"channelType": "4", "start": "0", "end": "1000", "sortType": "7"})"));
    EXPECT_EQ(live().currentSortType(), 7u);

    // The plain list neither records the sort type nor fills the full list.
    live().getChannelInfoList("0", 0, 1000, "", "", 9);
    EXPECT_EQ(lastParameters("getChannelInfoList")["sortType"], "9");
    // Sort type 9 was sent, yet the recorded one is still the 7 of the programme request.
    EXPECT_EQ(live().currentSortType(), 7u);
    // The first request was not in full-list form either, having category "3" and range 10 to 20,
    // so nothing has filled the stored list.
    EXPECT_FALSE(live().cachedChannelList());

    // The guide's dates are local "yyyyMMddHHmmss" texts.
    const double start = core::dates::fromComponents(2026, 1, 2, 0, 0, 0);
    // A day has 86400 seconds, so adding 86399 to midnight gives 23:59:59 of the same day. The
    // zone set in SetUp applies to both conversions.
    live().getEPGInfoList("ch9", start, start + 86399);
    EXPECT_EQ(lastParameters("getEPGInfoList"),
              Json::parse(R"({"channelID": "ch9", "startTime": "20260102000000", "endTime": "20260102235959"})"));
}

// An empty and an absent id are treated alike: nil, no request and no error. The log line is the
// only trace, which is why its exact text is checked.
TEST_F(LiveUtilTest, GuideRequestNeedsAChannelId) {
    core::ErrorPtr error;
    EXPECT_FALSE(live().getEPGInfoList(std::string(), 0, 1, &error));
    EXPECT_FALSE(live().getEPGInfoList(std::nullopt, 0, 1, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(requests("getEPGInfoList"), 0u);
    auto lines = logs();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "直播频道id为空，getEPGInfoList函数未被执行"), lines.end());

    portal().answer("getEPGInfoList",
                    Answer::ok({{"epgs", {{{"programID", "p1"}, {"startTime", "20260101080000"}}, 5}}}));
    // The bare 5 in the list is skipped and the one real programme is kept.
    auto epgs = live().getEPGInfoList("ch", 0, 1, &error);
    ASSERT_TRUE(epgs);
    ASSERT_EQ(epgs->size(), 1u);
    EXPECT_EQ(epgs->at(0)->programID, "p1");
}

// Each row but the first two changes one of category, start, end or channel name, to show that the
// four together decide whether the stored list is replaced.
TEST_F(LiveUtilTest, OnlyTheFullListRequestReplacesTheStoredList) {
    struct Case {
        const char* name;
        std::string category;
        long long start, end;
        std::string channelName, programName;
        long long sortType;
        bool replaces;
    };
    // The "-1" row shows that this call sends the id as given. The pairing call does turn "-1"
    // into "0", so the two must not be confused.
    const std::vector<Case> cases = {
        {"full list", "0", 0, 1000, "", "", 2, true},
        {"programme name and sort play no part", "0", 0, 1000, "", "news", 9, true},
        {"another category", "3", 0, 1000, "", "", 2, false},
        {"all-channels id is not translated", "-1", 0, 1000, "", "", 2, false},
        {"another range", "0", 0, 999, "", "", 2, false},
        {"another start", "0", 1, 1000, "", "", 2, false},
        {"a name filter", "0", 0, 1000, "CCTV", "", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seedFullList();
        // The channel id differs from the seeded one, so the stored list tells which request
        // filled it.
        portal().answerOnce("getChannelInfoListCoke", Answer::ok(channelsData({channel("new")})));
        ASSERT_TRUE(
            live().getChannelInfoListCoke(c.category, c.start, c.end, c.channelName, c.programName, c.sortType));
        EXPECT_EQ(live().cachedChannelList()->at(0)->channelID, c.replaces ? "new" : "seed");
    }
}

// Follows the stored list through its life: filled on the first look-up, shared by later ones,
// refilled for another sort type, fetched again when empty, and gone after a failed fetch.
TEST_F(LiveUtilTest, FullChannelListCache) {
    portal().answer("getChannelInfoListCoke", Answer::ok(channelsData({channel("a"), channel("b")})));
    auto first = live().getAllChannelInfoListCokeWithCache();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 2u);
    EXPECT_EQ(lastParameters("getChannelInfoListCoke"),
              Json::parse(R"({"channelType": "0", "start": "0", "end": "1000", "channelName": "",
                              "programName": "", "sortType": "2"})"));
    auto second = live().getAllChannelInfoListCokeWithCache();
    // Still one request after two look-ups, so the second was answered from the stored list.
    EXPECT_EQ(requests("getChannelInfoListCoke"), 1u);
    EXPECT_EQ(second, first);  // the same immutable list object

    // The sort-type variant reuses the list only for its own sort type.
    EXPECT_EQ(live().getAllChannelInfoListCokeWithCache(2), first);
    EXPECT_EQ(requests("getChannelInfoListCoke"), 1u);
    // The stored list was fetched with sort type 2, so 3 does not match and costs a second
    // request.
    auto third = live().getAllChannelInfoListCokeWithCache(3);
    EXPECT_EQ(requests("getChannelInfoListCoke"), 2u);
    EXPECT_EQ(lastParameters("getChannelInfoListCoke")["sortType"], "3");
    EXPECT_NE(third, first);
    // A reader keeps its list while the service replaces it.
    EXPECT_EQ(first->size(), 2u);

    // An empty stored list is fetched again at the next look-up.
    ZVLiveUtil::resetSharedSingleton();
    // Without this the two requests from above would be counted too, and the final count would be
    // 4.
    portal().clearRecord();
    portal().answer("getChannelInfoListCoke", Answer::ok(channelsData({})));
    auto empty = live().getAllChannelInfoListCokeWithCache();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    live().getAllChannelInfoListCokeWithCache();
    // Both look-ups went to the portal, because an empty stored list does not count as a hit.
    EXPECT_EQ(requests("getChannelInfoListCoke"), 2u);

    // A failure stores nothing usable.
    portal().answer("getChannelInfoListCoke", Answer::reply(Json::array()));
    // The empty list stored before is gone too. That differs from calling getChannelInfoListCoke
    // directly, where the same kind of reply leaves the stored list in place.
    EXPECT_FALSE(live().getAllChannelInfoListCokeWithCache());
    EXPECT_FALSE(live().cachedChannelList());
}

TEST_F(LiveUtilTest, PairingWithCurrentProgrammes) {
    // Seeded first and then cleared from the record, so that the count of channel requests below
    // starts at zero.
    seedFullList("c1");
    portal().clearRecord();
    portal().answer("getCurrentEPGInfo", Answer::ok({{"currentepgs",
                                                      {{{"channelID", "c1"}, {"currentProgramName", "early"}},
                                                       {{"channelID", "zz"}, {"currentProgramName", "other"}},
                                                       {{"channelID", "c1"}, {"currentProgramName", "late"}}}}}));
    // A full-list request in disguise: "-1" stands for category "0", and the programme name and
    // the sort type do not prevent the use of the stored list.
    auto pairs = live().getLiveInfoWithCurrentEpg("-1", 0, 1000, "", "x", 2);
    ASSERT_TRUE(pairs);
    // Pairs are made per channel, so the programme for the unknown "zz" gives none. Of the two
    // programmes for "c1" the later one wins.
    ASSERT_EQ(pairs->size(), 1u);
    // Compares pointers: the pair shares the stored channel object and does not hold a copy.
    EXPECT_EQ(pairs->at(0)->liveInfo, live().cachedChannelList()->at(0));
    EXPECT_EQ(pairs->at(0)->currentEpg->currentProgramName, "late");
    // The stored list served the channels: only the current programmes were asked for.
    EXPECT_EQ(requests("getChannelInfoListCoke"), 0u);
    EXPECT_EQ(lastParameters("getCurrentEPGInfo"),
              Json::parse(R"({"channelType": "0", "start": "0", "end": "1000", "sortType": "0"})"));
    // Seeding had recorded sort type 2. The programme request goes out with 0 and overwrites it.
    EXPECT_EQ(live().currentSortType(), 0u);

    // Another range goes through the list form with the caller's error;
    // a failed programme request still gives the pairs.
    portal().answer("getChannelInfoListCoke", Answer::ok(channelsData({channel("c2"), channel("c3")})));
    // Fails at once: a short time-out here would also cut off the channel
    // request on a slow machine.
    portal().answer("getCurrentEPGInfo", Answer::closeConnection());
    core::ErrorPtr error;
    // The channel request succeeds and the programme request fails, so the caller gets usable
    // pairs and an error at the same time. A set error does not mean that there is no result.
    pairs = live().getLiveInfoWithCurrentEpg("5", 0, 10, "", "", 2, &error);
    ASSERT_TRUE(pairs);
    ASSERT_EQ(pairs->size(), 2u);
    // The programme object is present but blank, so readers can look at its fields without a null
    // check.
    EXPECT_TRUE(pairs->at(1)->currentEpg);
    EXPECT_FALSE(pairs->at(1)->currentEpg->currentProgramName);
    ASSERT_TRUE(error);
    EXPECT_EQ(lastParameters("getChannelInfoListCoke")["channelType"], "5");

    // No channels at all: nothing, and no programme request.
    portal().clearRecord();
    portal().answer("getChannelInfoListCoke", Answer::ok(channelsData({})));
    // With no channels the result is nil and not an empty list, and the programme request is
    // saved.
    EXPECT_FALSE(live().getLiveInfoWithCurrentEpg("5", 0, 10, "", "", 2));
    EXPECT_EQ(requests("getCurrentEPGInfo"), 0u);
}

// Entry "41" is the playback window in days and "42" the time-shift window in seconds. Numbers and
// numeric texts both count. Missing, zero, negative or unreadable values fall back to 7 days and
// 14400 seconds, which is 4 hours; 1 is the smallest value taken as it is.
TEST_F(LiveUtilTest, WindowsFromTheConfiguration) {
    struct Case {
        const char* name;
        std::optional<Json> config;
        long long days, seconds;
    };
    const std::vector<Case> cases = {
        {"no configuration", std::nullopt, 7, 14400},
        {"keys missing", Json{{"0", "x"}}, 7, 14400},
        {"zero", Json{{"41", 0}, {"42", 0}}, 7, 14400},
        {"negative", Json{{"41", -3}, {"42", "-1"}}, 7, 14400},
        {"numbers", Json{{"41", 3}, {"42", 3600}}, 3, 3600},
        {"texts", Json{{"41", "14"}, {"42", "7200"}}, 14, 7200},
        {"one", Json{{"41", 1}, {"42", 1}}, 1, 1},
        {"not numbers", Json{{"41", "abc"}, {"42", nullptr}}, 7, 14400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same service object serves all the cases, so the windows have to be read from the
        // configuration at each call. Keeping them from the first case would fail the later rows.
        if (c.config) core::Preferences::shared().setDictionary("config", *c.config);
        else core::Preferences::shared().removeObjectForKey("config");
        EXPECT_EQ(live().getPlaybackMaxInDays(), c.days);
        EXPECT_EQ(live().getTimeshiftMaxInSecounds(), c.seconds);
    }
}

// The address is made by text replacement: "dvr" in the path becomes "channelTs", also when it
// occurs twice, and a closing "/playlist.m3u8" is dropped. The query stays, and an address with
// neither part comes back unchanged.
TEST_F(LiveUtilTest, TimeShiftReportAddress) {
    struct Case {
        const char* url;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"http://h:8080/dvr/live/playlist.m3u8?a=1&acl=3", "http://h:8080/channelTs/live?a=1&acl=3"},
        {"http://h/live/index.m3u8", "http://h/live/index.m3u8"},
        {"http://h/dvr/a/dvr/playlist.m3u8", "http://h/channelTs/a/channelTs"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVLiveUtil::timemoveCountAddress(c.url), c.expected) << c.url;
}

TEST_F(LiveUtilTest, TimeShiftReportIsPostedWithoutBodyAndItsQueryIsNotLogged) {
    portal().serveHttp("/channelTs/live", Answer::http(200, "ok"));
    // The portal's port is known only at run time, so the address is built here. The token value
    // is a marker for the search through the log.
    const std::string url =
        "http://127.0.0.1:" + std::to_string(portal().port()) + "/dvr/live/playlist.m3u8?uid=7&acl=3&token=secret";
    live().sendTimemoveCountInfo(url);
    // The report is sent in the background, so the request may not have arrived when the call
    // returns.
    ASSERT_TRUE(portal().waitForRequestCount(1));
    auto r = portal().requests().at(0);
    EXPECT_EQ(r.httpMethod, "POST");
    EXPECT_EQ(r.path, "/channelTs/live");
    // What the report has to say is in the query, which the rewritten address keeps.
    EXPECT_TRUE(r.body.empty());
    for (const auto& line : logs()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    auto lines = logs();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "timemove count post connect success"), lines.end());
}

// The portal's other operations: wire method, parameters, list key, and the
// local refusal of a missing argument.
TEST_F(LiveUtilTest, OtherOperations) {
    // One row per operation. The element is the single valid list entry, and the calls return just
    // a size, so that operations with different result types fit into one table.
    struct Case {
        const char* method;
        Json parameters;
        const char* listKey;
        Json element;
        std::function<size_t(core::ErrorPtr*)> call;
        std::function<size_t()> callWithoutArgument;  // empty: the operation takes none
    };
    auto& l = live();
    // An empty text counts as a missing argument, just as std::nullopt does in the
    // getLiveMorvickeSite row.
    const std::string none;
    // Wire names do not always follow the method names: getLiveMorvickeSite sends
    // getLiveMorvickeSites and searchLiveSite sends searchSites. The spelling of the keys varies
    // as well, for example "channelId" and "channelID", so copy them exactly when adding a row.
    const std::vector<Case> cases = {
        {"getLiveLocation",
         Json::object(),
         "locations",
         {{"locationId", "L1"}},
         [&](core::ErrorPtr* e) { return l.getLiveLocation(e).size(); },
         nullptr},
        {"getLiveMorvickeLocation",
         Json::object(),
         "locations",
         {{"locationId", "L1"}},
         [&](core::ErrorPtr* e) { return l.getLiveMorvickeLocation(e).size(); },
         nullptr},
        {"getLiveLocationChannel",
         {{"locationId", "L1"}},
         "channels",
         {{"channelId", "c"}},
         [&](core::ErrorPtr* e) { return l.getLiveLocationChannel("L1", e).size(); },
         [&] { return l.getLiveLocationChannel(none).size(); }},
        {"getLiveMorvickeSites",
         {{"locationId", "L1"}},
         "sites",
         {{"siteId", "s"}},
         [&](core::ErrorPtr* e) { return l.getLiveMorvickeSite("L1", e).size(); },
         [&] { return l.getLiveMorvickeSite(std::nullopt).size(); }},
        {"searchSites",
         {{"keywords", "k"}},
         "sites",
         {{"locationId", "L"}},
         [&](core::ErrorPtr* e) { return l.searchLiveSite("k", e).size(); },
         [&] { return l.searchLiveSite(none).size(); }},
        {"searchLiveLocationChannel",
         {{"keywords", "k"}},
         "channelInfos",
         {{"locationId", "L"}},
         [&](core::ErrorPtr* e) { return l.searchLiveLocationChannel("k", e).size(); },
         [&] { return l.searchLiveLocationChannel(none).size(); }},
        {"getNetColumnInfoList",
         Json::object(),
         "columns",
         {{"columnId", "c"}},
         [&](core::ErrorPtr* e) { return l.getLiveNetColumnInfoList(e).size(); },
         nullptr},
        {"getNetCategoryInfoList",
         {{"columnId", "c"}},
         "categorys",
         {{"categoryId", "k"}},
         [&](core::ErrorPtr* e) { return l.getLiveNetCategoryInfoList("c", e).size(); },
         [&] { return l.getLiveNetCategoryInfoList(none).size(); }},
        {"getNetChannelInfoList",
         {{"categoryId", "k"}},
         "channelInfos",
         {{"channelId", "c"}},
         [&](core::ErrorPtr* e) { return l.getLiveNetChannelInfoList("k", e).size(); },
         [&] { return l.getLiveNetChannelInfoList(none).size(); }},
        {"searchNetChannel",
         {{"keywords", "k"}, {"columnId", "c"}},
         "channelInfos",
         {{"categoryID", "k"}},
         [&](core::ErrorPtr* e) { return l.searchLiveNetChannel("k", "c", e).size(); },
         [&] { return l.searchLiveNetChannel("k", none).size(); }},
        {"getCommentList",
         {{"programID", "p"}, {"programType", "2"}},
         "comments",
         {{"commentID", "c"}},
         [&](core::ErrorPtr* e) { return l.getCommentList("p", 2, e).size(); },
         [&] { return l.getCommentList(none, 2).size(); }},
        {"getChannelStatus",
         {{"channelID", "c"}},
         "channelStatus",
         {{"channelID", "c"}, {"status", "1"}},
         [&](core::ErrorPtr* e) { return l.getChannelStatus("c", e).value().size(); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        portal().clearRecord();
        // Three elements go out and one must come back: the text and the empty object are both
        // dropped. Status "1" does not turn the reply into a failure.
        portal().answer(
            c.method, Answer::status("1", "ignored", {{c.listKey, Json::array({c.element, "junk", Json::object()})}}));
        core::ErrorPtr error;
        EXPECT_EQ(c.call(&error), 1u);
        EXPECT_FALSE(error);
        // The record was cleared at the start of the round, so these are the parameters of this
        // operation and not of the row before.
        EXPECT_EQ(lastParameters(c.method), c.parameters);

        // Missing or empty lists, data of another kind and lists of another kind.
        for (const Answer& empty : {Answer::ok(Json::object()), Answer::reply({{"data", "x"}}),
                                    Answer::ok({{c.listKey, "x"}}), Answer::ok({{c.listKey, Json::array()}})}) {
            portal().answer(c.method, empty);
            // The getChannelStatus row calls value() on an optional, so nil would throw there. A
            // count of 0 therefore also shows that it returned an empty list.
            EXPECT_EQ(c.call(&error), 0u);
        }
        if (c.callWithoutArgument) {
            portal().clearRecord();
            // The refusal happens before anything is sent, hence the request count of 0 on a
            // freshly cleared record.
            EXPECT_EQ(c.callWithoutArgument(), 0u);
            EXPECT_EQ(portal().requestCount(), 0u);
        }
    }
}

// These operations return plain lists, so "nothing found" and "not reached" look the same. The
// error is what separates them.
TEST_F(LiveUtilTest, OtherOperationsReportTransportErrorsAsAnEmptyList) {
    portal().stop();
    core::ErrorPtr error;
    EXPECT_TRUE(live().getLiveLocation(&error).empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, core::urlerror::CannotConnectToHost);
    // The second operation has to set its own error, not inherit the first one's.
    error.reset();
    EXPECT_TRUE(live().searchLiveNetChannel("k", "c", &error).empty());
    EXPECT_TRUE(error);
}

// Unlike in the list operations, the status matters here, and its type does too: the text "0"
// means accepted, the number 0 does not.
TEST_F(LiveUtilTest, CommentPost) {
    struct Case {
        const char* name;
        Answer answer;
        bool expected;
        // Empty where no error is expected. Several rows fail without one, so a false result alone
        // does not promise an error to show.
        std::optional<long> errorCode;
        const char* description = "";
    };
    // The text "3" becomes error code 3 with the portal's message, or with an empty description if
    // there is none. A number, a missing or empty status, and a reply that is no object give plain
    // false.
    const std::vector<Case> cases = {
        {"text 0", Answer::status("0", ""), true, std::nullopt},
        {"text 3 with a message", Answer::status("3", "too long"), false, 3, "too long"},
        {"text 3 without a message", Answer::reply({{"status", "3"}}), false, 3, ""},
        {"number 0 is not acknowledged", Answer::status(0, ""), false, std::nullopt},
        {"no status", Answer::reply({{"errorMessage", "x"}}), false, std::nullopt},
        {"empty status text", Answer::status("", ""), false, std::nullopt},
        {"no object", Answer::reply(Json::array()), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal().answerOnce("appendComment", c.answer);
        core::ErrorPtr error;
        EXPECT_EQ(live().appendComment("p1", 1, "http://head", "好 a&b=c", &error), c.expected);
        EXPECT_EQ(error != nullptr, c.errorCode.has_value());
        if (error && c.errorCode) {
            EXPECT_EQ(error->domain, "com.corvane");
            EXPECT_EQ(error->code, *c.errorCode);
            EXPECT_EQ(error->localizedDescription, c.description);
        }
    }
    auto sent = lastParameters("appendComment");
    // The content is percent-encoded as UTF-8: the Chinese character becomes %E5%A5%BD, the space
    // %20, "&" %26 and "=" %3D. The head address passed to the call is not among the parameters.
    EXPECT_EQ(sent, Json::parse(R"({"programID": "p1", "programType": "1", "content": "%E5%A5%BD%20a%26b%3Dc"})"));

    portal().clearRecord();
    // Empty content and a missing programme id are both refused locally, without a request.
    EXPECT_FALSE(live().appendComment("p1", 1, std::nullopt, ""));
    EXPECT_FALSE(live().appendComment(std::nullopt, 1, std::nullopt, "x"));
    EXPECT_EQ(portal().requestCount(), 0u);

    portal().stop();
    core::ErrorPtr error;
    EXPECT_FALSE(live().appendComment("p1", 1, std::nullopt, "x", &error));
    EXPECT_TRUE(error);
}

// Play rights: the play-right service is a loopback HTTP server named by
// configuration entry "4".
class LiveRightsTest : public LiveUtilTest {
protected:
    // The base comes first because it creates the portal used below. The reset drops state that an
    // earlier test left in ZVSystemUtil, so that this portal's configuration is the one in use.
    void SetUp() override {
        LiveUtilTest::SetUp();
        ZVSystemUtil::resetForTests();
        portal().answer("getConfig", Answer::ok({{"4", portal().address() + "auth"}}));
    }
    void TearDown() override {
        // Done while the portal still exists, in the reverse order of SetUp.
        ZVSystemUtil::resetForTests();
        LiveUtilTest::TearDown();
    }
    // Sets the reply for the checks that follow; calling it again replaces the reply, which the
    // table loops rely on. The appendix carries the acl and reason items that the verdicts are
    // made from.
    void answerRight(const std::string& code, const std::string& appendix, const std::string& preview = "",
                     const std::string& duration = "") {
        portal().serveHttp("/auth", zvtest::FakePortal::keyValueText({{"errorCode", code},
                                                                      {"strPlayAppending", appendix},
                                                                      {"strPreviewAppending", preview},
                                                                      {"previewDuration", duration}}));
    }
    // Walks the whole record and keeps the last body sent to "/auth", passing over other requests
    // such as the one for the configuration. If there is none on record, the body found by an
    // earlier call is returned.
    std::string lastCheckBody() {
        for (const auto& r : portal().requests())
            if (r.path == "/auth") last = r.body;
        return last;
    }
    // A member and not a local, so that a failing check can print the body it searched.
    std::string last;
};

TEST_F(LiveRightsTest, LiveAndTimeShiftRights) {
    struct Case {
        const char* name;
        const char* code;
        const char* appendix;
        const char* live;
        bool liveAppendix;
        const char* timeShift;
        bool timeShiftAppendix;
    };
    // In the acl, 1 stands for live and 2 for time-shift. The reason has a live field in its low 4
    // bits and a time-shift field in the next 4: 48 is 0x30, so 0 and 3; 49 is 0x31, so 1 and 3;
    // 64 is 0x40, so 0 and 4. From the names expected here, 1 is authResultNeedLogin, 3 is
    // authResultNoRight and 4 is needReBuyForExpire.
    const std::vector<Case> cases = {
        {"live only, time-shift refused", "authResultOk", "&acl=1&errorReason=48", "authResultOk", true,
         "authResultNoRight", false},
        {"both in acl", "authResultOk", "&acl=3&errorReason=48", "authResultOk", true, "authResultOk", true},
        {"live refused by its own field", "authResultOk", "&acl=2&errorReason=49", "authResultNeedLogin", false,
         "authResultOk", true},
        {"reason -1: acl not consulted", "authResultOk", "&acl=0&errorReason=-1", "authResultOk", true, "authResultOk",
         true},
        {"no reason item", "authResultOk", "&acl=0", "authResultOk", true, "authResultOk", true},
        {"question-mark items", "authResultOk", "?acl=0?errorReason=64", "authResultFailUnknow", false,
         "needReBuyForExpire", false},
        {"refused by the check", "authResultNeedLogin", "&acl=3", "authResultNeedLogin", false, "authResultNeedLogin",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The preview values are the same in every row, including the refused ones, because they
        // must be passed on whatever the verdict.
        answerRight(c.code, c.appendix, "&pv=1", "30");
        auto right = live().getAuthAndStatisticsAppendingInfoWithChannelId("ch/1");
        ASSERT_TRUE(right);
        EXPECT_EQ(right->errorCode(), c.live);
        EXPECT_EQ(right->strPlayAppending(), c.liveAppendix ? c.appendix : "");
        EXPECT_EQ(right->errorCodeTimeShit(), c.timeShift);
        EXPECT_EQ(right->strTimeShitPlayingAppending(), c.timeShiftAppendix ? c.appendix : "");
        EXPECT_EQ(right->strPreviewAppending(), "&pv=1");
        EXPECT_EQ(right->previewDuration(), "30");
        // The slash in the id must arrive as %2F, which shows that the id is encoded before it
        // joins the query text.
        EXPECT_NE(lastCheckBody().find("&channelid=ch%2F1"), std::string::npos) << last;
    }

    portal().clearRecord();
    // A missing id still gives a result object, with both codes set to failure, so callers need no
    // null check.
    auto missing = live().getAuthAndStatisticsAppendingInfoWithChannelId(std::nullopt);
    EXPECT_EQ(missing->errorCode(), "authResultFailUnknow");
    EXPECT_EQ(missing->errorCodeTimeShit(), "authResultFailUnknow");
    EXPECT_EQ(portal().requestCount(), 0u);
}

TEST_F(LiveRightsTest, CatchUpRight) {
    struct Case {
        const char* name;
        const char* code;
        const char* appendix;
        const char* expected;
        bool keepsAppendix;
    };
    // Catch-up needs the acl value 4, which 7 contains and 3 does not. Its reason field starts at
    // bit 8: 1024 >> 8 is 4, the same value that 64 gives for time-shift. The last row differs
    // from the live check, which clears the appendix when the check itself refuses.
    const std::vector<Case> cases = {
        {"expired", "authResultOk", "&acl=3&errorReason=1024", "needReBuyForExpire", false},
        {"granted by acl", "authResultOk", "&acl=7&errorReason=1024", "authResultOk", true},
        {"reason -1", "authResultOk", "&acl=3&errorReason=-1", "authResultOk", true},
        {"no reason", "authResultOk", "&acl=3", "authResultOk", true},
        {"refused by the check keeps its appendix", "authResultNoRight", "&acl=3", "authResultNoRight", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerRight(c.code, c.appendix);
        auto right = live().getAuthAndStatisticsAppendingInfoWithChannelIdAndEpgId("ch1", "epg 9");
        EXPECT_EQ(right->errorCode(), c.expected);
        EXPECT_EQ(right->strPlayAppending(), c.keepsAppendix ? c.appendix : "");
        // Pins the order of the two items as well as the encoding of the space as %20.
        EXPECT_NE(lastCheckBody().find("&channelid=ch1&epgid=epg%209"), std::string::npos) << last;
    }
    portal().clearRecord();
    // Either id missing is enough for the local refusal, so both are tried.
    EXPECT_EQ(live().getAuthAndStatisticsAppendingInfoWithChannelIdAndEpgId("ch1", std::nullopt)->errorCode(),
              "authResultFailUnknow");
    EXPECT_EQ(live().getAuthAndStatisticsAppendingInfoWithChannelIdAndEpgId(std::nullopt, "e")->errorCode(),
              "authResultFailUnknow");
    EXPECT_EQ(portal().requestCount(), 0u);
}

// The exact code is left open. What counts is that neither right is granted and that no appendix
// is handed out.
TEST_F(LiveRightsTest, AnUnreachableServiceIsNoGrant) {
    portal().serveHttp("/auth", Answer::http(503, ""));
    auto right = live().getAuthAndStatisticsAppendingInfoWithChannelId("ch1");
    EXPECT_NE(right->errorCode(), "authResultOk");
    EXPECT_NE(right->errorCodeTimeShit(), "authResultOk");
    EXPECT_EQ(right->strPlayAppending(), "");
}

// The host is the text between the first "=" and a second one or the end of the reply, with a
// closing line break dropped; the key before it does not matter. Port, path and query stay those
// of the given address. If the reply has no plain host or an error status, the address comes back
// unchanged.
TEST_F(LiveUtilTest, LoadBalancerReplacesOnlyTheHost) {
    const std::string port = std::to_string(portal().port());
    // Points at the portal itself, because the load balancer is asked at the host and port of the
    // given address.
    const std::string url = "http://127.0.0.1:" + port + "/live/ch1/playlist.m3u8?acl=3";
    struct Case {
        const char* name;
        Answer answer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a host", Answer::http(200, "x=localhost\n"), "http://localhost:" + port + "/live/ch1/playlist.m3u8?acl=3"},
        {"an address up to a second =", Answer::http(200, "host=10.1.2.3=more"),
         "http://10.1.2.3:" + port + "/live/ch1/playlist.m3u8?acl=3"},
        {"no =", Answer::http(200, "localhost"), url},
        {"a path instead of a host", Answer::http(200, "x=evil.example/steal?"), url},
        {"a host with a port", Answer::http(200, "x=evil.example:81"), url},
        {"empty host", Answer::http(200, "x="), url},
        {"an error status", Answer::http(500, "x=localhost"), url},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal().clearRecord();
        portal().serveHttp("/loadbalancer", c.answer);
        EXPECT_EQ(live().getChannelLoadBalancerAddress(url), c.expected);
        // Taken before the playback variant sends its own request, so it shows what the channel
        // variant sent.
        auto r = portal().lastRequest();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->httpMethod, "POST");
        EXPECT_EQ(r->path, "/loadbalancer");
        // The playback variant must follow the same rules, so it is held to the same expected
        // address.
        EXPECT_EQ(live().getPlaybackLoadBalancerAddress(url), c.expected);
    }
    portal().clearRecord();
    // There is no host to ask in this text, so it is returned as it is and nothing is sent.
    EXPECT_EQ(live().getChannelLoadBalancerAddress("no-slashes"), "no-slashes");
    EXPECT_EQ(portal().requestCount(), 0u);
    portal().stop();
    // An unreachable load balancer does not block playback: the original address is used.
    EXPECT_EQ(live().getChannelLoadBalancerAddress(url), url);
}

// Four threads look up, walk through and replace the stored list at the same time. A list handed
// to a reader must stay whole while another thread puts a new one in its place.
TEST_F(LiveUtilTest, FullListReadersRaceWithItsReplacement) {
    portal().answer("getChannelInfoListCoke", Answer::ok(channelsData({channel("a"), channel("b"), channel("c")})));
    // Atomic because the four threads add to it. The total depends on the timing, so it is only
    // checked for being above zero.
    std::atomic<size_t> seen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Alternating sort types force a refill on every call.
                auto list = live().getAllChannelInfoListCokeWithCache(static_cast<unsigned long>((t + i) % 2 + 2));
                if (!list) continue;
                // Reads every channel of the list while others may be refilling the store, which
                // would show a list that is changed in place or released too early.
                for (const auto& ch : *list) seen += ch->channelID ? 1 : 0;
                if (auto stored = live().cachedChannelList()) seen += stored->size();
            }
        });
    // The threads use the test's local variables and the fixture, so they must end before the
    // checks and before TearDown.
    for (auto& th : threads) th.join();
    EXPECT_GT(seen.load(), 0u);
    ASSERT_TRUE(live().cachedChannelList());
    // Every reply has the same three channels, so the size is 3 whichever thread stored its list
    // last.
    EXPECT_EQ(live().cachedChannelList()->size(), 3u);
}

}  // namespace
