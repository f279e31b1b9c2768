// Adverts and notices against the fake portal and the fake advert server on loopback.
#include "home/ZVAdvertiseUtil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/core/Log.h"

#include "platform/core/DeviceFacts.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "testing/FakeAdServer.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;
using zvtest::Answer;
using zvtest::FakeAdServer;

// Gives each test its own portal environment and advert server, with the device, the configuration
// and the kept list set up afresh. The utility is a process-wide singleton, so its list must be
// emptied around each test or one test would see the adverts of another.
class AdvertiseUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        ASSERT_TRUE(ads_.start());
        // Points the stored configuration at the fake server, so it has to follow start() and the
        // creation of the environment.
        ads_.installIntoConfig();
        util().resetForTests();
    }
    void TearDown() override {
        // Requests held by a hanging answer are let go before the server stops.
        ads_.releaseHeld();
        ads_.stop();
        util().resetForTests();
        core::resetDevice();
        env_.reset();
    }
    // Static, so that the capture-free lambdas in the case tables can call it.
    static ZVAdvertiseUtil& util() { return ZVAdvertiseUtil::sharedSingleton(); }
    zvtest::FakePortal& portal() { return env_->portal(); }
    // Replaces the process-wide device facts, setting just the idiom. The choice lasts until the
    // next call or until TearDown resets it.
    static void beDevice(const char* idiom) {
        core::DeviceFacts facts;
        facts.idiom = idiom;
        core::setDevice(facts);
    }
    // The list calls and the start-up call share this path. Without any request an empty Request
    // comes back, so an expectation fails cleanly instead of calling back() on an empty vector.
    FakeAdServer::Request lastList() {
        auto list = ads_.requestsFor(FakeAdServer::kListPath);
        return list.empty() ? FakeAdServer::Request{} : list.back();
    }
    // Replaces the whole dictionary, so a test that changes one entry must start from the stored
    // copy.
    void setConfig(const Json& config) { core::Preferences::shared().setDictionary("config", config); }

    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
    FakeAdServer ads_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Checks the slot table on both devices. Nobody is logged in and no region is set, so the fixed
// pairs are all that is sent. Comparing the whole vector also pins the order and rules out extra
// pairs.
TEST_F(AdvertiseUtilTest, SlotsByDeviceOperationAndType) {
    struct Case {
        const char* idiom;
        std::function<void()> call;
        Pairs sent;
    };
    const Case cases[] = {
        {"pad", [] { util().getAdRecommendList(); }, {{"bizId", "4"}, {"hostOpptId", "17"}}},
        {"phone", [] { util().getAdRecommendList(); }, {{"bizId", "4"}, {"hostOpptId", "32"}}},
        {"pad", [] { util().getAdvertisementStartUp(); }, {{"bizId", "4"}, {"hostOpptId", "33"}}},
        {"phone", [] { util().getAdvertisementStartUp(); }, {{"bizId", "4"}, {"hostOpptId", "31"}}},
        {"pad",
         [] { util().getAdvertisementListWithChannelId("c", "1"); },
         {{"bizId", "2"}, {"hostOpptId", "21"}, {"channelId", "c"}}},
        {"pad",
         [] { util().getAdvertisementListWithChannelId("c", "2"); },
         {{"bizId", "2"}, {"hostOpptId", "18"}, {"channelId", "c"}}},
        {"phone",
         [] { util().getAdvertisementListWithChannelId("c", "1"); },
         {{"bizId", "2"}, {"hostOpptId", "27"}, {"channelId", "c"}}},
        {"phone",
         [] { util().getAdvertisementListWithChannelId("c", "2"); },
         {{"bizId", "2"}, {"hostOpptId", "28"}, {"channelId", "c"}}},
        {"pad",
         [] { util().getAdvertisementListWithColumnId("k", "1"); },
         {{"bizId", "1"}, {"hostOpptId", "8"}, {"columnId", "k"}}},
        {"pad",
         [] { util().getAdvertisementListWithColumnId("k", "x"); },
         {{"bizId", "1"}, {"hostOpptId", "4"}, {"columnId", "k"}}},
        {"phone",
         [] { util().getAdvertisementListWithColumnId("k", "1"); },
         {{"bizId", "1"}, {"hostOpptId", "5"}, {"columnId", "k"}}},
        {"phone",
         [] { util().getAdvertisementListWithColumnId("k", "2"); },
         {{"bizId", "1"}, {"hostOpptId", "9"}, {"columnId", "k"}}},
        {"pad",
         [] { util().getAdvertisementListWithAbsTime("20260101080000", "c", "1"); },
         {{"bizId", "3"}, {"hostOpptId", "22"}, {"channelId", "c"}, {"absTime", "20260101080000"}}},
        {"pad",
         [] { util().getAdvertisementListWithAbsTime("t", "c", "2"); },
         {{"bizId", "3"}, {"hostOpptId", "19"}, {"channelId", "c"}, {"absTime", "t"}}},
        {"phone",
         [] { util().getAdvertisementListWithAbsTime("t", "c", "1"); },
         {{"bizId", "3"}, {"hostOpptId", "38"}, {"channelId", "c"}, {"absTime", "t"}}},
        {"phone",
         [] { util().getAdvertisementListWithAbsTime("t", "c", "2"); },
         {{"bizId", "3"}, {"hostOpptId", "39"}, {"channelId", "c"}, {"absTime", "t"}}},
    };
    for (const auto& c : cases) {
        beDevice(c.idiom);
        c.call();
        // sent[1] is the hostOpptId pair in each row, so a failure message names the device and
        // the expected slot.
        EXPECT_EQ(lastList().pairs, c.sent) << c.idiom << " " << c.sent[1].second;
    }
}

// Covers the optional pairs in both states: first a region without a user, then a user with an
// empty region. An empty stored string must act like an unset one, so no "regioncode=" may appear.
TEST_F(AdvertiseUtilTest, UserAndRegionOnlyWhenSet) {
    beDevice("phone");
    core::Preferences::shared().setString("user_location_code", "0571");
    util().getAdvertisementListWithChannelId("c", "1");
    EXPECT_FALSE(lastList().has("userId"));
    EXPECT_EQ(lastList().value("regioncode"), "0571");
    env_->logIn("alice", "tok");
    core::Preferences::shared().setString("user_location_code", "");
    util().getAdvertisementListWithChannelId("c", "1");
    EXPECT_EQ(lastList().value("userId"), "alice");
    EXPECT_FALSE(lastList().has("regioncode"));
    util().getAdvertisementStartUp();
    EXPECT_EQ(lastList().value("userId"), "alice");
}

// Whatever a value holds, the server decodes exactly it, and no pair is added or cut.
TEST_F(AdvertiseUtilTest, ValuesAreEncodedAsQueryComponents) {
    for (const std::string value : {"plain", "中文", "a+b", "a&b=c", "x=y", "#frag", "?q", "100%", "a b", "a/b", ""}) {
        // Removes the user logged in by the previous round; otherwise the column request would
        // carry userId as a fourth pair.
        core::Preferences::shared().removeObjectForKey("user_current");
        util().getAdvertisementListWithColumnId(value, "1");
        EXPECT_EQ(lastList().value("columnId"), value);
        // The three pairs are bizId, hostOpptId and columnId. An empty column id is still sent, so
        // the count holds for "" too. A bare '&' in a value would raise the count, and a bare '#'
        // would cut the query short.
        EXPECT_EQ(lastList().pairs.size(), 3u) << value;
        // An empty user would be left out and give two pairs, so "u" takes its place to keep the
        // count at three.
        env_->logIn(value.empty() ? "u" : value, "t");
        util().getAdvertisementStartUp();
        EXPECT_EQ(lastList().value("userId"), value.empty() ? "u" : value);
        EXPECT_EQ(lastList().pairs.size(), 3u) << value;
    }
    // "+" goes out encoded, never bare.
    util().getAdvertisementListWithColumnId("a+b", "1");
    // Looks at the raw query, because a bare "+" can be decoded as a space and the decoded pairs
    // would not show how it was sent.
    EXPECT_NE(lastList().rawQuery.find("a%2Bb"), std::string::npos) << lastList().rawQuery;
}

// Mixes usable creatives with {}, null and a number, which must be skipped without losing the
// entry after them. The reply's numeric creativeType 3 has to arrive as the text "3" on the
// advert.
TEST_F(AdvertiseUtilTest, CreativesOfAListReply) {
    beDevice("phone");
    ads_.answerSlot("4", "32", Json::parse(R"({"creativeType": 3, "adList": [
        {"adId": 7, "content": "标题", "creativeUrl": "a/b.jpg", "gotoUrl": "live:c1", "duration": 5},
        {}, null, 4,
        {"adId": "12", "creativeUrl": "c.png"}]})"));
    auto adverts = util().getAdRecommendList();
    ASSERT_EQ(adverts.size(), 2u);
    // Ids are expected with six decimals, whether the reply holds the number 7 or the text "12".
    EXPECT_EQ(adverts[0]->adID, "7.000000");
    EXPECT_EQ(adverts[0]->adTitle, "标题");
    EXPECT_EQ(adverts[0]->adShowUrl, ads_.creativeBase() + "/a/b.jpg");
    EXPECT_EQ(adverts[0]->adTargetUrl, "live:c1");
    EXPECT_EQ(adverts[0]->adDuration, 5);
    EXPECT_EQ(adverts[0]->adType, "3");
    EXPECT_EQ(adverts[1]->adID, "12.000000");

    // A creative base ending in "/" gives "//".
    Json config = core::Preferences::shared().dictionaryForKey("config").value();
    // The configuration is read again for each request, so the new base counts at once without a
    // reset. The slot's answer stays in force, which lets the second call convert the same
    // creative.
    config["209"] = "http://cdn/";
    setConfig(config);
    EXPECT_EQ(util().getAdRecommendList()[0]->adShowUrl, "http://cdn//a/b.jpg");
}

// The reply's own members must survive next to the added "adListNew". That array holds one entry,
// because the string "x" in "adList" is no creative.
TEST_F(AdvertiseUtilTest, StartUpReply) {
    beDevice("phone");
    ads_.answerSlot("4", "31", Json::parse(R"({"closeDuration": 2, "creativeType": "1",
        "adList": [{"adId": 1, "creativeUrl": "s.png", "duration": 5}, "x"]})"));
    auto reply = util().getAdvertisementStartUp();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["closeDuration"], 2);
    EXPECT_EQ((*reply)["creativeType"], "1");
    ASSERT_EQ((*reply)["adListNew"].size(), 1u);
    EXPECT_EQ((*reply)["adListNew"][0]["adShowUrl"], ads_.creativeBase() + "/s.png");
    EXPECT_EQ((*reply)["adListNew"][0]["adDuration"], 5.0);

    // Each body takes a different way to an object without "adListNew": the array is no object, {}
    // is returned as it is, and the last one fails to parse. None of them counts as a transport
    // failure, so the optional is set.
    for (const char* body : {"[1, 2]", "{}", "no json"}) {
        ads_.answerSlot("4", "31", Answer::http(200, body, "application/json"));
        auto other = util().getAdvertisementStartUp();
        ASSERT_TRUE(other) << body;
        EXPECT_FALSE(other->contains("adListNew")) << body;
    }
}

TEST_F(AdvertiseUtilTest, ServerFailuresGiveEmptyResults) {
    // The short timeout lets the hanging case end after 0.3 seconds per request instead of the
    // default 10.
    core::settings::set("advert.timeoutSeconds", 0.3);
    beDevice("phone");
    env_->logIn("secret-user", "t");
    std::mutex logMutex;
    std::vector<std::string> lines;
    // The sink collects each line under a mutex, as logging may come from more than one thread. It
    // refers to local variables, so it must be removed before the test returns.
    core::log::setSink(std::function<void(std::string_view)>([&](std::string_view line) {
        std::lock_guard lock(logMutex);
        lines.emplace_back(line);
    }));
    struct Case {
        const char* name;
        Answer answer;
    };
    // The 500 answer carries a well-formed advert list on purpose: the status alone must be enough
    // to reject it.
    const Case cases[] = {
        {"404", Answer::http(404, "", "text/plain")},
        {"500", Answer::http(500, R"({"adList": [{"adId": 1}]})", "application/json")},
        {"not JSON", Answer::http(200, "<html>", "text/html")},
        {"cut", Answer::closeConnection()},
        {"hang", Answer::hang()},
    };
    for (const auto& c : cases) {
        ads_.answerSlot("4", "32", c.answer);
        ads_.answerSlot("4", "31", c.answer);
        ads_.answerNotices(c.answer);
        EXPECT_TRUE(util().getAdRecommendList().empty()) << c.name;
        EXPECT_TRUE(util().getNoticeInfos("1", "", "").empty()) << c.name;
        core::ErrorPtr error;
        auto startUp = util().getAdvertisementStartUp(&error);
        // The HTML page comes with status 200, so the request itself succeeds and start-up gives
        // {}. The other cases fail in get() and must give nothing together with an error.
        if (std::string(c.name) == "not JSON") {
            EXPECT_TRUE(startUp && startUp->empty()) << c.name;
        } else {
            EXPECT_FALSE(startUp) << c.name;
            EXPECT_TRUE(error) << c.name;
        }
        // Frees the held requests after each case, so that none is left over for the next one.
        ads_.releaseHeld();
    }
    // The sink is removed before the first ASSERT, which could leave the function and destroy the
    // captured variables.
    core::log::resetSink();
    // Without this check the loop below would pass even if nothing had been logged.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        // The user was part of the requested query, so this shows that the query is cut from the
        // logged address. The next check does the same for the reply, as the 500 body contains
        // "adList".
        EXPECT_EQ(line.find("secret-user"), std::string::npos) << line;
        EXPECT_EQ(line.find("adList"), std::string::npos) << line;
    }
}

// Tries entries that are missing, have another scheme, are empty or are a bare number. None may
// lead to a request.
TEST_F(AdvertiseUtilTest, NoUsableAddressMakesNoRequest) {
    for (const Json& config : {Json::object(), Json({{"207", "ftp://h/ads"}, {"208", "file:///etc/passwd"}}),
                               Json({{"207", ""}, {"208", 5}})}) {
        setConfig(config);
        // Clears the record so that each configuration is judged by its own requests.
        ads_.clearRecord();
        EXPECT_TRUE(util().getAdRecommendList().empty());
        EXPECT_TRUE(util().getAdvertisementListWithChannelId("c", "1").empty());
        EXPECT_TRUE(util().getNoticeInfos("1", "", "").empty());
        core::ErrorPtr error;
        auto startUp = util().getAdvertisementStartUp(&error);
        // A missing address is not an error for start-up: the result is set but empty, and the
        // error stays null. A transport failure would give no result at all.
        ASSERT_TRUE(startUp);
        EXPECT_TRUE(startUp->empty());
        EXPECT_FALSE(error);
        EXPECT_TRUE(ads_.requests().empty()) << config.dump();
    }
    // Without a stored configuration the whole one is fetched from the portal.
    core::Preferences::shared().removeObjectForKey("config");
    // This answer holds "207" alone, which is enough to send the list request; "209" just supplies
    // the base of the creatives.
    portal().answer("getConfig", Answer::ok(Json({{"207", ads_.advertBase()}})));
    util().getAdRecommendList();
    EXPECT_EQ(portal().requestsFor("getConfig").size(), 1u);
    EXPECT_EQ(ads_.requestsFor(FakeAdServer::kListPath).size(), 1u);
}

// Checks both directions: the entries converted from a reply and the pairs sent. The levels "3"
// and 1 show that text and numbers are both read as integers.
TEST_F(AdvertiseUtilTest, Notices) {
    beDevice("pad");
    ads_.answerNotices(Json::parse(R"([
        {"noticeId": "n1", "noticeTitle": "t", "noticeContent": "停机检修", "levelId": "3", "levelName": "高",
         "showNum": 2, "startTime": "s", "endTime": "e"},
        {}, null, 7,
        {"noticeId": "n2", "levelId": 1}])"));
    auto notices = util().getNoticeInfos("1", "", "");
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0]->noticeContent, "停机检修");
    EXPECT_EQ(notices[0]->levelID, 3);
    EXPECT_EQ(notices[0]->showNum, 2);
    EXPECT_EQ(notices[0]->levelName, "高");
    EXPECT_EQ(notices[1]->levelID, 1);
    auto sent = ads_.requestsFor(FakeAdServer::kNoticePath).back();
    // The empty noticeId is sent while the empty user is left out, which gives four pairs instead
    // of five.
    EXPECT_EQ(sent.pairs, (Pairs{{"noticeType", "1"}, {"platformType", "4"}, {"positionId", "1"}, {"noticeId", ""}}));
    beDevice("phone");
    util().getNoticeInfos("1", "bob&x=1", "n 1");
    sent = ads_.requestsFor(FakeAdServer::kNoticePath).back();
    // The '&' and the space come back intact, so they were encoded as part of their values. The
    // user is expected last, as it is appended after the fixed pairs.
    EXPECT_EQ(sent.pairs, (Pairs{{"noticeType", "1"},
                                 {"platformType", "3"},
                                 {"positionId", "1"},
                                 {"noticeId", "n 1"},
                                 {"userId", "bob&x=1"}}));

    ads_.answerNotices(Json({{"noticeId", "n1"}, {"noticeContent", "x"}}));
    EXPECT_TRUE(util().getNoticeInfos("1", "", "").empty()) << "an object is no list";
}

// Covers both separators, with and without a user. The name in the last row shows that each UTF-8
// byte is escaped: two characters of three bytes give six escapes.
TEST_F(AdvertiseUtilTest, TargetWithTheUser) {
    struct Case {
        const char* target;
        const char* user;  // nullptr: nobody logged in
        const char* full;
    };
    const Case cases[] = {
        {"http://a/p", nullptr, "http://a/p?userid=freeuser"},
        {"http://a/p?x=1", nullptr, "http://a/p?x=1&userid=freeuser"},
        {"http://a/p", "alice", "http://a/p?userid=alice"},
        {"http://a/p?x=1", "a&b=c", "http://a/p?x=1&userid=a%26b%3Dc"},
        {"http://a/p", "张三", "http://a/p?userid=%E5%BC%A0%E4%B8%89"},
    };
    for (const auto& c : cases) {
        // Sets or removes the user for each row, so the result does not depend on the row before
        // it.
        if (c.user) env_->logIn(c.user, "t");
        else core::Preferences::shared().removeObjectForKey("user_current");
        EXPECT_EQ(ZVAdvertiseUtil::getFullTargetUrlAddUserId(c.target), c.full);
    }
}

// Holds one advert for each of the four kinds, two of types without a kind, and two entries
// without content. Type 3 is a number among strings, so both forms are covered.
Json portalAdverts() {
    return Json::parse(R"({"advertisements": [
        {"id": "r1", "type": "1", "index": "4", "showUrl": "http://p/1.png", "canSkipGuest": 1},
        {"id": "b1", "type": "2", "index": "9"},
        {"id": "p1", "type": 3},
        {"id": "d4", "type": "4"}, {"id": "d5", "type": "5"},
        {"id": "v1", "type": "6", "duration": 15},
        {}, null]})");
}

TEST_F(AdvertiseUtilTest, PortalKindsAndIndexes) {
    portal().answer("getAdvertisement", Answer::ok(portalAdverts()));
    auto kinds = util().getAdvertisementList();
    ASSERT_TRUE(kinds);
    ASSERT_EQ(kinds->size(), 4u);
    // Uses at(), which throws on a missing kind; operator[] would add an empty one and hide the
    // mistake.
    auto ids = [&](const char* kind) {
        std::vector<std::string> out;
        for (const auto& a : kinds->at(kind)) out.push_back(a->adID);
        return out;
    };
    EXPECT_EQ(ids(ZVAdvertiseUtil::kRecommend), std::vector<std::string>{"r1"});
    EXPECT_EQ(ids(ZVAdvertiseUtil::kPlayerBegin), std::vector<std::string>{"b1"});
    EXPECT_EQ(ids(ZVAdvertiseUtil::kPlayerPause), std::vector<std::string>{"p1"});
    EXPECT_EQ(ids(ZVAdvertiseUtil::kPlayerBeginVideo), std::vector<std::string>{"v1"});
    EXPECT_EQ(kinds->at(ZVAdvertiseUtil::kRecommend)[0]->adIndex, 4);
    // The begin advert is expected at -1 although its entry says "9", while the recommended one
    // above keeps its 4.
    EXPECT_EQ(kinds->at(ZVAdvertiseUtil::kPlayerBegin)[0]->adIndex, -1);
    EXPECT_EQ(portal().lastRequest("getAdvertisement")->parameters(), Json::object());
}

// Follows the kept list through a failure, an empty success, a reset and a later failure. The
// request counts show which calls reached the portal.
TEST_F(AdvertiseUtilTest, KeptListFetchedOnceAfterASuccess) {
    EXPECT_FALSE(util().isGotVideoAd());
    // A failure stores nothing and is tried again.
    portal().answerOnce("getAdvertisement", Answer::soapFault());
    EXPECT_FALSE(util().getAdPlayerBeginList());
    EXPECT_TRUE(util().dicAdAll().empty());
    portal().answer("getAdvertisement", Answer::ok(Json({{"advertisements", Json::array()}})));
    auto begin = util().getAdPlayerBeginList();
    ASSERT_TRUE(begin);
    EXPECT_TRUE(begin->empty());
    EXPECT_TRUE(util().getAdPlayerPauseList());
    EXPECT_TRUE(util().getVideoAdPlayerBeginList());
    // The two requests are the fault and the empty success. The pause and video getters are served
    // from the kept map, whose four keys make it non-empty.
    EXPECT_EQ(portal().requestsFor("getAdvertisement").size(), 2u) << "four empty lists still count as fetched";
    EXPECT_FALSE(util().isGotVideoAd());

    // isGotVideoAd never fetches.
    util().resetForTests();
    portal().answer("getAdvertisement", Answer::ok(portalAdverts()));
    EXPECT_FALSE(util().isGotVideoAd());
    // Still two, because isGotVideoAd just looks at the empty map. The video getter on the next
    // line makes the third request.
    EXPECT_EQ(portal().requestsFor("getAdvertisement").size(), 2u);
    EXPECT_EQ(util().getVideoAdPlayerBeginList()->size(), 1u);
    EXPECT_TRUE(util().isGotVideoAd());

    // A failed later fetch keeps the list.
    portal().answer("getAdvertisement", Answer::soapFault());
    core::ErrorPtr error;
    EXPECT_FALSE(util().getAdvertisementList(&error));
    // The failed fetch returns before it assigns the member, so the one video advert from the
    // earlier success is still there.
    EXPECT_EQ(util().dicAdAll().at(ZVAdvertiseUtil::kPlayerBeginVideo).size(), 1u);
}

// Readers on several threads while fetches replace the list (the sanitizer build catches a race).
TEST_F(AdvertiseUtilTest, ReadersWhileAFetchReplacesTheList) {
    portal().answer("getAdvertisement", Answer::ok(portalAdverts()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                // Thread 0 replaces the list ten times while the other three read it. A reader may
                // also fetch for itself if it finds the map still empty.
                if (t == 0) {
                    util().getAdvertisementList();
                } else {
                    util().isGotVideoAd();
                    auto list = util().getAdPlayerPauseList();
                    if (list) {
                        // The reply holds a single pause advert, so more than one would mean that
                        // a replaced list had been mixed with the new one.
                        EXPECT_LE(list->size(), 1u);
                    }
                }
            }
        });
    }
    // All threads must have ended before the final check, which counts the four kinds, not the
    // adverts.
    for (auto& t : threads) t.join();
    EXPECT_EQ(util().dicAdAll().size(), 4u);
}

}  // namespace
