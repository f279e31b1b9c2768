/*
 * Checks how portal advert objects and advert-server creatives turn into ZVAdvertisement records.
 * The tests parse literal JSON, run one or both converters on it and compare the resulting fields,
 * so they need no network and share no state. Tables hold the cases where the index, the id or the
 * address is derived instead of copied.
 */
#include "model/ZVAdvertisement.h"
#include "platform/core/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(ZVAdvertisementTest, PortalAdvertFieldsAndTheCarouselIndex) {
    auto ad = ZVAdvertisement::toAdvertisement(core::Json::parse(R"({
        "id": "ad-1", "title": "春节特惠", "type": "1", "index": "3", "contentType": "image",
        "description": "d", "showUrl": "http://s/p.jpg", "targetUrl": "http://t/?x=1",
        "duration": 4.5, "canSkipGuest": "1", "canSkipMember": true})"));
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->adID, "ad-1");
    EXPECT_EQ(ad->adTitle, "春节特惠");
    EXPECT_EQ(ad->adType, "1");
    EXPECT_EQ(ad->adIndex, 3);
    EXPECT_EQ(ad->adContentType, "image");
    EXPECT_EQ(ad->adDescription, "d");
    EXPECT_EQ(ad->adShowUrl, "http://s/p.jpg");
    EXPECT_EQ(ad->adTargetUrl, "http://t/?x=1");
    EXPECT_DOUBLE_EQ(ad->adDuration, 4.5);
    EXPECT_TRUE(ad->adCanSkipByGuest);
    EXPECT_TRUE(ad->adCanSkipByMember);

    // The index is kept only when the type reads as "1": type "2" with index 3 gives -1, while the
    // number 1 with index 7 keeps the 7. A carousel advert without an index gets 0, not -1.
    struct Case {
        const char* json;
        std::string type;
        long long index;
    } cases[] = {
        {R"({"type": "2", "index": 3})", "2", -1},
        {R"({"type": 1, "index": 7})", "1", 7},  // a number type still counts as "1"
        {R"({"type": "6"})", "6", -1},
        {R"({"type": "1"})", "1", 0},
    };
    for (const auto& c : cases) {
        auto a = ZVAdvertisement::toAdvertisement(core::Json::parse(c.json));
        ASSERT_TRUE(a) << c.json;
        EXPECT_EQ(a->adType, c.type) << c.json;
        EXPECT_EQ(a->adIndex, c.index) << c.json;
        EXPECT_FALSE(a->adCanSkipByGuest) << c.json;
    }
}

TEST(ZVAdvertisementTest, OnlyNonEmptyObjectsConvert) {
    // A list is refused even when it holds an advert object, so a caller has to pass the elements
    // one by one and expect nullptr from either converter.
    for (const char* json : {"null", "{}", "[]", "[{\"id\": 1}]", "\"ad\"", "12"}) {
        auto value = core::Json::parse(json);
        EXPECT_EQ(ZVAdvertisement::toAdvertisement(value), nullptr) << json;
        EXPECT_EQ(ZVAdvertisement::toAdvertisementNew(value, "http://c"), nullptr) << json;
    }
}

TEST(ZVAdvertisementTest, MembersOfUnexpectedKindsReadAsEmpty) {
    auto ad = ZVAdvertisement::toAdvertisement(
        core::Json::parse(R"({"id": {"x": 1}, "title": [1], "type": null, "duration": "abc", "canSkipGuest": {}})"));
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->adID, "");
    EXPECT_EQ(ad->adTitle, "");
    // A null type does not count as carousel, so the index becomes -1 and not the default 0.
    EXPECT_EQ(ad->adIndex, -1);
    EXPECT_EQ(ad->adDuration, 0);
    EXPECT_FALSE(ad->adCanSkipByGuest);
}

TEST(ZVAdvertisementTest, AdvertServerCreative) {
    struct Case {
        const char* json;
        const char* base;
        std::string id, showUrl;
    } cases[] = {
        {R"({"adId": 7, "creativeUrl": "a/b.jpg"})", "http://cdn/c", "7.000000", "http://cdn/c/a/b.jpg"},
        {R"({"adId": "12", "creativeUrl": "x.mp4"})", "http://cdn/", "12.000000", "http://cdn//x.mp4"},
        {R"({"adId": 1.5})", "http://cdn", "1.500000", "http://cdn/"},
        {R"({"content": "no id"})", "", "0.000000", "/"},
    };
    for (const auto& c : cases) {
        auto ad = ZVAdvertisement::toAdvertisementNew(core::Json::parse(c.json), c.base);
        ASSERT_TRUE(ad) << c.json;
        EXPECT_EQ(ad->adID, c.id) << c.json;
        EXPECT_EQ(ad->adShowUrl, c.showUrl) << c.json;
        EXPECT_EQ(ad->adType, "") << "set by the caller";
        // Unlike a portal adverts' non-carousel kinds, a creative keeps the default index 0.
        EXPECT_EQ(ad->adIndex, 0);
    }
    auto ad = ZVAdvertisement::toAdvertisementNew(
        core::Json::parse(R"({"adId": 3, "content": "广告", "gotoUrl": "http://go", "duration": 15})"), "http://c");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->adTitle, "广告");
    EXPECT_EQ(ad->adTargetUrl, "http://go");
    EXPECT_DOUBLE_EQ(ad->adDuration, 15);
    EXPECT_FALSE(ad->adCanSkipByGuest || ad->adCanSkipByMember);
}

}  // namespace
