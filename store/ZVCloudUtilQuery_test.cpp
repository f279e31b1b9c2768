// The four cloud queries and the conversion of portal records.
#include <functional>

#include "platform/core/DeviceFacts.h"
#include "store/testing/ZVCloudUtilTestFixture.h"

namespace {

using QueryTest = CloudTest;

// Checks the portal queries and the record converters against prepared input. The query tests set
// an answer on portal(), call cloud() and compare what was sent or returned; the converter tests
// pass JSON elements straight to the static methods of ZVCloudUtil. Each test walks a table under
// SCOPED_TRACE, so a failure names its row, and a failed ASSERT leaves the whole test, skipping
// the rows after it. The poster test also changes the device idiom and a global preference, which
// it sets anew for each row.
TEST_F(QueryTest, TheLastQueryTimeIsSentAsTextWithZeroForNone) {
    struct Case {
        std::optional<std::string> given;
        const char* sent;
    } cases[] = {{std::nullopt, "0"}, {"", "0"}, {"0000", "0000"}, {"1767225600000", "1767225600000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or("(none)"));
        portal().clearRecord();
        cloud().getVodHistoryInfoList(c.given);
        // The whole object is compared, so an extra parameter fails as well as a wrong one. It
        // also pins the first page's range, sent as text.
        EXPECT_EQ(parametersOf("queryHistory"),
                  (core::Json{{"lastQueryTime", c.sent}, {"start", "0"}, {"end", "100"}}));
    }
}

// Catches a wrong method name or list key: the reply is prepared under one method and one key, and
// a query must use both to count two records.
TEST_F(QueryTest, EachKindHasItsMethodAndListKey) {
    struct Case {
        const char* method;
        const char* key;
        std::function<std::optional<size_t>()> query;
    } cases[] = {
        {"queryVodFavorite", "vod",
         [&]() -> std::optional<size_t> {
             auto r = cloud().getVodFavoriteInfoList("0");
             // A failed query becomes nullopt and not 0, which keeps it distinct from the empty
             // list expected further down.
             return r ? std::optional<size_t>(r->size()) : std::nullopt;
         }},
        {"queryHistory", "historys",
         [&]() -> std::optional<size_t> {
             auto r = cloud().getVodHistoryInfoList("0");
             return r ? std::optional<size_t>(r->size()) : std::nullopt;
         }},
        {"queryRemind", "reminds",
         [&]() -> std::optional<size_t> {
             auto r = cloud().getLiveRemindInfoList("0");
             return r ? std::optional<size_t>(r->size()) : std::nullopt;
         }},
        {"queryLiveFavorite", "Live",
         [&]() -> std::optional<size_t> {
             auto r = cloud().getLiveCollectInfoList("0");
             return r ? std::optional<size_t>(r->size()) : std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        core::Json element = {{"programId", "p"}, {"channelId", "c"}, {"status", "0"}};
        portal().answer(c.method, Answer::ok({{c.key, {element, element}}}));
        // The two equal elements are both kept, as query does not remove duplicates. A list of 2
        // is shorter than a page, so no second page is asked for.
        EXPECT_EQ(c.query(), 2u);
        portal().answer(c.method, Answer::ok({{"other", {element}}}));
        // The reply still has data, so query ends its loop without pages and the count is 0, not
        // nullopt.
        EXPECT_EQ(c.query(), 0u) << "no list under the key: an empty list";
    }
}

// Three outcomes are told apart: a reply that is no object or has no data gives nullopt, data
// without a list gives an empty one, and a list gives its readable elements in order.
TEST_F(QueryTest, ReplyFormsDecideBetweenNothingAndAList) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::vector<std::string>> programs;
    } cases[] = {
        {"not JSON", Answer::rawReturn("<html>"), std::nullopt},
        {"SOAP fault", Answer::soapFault(), std::nullopt},
        {"connection dropped", Answer::closeConnection(), std::nullopt},
        {"a list, not an object", Answer::reply(core::Json::array({1, 2})), std::nullopt},
        {"failure without data", Answer::status("1", "refused"), std::nullopt},
        {"data null", Answer::reply({{"status", "0"}, {"data", nullptr}}), std::nullopt},
        {"data without the list", Answer::ok(), std::vector<std::string>{}},
        {"the list is text", Answer::ok({{"historys", "none"}}), std::vector<std::string>{}},
        // The status is not looked at; unreadable elements are skipped, the rest kept.
        {"failure status with data", Answer::status(1, "odd", {{"historys", {{{"programId", "a"}}}}}),
         std::vector<std::string>{"a"}},
        {"bad elements among good ones",
         Answer::ok(
             {{"historys", {1, {{"programId", "a"}}, nullptr, core::Json::object(), "x", {{"programId", "b"}}}}}),
         std::vector<std::string>{"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal().answer("queryHistory", c.answer);
        auto list = cloud().getVodHistoryInfoList("0");
        // Compares presence alone, so an empty list in place of nullopt fails here. Past this
        // point c.programs has a value whenever list has one.
        ASSERT_EQ(list.has_value(), c.programs.has_value());
        if (list) {
            EXPECT_EQ(ids(*list), *c.programs);
        }
    }
}

// Each row's element goes through both converters, so one row can check members of either record;
// a member that a kind does not know is ignored by its converter.
TEST_F(QueryTest, FavouriteAndHistoryMembersConvertByKind) {
    struct Case {
        const char* name;
        core::Json element;
        std::function<void(const ZVVodFavoriteInfo&, const ZVVodHistoryInfo&)> check;
    } cases[] = {
        {"texts",
         {{"programId", "p1"},
          {"programName", "名字 'x'"},
          {"actors", "a, b"},
          {"director", "d"},
          {"year", "2020"},
          {"episodeId", "e1"},
          {"titleName", "t"}},
         [](const ZVVodFavoriteInfo& f, const ZVVodHistoryInfo& h) {
             EXPECT_EQ(f.programID, "p1");
             EXPECT_EQ(f.programName, "名字 'x'");
             EXPECT_EQ(f.actors, "a, b");
             EXPECT_EQ(f.director, "d");
             EXPECT_EQ(f.year, "2020");
             EXPECT_EQ(h.episodeID, "e1");
             EXPECT_EQ(h.titleName, "t");
         }},
        {"numbers as stamps and identifiers",
         {{"programId", 42}, {"serverModifyTime", 1767225600000}, {"localModifyTime", "1767225000000"}},
         [](const ZVVodFavoriteInfo& f, const ZVVodHistoryInfo& h) {
             // An identifier sent as a number must come out as its plain digits, the same text as
             // if the portal had sent a string.
             EXPECT_EQ(f.programID, "42");
             EXPECT_EQ(f.serverModifyTime, "1767225600000");
             EXPECT_EQ(h.localModifyTime, "1767225000000");
         }},
        {"missing and null stamps stay absent",
         {{"programId", "p"}, {"serverModifyTime", nullptr}},
         [](const ZVVodFavoriteInfo& f, const ZVVodHistoryInfo& h) {
             EXPECT_FALSE(f.serverModifyTime);
             EXPECT_FALSE(h.localModifyTime);
         }},
        {"rating text, position text",
         {{"programId", "p"}, {"randk", "8.5"}, {"lastPosition", "95999"}, {"status", "-1"}},
         [](const ZVVodFavoriteInfo& f, const ZVVodHistoryInfo& h) {
             EXPECT_DOUBLE_EQ(f.rank, 8.5);
             // 95999 / 1000 is cut to 95; rounding would give 96.
             EXPECT_EQ(h.lastPosition, 95);
             EXPECT_EQ(f.status, -1);
             EXPECT_EQ(h.status, -1);
         }},
        {"rating and position numbers",
         {{"programId", "p"}, {"randk", 8.7}, {"lastPosition", -1000}, {"status", -1}},
         [](const ZVVodFavoriteInfo& f, const ZVVodHistoryInfo& h) {
             // 8.7 has no exact float, so the stored value is the float widened to double, about
             // 8.6999998, and a comparison with plain 8.7 would fail.
             EXPECT_DOUBLE_EQ(f.rank, static_cast<double>(8.7f)) << "single precision";
             EXPECT_EQ(h.lastPosition, -1);
             EXPECT_EQ(f.status, -1);
         }},
        {"no rating, no position, null status",
         {{"programId", "p"}, {"randk", nullptr}, {"status", nullptr}},
         [](const ZVVodFavoriteInfo& f, const ZVVodHistoryInfo& h) {
             EXPECT_EQ(f.rank, 0);
             EXPECT_EQ(h.lastPosition, 0);
             EXPECT_EQ(f.status, 0);
             // The converter leaves the episode count at its default; the sync fills it in from
             // the local row.
             EXPECT_EQ(f.totalEpisode, 0);
         }},
        {"position truncates toward zero",
         {{"programId", "p"}, {"lastPosition", "-1999"}},
         [](const ZVVodFavoriteInfo&, const ZVVodHistoryInfo& h) { EXPECT_EQ(h.lastPosition, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = ZVCloudUtil::toVodFavoriteInfo(c.element);
        auto h = ZVCloudUtil::toVodHistoryInfo(c.element);
        ASSERT_TRUE(f && h);
        c.check(*f, *h);
    }
}

TEST_F(QueryTest, ReminderAndChannelMembersConvertByKind) {
    auto r = ZVCloudUtil::toLiveRemindInfo({{"channelId", "c1"},
                                            {"channelName", "CCTV"},
                                            {"programId", "epg"},
                                            {"programName", "news"},
                                            {"remindTime", 1767229200000},
                                            {"serverModifyTime", "1767225600000"},
                                            {"status", "-1"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->remindTime, "1767229200000");
    EXPECT_EQ(r->programId, "epg");
    EXPECT_EQ(r->status, -1);
    EXPECT_FALSE(r->startTime);

    struct Case {
        const char* name;
        core::Json element;
        // Absent for "" and for the number 7, since a channel's identifier is taken only from
        // non-empty text.
        std::optional<std::string> channelId;
        long long status;
    } cases[] = {
        {"text status", {{"channelId", "c1"}, {"status", "-1"}}, "c1", -1},
        // A number is a deletion too; taking text only would revive the channel.
        {"number status", {{"channelId", "c1"}, {"status", -1}}, "c1", -1},
        {"empty status", {{"channelId", "c1"}, {"status", ""}}, "c1", 0},
        {"empty identifier", {{"channelId", ""}, {"status", "0"}}, std::nullopt, 0},
        {"identifier that is no text", {{"channelId", 7}}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto k = ZVCloudUtil::toLiveCollectInfo(c.element);
        // An element without a usable channelId still yields a record, only with the identifier
        // absent.
        ASSERT_TRUE(k);
        EXPECT_EQ(k->channelID, c.channelId);
        EXPECT_EQ(k->status, c.status);
    }
    // The inputs are null, a list, an empty object and bare text; every converter must answer
    // nullptr and not a blank record.
    for (const core::Json& nothing : {core::Json(), core::Json::array({1}), core::Json::object(), core::Json("x")}) {
        EXPECT_FALSE(ZVCloudUtil::toVodFavoriteInfo(nothing));
        EXPECT_FALSE(ZVCloudUtil::toVodHistoryInfo(nothing));
        EXPECT_FALSE(ZVCloudUtil::toLiveRemindInfo(nothing));
        EXPECT_FALSE(ZVCloudUtil::toLiveCollectInfo(nothing));
    }
}

// The 4k row shows what an unlisted resolution does on a phone: sd weighs 1, 4k weighs 0, and the
// lower weight wins. With hd and hd2 both at 3, a tablet moves from sd to hd and stays there, as
// hd2 is not greater.
TEST_F(QueryTest, PosterIsTheTabletsGreatestOrThePhonesLeastResolution) {
    // In the rows with three different weights the greatest belongs to hd in the middle, so simply
    // taking the first or last entry would not pass for a tablet.
    const core::Json lowFirst = {
        {{"sd", "http://i/sd.jpg"}}, {{"hd", "http://i/hd.jpg"}}, {{"hd2", "http://i/hd2.jpg"}}};
    struct Case {
        const char* name;
        const char* idiom;
        std::optional<core::Json> weights;
        core::Json imageUrl;
        std::optional<std::string> poster;
    } cases[] = {
        {"tablet takes the greatest", "pad", core::Json{{"hd", "3"}, {"sd", 1}, {"hd2", "2"}}, lowFirst,
         "http://i/hd.jpg"},
        {"phone takes the least", "phone", core::Json{{"hd", "3"}, {"sd", 1}, {"hd2", "2"}}, lowFirst,
         "http://i/sd.jpg"},
        {"phone: unknown resolutions weigh 0", "phone", core::Json{{"hd", "3"}, {"sd", 1}},
         core::Json{{{"sd", "http://i/sd.jpg"}}, {{"4k", "http://i/4k.jpg"}}}, "http://i/4k.jpg"},
        {"equal weights: the earliest", "pad", core::Json{{"hd", 3}, {"hd2", 3}}, lowFirst, "http://i/hd.jpg"},
        {"no preference: the first", "pad", std::nullopt, lowFirst, "http://i/sd.jpg"},
        {"no preference on a phone: the first", "phone", std::nullopt, lowFirst, "http://i/sd.jpg"},
        {"empty list", "pad", std::nullopt, core::Json::array(), std::nullopt},
        {"not a list", "pad", std::nullopt, core::Json("http://i/x.jpg"), std::nullopt},
        {"unreadable entries are passed over", "phone", std::nullopt,
         core::Json{1, core::Json::object(), {{"sd", "http://i/sd.jpg"}}}, "http://i/sd.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the present facts so that only the idiom changes.
        core::DeviceFacts facts = core::device();
        facts.idiom = c.idiom;
        core::setDevice(facts);
        // A row without weights removes the key; otherwise the weights of an earlier row would
        // still apply.
        if (c.weights) ZVPreferenceUtil::setGlobalDictKey(zvpref::kSupportedResolution, *c.weights);
        else ZVPreferenceUtil::removeGlobalKey(zvpref::kSupportedResolution);
        EXPECT_EQ(ZVCloudUtil::posterFromImageUrl(&c.imageUrl), c.poster);
        // Sends the same list through a converter to see that the poster reaches the record.
        auto f = ZVCloudUtil::toVodFavoriteInfo({{"programId", "p"}, {"imageUrl", c.imageUrl}});
        ASSERT_TRUE(f);
        EXPECT_EQ(f->imageUrl, c.poster);
    }
}

}  // namespace
