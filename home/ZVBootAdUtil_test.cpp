// Boot adverts against the fake portal, the real image loader and the real table.
#include "home/ZVBootAdUtil.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dates.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Image.h"
#include "store/ZVDBUtil+BootAd.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;
using zvtest::Answer;

// Nothing asynchronous moves here until a test says so: global work is held, and the main queue
// advances through settle or an explicit runUntilIdle. Calls that ask the portal directly, such as
// getBootAdInfoList, need no settling. The time that decides validity is the portal's answer to
// getServerTime or the text a test passes in.
class BootAdUtilTest : public ::testing::Test {
protected:
    // The environment has to come first because portal() dereferences it. The shared table, image
    // loader and advert instances are then reset so that a test does not start with those of the
    // one before, and the fixed time zone keeps the results independent of the machine's own.
    void SetUp() override {
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ZVDBUtil::resetSharedSingleton();
        ZVImageUtil::resetForTests();
        ZVBootAdUtil::resetSharedSingleton();
        // From here on queued global work waits for runHeldGlobalWork, which lets a test look at
        // the state between two steps of a refresh.
        core::dispatch::setHoldGlobalWork(true);
        png_ = ui::Image::solid(4, 4, ui::Pixel{10, 200, 30, 255})->pngData();
        portal().serveHttp("/boot/a.png", Answer::http(200, png_, "image/png"));
        portal().serveHttp("/boot/b.png", Answer::http(200, png_, "image/png"));
        // This body comes with status 200 but does not decode, while the next address answers 404;
        // together they cover a download that succeeds without an image and one that fails
        // outright.
        portal().serveHttp("/boot/bad.png", Answer::http(200, "no image", "image/png"));
        portal().serveHttp("/boot/gone.png", Answer::http(404, "", "text/plain"));
        // Noon on 1 June 2026 lies inside the validity year that picture() writes, so portal
        // adverts count as current by default.
        serverTime("20260601120000");
    }
    // Work a test left behind is run while the portal and the shared instances still exist. The
    // environment goes last for the same reason; destroying it earlier would leave portal() with a
    // null pointer.
    void TearDown() override {
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::runHeldGlobalWork();
        ZVBootAdUtil::resetSharedSingleton();
        ZVImageUtil::resetForTests();
        ZVDBUtil::resetSharedSingleton();
        core::dates::resetDeviceTimeZone();
        env_.reset();
    }
    zvtest::FakePortal& portal() { return env_->portal(); }
    std::shared_ptr<ZVBootAdUtil> util() { return ZVBootAdUtil::sharedSingleton(); }
    ZVDBUtil& db() { return *ZVDBUtil::sharedSingleton(); }
    void serverTime(const std::string& t) { portal().answer("getServerTime", Answer::ok(Json({{"serverTime", t}}))); }
    // Relies on address() ending in a slash: the result has to match the served path
    // "/boot/a.png".
    std::string url(const std::string& name) { return portal().address() + "boot/" + name; }

    // A record with the portal's own key names. picType is text and duration a number, so the
    // conversion meets both forms; the version is the value a test raises to make a stored advert
    // outdated.
    Json picture(const std::string& id, const std::string& image, const std::string& version = "20260101000000",
                 const std::string& location = "0571") {
        return Json({{"adId", id},
                     {"version", version},
                     {"imageUrl", url(image)},
                     {"picType", "2"},
                     {"duration", 5},
                     {"targetUrl", "http://t/" + id},
                     {"startDate", "20260101000000"},
                     {"endDate", "20261231235959"},
                     {"description", "开机"},
                     {"resolution", "640*1136"},
                     {"locationid", location}});
    }
    // Puts a row straight into the table, bypassing the portal and the download. With withPicture
    // false the local path is left unset, which is the state evaluation treats as having no
    // picture.
    ZVBootAdInfoPtr stored(const std::string& id, const std::string& start, const std::string& end,
                           bool withPicture = true, const std::string& location = "0571") {
        auto info = std::make_shared<ZVBootAdInfo>();
        info->adId = id;
        info->version = "20260101000000";
        info->imageUrl = url("a.png");
        info->startDate = start;
        info->endDate = end;
        info->locationid = location;
        // The id is added to the address because these adverts share a.png; each asks for a cache
        // path under its own key, so removing one advert's picture need not take another's.
        if (withPicture) {
            // A picture really in the cache, so the table's re-rooting keeps it.
            info->localAdImageUrl = ZVImageUtil::cachePathForUrl(info->imageUrl + "#" + id);
            core::files::writeFileAtomic(info->localAdImageUrl, png_);
        }
        EXPECT_TRUE(ZVDBUtil_BootAd::saveBootAdInfo(db(), info));
        return info;
    }
    // Keeps the order of the table query. The tests compare whole vectors, so they check that
    // order as well as the members.
    std::vector<std::string> storedIds() {
        std::vector<std::string> out;
        for (const auto& a : ZVDBUtil_BootAd::queryBootAdInfoList(db())) out.push_back(a->adId);
        return out;
    }
    // Both nullopt and an empty list come out as an empty vector. Where the difference matters, a
    // test has to look at the optional itself.
    static std::vector<std::string> ids(const std::optional<std::vector<ZVBootAdInfoPtr>>& list) {
        std::vector<std::string> out;
        if (!list) return out;
        for (const auto& a : *list) out.push_back(a->adId);
        return out;
    }
    // Global work on a worker thread, as the global queue would run it, then the main queue.
    void settle() {
        // A refresh hops between the queues: portal on the global one, table on the main one, then
        // the pictures and their delivery. One round carries it one hop in each direction, and
        // joining the worker before the main queue runs keeps the order fixed. Four rounds bound
        // the loop, so a longer chain would need more.
        for (int round = 0; round < 4; ++round) {
            std::thread worker([] { core::dispatch::runHeldGlobalWork(); });
            worker.join();
            core::RunLoop::main().runUntilIdle();
        }
    }
    void refresh() {
        util()->downloadBootAdAndUpdateDataBase();
        settle();
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
    std::string png_;
};

// The number 5 in the array is no record and is dropped, leaving one advert of two entries. The
// text "2" arrives as the integer type 2, and the local path stays empty because fetching the list
// downloads nothing.
TEST_F(BootAdUtilTest, ConvertsThePortalList) {
    portal().answer("getBootPicture", Answer::ok(Json({{"pictures", Json::array({picture("1", "a.png"), 5})}})));
    auto list = util()->getBootAdInfoList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    const auto& a = *(*list)[0];
    EXPECT_EQ(a.adId, "1");
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(a.duration, 5);
    EXPECT_EQ(a.endDate, "20261231235959");
    EXPECT_EQ(a.locationid, "0571");
    EXPECT_EQ(a.localAdImageUrl, "");
    EXPECT_EQ(util()->arrBootAdInfo().size(), 1u);
    EXPECT_EQ(portal().lastRequest("getBootPicture")->parameters(), Json::object());

    // An empty array, a null, a reply without the member and a reply that is itself an array give
    // the caller the same nullopt. Only the refresh tells the empty array apart from the others.
    for (Answer answer : {Answer::ok(Json({{"pictures", Json::array()}})), Answer::ok(Json({{"pictures", nullptr}})),
                          Answer::ok(), Answer::reply(Json::array())}) {
        portal().answer("getBootPicture", answer);
        EXPECT_FALSE(util()->getBootAdInfoList());
    }
    // With the portal stopped the request fails in transport, the case in which the error argument
    // is filled.
    portal().stop();
    core::ErrorPtr error;
    EXPECT_FALSE(util()->getBootAdInfoList(&error));
    EXPECT_TRUE(error);
}

// Five rows around one instant, noon on 1 June. The end second still counts as valid, so 120000 is
// shown and 115959 is expired; a start of 120001 is kept but not yet shown.
TEST_F(BootAdUtilTest, EvaluationAtAServerTime) {
    stored("ends-now", "20260101000000", "20260601120000");
    stored("future", "20260601120001", "20261231000000");
    stored("no-picture", "20260101000000", "20261231000000", false);
    stored("expired", "20260101000000", "20260601115959");
    stored("bad-end", "20260101000000", "soon");

    // A server time that is no date touches nothing.
    for (std::optional<std::string> t :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("noon")}) {
        // The list is present but empty, unlike the nullopt of an empty table, and even the row
        // with the unreadable end date survives.
        auto shown = util()->getLocalBootAdInfoListWithServerTime(t);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->empty());
        EXPECT_EQ(storedIds().size(), 5u);
    }

    EXPECT_EQ(ids(util()->getLocalBootAdInfoListWithServerTime("20260601120000")),
              (std::vector<std::string>{"ends-now"}));
    // The rows without a picture, past their end or with an end that is no date are gone after one
    // evaluation; "future" stays although it was not returned.
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"ends-now", "future"}));
    // One second later the first has expired.
    EXPECT_EQ(ids(util()->getLocalBootAdInfoListWithServerTime("20260601120001")),
              (std::vector<std::string>{"future"}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"future"}));

    // Removing the last row turns the answer from a list into nullopt for the very same server
    // time.
    ZVDBUtil_BootAd::deleteBootAdRecord(db(), "future");
    EXPECT_FALSE(util()->getLocalBootAdInfoListWithServerTime("20260601120001")) << "an empty table";

    // The portal's server time.
    stored("valid", "20260101000000", "20261231000000");
    EXPECT_EQ(ids(util()->getLocalBootAdInfoList()), (std::vector<std::string>{"valid"}));
}

// The adverts of "there" and "nowhere" ended in January, long before the default server time. They
// survive only because the region filter is applied before the expiry check. The blank region of
// "nowhere" must not count as a match while no region is set.
TEST_F(BootAdUtilTest, RegionOnly) {
    stored("here", "20260101000000", "20261231000000", true, "0571");
    stored("there", "20260101000000", "20260101000001", true, "0100");
    stored("nowhere", "20260101000000", "20260101000001", true, "");
    // No region: nothing shown, nothing deleted.
    EXPECT_TRUE(ids(util()->getLocalBootAdInfoListForVersion4()).empty());
    EXPECT_EQ(storedIds().size(), 3u);

    core::Preferences::shared().setString("user_location_code", "0571");
    EXPECT_EQ(ids(util()->getLocalBootAdInfoListForVersion4()), (std::vector<std::string>{"here"}));
    EXPECT_EQ(storedIds().size(), 3u) << "the expired adverts of other regions stay";
}

// Adverts 1 and 2 share one address, so a finished download has to serve every advert waiting for
// it and not just the first.
TEST_F(BootAdUtilTest, RefreshDownloadsAndStoresEveryAdvertOfAPicture) {
    portal().answer(
        "getBootPicture",
        Answer::ok(Json({{"pictures", Json::array({picture("1", "a.png"), picture("2", "a.png"), picture("3", "b.png"),
                                                   picture("4", "bad.png"), picture("5", "gone.png")})}})));
    refresh();
    // Both adverts of the shared picture; none whose picture is no image or missing.
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"1", "2", "3"}));
    for (const auto& a : ZVDBUtil_BootAd::queryBootAdInfoList(db())) EXPECT_FALSE(a->localAdImageUrl.empty());

    // The same versions again: no download.
    portal().clearRecord();
    refresh();
    size_t pictureRequests = 0;
    // The count leaves out bad.png and gone.png: adverts 4 and 5 never got a row, so a repeated
    // attempt at them says nothing about the stored ones.
    for (const auto& r : portal().requests())
        if (r.binding == "http" && (r.path == "/boot/a.png" || r.path == "/boot/b.png")) ++pictureRequests;
    EXPECT_EQ(pictureRequests, 0u);

    // A later version of 3 downloads afresh and replaces the row once done; 1 and 2 leave the list.
    portal().answer("getBootPicture",
                    Answer::ok(Json({{"pictures", Json::array({picture("3", "b.png", "20260301000000")})}})));
    portal().clearRecord();
    refresh();
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"3"}));
    EXPECT_EQ(ZVDBUtil_BootAd::queryBootAdInfoList(db())[0]->version, "20260301000000");
    pictureRequests = 0;
    for (const auto& r : portal().requests())
        if (r.path == "/boot/b.png") ++pictureRequests;
    // b.png was fetched in the first refresh too. Exactly one new request shows that a later
    // version does not settle for the cached copy.
    EXPECT_EQ(pictureRequests, 1u);
}

// A refresh that learns nothing from the portal keeps the valid adverts; an
// empty list removes them.
TEST_F(BootAdUtilTest, RefreshWithoutAList) {
    struct Case {
        const char* name;
        Answer answer;
        bool kept;
    };
    // The expired row must go in all five cases; kept tells whether the valid one stays. Only the
    // last reply really holds a list.
    const Case cases[] = {
        {"SOAP fault", Answer::soapFault(), true},
        {"reply without pictures", Answer::ok(), true},
        {"pictures not a list", Answer::ok(Json({{"pictures", "x"}})), true},
        {"not JSON", Answer::rawReturn("<html>"), true},
        {"empty list", Answer::ok(Json({{"pictures", Json::array()}})), false},
    };
    for (const auto& c : cases) {
        // Both rows are written anew for each case. After a case that kept "valid" this saves the
        // same id again, and the comparison below also fails if that leaves two rows.
        stored("valid", "20260101000000", "20261231000000");
        stored("expired", "20260101000000", "20260101000000");
        portal().answer("getBootPicture", c.answer);
        refresh();
        EXPECT_EQ(storedIds(), c.kept ? std::vector<std::string>{"valid"} : std::vector<std::string>{}) << c.name;
    }
}

// Walks the refresh by hand instead of through settle, to see on which queue the server time is
// asked for. It has to be fetched with the list in the global block and carried over, since a
// request from the main queue would block the interface.
TEST_F(BootAdUtilTest, RegionRefreshNeverWaitsForThePortalOnTheMainQueue) {
    core::Preferences::shared().setString("user_location_code", "0571");
    stored("other", "20260101000000", "20261231000000", true, "0100");
    portal().answer("getBootPicture", Answer::ok(Json({{"pictures", Json::array({picture("1", "a.png")})}})));
    util()->downloadBootAdAndUpdateDataBaseForVersion4();
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(portal().requestCount(), 0u) << "nothing asked before the global work runs";
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 1u);
    std::thread worker([] { core::dispatch::runHeldGlobalWork(); });
    worker.join();
    EXPECT_EQ(portal().requestsFor("getServerTime").size(), 1u);
    // Clearing the record separates the worker's request from any the main queue might make next.
    portal().clearRecord();
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(portal().requestsFor("getServerTime").size(), 0u) << "the main queue asks the portal nothing";
    settle();
    // "other" belongs to region 0100 and is absent from the portal's list, yet a refresh for 0571
    // leaves it in place.
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"other", "1"}));
}

}  // namespace
