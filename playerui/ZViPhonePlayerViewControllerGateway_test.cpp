// The gateway roads of the panel's lists against the fake portal's gateway
// paths (the account, the programme list, the schedule) with the real parsers.
#include <gtest/gtest.h>

#include "foundation/ZVTimeUtil.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/ZVGWEpg.h"

using namespace zvplayeruitest;
using Screen = ZViPhonePlayerViewController;
using zvtest::Answer;

namespace {

// Sends the player screen's gateway loads to paths of the fake portal and checks what ends up in
// the screen's lists and gateway session. The fixture points the gateway addresses in the
// preferences at the portal and serves an account. The loading tests serve XML with times placed
// around today or now, start a load, and run pump() before they look at lists, flags and request
// counts. Others skip the network and post the screen's notifications themselves, naming a sender
// in "controller". The static helpers for addresses, bodies and day filtering are called directly.
std::string gwTime(double t) { return ZVTimeUtil::getDateFormateyyyyMMddHHmmss(t); }

}  // namespace

class PlayerGatewayTest : public PlayerScreenTest {
protected:
    void SetUp() override {
        PlayerScreenTest::SetUp();
        // A skip raised in the base set-up only returns from that function, so this one has to
        // stop by itself before it uses the portal.
        if (IsSkipped()) return;
        std::string base = portal().address();
        // The paths added below begin with a slash. With the base's own slash kept, requests would
        // go to "//a7/GetPrograms" and miss the served "/a7/GetPrograms".
        if (!base.empty() && base.back() == '/') base.pop_back();
        ZVPreferenceUtil::setGlobalKey("gw_vod_a7_server_url", base + "/a7");
        ZVPreferenceUtil::setGlobalKey("gw_epg_server_url", base + "/epg");
        ZVPreferenceUtil::setGlobalKey("gw_vod_m3_server_url", base + "/m3");
        ZVPreferenceUtil::setGlobalKey("gw_client_id", "cl");
        portal().serveHttp("/m3",
                           Answer::http(200, R"({"data": {"UserInfo": {"account": "acc", "customerGroup": "g"}}})",
                                        "application/json"));
        // Taken once from the run loop's clock, not the system's, so served times and expected
        // values within a test share one base.
        now = core::RunLoop::main().clock()->wall();
    }
    void serveXml(const std::string& path, const std::string& xml) {
        portal().serveHttp(path, Answer::http(200, xml, "text/xml; charset=utf-8"));
    }
    // The identifier doubles as the name, so names() can tell which served entry reached the list.
    // Times go through gwTime here but through gwFormatTimeString in event(), one form for each
    // service.
    std::string program(const std::string& id, double a, double b) {
        return "<program channelId=\"C1\" programId=\"" + id + "\" programName=\"" + id + "\" startDateTime=\"" +
               gwTime(a) + "\" endDateTime=\"" + gwTime(b) + "\" isTVAnyTime=\"1\"/>";
    }
    std::string event(const std::string& title, double a, double b) {
        return "<ProgramEvent eventID=\"" + title + "\" title=\"" + title + "\" beginDate=\"" +
               ZVTimeUtil::gwFormatTimeString(a) + "\" endDate=\"" + ZVTimeUtil::gwFormatTimeString(b) + "\"/>";
    }
    // A live screen whose channel is then tagged as the gateway's.
    std::shared_ptr<Screen> openGatewayLive(bool anyTime = true) {
        auto s = openLive();
        auto channel = s->videoPlayer()->playerLiveController->curLiveInfoWithCurEpg->liveInfo;
        channel->from = "2";
        channel->isTVAnyTime = anyTime;
        // Opening the screen has already loaded a guide the portal's way, before the tag was set.
        // Emptying it means that whatever a test finds in the list later came from its own load or
        // notification.
        s->lists().keepGuide(ZVMediaType::live, {});
        return s;
    }
    // The path is compared without its query, so requests to one path with different parameters
    // are counted together.
    size_t requestsTo(const std::string& path) {
        size_t n = 0;
        for (auto& r : portal().requests())
            if (r.path == path) ++n;
        return n;
    }
    // An entry without a name becomes an empty string, so the result keeps the list's length and
    // order.
    static std::vector<std::string> names(const std::vector<ZVEpgPtr>& list) {
        std::vector<std::string> out;
        for (auto& e : list) out.push_back(e->programName.value_or(""));
        return out;
    }
    double now = 0;
};

TEST_F(PlayerGatewayTest, TheRequestsEscapeEveryValueAndKeepTheTimesForm) {
    std::string url =
        ZVPlayerGatewaySession::gwProgramsUrl("http://a7", "c l", "a&b", "g=1", "C1&x=<y>", now - 60, now);
    // Spaces must come out as %20, not as a plus sign: "c l" gives c%20l, and "a&b" gives a%26b.
    // In the times only the space at index 10 is replaced; the rest is expected exactly as gwTime
    // writes it.
    EXPECT_EQ(url,
              "http://a7/GetPrograms?client=c%20l&account=a%26b&CustomerGroup=g%3D1&channelIds=C1%26x%3D%3Cy%3E"
              "&startDateTime=" +
                  gwTime(now - 60).replace(10, 1, "%20") + "&endDateTime=" + gwTime(now).replace(10, 1, "%20"));
    auto channel = std::make_shared<ZVLiveInfo>();
    // This frequency would close the attribute and open a new element if it were written raw. The
    // body must carry its quotes and angle brackets as entities, while the slash and equals sign
    // stay as they are.
    channel->freq = "\"/><x a=\"";
    channel->onetID = 3;
    channel->tsID = 4;
    channel->serviceID = 5;
    std::string body = ZVPlayerGatewaySession::gwScheduleBody(-1, channel);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetProgramSchedule beginDate =\"", 0), 0u);
    EXPECT_NE(body.find("<serviceLocator frequency=\"&quot;/&gt;&lt;x a=&quot;\" orginalNetworkID=\"3\" "
                        "transportID=\"4\" serviceID=\"5\" />"),
              std::string::npos);
    EXPECT_NE(body.find(ZVTimeUtil::gwFormatTimeString(ZVTimeUtil::getBeginOfDay(-1))), std::string::npos);
    // A null channel is accepted and just leaves the serviceLocator element out.
    EXPECT_EQ(ZVPlayerGatewaySession::gwScheduleBody(0, nullptr).find("serviceLocator"), std::string::npos);
}

TEST_F(PlayerGatewayTest, TodayIsTheProgrammeListsPartOfTodayThenTheScheduleAfterNowAndALoadAgainReplacesIt) {
    double today = ZVTimeUtil::getBeginOfToday();
    // B runs 22:00 to 23:00 yesterday and must drop out. M runs 23:30 to 00:30, so it overlaps
    // today and stays; A runs 08:00 to 09:00 today.
    serveXml("/a7/GetPrograms", "<Programs>" + program("B", today - 7200, today - 3600) +
                                    program("M", today - 1800, today + 1800) +
                                    program("A", today + 28800, today + 32400) + "</Programs>");
    // P1 ended half an hour before now and is left out; P2 starts ten minutes after now and is
    // added behind the programme list's part.
    serveXml("/epg", "<GetProgramScheduleResult>" + event("P1", now - 3600, now - 1800) +
                         event("P2", now + 600, now + 1800) + "</GetProgramScheduleResult>");
    auto s = openGatewayLive();
    s->getLiveTodayEpgList();
    // Nothing goes out from the main thread.
    EXPECT_EQ(requestsTo("/m3") + requestsTo("/a7/GetPrograms") + requestsTo("/epg"), 0u);
    pump();
    EXPECT_EQ(names(s->lists().epgList()), (std::vector<std::string>{"M", "A", "P2"}));
    EXPECT_FALSE(s->lists().isLoading());
    EXPECT_FALSE(s->gatewaySession().isFetchingPrograms());
    EXPECT_EQ(s->lists().refreshTimerCount(), 0u);
    // The session keeps the fetched list whole, B included; the cut to one day is made only for
    // the shown list.
    EXPECT_EQ(s->gatewaySession().programmes().size(), 3u);
    // The cached road: the same day again gives the same list.
    s->getLiveTodayEpgList();
    pump();
    // Were the second load appended instead of replacing the first, these names would appear
    // twice.
    EXPECT_EQ(names(s->lists().epgList()), (std::vector<std::string>{"M", "A", "P2"}));
    EXPECT_EQ(requestsTo("/a7/GetPrograms"), 2u);  // the week's list and the time-shift list, once
}

TEST_F(PlayerGatewayTest, APastDayFromAFreshListIsShownAsFetchedAndFromTheCacheIsReplacedByTheSchedule) {
    double yesterday = ZVTimeUtil::getBeginOfDay(-1);
    serveXml("/a7/GetPrograms", "<Programs>" + program("Y", yesterday + 3600, yesterday + 7200) + "</Programs>");
    // S begins at the same moment as Y but has another name, so the name alone shows which service
    // filled the list.
    serveXml("/epg", "<GetProgramScheduleResult>" + event("S", yesterday + 3600, yesterday + 5400) +
                         "</GetProgramScheduleResult>");
    auto s = openGatewayLive();
    s->gwGetPrograms(-1);
    pump();
    EXPECT_EQ(names(s->lists().epgList()), std::vector<std::string>{"Y"});
    EXPECT_EQ(requestsTo("/epg"), 0u);
    s->gwGetPrograms(-1);
    pump();
    EXPECT_EQ(requestsTo("/epg"), 1u);
    EXPECT_EQ(names(s->lists().epgList()), std::vector<std::string>{"S"});
}

TEST_F(PlayerGatewayTest, AnotherScreensAnswersAreIgnored) {
    auto s = openGatewayLive();
    auto other = std::make_shared<int>(1);
    std::vector<ZVEpgPtr> list{std::make_shared<ZVEpg>()};
    core::NotificationCenter::defaultCenter().post(Screen::kGwDidGotEpgInfo, {},
                                                   {{"arrEpg", list}, {"controller", other}});
    std::vector<ZVGWEpgPtr> programmes{std::make_shared<ZVGWEpg>()};
    core::NotificationCenter::defaultCenter().post(Screen::kGwLiveChannelPrograms, {},
                                                   {{"arrGWChannelPrograms", programmes}, {"controller", other}});
    EXPECT_TRUE(s->lists().epgList().empty());
    EXPECT_TRUE(s->gatewaySession().programmes().empty());
    // The same list is taken once it carries this session's token, so it was the sender that got
    // the earlier post ignored, not its content.
    core::NotificationCenter::defaultCenter().post(Screen::kGwDidGotEpgInfo, {},
                                                   {{"arrEpg", list}, {"controller", s->gatewaySession().token()}});
    EXPECT_EQ(s->lists().epgList().size(), 1u);
}

TEST_F(PlayerGatewayTest, ARefusedConnectionOrNoAccountClearsBothFlags) {
    auto s = openGatewayLive();
    // Nothing is expected to listen on this local port, so the programme request fails at the
    // connection. Both flags are already up when the call returns, and the failure has to lower
    // them or the panel would stay loading.
    ZVPreferenceUtil::setGlobalKey("gw_vod_a7_server_url", "http://127.0.0.1:1");
    s->getLiveTodayEpgList();
    EXPECT_TRUE(s->lists().isLoading());
    EXPECT_TRUE(s->gatewaySession().isFetchingPrograms());
    pump();
    EXPECT_FALSE(s->lists().isLoading());
    EXPECT_FALSE(s->gatewaySession().isFetchingPrograms());
    portal().serveHttp("/m3", Answer::http(200, R"({"data": {"UserInfo": {"account": ""}}})", "application/json"));
    s->getLiveTodayEpgList();
    pump();
    EXPECT_FALSE(s->lists().isLoading());
    EXPECT_FALSE(s->gatewaySession().isFetchingPrograms());
}

TEST_F(PlayerGatewayTest, TheTimeShiftListBecomesOneProgrammeWithoutChangingTheListsObjects) {
    auto s = openGatewayLive();
    auto a = std::make_shared<ZVGWEpg>();
    a->programName = "A";
    a->startTime = "20260107200000";
    a->endTime = "20260107210000";
    auto b = std::make_shared<ZVGWEpg>();
    b->programName = "B";
    b->startTime = "20260107210000";
    b->endTime = "20260107220000";
    std::vector<ZVGWEpgPtr> list{a, b};
    core::NotificationCenter::defaultCenter().post(Screen::kGwLiveChannelPrograms, {},
                                                   {{"arrGWChannelPrograms", list},
                                                    {"isTimeshift", std::string("ture")},
                                                    {"controller", s->gatewaySession().token()}});
    auto& shift = s->videoPlayer()->playerLiveController->arrTimeshiftEpg;
    ASSERT_EQ(shift.size(), 1u);
    // The merged entry takes its name and end from the last programme and its start from the
    // first: A at 20:00 to 21:00 and B at 21:00 to 22:00 give B at 20:00 to 22:00.
    EXPECT_EQ(shift[0]->programName, "B");
    EXPECT_EQ(shift[0]->startTime, "20260107200000");
    EXPECT_EQ(shift[0]->endTime, "20260107220000");
    // B's own start is still 21:00, so the merge worked on a separate object and did not stretch
    // the one in the posted list.
    EXPECT_EQ(b->startTime, "20260107210000");
    EXPECT_TRUE(s->gatewaySession().programmes().empty());
}

TEST_F(PlayerGatewayTest, AProgrammeAcrossMidnightBelongsToBothDays) {
    double today = ZVTimeUtil::getBeginOfToday();
    auto across = std::make_shared<ZVEpg>();
    across->startTime = ZVTimeUtil::formatFullDateFromDate(today - 1800);
    across->endTime = ZVTimeUtil::formatFullDateFromDate(today + 1800);
    // The programme runs 23:30 to 00:30. A day takes every programme that overlaps it, not just
    // those that begin in it, so days 0 and -1 both hold it and day 1 does not.
    EXPECT_EQ(ZVPlayerGatewaySession::programmesOfDay({across}, 0).size(), 1u);
    EXPECT_EQ(ZVPlayerGatewaySession::programmesOfDay({across}, -1).size(), 1u);
    EXPECT_TRUE(ZVPlayerGatewaySession::programmesOfDay({across}, 1).empty());
}

TEST_F(PlayerGatewayTest, ASimilarTileOfAGatewayProgrammeAsksTheGatewayForItsItemAndNotThePortal) {
    ZVPreferenceUtil::setGlobalKey("gw_account", "acc");
    serveXml("/a7/GetItemData", "<ItemData/>");
    auto s = openVod();
    s->videoPlayer()->playerVodController->curVodInfo->isFromGW = true;
    // Opening the VOD may itself ask the portal for items, so the count before the tap is the base
    // for the comparison at the end.
    size_t portalItems = 0;
    for (const auto& r : portal().requests()) portalItems += r.path.find("getProgramInfoItem") != std::string::npos;
    auto chosen = std::make_shared<ZVVodInfo>();
    chosen->programID = "S1";
    chosen->assetID = "as&1";
    chosen->providerID = "pr 2";
    s->onHitSimilarVodInEpgPannel(chosen);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/a7/GetItemData") == 1; }));
    for (const auto& r : portal().requests()) {
        if (r.path != "/a7/GetItemData") continue;
        EXPECT_EQ(r.query, "client=cl&account=acc&titleAssetId=as%261&titleProviderId=pr%202");
    }
    // Lets pending work finish first, so that a late request to the portal would still be counted.
    pump();
    size_t after = 0;
    for (const auto& r : portal().requests()) after += r.path.find("getProgramInfoItem") != std::string::npos;
    EXPECT_EQ(after, portalItems);
}
