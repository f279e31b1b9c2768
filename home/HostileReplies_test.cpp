// Every converter of the home, advert, search, push and boot-picture replies
// on hostile values: wrong kinds everywhere, nulls, deep nesting, long lists
// and huge strings. None may throw or give a result of the wrong kind.
#include <gtest/gtest.h>

#include "home/ZVAdvertiseUtil.h"
#include "home/ZVApnsUtil.h"
#include "home/ZVBootAdUtil.h"
#include "home/ZVRecommendUtil.h"
#include "home/ZVSearchUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"

namespace {

using core::Json;

Json deep(int depth) {
    Json v = "leaf";
    // Each turn puts the value so far in a list under "imageUrl": depth 2 gives {"imageUrl":
    // [{"imageUrl": ["leaf"]}]}, so depth 200 nests 400 containers.
    for (int i = 0; i < depth; ++i) v = Json{{"imageUrl", Json::array({v})}};
    return v;
}

std::vector<std::pair<std::string, Json>> hostileValues() {
    const std::string huge(1 << 20, 'x');
    Json longList = Json::array();
    // The entries are well formed, so the strain is the length alone.
    for (int i = 0; i < 10000; ++i) longList.push_back(Json{{"programId", std::to_string(i)}, {"imageUrl", "u"}});
    Json wrongKinds = Json::object();
    for (const char* key :
         {"programId",  "programName",   "imageUrl", "programs", "id",      "serviceSort",  "serviceURL",     "index",
          "keyword",    "times",         "rootType", "subId",    "counts",  "channelID",    "startTime",      "endTime",
          "historyUrl", "noticeContent", "levelId",  "showNum",  "adList",  "creativeType", "advertisements", "type",
          "content",    "adId",          "duration", "version",  "picType", "closeDuration"}) {
        // A converter that wants a text, a number or an object under one of these keys finds a
        // list instead, and one that walks the list meets five kinds of element.
        wrongKinds[key] = Json::array({nullptr, Json::object(), 1.5e308, -1, true});
    }
    // The names label failures. In "huge numbers", showNum 9.9e18 lies just above the largest long
    // long, about 9.22e18, where an unchecked cast would be undefined.
    return {
        {"null", nullptr},
        {"number", 3},
        {"text", "text"},
        {"empty object", Json::object()},
        {"empty list", Json::array()},
        {"wrong kinds", wrongKinds},
        {"nulls", Json{{"programId", nullptr}, {"imageUrl", nullptr}, {"type", nullptr}, {"adList", nullptr}}},
        {"deep", deep(200)},
        {"long list", Json{{"welcomeList", longList}, {"programs", longList}, {"adList", longList}}},
        {"huge strings", Json{{"programId", huge},
                              {"imageUrl", huge},
                              {"keyword", huge},
                              {"startTime", huge},
                              {"noticeContent", huge},
                              {"type", huge},
                              {"adId", huge}}},
        {"huge numbers", Json{{"times", 1e300},
                              {"counts", -1e300},
                              {"type", 1e300},
                              {"showNum", 9.9e18},
                              {"duration", 1e308},
                              {"adId", -1e308}}},
    };
}

TEST(HostileReplies, ConvertersNeverThrow) {
    core::files::setHome(core::files::makeTempDir("home-hostile"));
    core::Preferences::shared().resetForTests();
    for (const auto& [name, value] : hostileValues()) {
        // Feeds one value to the converters of all five services, whatever reply each expects.
        // Where a result is dropped, the test is only that the call returns.
        auto all = [&](const Json& v) {
            (void)ZVRecommendUtil::toRecommendVodItem(v);
            (void)ZVRecommendUtil::toRecommendVodItemEx(v);
            (void)ZVRecommendUtil::toRecommendList(v);
            (void)ZVRecommendUtil::toRecommendService(v);
            (void)ZVRecommendUtil::toRecommendLiveItem(v);
            (void)ZVSearchUtil::toKeyword(v);
            (void)ZVSearchUtil::toSearchCategory(v);
            (void)ZVSearchUtil::toSearchChannelInfo(v);
            (void)ZVSearchUtil::toSearchLiveDetail(v);
            (void)ZVAdvertiseUtil::toNoticeInfo(v);
            (void)ZVAdvertiseUtil::advertsOfListReply(v, "http://c");
            const Json startUp = ZVAdvertiseUtil::startUpResult(v, "http://c");
            EXPECT_TRUE(startUp.is_object()) << name;
            // The list may be missing, and operator[] on a const Json needs an existing key, so
            // contains must come first.
            if (startUp.contains("adListNew")) {
                EXPECT_TRUE(startUp["adListNew"].is_array()) << name;
            }
            // Four kinds must come back even for null or a bare number.
            EXPECT_EQ(ZVAdvertiseUtil::kindsOfPortalReply(v).size(), 4u) << name;
            (void)ZVAdvertiseUtil::noticesOfReply(v);
            // No result is a valid outcome; a result must have its type within 1 to 6, so a "type"
            // of 1e300 may not leak through.
            if (auto r = ZVApnsUtil::toresourceUtil(v)) {
                EXPECT_TRUE(r->resourceType >= 1 && r->resourceType <= 6);
            }
            (void)ZVBootAdUtil::toBootAdInfo(v);
        };
        // An exception fails this value by name and the loop goes on to the next.
        EXPECT_NO_THROW(all(value)) << name;
        // Members of an object are fed in again as whole replies, one level down: "long list" thus
        // also arrives as a bare list and "huge strings" as a bare text of 1048576 characters.
        if (!value.is_object()) continue;
        for (auto it = value.begin(); it != value.end(); ++it) {
            EXPECT_NO_THROW(all(it.value())) << name;
        }
    }
    // A long list converts whole.
    Json list = Json::array();
    // The loop above drops what toRecommendList returns, so the count is checked here, where a
    // silent cap or a skipped entry would show.
    for (int i = 0; i < 10000; ++i) list.push_back(Json{{"programId", std::to_string(i)}, {"imageUrl", "u"}});
    auto column = ZVRecommendUtil::toRecommendList(Json{{"id", "c"}, {"programs", list}});
    // Stops the test on an empty result, before the next line dereferences it.
    ASSERT_TRUE(column);
    EXPECT_EQ(column->arrRecommendList.size(), 10000u);
    // Leaves no preferences from these replies to later tests in the same process.
    core::Preferences::shared().clear();
}

}  // namespace
