// The panel's lists: what the screen asks the portal for, the refresh chain at
// programme ends, and lists that arrive for media no longer playing.
#include <gtest/gtest.h>

#include "foundation/ZVTimeUtil.h"
#include "playerui/ZVPlayerEpgView.h"
#include "playerui/testing/ZViPhonePlayerViewControllerTestFixture.h"

using namespace zvplayeruitest;
using zvliveuitest::kWednesday2000;
using zvtest::Answer;
using Json = core::Json;

namespace {

// Drives the panel's lists through a scripted portal and the test's own clock. A test sets the
// portal's answer first, because opening the screen already starts the load, then compares the
// recorded request parameters with the lists, the loading flag and the number of armed refresh
// timers. Guide entries are placed relative to the current time, since the programme on air
// decides whether a timer is armed. Tests that need an answer to arrive late, or a timer to fire,
// step the background work, the main loop or the clock by hand.
Json guideEntry(const std::string& id, double start, double end) {
    return {{"programID", id},
            {"programName", "节目" + id},
            {"startTime", ZVTimeUtil::formatFullDateFromDate(start)},
            {"endTime", ZVTimeUtil::formatFullDateFromDate(end)}};
}

}  // namespace

class PlayerListsTest : public PlayerScreenTest {
protected:
    double now() const { return core::RunLoop::main().clock()->wall(); }
    // Returns copies in the order recorded, so back() is the latest request and a result taken
    // earlier keeps its size for a later comparison.
    std::vector<zvtest::RecordedRequest> requestsOf(const std::string& method) {
        std::vector<zvtest::RecordedRequest> out;
        for (auto& r : portal().requests())
            if (r.method == method) out.push_back(r);
        return out;
    }
};

TEST_F(PlayerListsTest, TodaysGuideIsAskedForTheWholeDayAndArmsOneTimerAtTheProgrammesEnd) {
    double t = now();
    // The first programme is on air and ends in 600 s; the second follows without a gap and ends
    // at 4200 s.
    portal().answer(
        "getEPGInfoList",
        Answer::ok({{"epgs", Json::array({guideEntry("a", t - 600, t + 600), guideEntry("b", t + 600, t + 4200)})}}));
    auto s = openLive();
    auto asked = requestsOf("getEPGInfoList");
    ASSERT_EQ(asked.size(), 1u);
    auto p = asked[0].parameters().value_or(Json::object());
    EXPECT_EQ(p["channelID"], "C1");
    EXPECT_EQ(p["startTime"], ZVTimeUtil::formatFullDateFromDate(ZVTimeUtil::getBeginOfToday()));
    EXPECT_EQ(p["endTime"], ZVTimeUtil::formatFullDateFromDate(ZVTimeUtil::getEndOfToday()));
    EXPECT_EQ(s->lists().epgList().size(), 2u);
    EXPECT_FALSE(s->lists().isLoading());
    EXPECT_EQ(s->lists().refreshTimerCount(), 1u);
    EXPECT_EQ(s->playBar()->epgRows().size(), 2u);
    // At the end plus five seconds the panel is redrawn from the same list and
    // the timer of the next programme is armed; nothing is fetched.
    driver.advance(604.9);
    EXPECT_EQ(s->lists().refreshTimerCount(), 1u);
    driver.advance(0.2);
    EXPECT_EQ(s->lists().refreshTimerCount(), 1u);
    pump();
    EXPECT_EQ(requestsOf("getEPGInfoList").size(), 1u);
    // Loading again leaves one chain.
    s->getLiveTodayEpgList();
    pump();
    EXPECT_EQ(s->lists().refreshTimerCount(), 1u);
    // After the last programme's end nothing is armed.
    driver.advance(3600);
    EXPECT_EQ(s->lists().refreshTimerCount(), 0u);
}

// Just after midnight the time-shift window (60 s here) still reaches into
// yesterday: the guide is asked from the window's start, and a time-shift
// point before midnight marks yesterday's last programme (begun inside the
// window, so it offers time-shift), not the programme on air.
TEST_F(PlayerListsTest, JustAfterMidnightTheGuideReachesAsFarBackAsTheTimeShiftWindow) {
    const double midnight = kWednesday2000 + 4 * 3600;  // Thursday 00:00 in the test's time zone
    // The clock has to be moved before the screen opens, because the guide's range is worked out
    // when the load starts.
    setNow(midnight + 30);
    portal().answer("getEPGInfoList",
                    Answer::ok({{"epgs", Json::array({guideEntry("late", midnight - 20, midnight),
                                                      guideEntry("first", midnight, midnight + 3600)})}}));
    auto s = openLive();
    auto asked = requestsOf("getEPGInfoList");
    ASSERT_EQ(asked.size(), 1u);
    auto p = asked[0].parameters().value_or(Json::object());
    // Thirty seconds past midnight minus the 60 s window is 30 s before midnight, earlier than the
    // start of today, so the window's start wins.
    EXPECT_EQ(p["startTime"], ZVTimeUtil::formatFullDateFromDate(midnight - 30));
    EXPECT_EQ(p["endTime"], ZVTimeUtil::formatFullDateFromDate(ZVTimeUtil::getEndOfToday()));

    // The value counts from the window's old end: 0.25 of 60 s is 15 s after 23:59:30. That falls
    // in "late", which runs from 23:59:40 to midnight.
    s->playerTimeshiftProgressDidChangeValue(0.25, 60);  // 45 s back: 23:59:45, in "late"
    auto rows = s->playBar()->epgRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->btPlayBackAndPlaying->currentTitle(), "时移");
    EXPECT_TRUE(rows[0]->btPlayBackAndPlaying->isSelected()) << "yesterday's programme plays";
    EXPECT_FALSE(rows[1]->btPlayBackAndPlaying->isSelected());
}

TEST_F(PlayerListsTest, NoTimerIsArmedInAGapBetweenProgrammes) {
    double t = now();
    // The first programme ended a minute ago and the second starts in a minute. With nothing on
    // air there is no programme end to wait for, so the list is filled but no timer is armed.
    portal().answer(
        "getEPGInfoList",
        Answer::ok({{"epgs", Json::array({guideEntry("a", t - 600, t - 60), guideEntry("b", t + 60, t + 4200)})}}));
    auto s = openLive();
    EXPECT_EQ(s->lists().epgList().size(), 2u);
    EXPECT_EQ(s->lists().refreshTimerCount(), 0u);
}

TEST_F(PlayerListsTest, AFailedGuideEmptiesTheListAndClearsTheFlag) {
    // A fault must end the load just as an answer does: with the flag left up the panel would go
    // on showing that it loads.
    portal().answer("getEPGInfoList", Answer::soapFault());
    auto s = openLive();
    EXPECT_TRUE(s->lists().epgList().empty());
    EXPECT_FALSE(s->lists().isLoading());
    EXPECT_EQ(s->lists().refreshTimerCount(), 0u);
}

TEST_F(PlayerListsTest, AGuideThatArrivesAfterARetargetIsDropped) {
    double t = now();
    portal().answer("getEPGInfoList", Answer::ok({{"epgs", Json::array({guideEntry("a", t - 600, t + 600)})}}));
    auto s = openLive();
    // With the kept guide emptied, the next call has to go to the portal, which the check of the
    // loading flag confirms.
    s->lists().keepGuide(ZVMediaType::live, {});
    // The fetch is asked for channel one, then the screen changes to channel two.
    s->getLiveTodayEpgList();
    ASSERT_TRUE(s->lists().isLoading());
    // The order matters here. The background part runs first, so channel one's answer is waiting
    // for the main loop; the screen then changes channel; only after that does the main loop
    // deliver the answer, which must not fill channel two's list.
    core::dispatch::runHeldGlobalWork();
    s->resetiPhonePlayerWithLiveInfoWithCurEpg(liveChannel("C2"), 0);
    core::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(s->lists().isLoading());
    EXPECT_TRUE(s->lists().epgList().empty());
    pump();
    // Channel two's own guide is the one kept.
    EXPECT_EQ(requestsOf("getEPGInfoList").back().parameters().value_or(Json::object())["channelID"], "C2");
}

TEST_F(PlayerListsTest, ACatchUpProgrammeOfLastNightLoadsLastNightsGuide) {
    double t = now();
    // Half an hour before midnight, so the programme runs over into today. The guide wanted is
    // that of the day it begins in.
    double yesterday2330 = ZVTimeUtil::getBeginOfToday() - 1800;
    portal().answer("getEPGInfoList", Answer::ok({{"epgs", Json::array({guideEntry("n", yesterday2330, t)})}}));
    auto epg = std::make_shared<ZVEpg>();
    epg->programID = "n";
    epg->programName = "夜间节目";
    epg->startTime = ZVTimeUtil::formatFullDateFromDate(yesterday2330);
    epg->endTime = ZVTimeUtil::formatFullDateFromDate(yesterday2330 + 3600);
    epg->historyUrl = Json{{"sd", media->origin().url("/rec/20260101000000.mp4")}};
    auto channel = std::make_shared<ZVLiveInfo>();
    channel->channelID = "C1";
    channel->charges = 1;
    auto s = open([&](ZViPhonePlayerViewController& sc) {
        sc.setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(channel, epg, std::nullopt, root);
    });
    auto asked = requestsOf("getEPGInfoList");
    ASSERT_FALSE(asked.empty());
    auto p = asked.back().parameters().value_or(Json::object());
    EXPECT_EQ(p["startTime"], ZVTimeUtil::formatFullDateFromDate(ZVTimeUtil::getBeginOfToday() - 86400));
    // The range is the whole of yesterday, from 00:00:00 to one second before today begins.
    EXPECT_EQ(p["endTime"], ZVTimeUtil::formatFullDateFromDate(ZVTimeUtil::getBeginOfToday() - 1));
    EXPECT_EQ(s->lists().playbackEpgList().size(), 1u);
    // In catch-up the EPG button always asks again.
    ASSERT_TRUE(driver.tap(s->playBar()->epgButton));
    pump();
    EXPECT_EQ(requestsOf("getEPGInfoList").size(), asked.size() + 1);
}

TEST_F(PlayerListsTest, SimilarVodAsksForTheFirstTwentyOfTheColumn) {
    portal().answer(
        "getProgramInfoList",
        Answer::ok(
            {{"programs", Json::array({{{"programID", "s1"}, {"programName", "相似一"}}, {{"programID", "s2"}}})}}));
    auto s = openVod();
    auto asked = requestsOf("getProgramInfoList");
    ASSERT_EQ(asked.size(), 1u);
    auto p = asked[0].parameters().value_or(Json::object());
    EXPECT_EQ(p["columnId"], "COL1");
    // The range goes out as text, not as numbers, so the expected values are strings too.
    EXPECT_EQ(p["start"], "0");
    EXPECT_EQ(p["end"], "20");
    EXPECT_EQ(p["sortType"], "0");
    EXPECT_EQ(s->lists().vodList().size(), 2u);
    EXPECT_FALSE(s->lists().isLoading());
    ASSERT_TRUE(driver.tap(s->playBar()->epgButton));
    driver.advance(0.3);
    EXPECT_TRUE(driver.findText("相似一"));
    // The second programme was answered without a name, and its tile shows this placeholder
    // instead.
    EXPECT_TRUE(driver.findText("未知"));
}

TEST_F(PlayerListsTest, WithoutItsProgrammeTheVodAsksForItFirstAndWithoutAnIdentifierAsksNothing) {
    portal().answer(
        "getProgramInfo",
        Answer::ok({{"programinfos", Json::array({{{"programID", "P1"}, {"columnID", "COL9"}, {"charges", 1}}})}}));
    portal().answer("getProgramInfoList", Answer::ok({{"programs", Json::array()}}));
    auto s = open([&](ZViPhonePlayerViewController& sc) {
        // No programme is passed, only its episodes, so the column for the similar list is not
        // known yet. The screen must fetch the programme first and take COL9 from that answer.
        sc.setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(vodItems(), 0, 0, nullptr, root);
    });
    ASSERT_EQ(requestsOf("getProgramInfo").size(), 1u);
    ASSERT_EQ(requestsOf("getProgramInfoList").size(), 1u);
    EXPECT_EQ(requestsOf("getProgramInfoList")[0].parameters().value_or(Json::object())["columnId"], "COL9");
    // The fetched programme is also kept on the VOD controller, not just used for its column.
    EXPECT_EQ(s->videoPlayer()->playerVodController->curVodInfo->programID, "P1");
    // An episode without a programme identifier.
    s->videoPlayer()->playerVodController->curVodInfo.reset();
    s->videoPlayer()->playerVodController->curVodItem->programID.reset();
    s->getSimilarVodInfoList();
    EXPECT_FALSE(s->lists().isLoading());
    pump();
    // Still the one request from opening the screen; pump() has run, so a request held back until
    // then would show here.
    EXPECT_EQ(requestsOf("getProgramInfo").size(), 1u);
}

TEST_F(PlayerListsTest, TheChannelRingIsFilledForALivePlay) {
    portal().answer("getChannelInfoListCoke",
                    Answer::ok({{"channelInfos", Json::array({{{"channelID", "C1"}}, {{"channelID", "C2"}}})}}));
    auto s = openLive();
    ASSERT_EQ(s->lists().channelRing().size(), 2u);
    // The ring keeps the portal's order, and each entry wraps its channel in liveInfo, as the
    // playing channel is wrapped.
    EXPECT_EQ(s->lists().channelRing()[1]->liveInfo->channelID, "C2");
}
