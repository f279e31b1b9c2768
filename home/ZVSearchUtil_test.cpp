// The search client against the fake portal on loopback.
#include "home/ZVSearchUtil.h"

#include <gtest/gtest.h>

#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;
using zvtest::Answer;

// Each test gets its own fake portal, a device zone of Asia/Shanghai and a wall clock it sets by
// hand, so programme times do not depend on the machine. The client is a shared singleton, so a
// test puts whatever it needs into the portal, the device facts or the preferences before it
// calls.
class SearchUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        clock_ = core::RunLoop::main().resetWithVirtualClock();
    }
    void TearDown() override {
        core::dates::resetDeviceTimeZone();
        // HotWordsAndChannels installs its own device facts; without this reset its last idiom,
        // "phone", would carry over into the tests that follow.
        core::resetDevice();
        env_.reset();
    }
    zvtest::FakePortal& portal() { return env_->portal(); }
    ZVSearchUtil& util() { return ZVSearchUtil::sharedSingleton(); }
    // Reads back what the client really sent. With no request for the method, or one without
    // parameters, it gives a default Json, so the comparison fails instead of reading through an
    // empty pointer.
    Json lastParameters(const std::string& method) {
        auto r = portal().lastRequest(method);
        return r && r->parameters() ? *r->parameters() : Json();
    }
    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
    std::shared_ptr<core::VirtualClock> clock_;
};

TEST_F(SearchUtilTest, ParametersAndSubId) {
    struct Case {
        const char* subId;
        const char* sent;
    };
    // Just the exact text "-1" becomes empty. "-12" begins with the same characters and must
    // arrive unchanged, which a prefix check would get wrong, and "0" must not be taken for empty
    // either.
    for (const Case& c : {Case{"-1", ""}, Case{"", ""}, Case{"0", "0"}, Case{"-12", "-12"}, Case{"7", "7"}}) {
        util().search("k", 0, 100, 2, c.subId, "", 0);
        // The whole object is compared, so a missing or extra parameter fails too. Numbers travel
        // as decimal text (100 becomes "100"), and an empty columnSize is still sent as "".
        EXPECT_EQ(lastParameters("search"), Json({{"keyword", "k"},
                                                  {"start", "0"},
                                                  {"end", "100"},
                                                  {"rootType", "2"},
                                                  {"subId", c.sent},
                                                  {"columnSize", ""},
                                                  {"type", "0"}}))
            << c.subId;
    }
    util().getHotSearchInfo(20);
    EXPECT_EQ(lastParameters("getHotSearchInfo"), Json({{"count", "20"}}));
    util().searchLiveChannel("新闻", 0, 1000);
    EXPECT_EQ(lastParameters("searchLiveChannel"), Json({{"keyword", "新闻"}, {"start", "0"}, {"end", "1000"}}));
    util().searchLiveDetail("新闻", "c1", 0, 1000);
    // The portal's name for this operation differs from the client method's name, so a lookup by
    // the method name would find no request.
    EXPECT_EQ(lastParameters("searchLiveDetailByChannel"),
              Json({{"keyword", "新闻"}, {"channelID", "c1"}, {"start", "0"}, {"end", "1000"}}));
}

// The keyword reaches the portal intact whatever it holds.
TEST_F(SearchUtilTest, KeywordsArriveIntact) {
    // Each keyword is one that careless encoding would damage: a quote or backslash ends or alters
    // a JSON string, the tag, ampersand and "]]>" upset XML text, the Chinese and the emoji need
    // several UTF-8 bytes, and "+%20" would turn into spaces if it were URL-decoded once too
    // often.
    for (const char* keyword : {"a\"b", "back\\slash", "<tag>", "x & y", "]]>", "'", "中文", "😀", "+%20"}) {
        util().searchLiveChannel(keyword, 0, 1000);
        auto sent = lastParameters("searchLiveChannel");
        // The fallback "?" is not among the keywords, so a request without the parameter fails
        // here.
        EXPECT_EQ(sent.value("keyword", std::string("?")), keyword);
    }
}

// A single reply carries both a live and a vod list, so the arguments alone decide which one is
// read. Its numbers come both as text ("4", "9") and as a plain 9, and both forms have to be read
// as numbers.
TEST_F(SearchUtilTest, GeneralSearchByRootTypeAndType) {
    const Json data = Json::parse(R"({"columnSize": "4", "count": 9,
        "categorys": [{"rootType": 2, "subId": "0", "subName": "全部", "counts": "9"}, null, {}],
        "live": [{"channelID": "c1", "channelName": "一台"}],
        "vod": [{"programID": "p1", "programName": "片"}, {"programID": "p2"}]})");
    portal().answer("search", Answer::ok(data));
    struct Case {
        long long rootType, type;
        size_t hits, categories;
    };
    // The columns are root type, type, hits and categories. Root type 3 has no hits but keeps its
    // category, and type 1 loses the categories but keeps its two hits. The null and {} categories
    // are passed over, so one of three remains.
    for (const Case& c : {Case{1, 0, 1, 1}, Case{2, 0, 2, 1}, Case{3, 0, 0, 1}, Case{2, 1, 2, 0}}) {
        auto result = util().search("k", 0, 100, c.rootType, "", "", c.type);
        ASSERT_TRUE(result);
        // The reply has no rootType at its top level, so this value can only come from the
        // argument.
        EXPECT_EQ(result->rootType, c.rootType);
        EXPECT_EQ(result->columnSize, 4);
        EXPECT_EQ(result->count, 9);
        EXPECT_EQ(result->arrResult.size(), c.hits) << c.rootType << "/" << c.type;
        EXPECT_EQ(result->arrCategory.size(), c.categories) << c.rootType << "/" << c.type;
    }
    auto live = util().search("k", 0, 100, 1, "", "", 0);
    ASSERT_TRUE(std::holds_alternative<ZVLiveInfoPtr>(live->arrResult[0]));
    EXPECT_EQ(std::get<ZVLiveInfoPtr>(live->arrResult[0])->channelID, "c1");
    auto vod = util().search("k", 0, 100, 2, "", "", 0);
    // The second vod entry has an ID and no name; it still counts as a hit, since only entries
    // that are no non-empty object are dropped.
    ASSERT_TRUE(std::holds_alternative<ZVVodInfoPtr>(vod->arrResult[1]));
    EXPECT_EQ(std::get<ZVVodInfoPtr>(vod->arrResult[1])->programID, "p2");
    const auto& category = *vod->arrCategory[0];
    EXPECT_EQ(category.rootType, 2);
    EXPECT_EQ(category.subId, "0");
    EXPECT_EQ(category.subName, "全部");
    EXPECT_EQ(category.count, 9);

    // No "data": zero counts and empty lists, not nothing.
    portal().answer("search", Answer::reply(Json({{"status", "0"}})));
    auto bare = util().search("k", 0, 100, 2, "", "", 0);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->count, 0);
    EXPECT_TRUE(bare->arrResult.empty());
    // A reply that is no object: nothing.
    portal().answer("search", Answer::reply(Json::array()));
    EXPECT_FALSE(util().search("k", 0, 100, 2, "", "", 0));
}

TEST_F(SearchUtilTest, HotWordsAndChannels) {
    // These two names and their numbers steer which logo a channel gets: in the cases below the
    // pad takes "a", listed under A with 3, and the phone takes "b", listed under B with 1.
    core::Preferences::shared().setDictionary("supported_resolution", Json({{"A", 3}, {"B", 1}}));
    portal().answer(
        "getHotSearchInfo",
        Answer::ok(Json::parse(
            R"({"hotSearchInfo": [{"keyword": "news", "times": "12"}, {}, null, {"keyword": "天气"}, 4]})")));
    auto words = util().getHotSearchInfo(20);
    ASSERT_TRUE(words);
    // Five entries leave two, as {}, null and the bare 4 are passed over. The times "12" is read
    // from text, and a word without times counts 0.
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[0]->keyword, "news");
    EXPECT_EQ((*words)[0]->times, 12);
    EXPECT_EQ((*words)[1]->times, 0);

    portal().answer("searchLiveChannel", Answer::ok(Json::parse(R"({"liveChannels": [
        {"channelID": "c1", "channelName": "一台", "programName": "新闻", "imageUrl": [{"A": "a"}, {"B": "b"}]},
        {"channelID": "c2", "imageUrl": "text only"},
        {"channelID": "c3", "imageUrl": [{"Q": "q"}, {"R": "r"}]}]})")));
    struct Case {
        const char* idiom;
        std::vector<std::string> logos;
    };
    // The second logo is empty because its imageUrl is text and not a list. The third channel
    // offers only Q and R, which the preference does not name, so both devices fall back to the
    // first picture, "q".
    for (const Case& c : {Case{"pad", {"a", "", "q"}}, Case{"phone", {"b", "", "q"}}}) {
        core::DeviceFacts facts;
        facts.idiom = c.idiom;
        // The idiom has to be in place before the request, because the channels come back with one
        // logo already chosen.
        core::setDevice(facts);
        auto channels = util().searchLiveChannel("k", 0, 1000);
        ASSERT_TRUE(channels);
        ASSERT_EQ(channels->size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*channels)[i]->imageUrl, c.logos[i]) << c.idiom << i;
        EXPECT_EQ((*channels)[0]->programName, "新闻");
    }
}

TEST_F(SearchUtilTest, ProgrammeStatusAndCatchUp) {
    // This is 20:00 in the device zone set by SetUp, the same moment as the startTime
    // "20260301200000" below; in another zone the two would drift apart and the statuses would be
    // wrong.
    const double eight = core::dates::fromComponents(2026, 3, 1, 20, 0, 0);
    struct Case {
        double at;
        unsigned status;
    };
    // Both ends belong to the programme, which lasts 3600 seconds: one second before the start
    // gives 2, the start and the exact end give 1, and one second past the end gives 0.
    for (const Case& c : {Case{eight - 1, 2}, Case{eight, 1}, Case{eight + 3600, 1}, Case{eight + 3601, 0}}) {
        clock_->setWall(c.at);
        auto detail = ZVSearchUtil::toSearchLiveDetail(Json::parse(R"({"channelID": "c1", "programID": "e1",
            "startTime": "20260301200000", "endTime": "20260301210000",
            "historyUrl": [{"SD": "http://s/1"}, {"HD": "http://h"}, {"SD": "http://s/2"}, 5]})"));
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->epgStatus, c.status) << c.at - eight;
        EXPECT_EQ(detail->historyUrl, Json({{"SD", "http://s/2"}, {"HD", "http://h"}}));
    }
    // The start is not in the fourteen-digit form, so it does not parse and the status is 0,
    // although this moment lies before the end.
    EXPECT_EQ(ZVSearchUtil::epgStatusAt("2026-03-01", "20260301210000", eight), 0u);
    EXPECT_FALSE(ZVSearchUtil::toSearchLiveDetail(Json::object()));
    EXPECT_FALSE(ZVSearchUtil::toSearchLiveDetail(nullptr));
}

TEST_F(SearchUtilTest, FailuresReachOnlyTheErrorSlot) {
    // With the portal stopped the request fails in transport, so each call must both give nothing
    // and fill the error slot.
    portal().stop();
    core::ErrorPtr error;
    EXPECT_FALSE(util().getHotSearchInfo(20, &error));
    EXPECT_TRUE(error);
    // The slot is emptied between calls; otherwise an error left by the previous call would
    // satisfy the next check.
    error.reset();
    EXPECT_FALSE(util().search("k", 0, 100, 2, "", "", 0, &error));
    EXPECT_TRUE(error);
    error.reset();
    EXPECT_FALSE(util().searchLiveDetail("k", "c", 0, 1000, &error));
    EXPECT_TRUE(error);
}

TEST_F(SearchUtilTest, History) {
    struct Case {
        std::vector<std::string> before;
        std::string word;
        std::vector<std::string> after;
    };
    // A repeated word moves to the front and is not stored twice. The match is case-sensitive, so
    // "ABC" joins "abc", and an empty word leaves the list as it was.
    const Case cases[] = {
        {{"x", "abc", "y"}, "abc", {"abc", "x", "y"}},
        {{"x", "abc", "y"}, "ABC", {"ABC", "x", "abc", "y"}},
        {{"x", "abc", "y"}, "", {"x", "abc", "y"}},
        {{}, "first", {"first"}},
    };
    for (const auto& c : cases) {
        ZVSearchUtil::clearHistory();
        // Each added word goes to the front, so the list is fed in backwards: adding y, abc, x
        // leaves x, abc, y.
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it) ZVSearchUtil::addSearchWordToHistory(*it);
        ZVSearchUtil::addSearchWordToHistory(c.word);
        EXPECT_EQ(ZVSearchUtil::queryWordHistory(0), c.after) << c.word;
    }
    ZVSearchUtil::clearHistory();
    for (const char* w : {"c", "b", "a"}) ZVSearchUtil::addSearchWordToHistory(w);
    EXPECT_EQ(ZVSearchUtil::queryWordHistory(2), (std::vector<std::string>{"a", "b"}));
    // A count larger than the history gives what there is, without padding or failure.
    EXPECT_EQ(ZVSearchUtil::queryWordHistory(10), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ZVSearchUtil::queryWordHistory(0).size(), 3u);
    // No length limit.
    for (int i = 0; i < 200; ++i) ZVSearchUtil::addSearchWordToHistory("w" + std::to_string(i));
    // The three words from before plus w0 to w199, all different, make 203.
    EXPECT_EQ(ZVSearchUtil::queryWordHistory(0).size(), 203u);
    ZVSearchUtil::clearHistory();
    EXPECT_TRUE(ZVSearchUtil::queryWordHistory(0).empty());
}

}  // namespace
