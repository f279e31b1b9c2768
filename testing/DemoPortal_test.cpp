/*
 * Drives the client's own network, advert, VOD and pay calls against a demo portal running on
 * loopback in the same process, and checks that the replies agree with one another as well as with
 * fixed values. The fixture starts a new portal for each of its tests and points the client's
 * network host at it, so purchases, recharges and service changes start again from the loaded
 * data. Client singletons outlive a test, which is why the shop tests reset them before use. The
 * stream tests stand outside the fixture, because the folder of sources has to be filled and set
 * before start(). Most catalogue tests follow a chain, taking an identifier from one reply and
 * putting it in the next request.
 */
#include "testing/DemoPortal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <set>

#include "home/ZVAdvertiseUtil.h"
#include "pay/ZVPayUtil.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "testing/streams/TestMedia.h"
#include "vod/ZVVodUtil.h"

#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkHostUtil.h"
#include "portal/ZVNetworkUtil+Account.h"
#include "portal/ZVNetworkUtil+Live.h"
#include "portal/ZVNetworkUtil+Vod.h"
#include "portal/ZVNetworkUtil.h"
#include "shell/ZVSystemUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

// Googletest builds a new object of this class for each TEST_F, so each test owns a portal of its
// own, with its own port, balance, orders and business hall. A test may therefore spend money or
// cancel orders without putting anything back on the portal's side; what the client's singletons
// hold is not covered by this.
class DemoPortalTest : public ::testing::Test {
protected:
    // The order matters. The zone is fixed first, so that midnights and formatted times do not
    // depend on the machine the test runs on. The host is set last, because start() takes any free
    // port and the address is known only afterwards. A failed ASSERT here makes googletest skip
    // the test body, so no test talks to a portal that did not start.
    void SetUp() override {
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ASSERT_TRUE(demo.start()) << demo.lastError();
        ZVNetworkHostUtil::setNetworkHost(demo.address());
    }
    // The device zone is set through a static call and outlasts the fixture object, so it has to
    // be put back for the tests that follow. Googletest runs this even when SetUp failed.
    void TearDown() override { core::dates::setDeviceTimeZone(""); }

    // Returns a copy of the reply's "data", so the result stays valid when `r` is a temporary, as
    // it is in nearly every call. A reply that is no dictionary, or has no "data", gives a null
    // Json and reports nothing here; the caller's own checks have to notice it.
    static core::Json data(const ZVNetworkResult& r) {
        if (!r.isDictionary()) return nullptr;
        const core::Json* d = core::json::find(*r.json(), "data");
        return d ? *d : nullptr;
    }

    // Declared before `demo`, so it is constructed first and destroyed last: the portal lives
    // entirely inside the test environment.
    zvtest::PortalTestEnvironment env;
    zvtest::DemoPortal demo;
};

TEST_F(DemoPortalTest, ConfigurationPointsAtTheDemoItself) {
    const core::Json& config =
        data(ZVNetworkUtil::doRequest({{"method", "getConfig"}, {"parameters", {{"key", "0"}}}}));
    // Only the presence of these keys is checked, not their values; a key missing from the data
    // fails under its own name through the trace.
    for (const char* key :
         {"2", "4", "21", "41", "42", "201", "202", "203", "204", "207", "208", "209", "pushService"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(core::json::find(config, key));
    }
    // The portal's address already ends in a slash, so paths are appended without one, here and in
    // the other tests. Searching the dumped text on the next line finds a placeholder left at any
    // depth of the configuration, not just in the keys named above.
    EXPECT_EQ(core::json::stringValue(config, "201"), demo.address() + "sns/");
    EXPECT_EQ(core::json::dump(config).find("{{address}}"), std::string::npos);
}

// Reads categories, channels and current programmes through three separate requests and
// cross-checks them, so a channel added to the data without a listed category, or without a guide,
// fails here. The count of 21 is exact and has to change together with the data.
TEST_F(DemoPortalTest, LiveListsAreCoherent) {
    const core::Json& cats = data(ZVNetworkUtil_Live::getLiveCategoryList(core::Json::object()));
    ASSERT_TRUE(cats["liveCategoryList"].is_array());
    EXPECT_GE(cats["liveCategoryList"].size(), 3u);

    // A query without any filter. The range ends far beyond the 21 channels, so this also shows
    // that an end past the list returns what there is instead of an error.
    core::Json all = {{"channelType", "0"}, {"start", 0},        {"end", 1000},
                      {"channelName", ""},  {"programName", ""}, {"sortType", 2}};
    const core::Json channels = data(ZVNetworkUtil_Live::getChannelInfoListCoke(all))["channelInfos"];
    ASSERT_EQ(channels.size(), 21u);
    // Every channel is in at least one of the listed categories.
    for (const auto& c : channels) {
        bool filed = false;
        for (const auto& t : c["channelType"])
            for (const auto& cat : cats["liveCategoryList"])
                filed = filed || core::json::stringValue(t) == core::json::stringValue(cat["categoryID"]);
        EXPECT_TRUE(filed) << c["channelID"];
    }
    // The end of the range is exclusive: start 0 and end 1 give one channel, not two.
    core::Json one = all;
    one["end"] = 1;
    EXPECT_EQ(data(ZVNetworkUtil_Live::getChannelInfoList(one))["channelInfos"].size(), 1u);

    const core::Json current = data(ZVNetworkUtil_Live::getCurrentEPGInfo(all))["currentepgs"];
    ASSERT_EQ(current.size(), 21u);
    // The times are text of fixed width, from year down to second, so comparing the strings orders
    // them as times. The start may equal the present moment but the end may not: a programme whose
    // end is exactly now has already given way to the next one.
    std::string now = core::dates::format(core::nowWall(), "yyyyMMddHHmmss");
    for (const auto& e : current) {
        EXPECT_LE(core::json::stringValue(e, "currentStartTime"), now);
        EXPECT_GT(core::json::stringValue(e, "currentEndTime"), now);
        EXPECT_EQ(e["currentEndTime"], e["nextStartTime"]);
    }
}

TEST_F(DemoPortalTest, GuideTilesEachDayFromAWeekBackToAWeekAhead) {
    const double today = core::dates::startOfDay(core::nowWall());
    // Both edges of the guide's range and today itself; one day further on either side lies
    // outside what the portal lists.
    for (int d : {-7, 0, 7}) {
        SCOPED_TRACE(d);
        // Half a day is added before rounding down to midnight, so a day that is an hour longer or
        // shorter cannot move the result to a neighbouring date. For d = 7 the sum lands at about
        // noon seven days ahead, and startOfDay brings it back to that day's midnight.
        double day = core::dates::startOfDay(today + d * 86400.0 + 43200.0);
        core::Json params = {{"channelID", "1001"},
                             {"startTime", core::dates::format(day, "yyyyMMddHHmmss")},
                             {"endTime", core::dates::format(core::dates::endOfDay(day), "yyyyMMddHHmmss")}};
        const core::Json epgs = data(ZVNetworkUtil_Live::getEPGInfoList(params))["epgs"];
        ASSERT_GT(epgs.size(), 10u);
        // The first eight characters are the date, so the rest is the time of day: the day's first
        // programme has to begin exactly at midnight. With the loop below, which makes each
        // programme start where the one before it ends, the day has neither gaps nor overlaps.
        EXPECT_EQ(core::json::stringValue(epgs.front(), "startTime").substr(8), "000000");
        for (size_t i = 1; i < epgs.size(); ++i) EXPECT_EQ(epgs[i - 1]["endTime"], epgs[i]["startTime"]);
        // Without a stream folder there is no recording to watch again
        // (DemoPortalStreams shows the recordings of past programmes).
        EXPECT_TRUE(epgs.front()["historyUrl"].empty());
    }
    // Nine days ahead is clear of the range by a full day, whatever the time of day the test runs
    // at. The expected answer is an empty list, not a failed request.
    core::Json beyond = {{"channelID", "1001"},
                         {"startTime", core::dates::format(today + 9 * 86400.0, "yyyyMMddHHmmss")},
                         {"endTime", core::dates::format(today + 9 * 86400.0 + 3600, "yyyyMMddHHmmss")}};
    EXPECT_TRUE(data(ZVNetworkUtil_Live::getEPGInfoList(beyond))["epgs"].empty());
}

TEST_F(DemoPortalTest, DemoAccountLogsInAndOthersAreRefused) {
    const ZVNetworkResult ok = ZVNetworkUtil_Account::login(core::Json{{"userName", "demo"}, {"password", "x"}});
    ASSERT_TRUE(ok.isDictionary());
    EXPECT_EQ((*ok.json())["status"], "0");
    EXPECT_FALSE(core::json::stringValue(data(ok), "token").empty());
    // A refusal still arrives as a well-formed reply, so isDictionary() says nothing about the
    // login itself. The status does: "0" for the account accepted, "1" for the one refused.
    const ZVNetworkResult refused = ZVNetworkUtil_Account::login(core::Json{{"userName", "mallory"}});
    ASSERT_TRUE(refused.isDictionary());
    EXPECT_EQ((*refused.json())["status"], "1");
}

// Walks the catalogue the way a user would, from column to category to programme to episodes, with
// each request built from the reply before it. The ASSERTs on emptiness guard the indexing in the
// next step.
TEST_F(DemoPortalTest, VodCatalogueLeadsFromColumnsToEpisodes) {
    const core::Json columns = data(ZVNetworkUtil_Vod::getColumnInfoList(core::Json::object()))["columns"];
    ASSERT_FALSE(columns.empty());
    std::string column = core::json::stringValue(columns[0], "columnId");
    const core::Json cats = data(ZVNetworkUtil_Vod::getCategoryInfoList(core::Json{{"columnId", column}}))["categorys"];
    ASSERT_FALSE(cats.empty());
    core::Json listParams = {{"columnId", column}, {"categoryId", cats[0]["categoryId"]},
                             {"start", "0"},       {"end", "20"},
                             {"programName", ""},  {"queryValue", ""},
                             {"sortType", "0"},    {"year", ""},
                             {"location", "0"}};
    const core::Json programs = data(ZVNetworkUtil_Vod::getProgramInfoList(listParams))["programs"];
    ASSERT_FALSE(programs.empty());
    // The keys are spelled differently on the two sides: the list answers "programID" and
    // "assertID", while the request is sent with "programId" and "assetID". Making them look alike
    // would break the lookup.
    core::Json id = {{"programId", programs[0]["programID"]},
                     {"assetID", programs[0]["assertID"]},
                     {"providerID", programs[0]["providerID"]},
                     {"episodeID", ""}};
    EXPECT_EQ(data(ZVNetworkUtil_Vod::getProgramInfo(id))["programinfos"].size(), 1u);
    EXPECT_FALSE(data(ZVNetworkUtil_Vod::getProgramInfoItem(id))["programItems"].empty());
}

// The catalogue speaks the keys the client reads: every field the VOD
// screens show comes out of the client's own conversion filled.
TEST_F(DemoPortalTest, VodCatalogueFillsWhatTheScreensShow) {
    auto& vod = ZVVodUtil::sharedSingleton();
    auto columns = vod.getColumnInfoList();
    ASSERT_TRUE(columns && !columns->empty());
    auto sites = vod.getVodServicesList();
    ASSERT_TRUE(sites && !sites->empty());
    for (const auto& s : *sites) {
        EXPECT_FALSE(s->serviceName.value_or("").empty());
        EXPECT_FALSE(s->serviceURL.value_or("").empty());
        EXPECT_FALSE(s->serviceImageURL.value_or("").empty());
    }
    size_t programmes = 0;
    for (const auto& c : *columns) {
        EXPECT_FALSE(c->columnName.value_or("").empty());
        auto list = vod.getProgramInfoList(c->columnID, std::string(), 0, 20, std::string(), std::string(), 0,
                                           std::string(), 0);
        ASSERT_TRUE(list);
        for (const auto& p : *list) {
            ++programmes;
            SCOPED_TRACE(p->programName.value_or("?"));
            // The members are optional strings, so value_or("") makes an absent field and an empty
            // one fail alike. Pointers to the fields let one loop cover them all; a failure names
            // the programme through the trace above.
            for (const auto* field : {&p->programID, &p->programName, &p->actors, &p->time, &p->categoryName,
                                      &p->updateTime, &p->imageUrl, &p->programDes})
                EXPECT_FALSE(field->value_or("").empty());
            // The other identifiers are passed empty on purpose: the programme's own ID has to be
            // enough to find its record and, below, its episodes.
            auto record = vod.getProgramInfo(*p->programID, "", "");
            ASSERT_TRUE(record);
            EXPECT_EQ(record->programID, p->programID);
            auto items = vod.getProgramInfoItem(*p->programID, "", "", "");
            ASSERT_TRUE(items && !items->empty());
            for (const auto& e : *items) {
                for (const auto* field : {&e->programItemID, &e->programID, &e->titleName, &e->episodeID,
                                          &e->episodeName, &e->movieAssetID, &e->movieProviderID})
                    EXPECT_FALSE(field->value_or("").empty());
                EXPECT_FALSE(e->movieUrl.empty());
            }
        }
    }
    // Keeps the test from passing on columns that list nothing, since the loop above would then
    // check no field at all. A programme filed under two columns counts twice.
    EXPECT_GT(programmes, 5u);
}

// A plain TEST, because the fixture's SetUp demands a start that succeeds. The error has to name
// the file that could not be read, so that a wrong data folder can be recognised from the message
// alone.
TEST(DemoPortalData, MissingFolderIsReportedNotServed) {
    zvtest::DemoPortal demo("/nonexistent-demo-data");
    EXPECT_FALSE(demo.start());
    EXPECT_NE(demo.lastError().find("config.json"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DemoPortalTest, SearchesAnswerFromTheCatalogueAndTheGuide) {
    // Sends a method by name through the general request call and returns only its "data". Here
    // the test writes the parameters itself, without the typed wrappers that other tests use.
    auto ask = [this](const char* method, core::Json params) {
        return data(ZVNetworkUtil::doRequest({{"method", method}, {"parameters", std::move(params)}}));
    };
    // A programme of the catalogue, found by its name as a hot word.
    const core::Json hot = ask("getHotSearchInfo", {{"count", "20"}})["hotSearchInfo"];
    ASSERT_FALSE(hot.empty());
    const std::string word = core::json::stringValue(hot[0], "keyword");
    const core::Json vod = ask("search", {{"keyword", word},
                                          {"start", "0"},
                                          {"end", "100"},
                                          {"rootType", "2"},
                                          {"subId", ""},
                                          {"columnSize", ""},
                                          {"type", "0"}});
    ASSERT_FALSE(vod["vod"].empty()) << word;
    // The range of 0 to 100 is wide enough for the whole result, so the count reported and the
    // number of entries returned have to be equal. If the catalogue ever gave more than 100
    // matches for the word, the two could rightly differ.
    EXPECT_EQ(core::json::integerValue(vod, "count"), static_cast<long long>(vod["vod"].size()));
    ASSERT_FALSE(vod["categorys"].empty());
    EXPECT_FALSE(core::json::find(vod, "live"));

    // A channel whose guide holds a title, then that title's programmes.
    const std::string title =
        core::json::stringValue(demo.programmes("1001", core::nowWall(), core::nowWall())[0], "programName");
    // The title was read from programmes() with both bounds set to the present moment, which gives
    // the programme on air, since a range of no length still overlaps it. The search word thus
    // follows the clock and always exists in the guide of channel 1001, with no title written into
    // the test.
    const core::Json live = ask("searchLiveChannel", {{"keyword", title}, {"start", "0"}, {"end", "1000"}});
    ASSERT_FALSE(live["liveChannels"].empty()) << title;
    EXPECT_EQ(core::json::stringValue(live["liveChannels"][0], "programName"), title);
    const core::Json details =
        ask("searchLiveDetailByChannel", {{"keyword", title}, {"channelID", "1001"}, {"start", "0"}, {"end", "1000"}});
    ASSERT_FALSE(details["liveDetails"].empty());
    for (const auto& d : details["liveDetails"]) EXPECT_EQ(core::json::stringValue(d, "programName"), title);
    // An empty keyword has to find nothing. Treated as a plain substring it would match every
    // title and return all channels.
    EXPECT_TRUE(ask("searchLiveChannel", {{"keyword", ""}, {"start", "0"}, {"end", "1000"}})["liveChannels"].empty());
}

}  // namespace

namespace {

TEST_F(DemoPortalTest, BootPicturesAreValidToday) {
    const core::Json pictures = data(
        ZVNetworkUtil::doRequest({{"method", "getBootPicture"}, {"parameters", core::Json::object()}}))["pictures"];
    ASSERT_EQ(pictures.size(), 2u);
    const std::string now = core::dates::format(core::nowWall(), "yyyyMMddHHmmss");
    // The validity dates have to enclose the present moment on whatever day the test runs, so
    // fixed dates in the data would sooner or later fail here. rfind(text, 0) looks at position 0
    // only and serves as a test for a prefix, here and in the tests below.
    for (const auto& p : pictures) {
        EXPECT_LE(core::json::stringValue(p, "startDate"), now);
        EXPECT_GT(core::json::stringValue(p, "endDate"), now);
        EXPECT_EQ(core::json::stringValue(p, "imageUrl").rfind(demo.address(), 0), 0u);
    }
}

}  // namespace

namespace {

// A bare HTTP request that goes round the client's portal layer, for pictures, playlists and pages
// that are not portal methods. The URL has to be complete. The ten-second limit turns a server
// that does not answer into a failed test instead of a hanging one.
net::HttpResponse fetch(const std::string& url, const std::string& method = "GET") {
    net::HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeoutSeconds = 10;
    return net::HttpClient::perform(request);
}

// The drawn picture at `url`, decoded; nullptr when it is not one.
std::shared_ptr<ui::Image> pictureAt(const std::string& url) {
    net::HttpResponse r = fetch(url);
    if (!r.ok()) return nullptr;
    return ui::Image::fromData(r.body);
}

// The client reads the advert server's addresses from the configuration the
// demo answers, and gets the carousel advert, the start-up advert and the notices.
TEST_F(DemoPortalTest, AdvertsAndNoticesComeFromTheConfiguredAdvertServer) {
    const core::Json config = data(ZVNetworkUtil::doRequest({{"method", "getConfig"}, {"parameters", {{"key", "0"}}}}));
    EXPECT_EQ(core::json::stringValue(config, "207"), demo.adServer().advertBase());
    EXPECT_EQ(core::json::stringValue(config, "208"), demo.adServer().noticeBase());
    EXPECT_EQ(core::json::stringValue(config, "209"), demo.adServer().creativeBase());

    auto& adverts = ZVAdvertiseUtil::sharedSingleton();
    const auto carousel = adverts.getAdRecommendList();
    ASSERT_EQ(carousel.size(), 2u);
    std::set<std::string> titles;
    for (const auto& ad : carousel) {
        SCOPED_TRACE(ad->adTitle);
        titles.insert(ad->adTitle);
        // The slash is part of the prefix, so the address has to name something below the creative
        // base; the base alone would not pass.
        EXPECT_EQ(ad->adShowUrl.rfind(demo.adServer().creativeBase() + "/", 0), 0u) << ad->adShowUrl;
        auto picture = pictureAt(ad->adShowUrl);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), 640);
        EXPECT_EQ(picture->pixelHeight(), 280);
    }
    EXPECT_EQ(titles.size(), 2u);

    core::ErrorPtr error;
    const auto startup = adverts.getAdvertisementStartUp(&error);
    ASSERT_TRUE(startup);
    EXPECT_GT(core::json::integerValue(*startup, "closeDuration"), 0);
    const core::Json& list = (*startup)["adListNew"];
    ASSERT_EQ(list.size(), 1u);
    // Together with the check that closeDuration is above zero, this puts the two in order: 0 <
    // closeDuration < adDuration. An advert in the data that is no longer than its closeDuration
    // fails here.
    EXPECT_GT(core::json::doubleValue(core::json::find(list[0], "adDuration")),
              core::json::integerValue(*startup, "closeDuration"));
    auto splash = pictureAt(core::json::stringValue(list[0], "adShowUrl"));
    ASSERT_TRUE(splash);
    EXPECT_GT(splash->pixelHeight(), splash->pixelWidth());

    const auto notices = adverts.getNoticeInfos("1", "", "");
    ASSERT_EQ(notices.size(), 2u);
    for (const auto& n : notices) {
        EXPECT_FALSE(n->noticeContent.empty());
        EXPECT_GT(n->showNum, 0);
    }

    // The live player asks the advert server by channel (the configuration has
    // no "213", which would send it to the portal's advert identifiers): the
    // start of play and a pause each get a picture of the turned screen.
    EXPECT_FALSE(core::json::find(config, "213"));
    for (const char* type : {"1", "2"}) {
        SCOPED_TRACE(type);
        const auto live = adverts.getAdvertisementListWithChannelId("1000", type);
        ASSERT_EQ(live.size(), 1u);
        auto picture = pictureAt(live[0]->adShowUrl);
        ASSERT_TRUE(picture) << live[0]->adShowUrl;
        EXPECT_GT(picture->pixelWidth(), picture->pixelHeight());
        if (std::string(type) == "1") {
            EXPECT_GT(live[0]->adDuration, 0);
        }
        // The carousel and the start-up advert have already made requests of their own, so the
        // latest one on the list path is taken, straight after the call that caused it. The
        // player's type is translated on the way: "1" is asked for as "27" and "2" as "28".
        const auto asked = demo.adServer().requestsFor(zvtest::FakeAdServer::kListPath).back();
        EXPECT_EQ(asked.value("bizId"), "2");
        EXPECT_EQ(asked.value("hostOpptId"), std::string(type) == "1" ? "27" : "28");
        EXPECT_EQ(asked.value("channelId"), "1000");
    }
}

// Every picture the home, live and VOD screens ask for is a card the demo draws,
// one look per name.
TEST_F(DemoPortalTest, EveryPictureInTheDataIsDrawn) {
    core::Json all = {{"channelType", "0"}, {"start", 0},        {"end", 1000},
                      {"channelName", ""},  {"programName", ""}, {"sortType", 2}};
    const core::Json channels = data(ZVNetworkUtil_Live::getChannelInfoListCoke(all))["channelInfos"];
    const core::Json programs = data(
        ZVNetworkUtil::doRequest({{"method", "getProgramInfoList"},
                                  {"parameters", {{"columnId", ""}, {"start", "0"}, {"end", "1000"}}}}))["programs"];
    const core::Json services = data(ZVNetworkUtil::doRequest(
        {{"method", "getRecommendServicesList"}, {"parameters", core::Json::object()}}))["services"];
    const core::Json boot = data(
        ZVNetworkUtil::doRequest({{"method", "getBootPicture"}, {"parameters", core::Json::object()}}))["pictures"];
    ASSERT_FALSE(programs.empty());
    ASSERT_FALSE(services.empty());

    struct Sample {
        std::string url;
        int width, height;
    };
    // A picture is given as a list of one-entry objects with the resolution as key and the address
    // as value, so the value is reached through begin() without knowing the key. An absent or
    // empty list gives an empty string, which then fails the address check in the loop.
    auto first = [](const core::Json& resolutions) {
        return resolutions.is_array() && !resolutions.empty() ? core::json::stringValue(resolutions[0].begin().value())
                                                              : std::string();
    };
    // Two channels with the same picture size are sampled on purpose: their cards can differ only
    // through the name drawn on them, whereas the other samples would differ by size alone.
    const std::vector<Sample> samples = {
        {first(channels[0]["imageUrl"]), 180, 120},
        {first(channels[1]["imageUrl"]), 180, 120},
        {first(programs[0]["imageUrl"]), 180, 240},
        {core::json::stringValue(services[0], "serviceImageURL"), 160, 160},
        {core::json::stringValue(boot[0], "imageUrl"), 320, 568},
    };
    std::set<std::string> looks;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.url);
        ASSERT_EQ(s.url.rfind(demo.address() + "img/", 0), 0u);
        net::HttpResponse r = fetch(s.url);
        ASSERT_TRUE(r.ok()) << r.status;
        // Compared as a prefix, so that parameters after the type are allowed; a missing header
        // becomes an empty string and fails.
        EXPECT_EQ(r.header("Content-Type").value_or("").rfind("image/png", 0), 0u);
        auto picture = ui::Image::fromData(r.body);
        ASSERT_TRUE(picture);
        // demoCardPng clamps each side to between 8 and 2048 pixels. The sample sizes lie inside
        // that range, so a card comes back exactly as large as the data asks.
        EXPECT_EQ(picture->pixelWidth(), s.width);
        EXPECT_EQ(picture->pixelHeight(), s.height);
        // The same picture again is the same bytes; another name another colour.
        EXPECT_EQ(fetch(s.url).body, r.body);
        looks.insert(r.body);
    }
    // The set holds whole PNG files, so its size equals the number of samples only when no two
    // cards are the same byte for byte. The request after it shows that a name the data does not
    // use is refused rather than drawn on demand.
    EXPECT_EQ(looks.size(), samples.size());
    EXPECT_FALSE(fetch(demo.address() + "img/none.png").ok());
}

TEST_F(DemoPortalTest, EveryChannelMayBeWatched) {
    // The request has no form and so names no item at all. It is still granted, because the check
    // refuses only what is on sale and not yet bought.
    net::HttpResponse r = fetch(demo.address() + "playright/check", "POST");
    ASSERT_TRUE(r.ok()) << r.status;
    EXPECT_NE(r.body.find("errorCode=authResultOk"), std::string::npos);
    // Live, time-shift, catch-up and VOD alike.
    EXPECT_NE(r.body.find("acl=15"), std::string::npos);
}

// The check reads the item from the form the client posts, escaped or not:
// only the film on sale is refused.
TEST_F(DemoPortalTest, ThePlayRightCheckRefusesOnlyTheFilmOnSale) {
    struct Case {
        const char* form;
        const char* code;
    };
    // "%70" is the escaped letter p, so "%70003" decodes to "p003" and has to be refused like the
    // plain spelling. The last row puts the programme first, which shows that the position of a
    // field in the form does not matter.
    const Case cases[] = {
        {"user=demo&token=T&channelid=1001", "authResultOk"},
        {"user=demo&token=T&channelid=1001&epgid=1001_202612280800", "authResultOk"},
        {"user=demo&token=T&programid=p001", "authResultOk"},
        {"user=demo&token=T&programid=p003", "authResultNoRight"},
        {"user=demo&token=T&programid=%70003", "authResultNoRight"},
        {"programid=p003&user=demo", "authResultNoRight"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        net::HttpRequest request;
        request.method = "POST";
        request.url = demo.address() + "playright/check";
        request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"});
        request.body = c.form;
        const net::HttpResponse r = net::HttpClient::perform(request);
        ASSERT_TRUE(r.ok()) << r.status;
        // The line break is part of the text searched for, so the code has to end there: a longer
        // code that merely begins with the expected one does not pass.
        EXPECT_NE(r.body.find(std::string("errorCode=") + c.code + "\n"), std::string::npos) << r.body;
    }
}

// The shop, read through the client's own pay service: the film on sale is
// refused until an order for it is paid from the balance; the goods, the
// orders the shop refuses, the payment, the balance, the order lists and the
// cancel of an unpaid order.
TEST_F(DemoPortalTest, TheFilmOnSaleIsRefusedUntilItsOrderIsPaidFromTheBalance) {
    // The play-right address comes from this portal's configuration, not one cached before.
    ZVSystemUtil::resetForTests();
    ZVPayUtil::resetForTests();
    // Fetched after the reset, so that `pay` cannot refer to the service as an earlier test left
    // it.
    auto pay = ZVPayUtil::sharedSingleton();
    // Asks for the play right the way the player does and returns the code of the answer. It is
    // called for "p003" before and after the payment and has to change in between, so the answer
    // must come from the portal's present state each time.
    auto right = [](const char* programme) {
        return ZVVodUtil::sharedSingleton()
            .getAuthAndStatisticsAppendingInfoWithProgramId(std::string(programme))
            ->errorCode();
    };
    auto balance = [this] {
        return core::json::stringValue(
            data(ZVNetworkUtil::doRequest({{"method", "getAccountBalance"}, {"parameters", core::Json::object()}})),
            "balance");
    };
    auto message = [](const ZVError& e) { return e.errorMessage().value_or(""); };
    EXPECT_EQ(right("p003"), "authResultNoRight");
    EXPECT_EQ(right("p001"), "authResultOk");
    EXPECT_EQ(balance(), "100.00");

    struct Goods {
        const char* business;
        std::vector<std::string> names;
    };
    // The names are compared as a sequence, so the order on the shelf counts as well. "p001" is
    // not on sale and gets a list that exists but is empty: having nothing to sell is an answer,
    // not an error.
    const Goods shelves[] = {
        {"p003", {"单片：城市猎手", "影视会员月包"}}, {"000000", {"影视会员月包", "体育赛事包"}}, {"p001", {}}};
    for (const auto& shelf : shelves) {
        SCOPED_TRACE(shelf.business);
        ZVError e;
        auto list = pay->getGoodsList(std::string(shelf.business), &e);
        ASSERT_TRUE(list) << message(e);
        std::vector<std::string> names;
        for (const auto& g : *list) names.push_back(g->goodsName.value_or(""));
        EXPECT_EQ(names, shelf.names);
    }
    // Relies on the film standing first on the shelf of "p003", as the check above expects. Its
    // name, price and description are passed along with every order below.
    const ZVGoodsInfoPtr film = pay->getGoodsList(std::string("p003"), nullptr)->front();
    EXPECT_EQ(film->goodsPrices, "5.00");
    EXPECT_EQ(film->consumeType, "9");

    // The film's name and price are sent even when the goods are "g-vip", so the shop cannot be
    // pricing from them: five months are accepted further down at 100.00, which is 5 × 20.00 and
    // has nothing to do with the 5.00 sent here. The goods' ID and the count decide the total.
    auto place = [&](const char* goods, const char* count, const char* payType, const char* online,
                     const char* fromBalance, ZVError* e) {
        return pay->getNewOrderFromBoss4Kostrel(std::string(goods), std::string(count), film->goodsName,
                                                film->goodsPrices, film->goodsDes, std::string(payType),
                                                std::string(online), std::string(fromBalance), e);
    };
    struct Refused {
        const char* goods;
        const char* count;
        const char* payType;
        const char* online;
        const char* fromBalance;
        const char* why;
    };
    // A right sum is not enough by itself. In the row with pay type "9" the parts add up to the
    // price, 0 + 5.00, yet it is refused because a mixed payment needs an online part. The row
    // with type "5" offers 5.00 twice, 10.00 for goods that cost 5.00. None of these attempts may
    // leave an order behind; the lists compared near the end of the test would show it.
    const Refused refused[] = {
        {"g-none", "1", "0", "0", "5.00", "商品不存在"},        {"g-p003", "0", "0", "0", "5.00", "购买数量不正确"},
        {"g-p003", "1", "0", "0", "4.99", "订单金额不正确"},     // short of the price
        {"g-vip", "2", "0", "0", "20.00", "订单金额不正确"},     // two months are 40.00
        {"g-p003", "1", "5", "5.00", "5.00", "订单金额不正确"},  // paid twice over
        {"g-p003", "1", "9", "0", "5.00", "订单金额不正确"},     // mixed without an online part
        {"g-p003", "1", "0", "0", "-5.00", "订单金额不正确"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.goods) + " " + c.payType + " " + c.fromBalance);
        ZVError e;
        EXPECT_FALSE(place(c.goods, c.count, c.payType, c.online, c.fromBalance, &e));
        EXPECT_EQ(message(e), c.why);
    }

    // The film is one purchase whatever the count; the wrong amount, a
    // second payment and an order to be paid online are refused.
    ZVError e;
    auto placed = place("g-p003", "3", "0", "0", "5.00", &e);
    ASSERT_TRUE(placed && placed->orderInfo) << message(e);
    const ZVOrderInfo bought = *placed->orderInfo;
    EXPECT_EQ(bought.totalPrice, "5.00");
    EXPECT_EQ(bought.goodsAmount, "1");
    EXPECT_EQ(bought.orderStatus, "2");
    const std::string id = bought.orderID.value_or("");
    // A wrong amount must not use up the order: it returns -1, the right is still withheld, and
    // the same order can then be paid with the correct 5.00. Paying it once more is refused and
    // takes no more money, which the balance of 95.00 (100.00 - 5.00) confirms.
    EXPECT_EQ(pay->payByBalance4Kostrel(id, std::string("4.00"), &e), -1);
    EXPECT_EQ(message(e), "支付金额与订单不符");
    EXPECT_EQ(right("p003"), "authResultNoRight");
    EXPECT_EQ(pay->payByBalance4Kostrel(id, std::string("5.00"), nullptr), 0);
    EXPECT_EQ(pay->payByBalance4Kostrel(id, std::string("5.00"), &e), -1);
    EXPECT_EQ(message(e), "订单已支付或已取消");
    EXPECT_EQ(balance(), "95.00");
    EXPECT_EQ(right("p003"), "authResultOk");

    // Has to come after the film is paid. Five months cost 5 × 20.00 = 100.00, which the opening
    // balance would have covered exactly, but 95.00 does not. The order itself is accepted, as the
    // balance is looked at when paying and not when ordering.
    auto months = place("g-vip", "5", "0", "0", "100.00", &e);
    ASSERT_TRUE(months && months->orderInfo) << message(e);
    EXPECT_EQ(pay->payByBalance4Kostrel(months->orderInfo->orderID, std::string("100.00"), &e), -1);
    EXPECT_EQ(message(e), "账户余额不足");
    // The parts 15.00 and 5.00 add up to the month's 20.00, so the order is valid, and the balance
    // could cover its share. Paying that share is still refused, because the online part would
    // stay open.
    auto mixed = place("g-vip", "1", "9", "15.00", "5.00", &e);
    ASSERT_TRUE(mixed && mixed->orderInfo) << message(e);
    EXPECT_EQ(pay->payByBalance4Kostrel(mixed->orderInfo->orderID, std::string("5.00"), &e), -1);
    EXPECT_EQ(message(e), "该订单须在线支付");
    // Paying online is refused in the demo, so a mixed order can be placed but not settled by
    // either route. The unchanged balance afterwards shows that neither attempt took the 5.00
    // share.
    EXPECT_FALSE(pay->payNewByOnline4Kostrel(mixed->orderInfo->orderID, mixed->orderInfo->orderDes,
                                             mixed->orderInfo->totalPrice, mixed->orderInfo->encryptKey,
                                             mixed->orderInfo->passThrough, mixed->orderInfo->userCode,
                                             mixed->orderInfo->orderDate, mixed->orderInfo->goodsName,
                                             mixed->orderInfo->goodsAmount, mixed->orderInfo->priceOnline, &e));
    EXPECT_EQ(message(e), "演示中只能用账户余额支付");
    EXPECT_EQ(balance(), "95.00");

    // The lists of the last month, by state and kind; an unpaid order is
    // cancelled once and leaves its list, a paid one stays.
    const double now = core::nowWall();
    const std::string from = core::dates::format(now - 31 * 86400.0, "yyyyMMddHHmmss");
    // Reaches a minute into the future, so that orders placed a moment ago fall inside the range
    // even if the clock moves on to the next second.
    const std::string to = core::dates::format(now + 60, "yyyyMMddHHmmss");
    // Gives the IDs in the order the portal lists them. Status "1" selects what is paid and "2"
    // what is not; type "1" selects purchases and "2" recharges.
    auto ids = [&](const char* status, const char* type) {
        std::vector<std::string> out;
        ZVError listError;
        auto list = pay->getOrderList4Kostrel(from, to, std::string(status), std::string(type), &listError);
        EXPECT_TRUE(list) << message(listError);
        if (list)
            for (const auto& o : *list) out.push_back(o->orderID.value_or(""));
        return out;
    };
    const std::string months_ = months->orderInfo->orderID.value_or("");
    const std::string mixed_ = mixed->orderInfo->orderID.value_or("");
    // The order that came with the demo data stands before the one placed in this run, and the
    // comparison depends on that sequence. The film's order has moved from the unpaid list, where
    // its status "2" put it at first, to the paid one.
    EXPECT_EQ(ids("1", "1"), (std::vector<std::string>{"DM1001", id}));
    EXPECT_EQ(ids("2", "1"), (std::vector<std::string>{"DM1002", months_, mixed_}));
    EXPECT_EQ(ids("1", "2"), (std::vector<std::string>{"DM1003"}));
    struct Cancel {
        std::string order;
        int64_t result;
    };
    // The rows run in sequence and build on each other: "DM1002" can be cancelled the first time
    // (0) and not the second (1). A paid order and an unknown ID are refused with the same result.
    // Of the three unpaid orders only the five months remain afterwards.
    const Cancel cancels[] = {{"DM1002", 0}, {"DM1002", 1}, {id, 1}, {"DM9999", 1}, {mixed_, 0}};
    for (const auto& c : cancels) EXPECT_EQ(pay->cancellationOfOrder(c.order, nullptr), c.result) << c.order;
    EXPECT_EQ(ids("2", "1"), (std::vector<std::string>{months_}));
    EXPECT_EQ(ids("1", "1"), (std::vector<std::string>{"DM1001", id}));
}

// A recharge card of the demo adds its money once; the recharge is listed
// with the recharges.
TEST_F(DemoPortalTest, ARechargeCardAddsItsMoneyOnce) {
    // Returns the whole reply and not just its "data", because the status that tells a refusal
    // from a success stands beside "data".
    auto recharge = [this](const char* card) {
        const ZVNetworkResult r = ZVNetworkUtil::doRequest(
            {{"method", "recharge"}, {"parameters", {{"accountType", "1"}, {"cardId", card}}}});
        EXPECT_TRUE(r.isDictionary());
        return r.isDictionary() ? *r.json() : core::Json();
    };
    struct Case {
        const char* card;
        const char* status;
        const char* cardMoney;
        const char* balance;
    };
    // The balances are running totals, so the rows cannot be reordered: 100.00 + 50.00 = 150.00,
    // then 150.00 + 100.00 = 250.00. The second row uses the first card again and the next two
    // give an unknown and an empty number; the last balance shows that none of the three added
    // anything.
    const Case cases[] = {{"20261001", "0", "50.00", "150.00"},
                          {"20261001", "1", "", ""},
                          {"20269999", "1", "", ""},
                          {"", "1", "", ""},
                          {"20261002", "0", "100.00", "250.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        const core::Json reply = recharge(c.card);
        EXPECT_EQ(core::json::stringValue(reply, "status"), c.status);
        const core::Json* d = core::json::find(reply, "data");
        EXPECT_EQ(d ? core::json::stringValue(*d, "cardMoney") : "", c.cardMoney);
        EXPECT_EQ(d ? core::json::stringValue(*d, "balance") : "", c.balance);
    }
    ZVPayUtil::resetForTests();
    const double now = core::nowWall();
    auto list = ZVPayUtil::sharedSingleton()->getOrderList4Kostrel(
        core::dates::format(now - 31 * 86400.0, "yyyyMMddHHmmss"), core::dates::format(now + 60, "yyyyMMddHHmmss"),
        std::string("1"), std::string("2"), nullptr);
    ASSERT_TRUE(list);
    std::vector<std::string> amounts;
    for (const auto& o : *list) amounts.push_back(o->totalPrice.value_or(""));
    // One recharge of 100.00 belongs to the demo data; the other two are the cards accepted above.
    // The refused cards must not appear, so a further entry here would mean that a failed recharge
    // was recorded.
    EXPECT_EQ(amounts, (std::vector<std::string>{"100.00", "50.00", "100.00"}));
}

// The business hall lists its services with their states; adding and
// removing one changes it for the rest of the run, fixed ones stay.
TEST_F(DemoPortalTest, TheBusinessHallAddsAndRemovesServices) {
    auto ask = [](const char* method, core::Json params) {
        return ZVNetworkUtil::doRequest({{"method", method}, {"parameters", std::move(params)}});
    };
    // Asks the portal afresh at each call, so it sees the changes made in between. The map is
    // keyed by name, which makes the comparison independent of the order in which the services are
    // listed.
    auto states = [&] {
        std::map<std::string, std::string> out;
        const core::Json reply = data(ask("getServicesList", core::Json::object()));
        for (const auto& s : reply["services"])
            out[core::json::stringValue(s, "serviceName")] = core::json::stringValue(s, "status");
        return out;
    };
    const std::map<std::string, std::string> before = {{"缴费", "2"}, {"教育", "2"},     {"宽带", "1"},
                                                       {"天气", "0"}, {"话费充值", "0"}, {"家庭相册", "0"}};
    EXPECT_EQ(states(), before);
    struct Case {
        const char* id;
        const char* status;
        bool ok;
    };
    // The first two rows are the permitted changes: "b4" is added and "b3" removed. The others are
    // refused for a reason each: "b1" has status "2" and is fixed, "b9" does not exist, and "7" is
    // not a status a service can be set to.
    const Case cases[] = {
        {"b4", "1", true}, {"b3", "0", true}, {"b1", "0", false}, {"b9", "1", false}, {"b5", "7", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ZVNetworkResult r =
            ask("addServiceInfo", {{"services", core::Json::array({{{"serviceID", c.id}, {"status", c.status}}})}});
        ASSERT_TRUE(r.isDictionary());
        EXPECT_EQ(core::json::stringValue(*r.json(), "status") == "0", c.ok);
    }
    // Derived from the state before, with just the two permitted changes, so comparing the whole
    // map also proves that the refused requests altered nothing.
    auto after = before;
    after["天气"] = "1";
    after["宽带"] = "0";
    EXPECT_EQ(states(), after);
}

// A service that opens a VOD column names one the catalogue has, under the
// same name, and that column has programmes: the tile opens what it says.
TEST_F(DemoPortalTest, EveryServiceThatOpensAColumnOpensThatColumn) {
    auto columns = ZVVodUtil::sharedSingleton().getColumnInfoList();
    ASSERT_TRUE(columns);
    const core::Json reply =
        data(ZVNetworkUtil::doRequest({{"method", "getServicesList"}, {"parameters", core::Json::object()}}));
    int opening = 0;
    for (const auto& service : reply["services"]) {
        const std::string url = core::json::stringValue(service, "serviceURL");
        const auto at = url.find("columnId=");
        if (at == std::string::npos) continue;
        ++opening;
        SCOPED_TRACE(url);
        // "columnId=" is nine characters long, so the ID starts at at + 9 and runs to the next
        // '&'. In "columnId=c2&columnName=X" the '&' is at 11 and the length is 11 - 0 - 9 = 2,
        // giving "c2". Without an '&' the unsigned length becomes very large and substr stops at
        // the end of the text.
        const std::string id = url.substr(at + 9, url.find('&', at) - at - 9);
        const auto nameAt = url.find("columnName=");
        ASSERT_NE(nameAt, std::string::npos);
        // Takes everything after the eleven characters of "columnName=", so the name has to be the
        // last parameter of the address. It is compared as it stands, without unescaping.
        const std::string name = url.substr(nameAt + 11);
        auto column = std::find_if(columns->begin(), columns->end(),
                                   [&](const auto& c) { return c->columnID.value_or("") == id; });
        ASSERT_NE(column, columns->end());
        EXPECT_EQ((*column)->columnName.value_or(""), name);
        auto list = ZVVodUtil::sharedSingleton().getProgramInfoList(id, std::string(), 0, 20, std::string(),
                                                                    std::string(), 0, std::string(), 0);
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->empty());
    }
    // Services without a column are skipped in the loop, so without this check the test would pass
    // on data in which no tile opens a column.
    EXPECT_GT(opening, 0);
}

TEST_F(DemoPortalTest, TheAccountHasItsDatesAndThePlayerItsAdverts) {
    const core::Json user =
        data(ZVNetworkUtil::doRequest({{"method", "getUserInfo"}, {"parameters", core::Json::object()}}));
    for (const char* key : {"createTime", "lastLogin", "radiusEndDate"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(core::dates::parse(core::json::stringValue(user, key), "yyyyMMddHHmmss"));
    }
    const core::Json ads =
        data(ZVNetworkUtil::doRequest({{"method", "getAdvertisement"}, {"parameters", core::Json::object()}}));
    std::set<std::string> types;
    for (const auto& a : ads["advertisements"]) {
        types.insert(core::json::stringValue(a, "type"));
        // The address shown is a page and not a picture, so it is fetched and searched for the
        // advert's title, which ties the page served to the entry that names it.
        net::HttpResponse page = fetch(core::json::stringValue(a, "showUrl"));
        EXPECT_TRUE(page.ok()) << core::json::stringValue(a, "showUrl");
        EXPECT_NE(page.body.find(core::json::stringValue(a, "title")), std::string::npos);
    }
    // Compared as a whole set: both types have to occur and no other may, while several adverts of
    // one type are allowed.
    EXPECT_EQ(types, (std::set<std::string>{"2", "3"}));
}

// Every channel with a source of the folder plays it as an endless live window.
TEST(DemoPortalStreams, EveryChannelPlaysItsSourceAsAnEndlessWindow) {
    if (!zvtest::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    zvtest::PortalTestEnvironment env;
    const std::string folder = env.home() + "/streams";
    std::filesystem::create_directories(folder + "/channels");
    zvtest::CounterMedia media;
    ASSERT_TRUE(zvtest::makeCounterMedia(folder, 3, media));
    // Only two channels get a source, one folder each under its channel ID. The others are left
    // without one on purpose, to check below what their addresses answer.
    for (const char* id : {"1000", "1013"})
        std::filesystem::copy(folder + "/" + media.vodDir, folder + "/channels/" + id);

    zvtest::DemoPortal demo;
    demo.setStreamFolder(folder);
    ASSERT_TRUE(demo.start()) << demo.lastError();
    ZVNetworkHostUtil::setNetworkHost(demo.address());
    core::Json all = {{"channelType", "0"}, {"start", 0},        {"end", 30},
                      {"channelName", ""},  {"programName", ""}, {"sortType", 2}};
    const ZVNetworkResult reply = ZVNetworkUtil_Live::getChannelInfoListCoke(all);
    ASSERT_TRUE(reply.isDictionary());
    // Every channel is given a stream address, whether or not the folder has a source for it; the
    // difference shows only when the playlist is fetched. Live and time-shift share one address,
    // and the query added below selects the window.
    for (const auto& channel : (*reply.json())["data"]["channelInfos"]) {
        const std::string id = core::json::stringValue(channel, "channelID");
        SCOPED_TRACE(id);
        const std::string url = core::json::stringValue(channel["channelUrl"][0].begin().value());
        ASSERT_EQ(url, demo.streamAddress() + "live/" + id + "/playlist.m3u8");
        EXPECT_EQ(core::json::stringValue(channel["timeshiftUrl"][0].begin().value()), url);
        net::HttpResponse playlist = fetch(url);
        if (id != "1000" && id != "1013") {
            EXPECT_EQ(playlist.status, 404);  // no source for it in this folder
            continue;
        }
        ASSERT_TRUE(playlist.ok()) << playlist.status;
        EXPECT_EQ(playlist.body.find("#EXT-X-ENDLIST"), std::string::npos);  // live: no end
        // The channel has been on air for the whole time-shift window already.
        net::HttpResponse dvr = fetch(url + "?DVR&offset=7200&duration=7200");
        ASSERT_TRUE(dvr.ok()) << dvr.status;
        EXPECT_NE(dvr.body.find("#EXT-X-MEDIA-SEQUENCE:"), std::string::npos);
        size_t entries = 0;
        for (size_t at = dvr.body.find("#EXTINF"); at != std::string::npos; at = dvr.body.find("#EXTINF", at + 1))
            ++entries;
        // The segments last one second, so a window of 7200 seconds has 7200 entries. The source
        // is far shorter than that, so the count also shows that it is being repeated.
        EXPECT_EQ(entries, 7200u);
    }
}

// A programme's catch-up address passes the client's check (a recording named
// by the programme's start) and plays a recording as long as the programme.
TEST(DemoPortalStreams, EndedProgrammesHaveRecordingsOfTheirLength) {
    if (!zvtest::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    core::dates::setDeviceTimeZone("Asia/Shanghai");
    zvtest::PortalTestEnvironment env;
    const std::string folder = env.home() + "/streams";
    std::filesystem::create_directories(folder + "/channels");
    zvtest::CounterMedia media;
    ASSERT_TRUE(zvtest::makeCounterMedia(folder, 2, media));
    std::filesystem::copy(folder + "/" + media.vodDir, folder + "/channels/1001");
    zvtest::DemoPortal demo;
    demo.setStreamFolder(folder);
    ASSERT_TRUE(demo.start()) << demo.lastError();

    const double now = core::nowWall();
    // Programmes overlapping the range are included, so the list normally ends with the one still
    // on air. That one takes the branch below for programmes that have not ended and must not have
    // a recording yet.
    const core::Json list = demo.programmes("1001", now - 86400, now);
    ASSERT_GT(list.size(), 2u);
    int ended = 0;
    for (const auto& p : list) {
        const std::string start = core::json::stringValue(p, "startTime");
        auto from = core::dates::parse(start, "yyyyMMddHHmmss");
        auto to = core::dates::parse(core::json::stringValue(p, "endTime"), "yyyyMMddHHmmss");
        ASSERT_TRUE(from && to);
        if (*to > now) {
            EXPECT_TRUE(p["historyUrl"].empty());
            continue;
        }
        ++ended;
        const std::string url = core::json::stringValue(p["historyUrl"][0].begin().value());
        // The address ends in fourteen digits of start time and ".mp4", together 18 characters;
        // the length is checked first, as the subtraction below would wrap round on a shorter
        // text. For a start of 20261228080000 the last 18 are "20261228080000.mp4", and the first
        // 14 of them have to equal the start.
        ASSERT_GE(url.size(), 18u);
        EXPECT_EQ(url.substr(url.size() - 18, 14), start) << url;
        EXPECT_EQ(url.substr(url.size() - 4), ".mp4");
        // The form of the address is checked for each ended programme, but the playlist and a
        // segment are fetched for the first two alone.
        if (ended > 2) continue;
        net::HttpResponse playlist = fetch(url + "/playlist.m3u8");
        ASSERT_TRUE(playlist.ok()) << url;
        EXPECT_NE(playlist.body.find("#EXT-X-ENDLIST"), std::string::npos);
        size_t entries = 0;
        for (size_t at = playlist.body.find("#EXTINF"); at != std::string::npos;
             at = playlist.body.find("#EXTINF", at + 1))
            ++entries;
        // One entry per second of the programme: a programme of half an hour needs 1800. The
        // recording is thus cut to the guide's times and not to the length of the source.
        EXPECT_EQ(static_cast<double>(entries), *to - *from);  // one-second segments
        net::HttpResponse segment = fetch(url + "/seg5.ts");
        EXPECT_TRUE(segment.ok());
        // MPEG transport streams consist of packets of 188 bytes, so a segment cut off in the
        // middle of a packet would leave a remainder.
        EXPECT_EQ(segment.body.size() % 188, 0u);
    }
    EXPECT_GT(ended, 0);
    // This test set the zone itself and has no fixture to put it back.
    core::dates::setDeviceTimeZone("");
}

// The folder named here is not created. A stream folder that was asked for but has no segments
// makes start() fail, unlike no folder at all, with which the fixture's portals start normally. No
// media is generated, so the test does not need ffmpeg.
TEST(DemoPortalStreams, AFolderWithoutTheStreamIsRefused) {
    zvtest::PortalTestEnvironment env;
    zvtest::DemoPortal demo;
    demo.setStreamFolder(env.home() + "/empty");
    EXPECT_FALSE(demo.start());
    EXPECT_NE(demo.lastError().find("no stream segments"), std::string::npos) << demo.lastError();
}

}  // namespace
