// Reading the portal's live objects into models: one table per converter.
#include <gtest/gtest.h>

#include "live/ZVLiveUtil.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"

namespace {

using core::Json;

// Each test gets its own home directory, fresh preferences, default device facts and a fixed time
// zone, because the converters' results depend on these.
class LiveModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = core::files::makeTempDir("zvlive-models");
        // Set before the preferences are used, so that they work in the temporary directory.
        core::files::setHome(home_);
        core::Preferences::shared().resetForTests();
        // Portal stamps are local times without a zone. Pinning the zone gives them the same
        // meaning on any machine that runs the tests.
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        core::resetDevice();
    }
    void TearDown() override {
        core::resetDevice();
        core::dates::resetDeviceTimeZone();
        core::Preferences::shared().clear();
        core::files::removeFile(home_);
    }
    // Replaces the device facts as a whole, leaving the others at their defaults. A later call
    // overrides an earlier one, and TearDown undoes it.
    static void beDevice(const char* idiom) {
        core::DeviceFacts facts;
        facts.idiom = idiom;
        core::setDevice(facts);
    }
    std::string home_;
};

TEST_F(LiveModelsTest, FreshModelsHaveEmptyNonNullMembers) {
    ZVLiveInfo info;
    // Readers of a fresh model can look up a key or ask for the size without first testing for
    // null.
    EXPECT_TRUE(info.channelUrl.is_object() && info.channelUrl.empty());
    EXPECT_TRUE(info.timeshiftUrl.is_object() && info.timeshiftUrl.empty());
    ZVEpg epg;
    EXPECT_TRUE(epg.historyUrl.is_object() && epg.historyUrl.empty());
    EXPECT_TRUE(epg.dicmHistoryUrlQueue.is_object() && epg.dicmHistoryUrlQueue.empty());
    ZVLiveInfoWithCurrentEpg pair;
    ASSERT_TRUE(pair.liveInfo);
    ASSERT_TRUE(pair.currentEpg);
    // The pair's programme object exists but is empty, so "no programme" shows in its members and
    // not as a null pointer.
    EXPECT_FALSE(pair.currentEpg->channelID);
    EXPECT_FALSE(pair.currentEpg->nextEndTime);
    EXPECT_TRUE(pair.liveInfo->channelUrl.is_object());
}

TEST_F(LiveModelsTest, ConvertersRefuseWhatIsNoObjectWithAnEntry) {
    // The array has an entry and is still refused, and the object is refused for having none: a
    // converter needs both an object and at least one member.
    for (const Json& bad : {Json(nullptr), Json::object(), Json::array({1}), Json("text"), Json(3)}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_FALSE(ZVLiveUtil::toLiveInfoCoke(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveInfo(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveCategory(bad));
        EXPECT_FALSE(ZVLiveUtil::toCurrentEpg(bad));
        EXPECT_FALSE(ZVLiveUtil::toEpg(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveStatus(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveColumn(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveNetCategory(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveNetInfo(bad, true));
        EXPECT_FALSE(ZVLiveUtil::toLiveLocation(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveSite(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveNetSearchChannel(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveLocalSearchChannel(bad));
        EXPECT_FALSE(ZVLiveUtil::toLiveSearchSite(bad));
        EXPECT_FALSE(ZVLiveUtil::toComment(bad));
    }
}

// One channel with mixed kinds, used for both forms. It has "rank" and "Rank" with different
// values so that a test can tell which key a form reads, and URL lists that mix web, other and
// unusable entries.
const Json kChannel = Json::parse(R"({
    "channelID": 101, "channelName": "CCTV-1",
    "channelUrl": [{"hd": "http://s/hd.m3u8"}, {"sd": "rtsp://s/sd"}, {"md": "HTTPS://s/md.m3u8"},
                   "junk", {"xx": 5}],
    "timeshiftUrl": [{"hd": "http://s/dvr/hd.m3u8"}, {"sd": "udp://s"}],
    "channelDes": "desc", "otherInfo": null,
    "onetID": "12", "networkID": 3.9, "tsID": -4, "serviceID": "x",
    "freq": "6520000", "modulation": "QAM64", "symbolRate": 6875, "programNumber": 55,
    "videoPID": "0x100", "audioPID": "0x101",
    "rank": 1.5, "Rank": 9,
    "channelType": [3, 7], "adIds": ["ad1", 2], "hdFlag": "1", "charges": "1",
    "liveRealImg": "real.png"
})");

TEST_F(LiveModelsTest, ListFormChannelReading) {
    auto info = ZVLiveUtil::toLiveInfoCoke(kChannel);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channelID, "101");  // a number id reads as its text
    EXPECT_EQ(info->channelName, "CCTV-1");
    // Web URLs only, both schemes; other entries dropped.
    EXPECT_EQ(info->channelUrl, Json::parse(R"({"hd": "http://s/hd.m3u8", "md": "HTTPS://s/md.m3u8"})"));
    // The time-shift list passes the same filter as the play list, so its udp entry is dropped.
    EXPECT_EQ(info->timeshiftUrl, Json::parse(R"({"hd": "http://s/dvr/hd.m3u8"})"));
    EXPECT_EQ(info->channelDes, "desc");
    EXPECT_FALSE(info->otherInfo);
    // Integers are read leniently: the text "12" gives 12, 3.9 is cut to 3, and the text "x" gives
    // 0 instead of a failure.
    EXPECT_EQ(info->onetID, 12);
    EXPECT_EQ(info->networkID, 3);
    EXPECT_EQ(info->tsID, -4);
    EXPECT_EQ(info->serviceID, 0);
    // The frequency stays a text here because the portal sent a text; it is not turned into a
    // number.
    EXPECT_EQ(info->freq, Json("6520000"));
    EXPECT_EQ(info->symbolRate, "6875");
    EXPECT_EQ(info->programNumber, "55");
    EXPECT_DOUBLE_EQ(info->rank, 1.5);
    // The all-channels id is put in front and the numbers 3 and 7 become texts.
    EXPECT_EQ(info->arrChannelType, (std::vector<std::string>{"-1", "3", "7"}));
    // In list form the single type is the all-channels id, whatever the array holds.
    EXPECT_EQ(info->channelType, "-1");
    // Advert ids keep their kinds: the 2 stays a number beside the text "ad1".
    EXPECT_EQ(info->arrAdIds, Json::parse(R"(["ad1", 2])"));
    EXPECT_EQ(info->hdFlag, 1);
    EXPECT_EQ(info->charges, 1);
    EXPECT_EQ(info->channelImageUrl, "real.png");
}

TEST_F(LiveModelsTest, PlainFormChannelReading) {
    // Works on a copy, since the constant is shared. The array is replaced by a single value, the
    // shape this form reads as the channel's type.
    Json object = kChannel;
    object["channelType"] = 3;
    auto info = ZVLiveUtil::toLiveInfo(object);
    ASSERT_TRUE(info);
    // The plain form keeps other schemes such as rtsp. "junk" is dropped for not being an object,
    // and xx because its value 5 is not text.
    EXPECT_EQ(info->channelUrl,
              Json::parse(R"({"hd": "http://s/hd.m3u8", "sd": "rtsp://s/sd", "md": "HTTPS://s/md.m3u8"})"));
    // Both entries remain, the udp one included, where the list form kept one.
    EXPECT_EQ(info->timeshiftUrl.size(), 2u);
    EXPECT_DOUBLE_EQ(info->rank, 9);  // "Rank", not "rank"
    EXPECT_EQ(info->channelType, "3");
    // The members that only the list form fills stay unset, so their presence tells the two forms
    // apart.
    EXPECT_FALSE(info->arrChannelType);
    EXPECT_FALSE(info->arrAdIds);
    EXPECT_FALSE(info->channelImageUrl);
}

TEST_F(LiveModelsTest, ChannelEdgeValues) {
    // The expected type list, charges and number of URLs for one reading; the checks shared by the
    // cases stand in the loop.
    struct Case {
        const char* name;
        const char* json;
        std::vector<std::string> types;
        long long charges;
        size_t urls;
    };
    // A lone channelType is ignored in list form whether number or text, and null elements of an
    // array are left out. Charges count only when sent as text: the number 1 gives 0 here, while
    // the "1" of kChannel gives 1.
    const std::vector<Case> cases = {
        {"single number type", R"({"channelID": "1", "channelType": 3, "charges": 1})", {"-1"}, 0, 0},
        {"no type, text type", R"({"channelID": "1", "channelType": "3", "charges": "abc"})", {"-1"}, 0, 0},
        {"text elements", R"({"channelID": "1", "channelType": ["4", null, 5]})", {"-1", "4", "5"}, 0, 0},
        {"url list is an object", R"({"channelID": "1", "channelUrl": {"hd": "http://x"}})", {"-1"}, 0, 0},
        {"url list null", R"({"channelID": "1", "channelUrl": null, "imageUrl": null})", {"-1"}, 0, 0},
        {"empty lists", R"({"channelID": "1", "channelUrl": [], "imageUrl": [], "adIds": {}})", {"-1"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = ZVLiveUtil::toLiveInfoCoke(Json::parse(c.json));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->arrChannelType, c.types);
        EXPECT_EQ(info->charges, c.charges);
        EXPECT_EQ(info->channelUrl.size(), c.urls);
        EXPECT_TRUE(info->timeshiftUrl.is_object());
        EXPECT_FALSE(info->imageUrl);
        // List form always sets the advert ids: absent or of another kind, they read as an empty
        // array and not as unset.
        EXPECT_EQ(info->arrAdIds, Json::array());
    }
}

TEST_F(LiveModelsTest, LogoRuleByDeviceAndRating) {
    // b is rated by a text to show that such a rating counts as the number 1500.
    core::Preferences::shared().setDictionary("supported_resolution", {{"a", 500}, {"b", "1500"}, {"c", 500}});
    struct Case {
        const char* name;
        const char* list;
        const char* pad;
        const char* phone;
    };
    // A pad takes the highest rating and a phone the lowest, the earlier entry winning a tie. For
    // a (500) and z (unknown, so 0), the pad gets A and the phone Z.
    const std::vector<Case> cases = {
        {"two ratings", R"([{"a": "A"}, {"b": "B"}])", "B", "A"},
        {"highest first", R"([{"b": "B"}, {"a": "A"}])", "B", "A"},
        {"equals: the earliest", R"([{"a": "A"}, {"c": "C"}])", "A", "A"},
        {"unknown key rates 0", R"([{"a": "A"}, {"z": "Z"}])", "A", "Z"},
        {"non-object entries skipped", R"([7, {"a": "A"}, {"b": "B"}])", "B", "A"},
        {"one entry", R"([{"z": "Z"}])", "Z", "Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json object{{"channelID", "1"}, {"imageUrl", Json::parse(c.list)}};
        // The device is looked up at each conversion, so switching it between two calls on the
        // same object changes the logo.
        beDevice("pad");
        EXPECT_EQ(ZVLiveUtil::toLiveInfoCoke(object)->imageUrl, c.pad);
        EXPECT_EQ(ZVLiveUtil::toLiveInfo(object)->imageUrl, c.pad);
        beDevice("phone");
        EXPECT_EQ(ZVLiveUtil::toLiveInfoCoke(object)->imageUrl, c.phone);
    }
    // Without any ratings every entry rates 0: the first one.
    core::Preferences::shared().removeObjectForKey("supported_resolution");
    // With ratings a pad would choose B from this list, so getting A shows that they are no longer
    // in effect.
    beDevice("pad");
    Json object{{"channelID", "1"}, {"imageUrl", Json::parse(R"([{"a": "A"}, {"b": "B"}])")}};
    EXPECT_EQ(ZVLiveUtil::toLiveInfoCoke(object)->imageUrl, "A");
}

TEST_F(LiveModelsTest, CategoryAndCurrentProgrammeReading) {
    struct Case {
        const char* json;
        std::optional<std::string> id, name, image;
    };
    // An empty text counts as absent. The id also accepts a number, so 7 becomes "7", but the name
    // does not: 3 leaves it unset. An array is no id either.
    const std::vector<Case> cases = {
        {R"({"categoryID": "5", "categoryName": "News", "imageUrl": "i"})", "5", "News", "i"},
        {R"({"categoryID": 7, "categoryName": "", "imageUrl": null})", "7", std::nullopt, std::nullopt},
        {R"({"categoryID": "", "categoryName": 3})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"categoryID": null, "categoryName": "x"})", std::nullopt, "x", std::nullopt},
        {R"({"categoryID": [1]})", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto category = ZVLiveUtil::toLiveCategory(Json::parse(c.json));
        // A category without a usable id is still returned; callers must expect the id to be
        // unset.
        ASSERT_TRUE(category);
        EXPECT_EQ(category->categoryID, c.id);
        EXPECT_EQ(category->categoryName, c.name);
        EXPECT_EQ(category->imageUrl, c.image);
    }

    auto epg = ZVLiveUtil::toCurrentEpg(Json::parse(R"({"channelID": 9, "currentProgramName": "News",
        "currentStartTime": "20260101080000", "nextProgramName": null, "nextEndTime": 20260101100000})"));
    ASSERT_TRUE(epg);
    EXPECT_EQ(epg->channelID, "9");
    EXPECT_EQ(epg->currentProgramName, "News");
    EXPECT_EQ(epg->currentStartTime, "20260101080000");
    EXPECT_FALSE(epg->nextProgramName);
    // Sent as a 14-digit number, which is too large for 32 bits, and expected back digit for
    // digit, without an exponent.
    EXPECT_EQ(epg->nextEndTime, "20260101100000");
    EXPECT_FALSE(epg->currentProgramDes);
}

TEST_F(LiveModelsTest, GuideProgrammeReading) {
    auto epg = ZVLiveUtil::toEpg(Json::parse(R"({
        "programID": 77, "programName": "Film", "rank": -3.9, "programDes": "d",
        "onetID": "1", "networkID": 2, "tsID": 3, "serviceID": 4, "freq": 474.5,
        "startTime": "20260101200000", "endTime": "20260101220000",
        "historyUrl": [{"hd": "http://h/hd.m3u8"}, {"sd": "rtsp://h/sd"}],
        "historyUrlQueue": [{"hd": "http://h/p20260101210000.mp4|http://h/p20260101200000.mp4"}, {"sd": ""}],
        "channelName": "CCTV-6"})"));
    ASSERT_TRUE(epg);
    EXPECT_EQ(epg->programID, "77");
    // The fraction is cut towards zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(epg->rank, -3);
    EXPECT_EQ(epg->onetID, 1);
    // Unlike the rank, the frequency keeps its fraction.
    EXPECT_EQ(epg->freq, Json(474.5));
    EXPECT_EQ(epg->startTime, "20260101200000");
    // Catch-up URLs are kept whatever their scheme.
    EXPECT_EQ(epg->historyUrl.size(), 2u);
    // The portal sent the 21:00 segment before the 20:00 one. The queue is put in time order by
    // the stamps in the URLs, so playback can simply follow the array.
    EXPECT_EQ(epg->dicmHistoryUrlQueue["hd"],
              Json::parse(R"(["http://h/p20260101200000.mp4", "http://h/p20260101210000.mp4"])"));
    // A resolution whose text is empty keeps its key with an empty array.
    EXPECT_EQ(epg->dicmHistoryUrlQueue["sd"], Json::array());
    EXPECT_EQ(epg->channelName, "CCTV-6");

    // The queue must be a list of objects. This text would be a usable segment name by itself, yet
    // it is ignored because it stands where the list belongs.
    auto noQueue = ZVLiveUtil::toEpg(Json::parse(R"({"programID": "1", "historyUrlQueue": "a20260101210000.mp4"})"));
    ASSERT_TRUE(noQueue);
    EXPECT_TRUE(noQueue->dicmHistoryUrlQueue.empty());
    EXPECT_TRUE(noQueue->historyUrl.empty());
}

TEST_F(LiveModelsTest, SegmentListOrderAndFilters) {
    // A segment's time is the 14 digits directly before its ".mp4" ending; what comes before them
    // may differ freely.
    const std::string ten = "http://h/seg20260101100000.mp4";
    const std::string nine = "http://h/seg20260101090000.mp4";
    const std::string nineLater = "http://h/other20260101090000.mp4";
    const std::string upper = "http://h/seg20260101093000.MP4";
    struct Case {
        const char* name;
        Json input;
        std::vector<std::string> expected;
    };
    // A part needs at least 19 characters: a 14-digit stamp and ".mp4" make 18, so one more must
    // precede them. Of two parts with the same stamp the later replaces the earlier, as nineLater
    // does with nine. "abc.mp4xxx..." is long enough but has just three characters before the
    // ending.
    const std::vector<Case> cases = {
        {"ordered by stamp", ten + "|" + nine, {nine, ten}},
        {"the later part of one stamp wins", nine + "|" + ten + "|" + nineLater, {nineLater, ten}},
        {"upper-case ending", ten + "|" + upper, {upper, ten}},
        {"18 characters are too short", Json("20260101100000.mp4|x20260101090000.mp4"), {"x20260101090000.mp4"}},
        {"no ending, or too little before it", Json("http://h/seg20260101100000.ts|abc.mp4xxxxxxxxxxxxxxxxx"), {}},
        {"empty parts", "||" + ten + "|", {ten}},
        {"empty text", Json(""), {}},
        {"not a text", Json(20260101), {}},
        {"null", Json(nullptr), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZVLiveUtil::getHistoryUrlQueueListWithFullUrl(c.input), c.expected);
    }
}

TEST_F(LiveModelsTest, OtherOperationObjects) {
    // A description is indented by four blanks unless it already starts with one. An empty, absent
    // or non-text description gives an empty string, which is not indented.
    auto site = [](const char* json) { return ZVLiveUtil::toLiveSite(Json::parse(json))->desc; };
    EXPECT_EQ(site(R"({"siteId": "1", "desc": "hello"})"), "    hello");
    EXPECT_EQ(site(R"({"siteId": "1", "desc": " hello"})"), " hello");
    EXPECT_EQ(site(R"({"siteId": "1", "desc": ""})"), "");
    EXPECT_EQ(site(R"({"siteId": "1", "desc": 5})"), "");
    EXPECT_EQ(site(R"({"siteId": "1"})"), "");

    // Text fields take only non-empty strings.
    auto column = ZVLiveUtil::toLiveColumn(Json::parse(R"({"columnId": 3, "columnName": "", "columnDes": "d"})"));
    // The number 3 is not accepted as a column id, whereas channelID and categoryID do take
    // numbers.
    EXPECT_FALSE(column->columnId);
    EXPECT_FALSE(column->columnName);
    EXPECT_EQ(column->columnDes, "d");

    auto status = ZVLiveUtil::toLiveStatus(Json::parse(R"({"channelID": 5, "status": "1"})"));
    EXPECT_EQ(status->channelID, "5");
    EXPECT_EQ(status->status, "1");

    // Of the four entries, the empty object and the text are dropped. The rest close up in their
    // order, so c2 is at index 1.
    auto group = ZVLiveUtil::toLiveNetSearchChannel(Json::parse(R"({"categoryID": 4, "categoryName": "Web",
        "datas": [{"channelId": "c1", "channelUrl": "http://c1"}, {}, "x", {"channelId": "c2"}]})"));
    ASSERT_TRUE(group->category);
    EXPECT_EQ(group->category->categoryID, "4");
    ASSERT_EQ(group->arrLiveNetInfo.size(), 2u);
    EXPECT_FALSE(group->arrLiveNetInfo[0]->isLocalChannel);
    EXPECT_EQ(group->arrLiveNetInfo[1]->channelId, "c2");

    auto local =
        ZVLiveUtil::toLiveLocalSearchChannel(Json::parse(R"({"locationId": "L", "datas": [{"channelId": "c"}]})"));
    EXPECT_EQ(local->location->locationId, "L");
    ASSERT_EQ(local->arrLiveNetInfo.size(), 1u);
    // The entry itself says nothing about being local; the converter called for the group decides
    // the flag.
    EXPECT_TRUE(local->arrLiveNetInfo[0]->isLocalChannel);

    // A list of the wrong kind leaves the sites empty, but the location is still read.
    auto sites = ZVLiveUtil::toLiveSearchSite(Json::parse(R"({"locationName": "Here", "datas": "none"})"));
    EXPECT_EQ(sites->liveLocation->locationName, "Here");
    EXPECT_TRUE(sites->arrLiveSite.empty());

    // The content arrives percent-encoded as UTF-8 and is decoded. A release time that cannot be
    // read is kept as received, and only the age text derived from it is empty.
    auto comment = ZVLiveUtil::toComment(Json::parse(R"({"commentID": "c", "content": "%E4%BD%A0%E5%A5%BD%20ok",
        "releaseTime": "garbage"})"));
    EXPECT_EQ(comment->content, "你好 ok");
    EXPECT_EQ(comment->releaseTime, "garbage");
    EXPECT_EQ(comment->commentTimeText, "");
}

TEST_F(LiveModelsTest, CommentAgeTakesTheLargestCalendarUnit) {
    // 2026-03-15 12:00:00 in Shanghai.
    const double now = core::dates::fromComponents(2026, 3, 15, 12, 0, 0);
    // The age is computed against the fixed time above and not the real clock, so the results do
    // not change from day to day.
    struct Case {
        const char* release;
        const char* expected;
    };
    // Units count only when complete. 20250315120001 is one second short of a year, so it gives 11
    // months. 20260215120001 is one second short of a month, and with February's 28 days that
    // leaves 27 whole days. A release equal to or later than now, or a stamp with too few digits,
    // gives an empty text.
    const std::vector<Case> cases = {
        {"20250313120000", "发表于1年前"},
        {"20250315120001", "发表于11月前"},
        {"20251215120000", "发表于3月前"},
        {"20260215120001", "发表于27天前"},
        {"20260310120000", "发表于5天前"},
        {"20260314120001", "发表于23小时前"},
        {"20260315115000", "发表于10分前"},
        {"20260315115930", "发表于30秒前"},
        {"20260315120000", ""},
        {"20260316120000", ""},
        {"2026031512", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        EXPECT_EQ(ZVLiveUtil::commentTimeText(c.release, now), c.expected);
    }
}

// Search and the box link call the converters outside the service's guard:
// no value of any kind may make them throw.
TEST_F(LiveModelsTest, ConvertersTakeAnyValueUnderAnyKey) {
    // Keys from different converters are mixed on purpose: each object goes through the converters
    // below, including those that do not read the key.
    const std::vector<const char*> keys = {
        "channelID", "channelName", "channelUrl",      "timeshiftUrl", "imageUrl",   "onetID",       "freq",
        "rank",      "Rank",        "channelType",     "adIds",        "hdFlag",     "charges",      "liveRealImg",
        "programID", "historyUrl",  "historyUrlQueue", "startTime",    "categoryID", "categoryName", "datas",
        "desc",      "content",     "releaseTime",     "status"};
    // Includes lists whose entries hold values of the wrong kind, a segment text with empty parts
    // and nothing before its endings, and numbers at the limits. 1e300 does not fit a long long,
    // and converting such a double directly would be undefined behaviour.
    const std::vector<Json> values = {nullptr,
                                      true,
                                      1,
                                      -1.5,
                                      "",
                                      "x",
                                      Json::array(),
                                      Json::array({1}),
                                      Json::object(),
                                      Json{{"a", 1}},
                                      Json::parse(R"([{"a": [1]}, {"b": null}, {"c": {"d": 1}}])"),
                                      Json::parse(R"([{"a": "|||.mp4.MP4"}])"),
                                      1e300,
                                      -9223372036854775807LL};
    beDevice("pad");
    // The ratings are unusable too, a text that is no number and a null, so the logo rule has to
    // cope with bad preferences as well as bad replies.
    core::Preferences::shared().setDictionary("supported_resolution", {{"a", "x"}, {"b", nullptr}});
    for (const char* key : keys) {
        for (const Json& value : values) {
            // Names the key and value in a failure message, since one assertion serves the whole
            // grid.
            SCOPED_TRACE(std::string(key) + " = " + value.dump());
            Json object{{"channelID", "1"}, {key, value}};
            // The results are ignored; what counts is that no call throws, whatever model or null
            // it gives.
            EXPECT_NO_THROW({
                ZVLiveUtil::toLiveInfoCoke(object);
                ZVLiveUtil::toLiveInfo(object);
                ZVLiveUtil::toLiveCategory(object);
                ZVLiveUtil::toCurrentEpg(object);
                ZVLiveUtil::toEpg(object);
                ZVLiveUtil::toLiveSite(object);
                ZVLiveUtil::toLiveNetSearchChannel(object);
                ZVLiveUtil::toLiveLocalSearchChannel(object);
                ZVLiveUtil::toLiveSearchSite(object);
                ZVLiveUtil::toComment(object);
                ZVLiveUtil::getHistoryUrlQueueListWithFullUrl(value);
            });
        }
    }
}

}  // namespace
