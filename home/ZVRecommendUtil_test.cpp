// The recommendation client against the fake portal on loopback.
#include "home/ZVRecommendUtil.h"

#include <gtest/gtest.h>

#include "home/ZVSearchUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Preferences.h"
#include "portal/ZVNetworkHostUtil.h"
#include "testing/DemoPortal.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;
using zvtest::Answer;

// Each test gets its own portal environment, while util() hands out the same process-wide client
// throughout. Answers and recorded requests therefore belong to the test, and the device facts
// need their own reset.
class RecommendUtilTest : public ::testing::Test {
protected:
    void SetUp() override { env_ = std::make_unique<zvtest::PortalTestEnvironment>(); }
    // beDevice() changes global device facts that sit outside env_. Without this reset the "phone"
    // set by one test would still choose posters in the next.
    void TearDown() override {
        core::resetDevice();
        env_.reset();
    }
    zvtest::FakePortal& portal() { return env_->portal(); }
    ZVRecommendUtil& util() { return ZVRecommendUtil::sharedSingleton(); }
    // Gives a null Json when the method was not requested or its request had no parameters. Null
    // differs from an empty object, so a comparison with Json::object() also proves that the
    // request was made.
    Json lastParameters(const std::string& method) {
        auto r = portal().lastRequest(method);
        return r && r->parameters() ? *r->parameters() : Json();
    }
    // Sets the idiom and leaves the other facts at their defaults. Call it before the conversion
    // under test, since the poster is chosen while the entry is converted.
    static void beDevice(const char* idiom) {
        core::DeviceFacts facts;
        facts.idiom = idiom;
        core::setDevice(facts);
    }
    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
};

// Keeps the list's order, so comparing the result checks order as well as content. It takes the
// plain items; the extended ones have another pointer type and are collected by hand where needed.
std::vector<std::string> ids(const std::vector<ZVRecommendVodItemPtr>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i->programID);
    return out;
}

// The return values are ignored, as the recorded requests are what counts here. Numbers travel as
// decimal text and a negative count goes out unchanged as "-3". The "&" in "c&1" is special in XML
// and must arrive as given. Operations without arguments still send an empty object.
TEST_F(RecommendUtilTest, WireNamesAndParameters) {
    util().getWelcomeList(10, "");
    EXPECT_EQ(lastParameters("getWelcomeList"), Json({{"counts", "10"}, {"columnId", ""}}));
    // The wire name ends in "Infos" although the method ends in "Info"; the portal is addressed by
    // the wire name.
    util().getWelcomeListInfo(-3, "c&1");
    EXPECT_EQ(lastParameters("getWelcomeListInfos"), Json({{"counts", "-3"}, {"columnId", "c&1"}}));
    util().getWelcomeListByHot(10, "");
    EXPECT_EQ(lastParameters("getWelcomeListByHot"), Json({{"counts", "10"}, {"columnId", ""}}));
    util().getRecommendServicesList();
    EXPECT_EQ(lastParameters("getRecommendServicesList"), Json::object());
    util().getWelcomeLiveRecommendLists();
    EXPECT_EQ(lastParameters("getWelcomeLiveRecommendLists"), Json::object());
    util().getLiveRecommendLists();
    EXPECT_EQ(lastParameters("getLiveRecommendLists"), Json::object());
}

// The welcome list's entries: what yields an item and what is skipped.
TEST_F(RecommendUtilTest, WelcomeListEntries) {
    // One reply list with the ids expected from each of the two operations. The expectations
    // differ where an entry has no usable poster: the plain list drops it and the extended one
    // keeps it.
    struct Case {
        const char* name;
        const char* list;  // "welcomeList"
        std::vector<std::string> plain;
        std::vector<std::string> extended;
    };
    const Case cases[] = {
        {"empty list", "[]", {}, {}},
        {"empty map and null skipped", R"([{}, null, {"programId": "p", "imageUrl": "u"}])", {"p"}, {"p"}},
        {"missing or empty poster",
         R"([{"programId": "a"}, {"programId": "b", "imageUrl": []},
                                        {"programId": "c", "imageUrl": null}, {"programId": "d", "imageUrl": 5}])",
         {},
         {"a", "b", "c", "d"}},
        {"odd entries do not end the list", R"([7, "x", [1], {"programId": "p", "imageUrl": "u"}])", {"p"}, {"p"}},
        {"reply order",
         R"([{"programId": "2", "imageUrl": "u"}, {"programId": "1", "imageUrl": "u"}])",
         {"2", "1"},
         {"2", "1"}},
    };
    for (const auto& c : cases) {
        // Both wire names get identical data, so a difference between the two results can come
        // only from the conversion.
        Json data = {{"welcomeList", Json::parse(c.list)}};
        portal().answer("getWelcomeList", Answer::ok(data));
        portal().answer("getWelcomeListInfos", Answer::ok(data));
        auto plain = util().getWelcomeList(10, "");
        // The optional must be checked before it is dereferenced below. It also pins a rule: "[]"
        // gives a present, empty list and not nullopt.
        ASSERT_TRUE(plain) << c.name;
        EXPECT_EQ(ids(*plain), c.plain) << c.name;
        auto extended = util().getWelcomeListInfo(10, "");
        ASSERT_TRUE(extended) << c.name;
        std::vector<std::string> got;
        for (const auto& i : *extended) got.push_back(i->programID);
        EXPECT_EQ(got, c.extended) << c.name;
    }
}

TEST_F(RecommendUtilTest, ItemFieldsAndPoster) {
    // The poster list holds one object per resolution key, and this stored dictionary ranks the
    // keys. With A at 3 and B at 1, the pad gets A's "u1" and the phone gets B's "u2".
    core::Preferences::shared().setDictionary("supported_resolution", Json({{"A", 3}, {"B", 1}}));
    const Json entry = Json::parse(R"({"programId": "p1", "programName": "名字", "description": "d",
        "imageUrl": [{"A": "u1"}, {"B": "u2"}], "actors": "x", "director": "y", "programDes": "z",
        "programTime": "90", "provider": "pv", "categoryName": "电影"})");
    beDevice("pad");
    EXPECT_EQ(ZVRecommendUtil::toRecommendVodItem(entry)->imageUrl, "u1");
    // The same entry is converted again after the switch, which shows that the choice follows the
    // current device and is not kept from the first conversion.
    beDevice("phone");
    auto item = ZVRecommendUtil::toRecommendVodItem(entry);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->imageUrl, "u2");
    EXPECT_EQ(item->programName, "名字");
    EXPECT_EQ(item->description, "d");
    // The extended conversion must pick the same poster as the plain one for the same device, and
    // it carries the further text members too.
    auto ex = ZVRecommendUtil::toRecommendVodItemEx(entry);
    ASSERT_TRUE(ex);
    EXPECT_EQ(ex->imageUrl, "u2");
    EXPECT_EQ(ex->actors, "x");
    EXPECT_EQ(ex->director, "y");
    EXPECT_EQ(ex->programDes, "z");
    EXPECT_EQ(ex->programTime, "90");
    EXPECT_EQ(ex->provider, "pv");
    EXPECT_EQ(ex->categoryName, "电影");

    // An id and a text poster only: empty name and description.
    auto bare = ZVRecommendUtil::toRecommendVodItem(Json({{"programId", "p"}, {"imageUrl", "u"}}));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->programName, "");
    EXPECT_EQ(bare->description, "");
    // A member of another kind reads as absent, the item stays.
    auto odd = ZVRecommendUtil::toRecommendVodItem(Json({{"programId", Json::array()}, {"imageUrl", "u"}}));
    // The poster alone decides whether a plain item exists. An unusable id leaves programID empty
    // and does not drop the entry, so users of the list must expect empty ids.
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->programID, "");
}

// Skipping works on two levels. Of four entries the bare text is dropped, which leaves three
// columns. Inside c1, "p2" has no poster and 3 is no object, so p1 and p3 remain. Columns c2 and
// c3 have no programme list to read but still count as columns.
TEST_F(RecommendUtilTest, HotColumns) {
    portal().answer("getWelcomeListByHot", Answer::ok(Json::parse(R"({"welcomeList": [
        {"id": "c1", "name": "电影", "imageUrl": "i", "description": "d",
         "programs": [{"programId": "p1", "imageUrl": "u"}, {"programId": "p2"}, 3, {"programId": "p3", "imageUrl": "u"}]},
        {"id": "c2", "name": "空"},
        {"id": "c3", "programs": "none"},
        "not a column"
    ]})")));
    auto columns = util().getWelcomeListByHot(10, "");
    ASSERT_TRUE(columns);
    // Stops the test on a wrong size, because the indexes 0 to 2 used below would otherwise run
    // past the end of the vector.
    ASSERT_EQ(columns->size(), 3u);
    EXPECT_EQ((*columns)[0]->columnID, "c1");
    EXPECT_EQ((*columns)[0]->columnName, "电影");
    EXPECT_EQ((*columns)[0]->imageUrl, "i");
    EXPECT_EQ((*columns)[0]->description, "d");
    EXPECT_EQ(ids((*columns)[0]->arrRecommendList), (std::vector<std::string>{"p1", "p3"}));
    EXPECT_TRUE((*columns)[1]->arrRecommendList.empty());
    EXPECT_EQ((*columns)[2]->columnID, "c3");
    EXPECT_TRUE((*columns)[2]->arrRecommendList.empty());
}

// Draws the line between nullopt and an empty list. Once the reply is a JSON object, a missing or
// odd "data" or "welcomeList" gives an empty list. A reply that is an array, no JSON or a SOAP
// fault gives nullopt.
TEST_F(RecommendUtilTest, RepliesWithoutTheList) {
    struct Case {
        const char* name;
        Answer answer;
        bool nothing;  // nullopt rather than an empty list
    };
    const Case cases[] = {
        {"no data", Answer::reply(Json({{"status", "0"}})), false},
        {"data not an object", Answer::reply(Json({{"data", "x"}})), false},
        {"list not a list", Answer::ok(Json({{"welcomeList", Json({{"a", 1}})}})), false},
        {"reply not an object", Answer::reply(Json::array({1, 2})), true},
        {"not JSON", Answer::rawReturn("<html>"), true},
        {"SOAP fault", Answer::soapFault(), true},
    };
    for (const auto& c : cases) {
        portal().answer("getWelcomeListByHot", c.answer);
        // Declared inside the loop so that each row starts with an empty slot and cannot inherit
        // an error from the row before.
        core::ErrorPtr error;
        auto columns = util().getWelcomeListByHot(10, "", &error);
        EXPECT_EQ(!columns, c.nothing) << c.name;
        if (columns) {
            EXPECT_TRUE(columns->empty()) << c.name;
        }
        // The slot stays empty in the nullopt rows too, since the portal did answer. Callers
        // cannot take an empty slot as proof of a usable reply and must test the optional.
        EXPECT_FALSE(error) << c.name;
    }
}

TEST_F(RecommendUtilTest, TransportErrorFillsTheSlot) {
    // With the portal stopped the request gets no answer at all, which is the case that fills the
    // error slot.
    portal().stop();
    core::ErrorPtr error;
    EXPECT_FALSE(util().getWelcomeListByHot(10, "", &error));
    EXPECT_TRUE(error);
    // The slot is optional: the same failure without one must still come back as nullopt.
    EXPECT_FALSE(util().getWelcomeListByHot(10, ""));
    // Emptied first, so that the check after the next call proves that call stored an error
    // itself.
    error.reset();
    EXPECT_FALSE(util().getRecommendServicesList(&error));
    EXPECT_TRUE(error);
}

TEST_F(RecommendUtilTest, Services) {
    struct Case {
        const char* name;
        const char* data;
        // nullopt means no list at all. Services differ from the other lists here: an empty
        // "services" gives nullopt where an empty welcome list gives an empty vector.
        std::optional<size_t> count;
    };
    const Case cases[] = {
        {"empty list gives nothing", R"({"services": []})", std::nullopt},
        {"null list", R"({"services": null})", std::nullopt},
        {"missing", R"({})", std::nullopt},
        {"not a list", R"({"services": {"a": 1}})", std::nullopt},
        {"null sort dropped", R"({"services": [{"serviceID": "1", "serviceSort": null}, {"serviceID": "2"}]})", 1},
        {"odd entries passed over", R"({"services": [1, {"serviceID": "2"}]})", 1},
    };
    for (const auto& c : cases) {
        portal().answer("getRecommendServicesList", Answer::ok(Json::parse(c.data)));
        auto services = util().getRecommendServicesList();
        // Turns the optional list into an optional size, so one comparison checks both whether
        // there is a list and how many entries it has.
        EXPECT_EQ(services ? std::optional<size_t>(services->size()) : std::nullopt, c.count) << c.name;
    }

    portal().answer("getRecommendServicesList", Answer::ok(Json::parse(R"({"services": [
        {"serviceID": "s1", "serviceName": "缴费", "serviceURL": null, "serviceImageURL": "http://i/1.png",
         "serviceDes": "d", "serviceSort": "7"},
        {"serviceID": "s2", "serviceSort": 3},
        {"serviceName": "n"}]})")));
    auto services = util().getRecommendServicesList();
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 3u);
    const auto& first = *(*services)[0];
    EXPECT_EQ(first.serviceID, "s1");
    EXPECT_EQ(first.serviceName, "缴费");
    // A null URL reads as empty text, while the second entry, which has no "serviceURL" member,
    // gives nullopt below. Code that tells the two apart depends on this.
    EXPECT_EQ(first.serviceURL, "");
    EXPECT_EQ(first.serviceImageUrl, "http://i/1.png");
    EXPECT_EQ(first.serviceDes, "d");
    // The sort value is accepted as text, "7" here, and as a number, 3 in the next entry.
    EXPECT_EQ(first.serviceSort, 7);
    // Reply order; sorting is the caller's.
    EXPECT_EQ((*services)[1]->serviceSort, 3);
    EXPECT_EQ((*services)[1]->serviceURL, std::nullopt);
    EXPECT_EQ((*services)[2]->serviceID, std::nullopt);
    // A missing "serviceSort" counts as 0 and the entry stays. Only an explicit null drops it, as
    // the table above shows.
    EXPECT_EQ((*services)[2]->serviceSort, 0);
}

TEST_F(RecommendUtilTest, LiveRecommendations) {
    // One list feeds both operations. The indexes read 3, 1, 0 for the empty text, 1, and 0 for
    // the last entry, which has none. Two pairs of equal indexes make an unstable sort show up.
    const Json list = Json::parse(R"([
        {"channelID": "c3", "index": "3", "channelName": "三", "imageUrl": "i", "description": "d"},
        {"channelID": "c1", "index": "1", "channelName": null},
        {"channelID": "c0", "index": ""},
        {"channelID": "c1b", "index": "1"},
        {"channelID": 5}
    ])");
    portal().answer("getLiveRecommendLists", Answer::ok(Json({{"liveRecommendList", list}})));
    portal().answer("getWelcomeLiveRecommendLists", Answer::ok(Json({{"welcomeLiveRecommendList", list}})));
    auto order = [](const std::vector<ZVRecommendLiveItemPtr>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i->channelId);
        return out;
    };
    auto sorted = util().getLiveRecommendLists();
    ASSERT_TRUE(sorted);
    // Empty indexes count 0 and equal indexes keep reply order; a number is no text.
    EXPECT_EQ(order(*sorted), (std::vector<std::string>{"c0", "", "c1", "c1b", "c3"}));
    auto welcome = util().getWelcomeLiveRecommendLists();
    ASSERT_TRUE(welcome);
    // The welcome list is not sorted, so the same entries come back as sent, with the entry whose
    // id is a number last and its id empty.
    EXPECT_EQ(order(*welcome), (std::vector<std::string>{"c3", "c1", "c0", "c1b", ""}));
    EXPECT_EQ((*welcome)[0]->channelName, "三");
    EXPECT_EQ((*welcome)[0]->imageUrl, "i");
    EXPECT_EQ((*welcome)[0]->description, "d");
    // A null name reads as empty text and keeps the channel in the list.
    EXPECT_EQ((*welcome)[1]->channelName, "");
}

}  // namespace

namespace {

// The demo portal feeds the home and search tabs.
TEST(HomeDemoData, TheDemoPortalAnswersWhatTheHomeAndSearchTabsRead) {
    // Declared before the demo portal and so destroyed after it. The environment stays in place
    // for as long as the demo portal runs.
    zvtest::PortalTestEnvironment env;
    zvtest::DemoPortal demo;
    ASSERT_TRUE(demo.start()) << demo.lastError();
    // Must follow both the environment's setup and a successful start: from here on requests go to
    // the demo portal and not to the environment's fake one.
    ZVNetworkHostUtil::setNetworkHost(demo.address());
    auto welcomes = ZVRecommendUtil::sharedSingleton().getWelcomeList(10, "");
    ASSERT_TRUE(welcomes);
    EXPECT_EQ(welcomes->size(), 5u);
    auto columns = ZVRecommendUtil::sharedSingleton().getWelcomeListByHot(10, "");
    ASSERT_TRUE(columns);
    // front() on an empty vector is undefined, so this check has to end the test before the next
    // line runs.
    ASSERT_FALSE(columns->empty());
    EXPECT_FALSE(columns->front()->arrRecommendList.empty());
    auto services = ZVRecommendUtil::sharedSingleton().getRecommendServicesList();
    ASSERT_TRUE(services);
    EXPECT_EQ(services->size(), 2u);
    auto words = ZVSearchUtil::sharedSingleton().getHotSearchInfo(20);
    ASSERT_TRUE(words);
    EXPECT_FALSE(words->empty());
}

}  // namespace
