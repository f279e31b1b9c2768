/*
 * Exercises the boot advert functions of the store against the database held by the test fixture.
 * Each test saves complete records built by one helper, then judges the save by what the list, the
 * download check or a raw select gives back. A save is keyed by the advert's id, its version
 * decides whether the picture has to be fetched again, and a stored picture path is rebuilt for
 * the current caches folder when it is read.
 */
#include <gtest/gtest.h>

#include "platform/core/Dates.h"
#include "platform/core/FileLocations.h"
#include "store/ZVDBUtil+BootAd.h"
#include "store/testing/StoreTestFixture.h"

namespace {

// The quotes and ampersand in the target address and the Chinese description would come back
// damaged if a value were spliced into the SQL text instead of being bound.
ZVBootAdInfoPtr advert(const std::string& id, const std::string& version, const std::string& localImage = "") {
    auto a = std::make_shared<ZVBootAdInfo>();
    a->adId = id;
    a->version = version;
    a->imageUrl = "http://portal/ad/" + id + ".jpg";
    a->type = 2;
    a->duration = 5;
    a->targetUrl = "http://target/?a=1&b='2'";
    a->startDate = "20260101000000";
    a->endDate = "20261231235959";
    a->description = "开机广告";
    a->resolution = "640*1136";
    a->localAdImageUrl = localImage;
    a->locationid = "0571";
    return a;
}

class BootAdTest : public StoreTest {
protected:
    // Version stamps such as 20260101120000 name no time zone, so the zone is pinned to keep the
    // tests independent of the machine they run on.
    void SetUp() override {
        StoreTest::SetUp();
        core::dates::setDeviceTimeZone("Asia/Shanghai");
    }
};

TEST_F(BootAdTest, SavingAnAdvertAgainLeavesOneRowWithTheNewValues) {
    ASSERT_TRUE(ZVDBUtil_BootAd::saveBootAdInfo(*dbu_, advert("ad1", "20260101000000")));
    auto second = advert("ad1", "20260202000000");
    second->duration = 8;
    second->description = "新的";
    ASSERT_TRUE(ZVDBUtil_BootAd::saveBootAdInfo(*dbu_, second));
    // Saved after ad1 was replaced, so ad1 is listed first even if replacing a row moves it to the
    // end of the table.
    ASSERT_TRUE(ZVDBUtil_BootAd::saveBootAdInfo(*dbu_, advert("ad2", "20260101000000")));

    auto list = ZVDBUtil_BootAd::queryBootAdInfoList(*dbu_);
    ASSERT_EQ(list.size(), 2u);
    const auto& a = *list[0];
    EXPECT_EQ(a.adId, "ad1");
    EXPECT_EQ(a.version, "20260202000000");
    EXPECT_EQ(a.duration, 8);
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(a.description, "新的");
    EXPECT_EQ(a.targetUrl, "http://target/?a=1&b='2'");
    EXPECT_EQ(a.resolution, "640*1136");
    EXPECT_EQ(a.locationid, "0571");
    // A 2 stored as text could also read back as 2, so the storage class itself is checked.
    EXPECT_EQ(rows("select typeof(type) as t from 'table_boot_ad'")[0]["t"], "integer");

    EXPECT_TRUE(ZVDBUtil_BootAd::deleteBootAdRecord(*dbu_, "ad1"));
    EXPECT_EQ(ZVDBUtil_BootAd::queryBootAdInfoList(*dbu_).size(), 1u);
    // Without the table every later statement fails: delete and save report false, while the list
    // query can only show the failure as an empty list.
    dbu_->withDb([](db::Database& d) { d.execute("drop table 'table_boot_ad'"); });
    EXPECT_FALSE(ZVDBUtil_BootAd::deleteBootAdRecord(*dbu_, "ad2"));
    EXPECT_FALSE(ZVDBUtil_BootAd::saveBootAdInfo(*dbu_, advert("ad3", "20260101000000")));
    EXPECT_TRUE(ZVDBUtil_BootAd::queryBootAdInfoList(*dbu_).empty());
}

TEST_F(BootAdTest, AnAdvertNeedsDownloadingWhenNewOrNewerThanTheStoredOne) {
    ASSERT_TRUE(ZVDBUtil_BootAd::saveBootAdInfo(*dbu_, advert("ad1", "20260101120000")));
    // An unreadable version is stored as it is. Later the same text counts as unchanged, and a
    // different one asks for a download because the two cannot be ordered.
    ASSERT_TRUE(ZVDBUtil_BootAd::saveBootAdInfo(*dbu_, advert("bad", "not a time")));
    struct Case {
        const char* id;
        const char* version;
        bool need;
    } cases[] = {
        {"ad1", "20260101120000", false},   // same
        {"ad1", "20260101120001", true},    // one second later
        {"ad1", "20260101115959", false},   // older
        {"other", "20200101000000", true},  // not stored
        {"ad1", "garbage", true},           // cannot be ordered: fetch again
        {"bad", "not a time", false},       // nothing changed
        {"bad", "20260101120000", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVDBUtil_BootAd::queryBootAdNeedDownload(*dbu_, advert(c.id, c.version)), c.need)
            << c.id << " " << c.version;
    }
}

TEST_F(BootAdTest, StoredPicturePathsMoveIntoTheCurrentCachesFolder) {
    const std::string caches = core::files::caches();
    struct Case {
        const char* stored;
        std::string listed;
    } cases[] = {
        {"/var/mobile/Applications/OLD-UUID/Library/Caches/image/abc123.jpg", caches + "/image/abc123.jpg"},
        {"/old/Caches/image/sub/x.png", caches + "/image/sub/x.png"},
        {"/old/Caches/pictures/x.png", ""},      // not in the picture cache
        {"", ""},                                // not downloaded yet
        {"/old/image/../../../etc/passwd", ""},  // would lead out of the cache
    };
    // Each case gets an id of its own, ad0 to ad4, since a repeated id would replace the row
    // before it.
    int i = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(
            ZVDBUtil_BootAd::saveBootAdInfo(*dbu_, advert("ad" + std::to_string(i++), "20260101000000", c.stored)));
    }
    auto list = ZVDBUtil_BootAd::queryBootAdInfoList(*dbu_);
    // A path that is refused blanks only the field and the advert stays listed, so all five rows
    // come back in the order saved and k can index both sequences.
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k]->localAdImageUrl, cases[k].listed) << cases[k].stored;
}

}  // namespace
