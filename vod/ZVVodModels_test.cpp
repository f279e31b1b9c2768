// The VOD models and the reading of portal records into them.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "vod/ZVVodUtil.h"

namespace {

using core::Json;

// Gives each test a fresh home directory, reset preferences and, at the end, default device facts.
// A test that poses as a tablet or stores resolution ranks would otherwise change which poster a
// later test gets.
class VodModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::files::setHome(core::files::makeTempDir("vod-models"));
        core::Preferences::shared().resetForTests();
    }
    void TearDown() override {
        core::resetDevice();
        core::Preferences::shared().resetForTests();
    }
    // Starts from default facts and changes the idiom alone. The switch counts from the next
    // mapping call on, because the image choice asks for the device while it maps.
    static void beDevice(const char* idiom) {
        core::DeviceFacts facts;
        facts.idiom = idiom;
        core::setDevice(facts);
    }
};

TEST_F(VodModelsTest, FreshRecords) {
    ZVVodItem item;
    // One URL map is written and the other two are then looked at, which shows that the three
    // start as separate empty objects and not as one shared value or as null.
    item.movieUrl["1"] = "http://m/1";
    EXPECT_TRUE(item.downloadUrl.is_object() && item.downloadUrl.empty());
    EXPECT_TRUE(item.previewUrl.is_object() && item.previewUrl.empty());
    EXPECT_FALSE(item.programItemID);
    EXPECT_FALSE(item.isFromGW);

    ZVVodColumn column;
    EXPECT_TRUE(column.dictSubItem.empty());
    EXPECT_FALSE(column.parentColumnID);

    ZVVodUpdateItem update;
    update.programId = "123";
    update.totalEpisodes = 10;
    update.updatedEpisodes = 2;
    // The expected text contains the object's own address, so it has to be formatted at run time,
    // with the same "%p" conversion that description() uses.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&update));
    EXPECT_EQ(update.description(),
              std::string("<ZVVodUpdateItem: ") + address + ", ID: 123, totalEpisodes: 10, updateEpisodes: 2>");
}

// Text fields keep the portal's text; numbers come as their text; null,
// objects and arrays count as absent. Number fields read text and numbers
// alike and take 0 for anything else.
TEST_F(VodModelsTest, ProgrammeFieldKinds) {
    // One portal record and what toVodInfo must make of it. A field that the record leaves out
    // expects nullopt, 0 or an empty list.
    struct Case {
        const char* name;
        const char* record;
        std::optional<std::string> programID;
        std::optional<std::string> assetID;
        long long hdFlag;
        long long watchTimes;
        double rank;
        long long charges;
        std::vector<std::string> labels;
    };
    // The rank is read as a float and then widened, so the expected value is 8.1f as a double,
    // about 8.1000004; a plain 8.1 would fail the comparison. A count of 42.9 is cut to 42. The
    // number 2 under "charges" gives 0, since that field is read from text only, and an empty
    // label text gives one empty label.
    const std::vector<Case> cases = {
        {"texts",
         R"({"programID": "p1", "assertID": "a1", "hdFlag": "1", "peopleCount": "42", "rank": "8.1",
                      "charges": "2", "programLabels": "a,b"})",
         "p1",
         "a1",
         1,
         42,
         static_cast<double>(8.1f),
         2,
         {"a", "b"}},
        {"numbers",
         R"({"programID": 7, "assertID": 8, "hdFlag": 1, "peopleCount": 42.9, "rank": 8.1,
                        "charges": 2, "programLabels": 5})",
         "7",
         "8",
         1,
         42,
         static_cast<double>(8.1f),
         0,
         {}},
        {"nulls",
         R"({"programID": null, "assertID": null, "hdFlag": null, "peopleCount": null, "rank": null,
                      "charges": null, "programLabels": null})",
         std::nullopt,
         std::nullopt,
         0,
         0,
         0.0,
         0,
         {}},
        {"wrong kinds",
         R"({"programID": {"x": 1}, "assertID": [1], "hdFlag": [1], "peopleCount": {},
                            "rank": [], "charges": {}, "programLabels": ["a"]})",
         std::nullopt,
         std::nullopt,
         0,
         0,
         0.0,
         0,
         {}},
        {"missing", R"({"programName": "n"})", std::nullopt, std::nullopt, 0, 0, 0.0, 0, {}},
        {"empty texts",
         R"({"programID": "", "assertID": "", "charges": "", "programLabels": ""})",
         "",
         "",
         0,
         0,
         0.0,
         0,
         {""}},
        {"runs of commas",
         R"({"programLabels": "a,,b,"})",
         std::nullopt,
         std::nullopt,
         0,
         0,
         0.0,
         0,
         {"a", "", "b", ""}},
        {"gateway-looking keys",
         R"({"isFromGW": true, "gwServiceID": "s", "parentAssetID": "x"})",
         std::nullopt,
         std::nullopt,
         0,
         0,
         0.0,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = ZVVodUtil::toVodInfo(Json::parse(c.record));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->programID, c.programID);
        EXPECT_EQ(info->assetID, c.assetID);
        EXPECT_EQ(info->hdFlag, c.hdFlag);
        EXPECT_EQ(info->watchTimes, c.watchTimes);
        EXPECT_DOUBLE_EQ(info->rank, c.rank);
        EXPECT_EQ(info->charges, c.charges);
        EXPECT_EQ(info->arrProgramLabels, c.labels);
        // The last case puts these three keys into the record. The portal mapping takes none of
        // them over, so the gateway fields must keep their defaults whatever the portal sends.
        EXPECT_FALSE(info->isFromGW);
        EXPECT_FALSE(info->gwServiceID);
        EXPECT_FALSE(info->parentAssetID);
    }
}

// Every mapper answers these six inputs with a null pointer. "{}" is among them because a usable
// object needs at least one key, and the last input shows that an array is not unwrapped to its
// first element.
TEST_F(VodModelsTest, UnusableRecordsMapToNothing) {
    for (const char* record : {"null", "{}", "[]", "\"text\"", "3", "[{\"programID\": \"p\"}]"}) {
        SCOPED_TRACE(record);
        const Json json = Json::parse(record);
        EXPECT_FALSE(ZVVodUtil::toVodInfo(json));
        EXPECT_FALSE(ZVVodUtil::toVodItem(json));
        EXPECT_FALSE(ZVVodUtil::toVodColumn(json));
        EXPECT_FALSE(ZVVodUtil::toVodService(json));
        EXPECT_FALSE(ZVVodUtil::toVodCategory(json));
        EXPECT_FALSE(ZVVodUtil::toVodStatus(json));
        EXPECT_FALSE(ZVVodUtil::toVodColumnFilterList(json));
    }
}

// The portal's keys differ from the field names in places: "columnId" fills columnID,
// "movieAssertID" fills movieAssetID and "downLoadUrl" fills downloadUrl. A key tidied up in a
// mapper would make these checks fail.
TEST_F(VodModelsTest, OtherRecordsReadTheirSpelledKeys) {
    auto column = ZVVodUtil::toVodColumn(Json::parse(
        R"({"columnId": "c1", "columnName": "n", "columnDes": "d", "imageUrl": "http://i", "otherInfo": "o",
            "parentColumnID": "x", "dictSubItem": {"a": {}}})"));
    ASSERT_TRUE(column);
    EXPECT_EQ(column->columnID, "c1");
    EXPECT_EQ(column->imageUrl, "http://i");
    // The record does carry both keys, but toVodColumn reads neither, so the two fields stay as a
    // fresh column has them.
    EXPECT_FALSE(column->parentColumnID);
    EXPECT_TRUE(column->dictSubItem.empty());

    auto service = ZVVodUtil::toVodService(
        Json::parse(R"({"serviceId": "s", "serviceName": "n", "serviceURL": "http://u", "serviceSort": "12x",
                        "searchURL": "http://q"})"));
    ASSERT_TRUE(service);
    EXPECT_EQ(service->serviceID, "s");
    // "12x" is read up to the first character that is no digit, giving 12 rather than 0 or an
    // error.
    EXPECT_EQ(service->serviceSort, 12);
    EXPECT_EQ(service->searchURL, "http://q");

    auto category = ZVVodUtil::toVodCategory(Json::parse(R"({"categoryId": 3, "categoryName": "c", "count": 12})"));
    ASSERT_TRUE(category);
    // Identifiers and the count are text fields, so the numbers 3 and 12 arrive as "3" and "12".
    EXPECT_EQ(category->categoryID, "3");
    EXPECT_EQ(category->count, "12");

    auto item = ZVVodUtil::toVodItem(Json::parse(
        R"({"programItemID": "i1", "movieAssertID": "ma", "movieLength": "5400", "episodeID": 2,
            "movieUrl": [{"1": "http://a"}, {"2": "http://b"}, {"1": "http://c"}, "junk", {}],
            "downLoadUrl": [{"1": "http://d"}], "previewUrl": "http://not-a-list"})"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->programItemID, "i1");
    EXPECT_EQ(item->movieAssetID, "ma");
    EXPECT_EQ(item->movieLength, 5400);
    EXPECT_EQ(item->episodeID, "2");
    // Resolution 1 is listed twice and the later URL replaces the earlier one; "junk" and {} are
    // skipped. Further down, previewUrl is a plain text instead of a list, which leaves its map an
    // empty object.
    EXPECT_EQ(item->movieUrl, Json::parse(R"({"1": "http://c", "2": "http://b"})"));
    EXPECT_EQ(item->downloadUrl, Json::parse(R"({"1": "http://d"})"));
    EXPECT_TRUE(item->previewUrl.is_object() && item->previewUrl.empty());
    EXPECT_FALSE(item->isFromGW);

    auto filter = ZVVodUtil::toVodColumnFilterList(
        Json::parse(R"({"name": "年份", "list": [{"id": "1", "name": "2014"}, {"id": ""}, "x", {}, {"name": 5}]})"));
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->categoryName, "年份");
    // Of the five elements "x" and {} are dropped. The one with an empty id and the one with a
    // numeric name are kept, each without the value that could not be used.
    ASSERT_EQ(filter->arrVodCategory.size(), 3u);
    EXPECT_EQ(filter->arrVodCategory[0]->categoryID, "1");
    EXPECT_FALSE(filter->arrVodCategory[1]->categoryID);  // "" is no usable text
    EXPECT_FALSE(filter->arrVodCategory[2]->categoryName);
    EXPECT_TRUE(ZVVodUtil::toVodColumnFilterList(Json::parse(R"({"name": "n", "list": []})"))->arrVodCategory.empty());
}

// A tablet keeps the strictly highest bitrate, a phone the strictly lowest;
// the earliest wins among equals.
TEST_F(VodModelsTest, PosterChoiceByDevice) {
    // One image list with the URL expected on a tablet and on a phone; nullopt means that no
    // poster is chosen.
    struct Case {
        const char* name;
        Json ranks;  // null: no preference
        const char* list;
        std::optional<std::string> pad;
        std::optional<std::string> phone;
    };
    // Resolutions 2 and 3 tie at 2000, one written as text and the other as a number, so the tie
    // cases also prove that both spellings rank alike.
    const Json ranks{{"1", "800"}, {"2", "2000"}, {"3", 2000}};
    // In the first two cases the tablet takes whichever of the tied B and C comes first. Without
    // the preference each rank is 0 and the first entry wins on both devices. The unknown
    // resolution 9 ranks 0, which is below 2000, so the phone takes Z.
    const std::vector<Case> cases = {
        {"bitrates", ranks, R"([{"1": "A"}, {"2": "B"}, {"3": "C"}])", "B", "A"},
        {"reversed", ranks, R"([{"3": "C"}, {"2": "B"}, {"1": "A"}])", "C", "A"},
        {"no preference", nullptr, R"([{"1": "A"}, {"2": "B"}, {"3": "C"}])", "A", "A"},
        {"unknown resolution ranks 0", ranks, R"([{"2": "B"}, {"9": "Z"}])", "B", "Z"},
        {"one entry", ranks, R"([{"9": "Z"}])", "Z", "Z"},
        {"non-object entries skipped", ranks, R"([7, {"1": "A"}, {"2": "B"}])", "B", "A"},
        {"plain string", ranks, R"("http://poster")", std::nullopt, std::nullopt},
        {"empty list", ranks, R"([])", std::nullopt, std::nullopt},
        {"null", ranks, R"(null)", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key must be removed here, not just left alone: the ranks stored by the case before
        // would still be in force.
        if (c.ranks.is_null()) core::Preferences::shared().removeObjectForKey("supported_resolution");
        else core::Preferences::shared().setDictionary("supported_resolution", c.ranks);
        const Json programme{{"programID", "p"}, {"imageUrl", Json::parse(c.list)}};
        const Json item{{"programItemID", "i"}, {"posterUrl", Json::parse(c.list)}};
        // The device is set before mapping because the URL is fixed at that moment; changing the
        // idiom afterwards would not alter a model that already exists.
        beDevice("pad");
        EXPECT_EQ(ZVVodUtil::toVodInfo(programme)->imageUrl, c.pad);
        EXPECT_EQ(ZVVodUtil::toVodItem(item)->posterUrl, c.pad);
        beDevice("phone");
        EXPECT_EQ(ZVVodUtil::toVodInfo(programme)->imageUrl, c.phone);
        EXPECT_EQ(ZVVodUtil::toVodItem(item)->posterUrl, c.phone);
    }
}

}  // namespace
