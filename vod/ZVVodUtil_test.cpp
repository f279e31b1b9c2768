// The catalogue client against the fake portal on loopback.
#include "vod/ZVVodUtil.h"

#include <gtest/gtest.h>

#include "platform/core/DeviceFacts.h"
#include "platform/core/Localization.h"
#include "platform/core/Preferences.h"
#include "shell/ZVSystemUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;
using zvtest::Answer;

// Each test gets its own fake portal and a cleared ZVVodUtil singleton. A test first scripts the
// portal's answer by wire method name, then calls the client, then compares both the mapped result
// and the parameters the portal recorded.
class VodUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        ZVVodUtil::resetSharedSingleton();
    }
    // The singleton and the device facts outlive a test, so both are put back here; otherwise an
    // idiom chosen with beDevice would leak into the next test and change its column list or
    // poster choice.
    void TearDown() override {
        ZVVodUtil::resetSharedSingleton();
        core::resetDevice();
        env_.reset();
    }
    zvtest::FakePortal& portal() { return env_->portal(); }
    ZVVodUtil& vod() { return ZVVodUtil::sharedSingleton(); }
    // Counts requests by wire method name, so an expected 0 proves that a call returned before
    // reaching the portal.
    size_t requests(const std::string& method) { return portal().requestsFor(method).size(); }
    // Gives a null Json when the method was never requested or carried no parameters. Comparing
    // with Json::object() therefore also proves that a request was sent with an empty parameter
    // object.
    Json lastParameters(const std::string& method) {
        auto r = portal().lastRequest(method);
        return r && r->parameters() ? *r->parameters() : Json();
    }
    // Only the idiom is set; the other facts keep their defaults. The tests use "pad" for the
    // tablet behaviour and "phone" for the other.
    static void beDevice(const char* idiom) {
        core::DeviceFacts facts;
        facts.idiom = idiom;
        core::setDevice(facts);
    }
    // A transport failure: nothing listens on the portal's port any more.
    void stopPortal() { portal().stop(); }

    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
};

// Wire name and parameters of every browsing operation, and the list each reads.
TEST_F(VodUtilTest, BrowsingRequestsAndReplies) {
    portal().answer("getColumnInfoList", Answer::ok({{"columns", Json::array({{{"columnId", "c1"}}})}}));
    // The null element must be dropped by the mapping, which is why one category is expected from
    // two elements.
    portal().answer("getCategoryInfoList", Answer::ok({{"categorys", Json::array({{{"categoryId", "k1"}}, nullptr})}}));
    portal().answer("getProgramInfoList",
                    Answer::ok({{"programs", Json::array({{{"programID", "p1"}}, {{"programID", "p2"}}})}}));
    portal().answer("getProgramInfo",
                    Answer::ok({{"programinfos", Json::array({{{"programID", "first"}}, {{"programID", "second"}}})}}));
    portal().answer(
        "getProgramInfoItem",
        Answer::ok({{"programItems", Json::array({{{"programItemID", "i1"}}, {{"programItemID", "i2"}}})}}));

    // On a tablet the column "1000" would be appended and the size below would be 2.
    beDevice("phone");
    auto columns = vod().getColumnInfoList();
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 1u);
    EXPECT_EQ(lastParameters("getColumnInfoList"), Json::object());

    auto categories = vod().getCategoryInfoList(std::string("c1"));
    ASSERT_TRUE(categories);
    ASSERT_EQ(categories->size(), 1u);
    EXPECT_EQ(categories->front()->categoryID, "k1");
    EXPECT_EQ(lastParameters("getCategoryInfoList"), Json({{"columnId", "c1"}}));

    // The numbers travel as text, so 20 becomes "20", and the empty category and name are sent as
    // empty strings instead of being left out.
    auto programmes = vod().getProgramInfoList(std::string("c1"), std::string(""), 20, 40, std::string(""),
                                               std::string("q"), 2, std::string("2014"), 3);
    ASSERT_TRUE(programmes);
    ASSERT_EQ(programmes->size(), 2u);
    EXPECT_EQ((*programmes)[1]->programID, "p2");
    EXPECT_EQ(lastParameters("getProgramInfoList"),
              Json::parse(R"({"columnId": "c1", "categoryId": "", "start": "20", "end": "40", "programName": "",
                              "queryValue": "q", "sortType": "2", "year": "2014", "location": "3"})"));

    // The scripted reply holds two programmes; the result must be the one at the front, whatever
    // id was asked for.
    auto programme = vod().getProgramInfo("p1", "", "");
    ASSERT_TRUE(programme);
    EXPECT_EQ(programme->programID, "first");
    EXPECT_EQ(lastParameters("getProgramInfo"), Json({{"programId", "p1"}, {"assetID", ""}, {"providerID", ""}}));

    // An empty programme id does not stop the request; all four keys are sent, the empty ones
    // included.
    auto items = vod().getProgramInfoItem("", "a1", "pr1", "");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(lastParameters("getProgramInfoItem"),
              Json({{"programId", ""}, {"assetID", "a1"}, {"providerID", "pr1"}, {"episodeID", ""}}));
}

// Only "data" is read: the portal's status does not matter, and what the
// reply lacks is an empty list; no usable reply at all is nothing.
TEST_F(VodUtilTest, ReplyConvention) {
    struct Case {
        const char* name;
        Answer answer;
        // nullopt expects the call itself to give nullopt, while 0 expects a list that is present
        // but empty.
        std::optional<size_t> programmes;
    };
    // The first seven cases differ only inside a JSON object reply, or in its status, and so give
    // a list. The last three never yield a JSON object and give nullopt. The first case pairs a
    // failing status with one programme, which must still arrive.
    const std::vector<Case> cases = {
        {"failure status with data", Answer::status("1", "bad", {{"programs", Json::array({{{"programID", "p"}}})}}),
         1},
        {"no data", Answer::status("1", "bad"), 0},
        {"data without the list", Answer::ok({{"other", 1}}), 0},
        {"data not an object", Answer::reply({{"status", "0"}, {"data", "text"}}), 0},
        {"list not an array", Answer::ok({{"programs", "text"}}), 0},
        {"unusable elements skipped", Answer::ok({{"programs", Json::array({1, nullptr, Json::object(), "x"})}}), 0},
        {"reply not an object", Answer::reply(Json::array({1})), std::nullopt},
        {"reply not JSON", Answer::rawReturn("<html>"), std::nullopt},
        {"SOAP fault", Answer::soapFault(), std::nullopt},
    };
    // Each pass replaces the scripted answer of the same method, so the request stays constant and
    // only the reply varies.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal().answer("getProgramInfoList", c.answer);
        auto list = vod().getProgramInfoList(std::string("c"), std::string(""), 0, 20, std::string(""), std::string(""),
                                             0, std::string(""), 0);
        // Presence is compared first, because the size may be read only when both sides hold a
        // value.
        ASSERT_EQ(list.has_value(), c.programmes.has_value());
        if (list) {
            EXPECT_EQ(list->size(), *c.programmes);
        }
    }
}

TEST_F(VodUtilTest, MissingArgumentsSendNothing) {
    // Only the year is missing here; the empty strings count as given. One absent text is enough
    // to stop the request.
    EXPECT_FALSE(vod().getProgramInfoList(std::string("c"), std::string(""), 0, 20, std::string(""), std::string(""), 0,
                                          std::nullopt, 0));
    EXPECT_EQ(requests("getProgramInfoList"), 0u);
    // Unlike the programme list, a missing column id gives an empty list and not nullopt, so a
    // caller cannot take it for a transport failure.
    auto categories = vod().getCategoryInfoList(std::nullopt);
    ASSERT_TRUE(categories);
    EXPECT_TRUE(categories->empty());
    EXPECT_EQ(requests("getCategoryInfoList"), 0u);
    auto statuses = vod().getProgramStatus(std::nullopt, std::string("c"));
    ASSERT_TRUE(statuses);
    EXPECT_TRUE(statuses->empty());
    EXPECT_EQ(requests("getProgramStatus"), 0u);
}

TEST_F(VodUtilTest, TransportErrorReachesTheCaller) {
    stopPortal();
    core::ErrorPtr error;
    // The tablet idiom matters: it is the case in which a partner-site column could hide the
    // failure behind a list of one.
    beDevice("pad");
    EXPECT_FALSE(vod().getColumnInfoList(&error));  // and no synthetic column
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, core::kURLErrorDomain);
    // Cleared between calls so that each following check proves the error came from its own call
    // and not from the previous one.
    error.reset();
    EXPECT_FALSE(vod().getProgramInfo("p", "", "", &error));
    EXPECT_TRUE(error);
    error.reset();
    // This call returns a plain vector, so an empty result looks the same for a failure and for no
    // filters; the error pointer is what tells them apart.
    EXPECT_TRUE(vod().getColumnFilterList(std::string("c"), &error).empty());
    EXPECT_TRUE(error);
}

TEST_F(VodUtilTest, TabletAddsThePartnerSiteColumn) {
    // The table translates the column's name only, so the expected description further down stays
    // in its source language.
    core::setLocalizationTable({{"视频网站", "Video sites"}});
    beDevice("pad");
    portal().answer("getColumnInfoList", Answer::ok({{"columns", Json::array({{{"columnId", "c1"}}})}}));
    auto columns = vod().getColumnInfoList();
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 2u);
    EXPECT_EQ(columns->back()->columnID, "1000");
    EXPECT_EQ(columns->back()->columnName, "Video sites");
    EXPECT_EQ(columns->back()->columnDes, "互联网视频网站聚合");
    EXPECT_EQ(columns->back()->imageUrl, "");

    // A success reply without any column list still counts as a JSON object, so the partner-site
    // column stands alone.
    portal().answer("getColumnInfoList", Answer::ok());
    columns = vod().getColumnInfoList();
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 1u);
    EXPECT_EQ(columns->front()->columnID, "1000");
    // The fixture does not reset the localization table, so it is emptied here for the tests that
    // follow.
    core::setLocalizationTable({});
}

TEST_F(VodUtilTest, ServicesNeedAUsableList) {
    struct Case {
        const char* name;
        Json services;  // discarded when "missing"
        std::optional<size_t> count;
    };
    // An empty array gives nullopt here, whereas the recommended programmes turn an empty array
    // into an empty list. Null and a missing key behave like the empty array.
    const std::vector<Case> cases = {
        {"empty", Json::array(), std::nullopt},
        {"null", nullptr, std::nullopt},
        {"missing", "missing", std::nullopt},
        {"one", Json::array({{{"serviceId", "s"}, {"serviceSort", "3"}}}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json data = Json::object();
        // The text "missing" is a marker of this table and never reaches the portal; it leaves the
        // "services" key out, which differs from sending null.
        if (c.services != "missing") data["services"] = c.services;
        portal().answer("getVodServicesList", Answer::ok(data));
        auto services = vod().getVodServicesList();
        ASSERT_EQ(services.has_value(), c.count.has_value());
        if (services) {
            EXPECT_EQ(services->size(), *c.count);
        }
    }
    EXPECT_EQ(lastParameters("getVodServicesList"), Json::object());
}

TEST_F(VodUtilTest, FurtherServices) {
    portal().answer("getProgramStatus",
                    Answer::ok({{"programStatus", Json::array({{{"programID", "p"}, {"status", 1}}})}}));
    // The numeric status 1 of the reply is expected as the text "1", and the empty column id is
    // left out of the request instead of being sent empty.
    auto statuses = vod().getProgramStatus(std::string("p"), std::string(""));
    ASSERT_TRUE(statuses && statuses->size() == 1);
    EXPECT_EQ(statuses->front()->status, "1");
    EXPECT_EQ(lastParameters("getProgramStatus"), Json({{"programID", "p"}}));
    vod().getProgramStatus(std::string("p"), std::string("c"));
    EXPECT_EQ(lastParameters("getProgramStatus"), Json({{"programID", "p"}, {"columnID", "c"}}));

    // An empty comment must stop the request, even with a valid programme id.
    vod().setProgramPrizeStatus(std::string("p"), std::string(""));
    EXPECT_EQ(requests("setProgramPrizeStatus"), 0u);
    vod().setProgramPrizeStatus(std::string("p"), std::string("good"));
    EXPECT_EQ(lastParameters("setProgramPrizeStatus"), Json({{"programId", "p"}, {"comment", "good"}}));

    // The "status" object is handed back as it came, without mapping to a type.
    portal().answer("getProgramPrizeStatus", Answer::ok({{"status", {{"up", 3}}}}));
    EXPECT_EQ(vod().getProgramPrizeStatus(std::string("p")), Json({{"up", 3}}));
    EXPECT_EQ(lastParameters("getProgramPrizeStatus"), Json({{"programId", "p"}}));
    // An empty object counts as absent, so the result is nullopt although the request succeeded.
    portal().answer("getProgramPrizeStatus", Answer::ok({{"status", Json::object()}}));
    EXPECT_FALSE(vod().getProgramPrizeStatus(std::string("p")));
    EXPECT_FALSE(vod().getProgramPrizeStatus(std::string("")));

    // Three elements give two results: the string "skip" is dropped, while the object with a
    // numeric id is kept with its programId unset. The empty programName is unset as well.
    portal().answer("getRecommendPrograms",
                    Answer::ok({{"recommendPrograms",
                                 Json::array({{{"programId", "r1"}, {"programName", ""}, {"imageUrl", "http://i"}},
                                              "skip",
                                              {{"programId", 5}}})}}));
    auto recommended = vod().getRecommendPrograms();
    ASSERT_TRUE(recommended);
    ASSERT_EQ(recommended->size(), 2u);
    EXPECT_EQ((*recommended)[0]->programId, "r1");
    EXPECT_FALSE((*recommended)[0]->programName);
    EXPECT_FALSE((*recommended)[1]->programId);  // a number is no usable text
    EXPECT_EQ(lastParameters("getRecommendPrograms"), Json::object());
    // An empty array is a valid answer and gives an empty list; the reply further down lacks the
    // key and gives nullopt.
    portal().answer("getRecommendPrograms", Answer::ok({{"recommendPrograms", Json::array()}}));
    recommended = vod().getRecommendPrograms();
    ASSERT_TRUE(recommended);
    EXPECT_TRUE(recommended->empty());
    portal().answer("getRecommendPrograms", Answer::ok(Json::object()));
    EXPECT_FALSE(vod().getRecommendPrograms());

    EXPECT_TRUE(vod().getColumnFilterList(std::string("")).empty());
    EXPECT_EQ(requests("getColumnFilterList"), 0u);
    // The filter list sits under a second "data" key inside the reply's data. An entry without
    // "list" is still a filter, only with no categories, and the bare "x" is skipped.
    portal().answer(
        "getColumnFilterList",
        Answer::ok(
            {{"data",
              Json::array({{{"name", "年份"}, {"list", Json::array({{{"id", "1"}}})}}, {{"name", "地区"}}, "x"})}}));
    auto filters = vod().getColumnFilterList(std::string("c9"));
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0]->arrVodCategory.size(), 1u);
    EXPECT_TRUE(filters[1]->arrVodCategory.empty());
    EXPECT_EQ(lastParameters("getColumnFilterList"), Json({{"columnInfoID", "c9"}}));
}

TEST_F(VodUtilTest, EpisodeUpdatesOfFavourites) {
    // Builds a favourite whose stored count is the baseline that the portal's total is compared
    // with.
    auto favourite = [](const char* id, long long stored) {
        auto f = std::make_shared<ZVVodFavoriteInfo>();
        f->programID = id;
        f->totalEpisode = stored;
        return f;
    };
    // No favourites means no request, and the update flag and list keep their initial state.
    EXPECT_FALSE(vod().favoriteEpisodeUpdateNumber({}));
    EXPECT_EQ(requests("getTotalEpisodes"), 0u);
    EXPECT_FALSE(vod().hasEpisodeUpdate());
    EXPECT_FALSE(vod().arrEpisodesUpdate());

    // The total is accepted as text and as a number. Programme "c" is asked for but not answered,
    // so it must not appear in the result.
    portal().answer("getTotalEpisodes",
                    Answer::ok({{"totalEpisodes", Json::array({{{"programId", "a"}, {"totalEpisode", "12"}},
                                                               {{"programId", "b"}, {"totalEpisode", 12}}})}}));
    auto updates = vod().favoriteEpisodeUpdateNumber({favourite("a", 10), favourite("b", 12), favourite("c", 1)});
    ASSERT_TRUE(updates);
    ASSERT_EQ(updates->size(), 2u);
    // 12 episodes at the portal less 10 stored gives 2 new ones; for "b" 12 less 12 gives 0. A
    // single positive count is enough to raise the flag.
    EXPECT_EQ((*updates)[0]->updatedEpisodes, 2);
    EXPECT_EQ((*updates)[1]->updatedEpisodes, 0);
    EXPECT_TRUE(vod().hasEpisodeUpdate());
    ASSERT_TRUE(vod().arrEpisodesUpdate());
    EXPECT_EQ(vod().arrEpisodesUpdate()->size(), 2u);
    EXPECT_EQ(lastParameters("getTotalEpisodes"),
              Json::parse(R"({"programIds": [{"programId": "a"}, {"programId": "b"}, {"programId": "c"}]})"));

    // Two favourites of one programme: the later one decides.
    updates = vod().favoriteEpisodeUpdateNumber({favourite("b", 10), favourite("b", 12)});
    ASSERT_TRUE(updates);
    // The stored 10 alone would give 2. Results follow the order of the reply, so index 1 is "b"
    // although both favourites carry that id.
    EXPECT_EQ((*updates)[1]->updatedEpisodes, 0);
    EXPECT_TRUE(vod().hasEpisodeUpdate());  // "a" has 12 and no stored count here
    // Both stored counts now equal the portal's 12, so the flag raised by the previous call must
    // be lowered again: each successful call replaces the earlier outcome.
    updates = vod().favoriteEpisodeUpdateNumber({favourite("a", 12), favourite("b", 12)});
    EXPECT_FALSE(vod().hasEpisodeUpdate());
}

// The play-right check is a loopback HTTP server named by configuration entry "4".
TEST_F(VodUtilTest, PlayRightAppendix) {
    // The fixture does not reset ZVSystemUtil, so this test does it at both ends to keep its
    // configuration entry away from other tests.
    ZVSystemUtil::resetForTests();
    portal().answer("getConfig", Answer::ok({{"4", portal().address() + "auth"}}));
    struct Case {
        const char* name;
        const char* code;
        const char* appendix;
        const char* resultCode;
        // True when the play appendix must come back unchanged, false when it must come back
        // empty.
        bool keepsAppendix;
    };
    // The expected codes follow errorReason divided by 4096: 12288 gives 3, 4096 gives 1, 28672
    // gives 7, 32768 gives 8 and 5 gives 0. Only 1, 3 and 7 of these have a code of their own. An
    // acl of 8 or 15 contains the bit 8 and overrides the reason. A refusal by the check itself
    // passes through without looking at the reason.
    const std::vector<Case> cases = {
        {"no right (3), acl 0", "authResultOk", "a=1&acl=0&errorReason=12288", "authResultNoRight", false},
        {"acl 8 grants", "authResultOk", "a=1&acl=8&errorReason=12288", "authResultOk", true},
        {"acl 15 grants", "authResultOk", "acl=15?errorReason=12288", "authResultOk", true},
        {"reason -1", "authResultOk", "acl=0&errorReason=-1", "authResultOk", true},
        {"no reason", "authResultOk", "acl=0&x=1", "authResultOk", true},
        {"first reason only", "authResultOk", "errorReason=4096&acl=0&errorReason=-1", "authResultNeedLogin", false},
        {"bits 0", "authResultOk", "acl=0&errorReason=5", "authResultFailUnknow", false},
        {"bits 8", "authResultOk", "acl=0&errorReason=32768", "authResultFailUnknow", false},
        {"bits 7", "authResultOk", "acl=0&errorReason=28672", "userNotExist", false},
        {"check refuses", "authResultNeedLogin", "acl=0&errorReason=12288", "authResultNeedLogin", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal().serveHttp("/auth", zvtest::FakePortal::keyValueText({{"errorCode", c.code},
                                                                      {"strPlayAppending", c.appendix},
                                                                      {"strPreviewAppending", "&pv=1"},
                                                                      {"previewDuration", "30"}}));
        auto right = vod().getAuthAndStatisticsAppendingInfoWithProgramId(std::string("p/1&x"));
        ASSERT_TRUE(right);
        EXPECT_EQ(right->errorCode(), c.resultCode);
        // The appendix is emptied only where an "authResultOk" is turned into a refusal; the
        // preview fields below survive in every case.
        EXPECT_EQ(right->strPlayAppending(), c.keepsAppendix ? c.appendix : "");
        EXPECT_EQ(right->strPreviewAppending(), "&pv=1");
        EXPECT_EQ(right->previewDuration(), "30");
    }
    // Keeps the body of the last request to the check, since other portal calls such as getConfig
    // may be recorded too.
    std::string body;
    for (const auto& r : portal().requests())
        if (r.path == "/auth") body = r.body;
    // The id must be percent-encoded, "/" as %2F and "&" as %26; a raw "&" would end the form
    // field and cut the id to "p/1".
    EXPECT_NE(body.find("programid=p%2F1%26x"), std::string::npos) << body;

    const size_t before = portal().requestCount();
    auto missing = vod().getAuthAndStatisticsAppendingInfoWithProgramId(std::nullopt);
    EXPECT_EQ(missing->errorCode(), "authResultFailUnknow");
    EXPECT_EQ(portal().requestCount(), before);
    ZVSystemUtil::resetForTests();
}

TEST_F(VodUtilTest, LoadBalancerRewritesOnlyTheHost) {
    const std::string authority = "127.0.0.1:" + std::to_string(portal().port());
    // The host's text appears three times, in the authority, the path and the query, so a plain
    // search and replace would be caught.
    const std::string url = "http://" + authority + "/vod/127.0.0.1/a.m3u8?k=127.0.0.1";
    struct Case {
        const char* name;
        Answer answer;
        std::string expected;
    };
    // An accepted answer changes the host and keeps the port, the path and the query. The line end
    // after a host is trimmed, while characters such as "/", "?" or "@" make the whole answer
    // unusable.
    const std::vector<Case> cases = {
        {"new host", Answer::http(200, "host=localhost"),
         "http://localhost:" + std::to_string(portal().port()) + "/vod/127.0.0.1/a.m3u8?k=127.0.0.1"},
        {"trailing line end", Answer::http(200, "host=cdn-2.example\r\n"),
         "http://cdn-2.example:" + std::to_string(portal().port()) + "/vod/127.0.0.1/a.m3u8?k=127.0.0.1"},
        {"no '='", Answer::http(200, "localhost"), url},
        {"not a host", Answer::http(200, "host=evil.example/x?y@z"), url},
        {"empty host", Answer::http(200, "host="), url},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal().serveHttp("/loadbalancer", c.answer);
        EXPECT_EQ(vod().getProgramLoadBalancerAddress(url), c.expected);
    }
    // The balancer is asked at the URL's own host and port, with a POST that has no body.
    auto last = portal().requests().back();
    EXPECT_EQ(last.httpMethod, "POST");
    EXPECT_EQ(last.path, "/loadbalancer");
    EXPECT_TRUE(last.body.empty());

    // Neither text has a host to ask, so both come back unchanged and the request count must not
    // move.
    const size_t before = portal().requestCount();
    EXPECT_EQ(vod().getProgramLoadBalancerAddress("rtsp:only"), "rtsp:only");
    EXPECT_EQ(vod().getProgramLoadBalancerAddress("a/b"), "a/b");
    EXPECT_EQ(portal().requestCount(), before);

    // With nothing listening, the call falls back to the original URL, so playback can still be
    // tried.
    stopPortal();
    EXPECT_EQ(vod().getProgramLoadBalancerAddress(url), url);
}

}  // namespace
