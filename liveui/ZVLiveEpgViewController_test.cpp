/*
 * Drives the guide screen inside a navigation controller with a scripted portal, a fixed clock and
 * a recorder in place of the player. Each test that needs rows sets the portal's answer before
 * calling open, because opening the screen already requests today's guide. The tests then tap real
 * controls and check the request, the layout, the player entries, the bookings and the navigation.
 */
#include "liveui/ZVLiveEpgViewController.h"

#include <gtest/gtest.h>

#include "liveui/LiveUiTheme.h"
#include "liveui/testing/LiveUiTestFixture.h"
#include "shell/ZVUINavigationController.h"

namespace {

using zvliveuitest::kWednesday2000;
using zvtest::Answer;
// In seconds, the unit of the clock values used here.
constexpr double kMinute = 60;

core::Json guideEntry(const std::string& id, double start, double end, const std::string& catchUp = "") {
    core::Json e = {{"programID", id},
                    {"programName", "节目" + id},
                    {"startTime", ZVTimeUtil::formatFullDateFromDate(start)},
                    {"endTime", ZVTimeUtil::formatFullDateFromDate(end)}};
    // The link sits in an object inside a list. Without a link the field is left out altogether,
    // which is how a programme without catch-up looks to the screen.
    if (!catchUp.empty()) e["historyUrl"] = core::Json::array({{{"2", catchUp}}});
    return e;
}

class EpgScreenTest : public zvliveuitest::LiveUiTest {
protected:
    // With false, the current programme object stays in place but its name and start time are not
    // set.
    void open(bool withCurrent = true) {
        item = std::make_shared<ZVLiveInfoWithCurrentEpg>();
        item->liveInfo->channelID = "ch1";
        item->liveInfo->channelName = "翠湖卫视";
        if (withCurrent) {
            item->currentEpg->currentProgramName = "晚间新闻";
            item->currentEpg->currentStartTime = at(kWednesday2000 - 30 * kMinute);
        }
        // A plain root lies below the guide, so that the back button has a screen to return to.
        auto root = ui::create<ui::ViewController>();
        nav = ui::create<ZVUINavigationController>(root);
        window->setRootViewController(nav);
        driver.settle();
        screen = ui::create<ZVLiveEpgViewController>(item);
        nav->pushViewController(screen, false);
        // The guide arrives through a background step and a main queue step, so both must have run
        // before a test looks at the rows.
        driver.settle();
        pump();
    }
    std::shared_ptr<ZVLiveEpgBottomEpgInfoCell> row(int index) {
        // Table 107 is the one today's guide lands in. It is laid out before the cell is fetched,
        // so the row's buttons have their places when they are tapped.
        auto table = screen->viewLiveEpgBottom->tableWithTag(107);
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<ZVLiveEpgBottomEpgInfoCell>(table->cellForRow(ui::IndexPath{0, index}));
    }

    ZVLiveInfoWithCurrentEpgPtr item;
    std::shared_ptr<ZVUINavigationController> nav;
    std::shared_ptr<ZVLiveEpgViewController> screen;
};

TEST_F(EpgScreenTest, BuildsThePanelsAndAsksForTodaysGuide) {
    const double now = kWednesday2000;
    portal().answer("getEPGInfoList",
                    Answer::ok({{"epgs", core::Json::array({guideEntry("p1", now - 3600, now + 600),
                                                            guideEntry("p2", now + 600, now + 4000)})}}));
    open();
    auto request = portal().lastRequest("getEPGInfoList");
    ASSERT_TRUE(request);
    // Day 0 is asked for as a whole, from midnight to the last second, not from the present hour
    // on.
    EXPECT_EQ(*request->parameters(), core::Json::parse(R"({"channelID": "ch1", "startTime": "20260107000000",
                                                             "endTime": "20260107235959"})"));
    EXPECT_EQ(screen->viewLiveEpgBottom->tableWithTag(107)->numberOfRows(0), 2);
    EXPECT_EQ(screen->title(), "节目指南");

    // The bars are subtracted from the screen's height, as on the device.
    EXPECT_EQ(screen->viewLiveEpgBottom->frame(), ui::Rect(0, 87, 320, 369));
    // The day strip takes 54 of the panel's 369 points, which leaves 315 for the tables.
    EXPECT_EQ(screen->viewLiveEpgBottom->scrvEpgTable->frame(), ui::Rect(0, 54, 320, 315));
    EXPECT_EQ(screen->viewLiveEpgBottom->tableWithTag(100)->frame().size.height, 315);
    // Version 900 is not above 993, so the extra 20 points are not taken off and the height is 389
    // instead of 369.
    EXPECT_EQ(ZVLiveEpgViewController::bottomPanelFrame(568, 900), ui::Rect(0, 87, 320, 389));

    auto& top = *screen->viewLiveEpgTop;
    EXPECT_EQ(top.frame(), ui::Rect(0, 0, 320, 87));
    EXPECT_EQ(top.labLiveName->text(), "翠湖卫视");
    // The programme began 30 minutes before the fixed time of 20:00.
    EXPECT_EQ(top.labLivingEpgStartTime->text(), "19:30");
    EXPECT_EQ(top.labLivingEpgName->text(), "晚间新闻");
    EXPECT_EQ(top.labLiveName->frame(), ui::Rect(101, 5, 125, 41));
    EXPECT_EQ(top.btPlay->frame(), ui::Rect(234, 23, 72, 41));
    for (const auto& b : {top.btFavorite, top.btDiscuss, top.btShare, top.btUp, top.btDown}) EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(driver.isVisible(*top.labLivePlaying));
    EXPECT_TRUE(screen->topView->isHidden());
}

TEST_F(EpgScreenTest, AChannelWithoutAProgrammeOnAirShowsEmptyLabels) {
    // The portal has no guide answer set here, so this also covers the path where the list request
    // fails.
    open(false);
    EXPECT_EQ(screen->viewLiveEpgTop->labLivingEpgStartTime->text(), "");
    EXPECT_EQ(screen->viewLiveEpgTop->labLivingEpgName->text(), "");
    // A failed guide leaves an empty day.
    EXPECT_EQ(screen->viewLiveEpgBottom->tableWithTag(107)->numberOfRows(0), 0);
}

TEST_F(EpgScreenTest, PlayRequestsBecomePlayerEntries) {
    const double now = kWednesday2000;
    portal().answer(
        "getEPGInfoList",
        Answer::ok({{"epgs", core::Json::array({guideEntry("old", now - 6 * 3600, now - 5 * 3600, "http://h/old"),
                                                guideEntry("ended", now - 40 * kMinute, now - 10 * kMinute),
                                                guideEntry("onair", now - 10 * kMinute, now + 20 * kMinute)})}}));
    open();

    // Each case pairs a tap with the exact calls the recorder should see, in order.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"play button", [&] { ASSERT_TRUE(driver.tap(screen->viewLiveEpgTop->btPlay)); }, {"playerScreen", "live"}},
        {"live row", [&] { ASSERT_TRUE(driver.tap(row(2)->btPlayBackAndPlaying)); }, {"playerScreen", "live"}},
        {"time-shift row",
         [&] { ASSERT_TRUE(driver.tap(row(1)->btPlayBackAndPlaying)); },
         {"playerScreen", "live", "timeMove"}},
        {"catch-up row", [&] { ASSERT_TRUE(driver.tap(row(0)->btPlayBackAndPlaying)); }, {"playerScreen", "playback"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the entries checked below come from this tap alone.
        recorder->calls.clear();
        recorder->player.clear();
        c.act();
        // Order matters here: for time-shift the live entry has to come before the time move.
        EXPECT_EQ(recorder->calls, c.calls);
        ASSERT_FALSE(recorder->player.empty());
        const auto& entry = recorder->player.front();
        EXPECT_EQ(entry.presenting, screen);
        EXPECT_EQ(nav->presentedViewController(), entry.screen);
        // While the player is up, the cover is shown and the navigation bar is hidden.
        EXPECT_FALSE(screen->topView->isHidden());
        EXPECT_TRUE(nav->isNavigationBarHidden());
        if (entry.call == "live") {
            EXPECT_EQ(entry.live, item);
            // Only the time-shift case has three calls. Its programme began 40 minutes ago, so the
            // offset is -40 * 60 = -2400; plain live play uses 0.
            EXPECT_EQ(entry.seconds, c.calls.size() == 3 ? -2400 : 0);
        }
        if (c.calls.size() == 3) {
            // Entry 0 is the live entry and entry 1 the time move, which must name the tapped
            // programme.
            EXPECT_EQ(*recorder->player[1].epg->programID, "ended");
        }
        if (entry.call == "playback") {
            EXPECT_EQ(entry.channel, item->liveInfo);
            EXPECT_EQ(*entry.epg->programID, "old");
            // Catch-up gets the programme's own start, six hours ago, and not an offset from now.
            EXPECT_EQ(entry.date, now - 6 * 3600);
        }
        // Back from the player: the cover goes and the bar comes back.
        nav->dismissViewControllerAnimated(false);
        // The dismissal has to finish before the next case, or its tap would meet the player
        // instead of the guide.
        driver.settle();
        EXPECT_TRUE(screen->topView->isHidden());
        EXPECT_FALSE(nav->isNavigationBarHidden());
    }
}

TEST_F(EpgScreenTest, BookingAndUnbookingReachTheBookingService) {
    const double now = kWednesday2000;
    portal().answer("getEPGInfoList",
                    Answer::ok({{"epgs", core::Json::array({guideEntry("later", now + 3600, now + 7200)})}}));
    open();
    // The programme starts in an hour, so its row offers booking and not playing.
    auto order = row(0)->btOrder;
    ASSERT_TRUE(driver.tap(order));
    EXPECT_TRUE(ZVProgramBookingUtil::sharedSingleton().isAlreadyInBookedWithEpgProgramID("later"));
    // A booking also schedules one local notification, and removing the booking below must cancel
    // it.
    EXPECT_EQ(sdk::LocalNotifications::shared().scheduled().size(), 1u);
    // The next fill of the row shows the service's state.
    screen->viewLiveEpgBottom->tableWithTag(107)->reloadData();
    // The row is fetched again after the reload, as the table may use another cell for it.
    EXPECT_TRUE(row(0)->btOrder->isSelected());
    // The same button now undoes the booking, because it is selected.
    ASSERT_TRUE(driver.tap(row(0)->btOrder));
    EXPECT_FALSE(ZVProgramBookingUtil::sharedSingleton().isAlreadyInBookedWithEpgProgramID("later"));
    EXPECT_TRUE(sdk::LocalNotifications::shared().scheduled().empty());
}

TEST_F(EpgScreenTest, BackPopsTheScreen) {
    open();
    auto back = screen->navigationItem().leftBarButtonItem();
    // Stops the test here if there is no button, since the tap below needs its view.
    ASSERT_TRUE(back && back->customView);
    ASSERT_TRUE(driver.tap(back->customView));
    // The pop is animated, so the clock must pass the whole transition before the stack is
    // counted.
    driver.advance(ui::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(EpgScreenTest, DrawsTheGuide) {
    const double now = kWednesday2000;
    double begin = ZVTimeUtil::getBeginOfDay(0);
    core::Json day = core::Json::array();
    // Fills the day with 24 one-hour programmes from midnight. Hours 0 to 13 carry a catch-up link
    // and 14 to 23 do not, so the picture can hold past rows of both kinds, a live row and coming
    // ones.
    for (int i = 0; i < 24; ++i)
        day.push_back(guideEntry(std::to_string(i), begin + i * 3600, begin + (i + 1) * 3600,
                                 i < 14 ? "http://h/" + std::to_string(i) : ""));
    (void)now;
    portal().answer("getEPGInfoList", Answer::ok({{"epgs", day}}));
    open();
    driver.advance(1);
    // Only the writing of the picture is checked; its content is not compared with anything.
    EXPECT_TRUE(driver.writePng(pngPath("live_epg.png")));
}

}  // namespace
