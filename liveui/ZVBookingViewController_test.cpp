/*
 * Drives the bookings screen with real taps and presses and a clock that can be moved, then checks
 * both what it shows and what reaches the portal, the store and the local notifications. Tests
 * with data book their programmes first, may move the clock on so that these become past, and open
 * the screen last. The portal's answers are set up before the step that asks for them, and pump()
 * runs between such a step and its assertions.
 */
#include "liveui/ZVBookingViewController.h"

#include <gtest/gtest.h>

#include "liveui/testing/LiveUiTestFixture.h"
#include "platform/core/JsonUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil.h"

namespace {

using zvliveuitest::kWednesday2000;
using zvtest::Answer;
using Json = core::Json;

// The bookings made in these tests share one channel, so programme ids alone tell the rows apart.
class BookingListTest : public zvliveuitest::LiveUiTest {
protected:
    // The user is logged in with kAutoCloudOn set because the tests count updateRemind and
    // deleteRemind requests as proof of what is or isn't pushed.
    void SetUp() override {
        LiveUiTest::SetUp();
        env->logIn("alice01", "T-1");
        ZVPreferenceUtil::setGlobalBoolKey(zvpref::kAutoCloudOn, true);
        ZVProgramBookingUtil::installIntoCloudUtil();
        channel = std::make_shared<ZVLiveInfo>();
        channel->channelID = "c1";
        channel->channelName = "翠湖卫视";
    }
    // Books a half-hour programme: a start of kWednesday2000 + 600 runs from 20:10 to 20:40. A
    // failed ASSERT_TRUE leaves only this helper, not the calling test, so the test goes on
    // without the booking.
    void book(const std::string& id, double start) {
        auto e = std::make_shared<ZVEpg>();
        e->programID = id;
        e->programName = "节目" + id;
        e->startTime = at(start);
        e->endTime = at(start + 1800);
        ASSERT_TRUE(ZVProgramBookingUtil::sharedSingleton().addProgramBookingWithEpg(e, channel));
        pump();
    }
    // Presents the screen in its navigation controller from a plain root. The root is installed
    // and settled before it presents, and the second settle lets the presentation finish before
    // pump().
    void open() {
        screen = ui::create<ZVBookingViewController>("预订", "pc_icon_booking_1.png");
        auto nav = ui::create<ZVUINavigationController>(screen);
        auto root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        driver.settle();
        root->presentViewController(nav, false);
        driver.settle();
        pump();
    }
    // Lays the table out before asking for the cell, so a reload just before is taken into
    // account. The cast gives null for a missing cell or one of another class.
    std::shared_ptr<ZVBookingCell> row(const std::shared_ptr<ui::TableView>& table, int i) {
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<ZVBookingCell>(table->cellForRow(ui::IndexPath{0, i}));
    }
    ZVLiveInfoPtr channel;
    // Null until open() has run.
    std::shared_ptr<ZVBookingViewController> screen;
};

TEST_F(BookingListTest, NoBookings) {
    open();
    EXPECT_EQ(screen->tvBooking->numberOfRows(0), 0);
    EXPECT_EQ(screen->tvOverDue->numberOfRows(0), 0);
    // The count is checked as the text between two tags, so ">0<" would not match a 10 or a 0
    // inside a style attribute.
    EXPECT_NE(screen->bookingCountHtml.find("共有"), std::string::npos);
    EXPECT_NE(screen->bookingCountHtml.find(">0<"), std::string::npos);
    EXPECT_NE(screen->bookingCountHtml.find("预定"), std::string::npos);
    // The pager starts right under the 37-point tab strip. Its offset of 320 is one page width, so
    // the second page, index 1, with the upcoming bookings, is the one first shown.
    EXPECT_EQ(screen->scrvTables->frame(), ui::Rect(0, 37, 320, 467));
    EXPECT_EQ(screen->scrvTables->contentOffset().x, 320);
    EXPECT_EQ(screen->categorySelectedIndex, 1);
    // Every appearance synchronises.
    EXPECT_FALSE(portal().requestsFor("queryRemind").empty());
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("booking_empty.png")));
}

TEST_F(BookingListTest, UnbookAndBookAgain) {
    book("p1", kWednesday2000 + 7200);
    open();
    ASSERT_EQ(screen->arrBookingShow.size(), 1u);
    auto button = row(screen->tvBooking, 0)->btBooking;
    EXPECT_TRUE(button->isSelected());
    EXPECT_EQ(button->currentTitle(), "取消预订");
    // That is x = 251 and y = 28.5: 12 points in from the right edge and centred in the 81-point
    // row.
    EXPECT_EQ(button->frame(), ui::Rect(320 - 12 - 57, (81 - 24) / 2.0, 57, 24));
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("booking_upcoming.png")));

    ASSERT_TRUE(driver.tap(button));
    pump();
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(button->currentTitle(), "预订");
    // Unbooking keeps the row in the list and marks it -1, which is what lets the same button book
    // it again below.
    EXPECT_EQ(screen->arrBookingShow[0]->status, -1);
    EXPECT_TRUE(sdk::LocalNotifications::shared().scheduled().empty());
    EXPECT_FALSE(portal().requestsFor("deleteRemind").empty());

    // Counted before the second tap, because the first booking may already have sent requests;
    // only the difference of one belongs to booking again.
    size_t updates = portal().requestsFor("updateRemind").size();
    ASSERT_TRUE(driver.tap(button));
    pump();
    EXPECT_TRUE(button->isSelected());
    EXPECT_EQ(screen->arrBookingShow[0]->status, 0);
    EXPECT_EQ(sdk::LocalNotifications::shared().scheduled().size(), 1u);
    // Booked again in full: the reminder reaches the cloud again too.
    EXPECT_EQ(portal().requestsFor("updateRemind").size(), updates + 1);
}

TEST_F(BookingListTest, PastRowsOfferTimeShiftThenCatchUp) {
    // Booked for 20:10; seen at 23:05, its reminder (20:05) lies 3 hours back.
    book("p1", kWednesday2000 + 600);
    setNow(kWednesday2000 + 3 * 3600 + 300);
    portal().answer(
        "getChannelInfoListCoke",
        Answer::ok({{"channelInfos", Json::array({{{"channelID", "c1"},
                                                   {"channelName", "翠湖卫视"},
                                                   {"channelUrl", Json::array({{{"1", "http://h/c1"}}})}}})}}));
    // The programme list holds only another id, so nothing matches p1 and the row is left with
    // time-shift instead of catch-up.
    portal().answer("getEPGInfoList", Answer::ok({{"epgs", Json::array({{{"programID", "other"}}})}}));
    open();
    ASSERT_EQ(screen->arrOverdueShow.size(), 1u);
    screen->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*screen->viewCategory, 0);
    // The first fetch lays the row out, pump() lets the answers come in, and the second fetch
    // takes the cell as it stands after them.
    auto cell = row(screen->tvOverDue, 0);
    pump();
    cell = row(screen->tvOverDue, 0);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->btBooking->isHidden());
    EXPECT_EQ(cell->btBooking->currentTitle(), "时移");
    auto lookUp = portal().lastRequest("getChannelInfoListCoke");
    ASSERT_TRUE(lookUp);
    EXPECT_EQ(core::json::stringValue(*lookUp->parameters(), "channelName"), "翠湖卫视");
    EXPECT_EQ(core::json::stringValue(*lookUp->parameters(), "end"), "1");
    ASSERT_TRUE(driver.tap(cell->btBooking));
    ASSERT_EQ(recorder->player.size(), 1u);
    EXPECT_EQ(recorder->player[0].call, "live");
    // The offset runs from the reminder at 20:05 to 23:05, which is -10800 seconds. Counting from
    // the programme's start at 20:10 would give -10500.
    EXPECT_DOUBLE_EQ(recorder->player[0].seconds, -3 * 3600.0);
    screen->navigationController()->dismissViewControllerAnimated(false);
    driver.settle();

    // The programme look-up finds the booked programme with catch-up URLs.
    portal().answer(
        "getEPGInfoList",
        Answer::ok({{"epgs", Json::array({{{"programID", "p1"},
                                           {"historyUrl", Json::array({{{"2", "http://h/p1.m3u8"}}})}}})}}));
    // The reload builds the row again, this time with the answer that does contain p1.
    screen->tvOverDue->reloadData();
    pump();
    cell = row(screen->tvOverDue, 0);
    EXPECT_TRUE(cell->btBooking->isSelected());
    EXPECT_EQ(cell->btBooking->currentTitle(), "回看");
    // Emptied so that the size of 1 below counts the catch-up tap alone.
    recorder->player.clear();
    ASSERT_TRUE(driver.tap(cell->btBooking));
    ASSERT_EQ(recorder->player.size(), 1u);
    EXPECT_EQ(recorder->player[0].call, "playback");
    EXPECT_EQ(*recorder->player[0].epg->programID, "p1");
    // Catch-up hands over the programme itself and no date.
    EXPECT_FALSE(recorder->player[0].date);
    driver.advance(1);
    screen->navigationController()->dismissViewControllerAnimated(false);
    driver.settle();
    EXPECT_TRUE(driver.writePng(pngPath("booking_past.png")));
}

TEST_F(BookingListTest, LongPressDropsAPastRowFromListAndStoreOnly) {
    // Two bookings of the evening, both past an hour later.
    book("p1", kWednesday2000 + 600);
    book("p2", kWednesday2000 + 1200);
    // The clock now stands at 21:00, after p1 ended at 20:40 and p2 at 20:50.
    setNow(kWednesday2000 + 3600);
    open();
    ASSERT_EQ(screen->arrOverdueShow.size(), 2u);
    screen->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*screen->viewCategory, 0);
    pump();
    // The screen attaches none itself: a long press on its table does nothing yet.
    ASSERT_TRUE(row(screen->tvOverDue, 0));
    driver.longPress(row(screen->tvOverDue, 0));
    pump();
    ASSERT_EQ(screen->arrOverdueShow.size(), 2u);

    std::vector<ui::GestureState> seen;
    // The table owns the recogniser and the screen owns the table, so a strong pointer in the
    // callback would form a cycle and keep the screen alive.
    std::weak_ptr<ZVBookingViewController> weak = screen;
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([&seen, weak](ui::GestureRecognizer& g) {
        seen.push_back(g.state());
        if (auto s = weak.lock()) s->cellLongPress(g);
    });
    screen->tvOverDue->addGestureRecognizer(press);
    // Totals from before the press. They must be unchanged afterwards, which shows that the
    // deletion stayed local.
    size_t deletes = portal().requestsFor("deleteRemind").size();
    size_t scheduled = sdk::LocalNotifications::shared().scheduled().size();
    // Taken now, because the row moves from index 1 to 0 once the first is dropped.
    std::string second = *screen->arrOverdueShow[1]->programId;

    driver.longPress(row(screen->tvOverDue, 0));
    pump();
    // Began deletes; the end of the same press deletes nothing more.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), ui::GestureState::Began);
    ASSERT_EQ(screen->arrOverdueShow.size(), 1u);
    EXPECT_EQ(*screen->arrOverdueShow[0]->programId, second);
    driver.advance(1);
    EXPECT_EQ(screen->tvOverDue->numberOfRows(0), 1);
    EXPECT_NE(screen->overdueCountHtml.find(">1<"), std::string::npos);
    EXPECT_NE(screen->overdueCountHtml.find("过期"), std::string::npos);
    // Stored as deleted, not pushed, the notification left alone.
    auto stored = ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(*ZVDBUtil::sharedSingleton());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(*stored[0]->programId, second);
    EXPECT_EQ(portal().requestsFor("deleteRemind").size(), deletes);
    EXPECT_EQ(sdk::LocalNotifications::shared().scheduled().size(), scheduled);

    // A press below the last row hits no row and changes nothing.
    driver.touchDown({screen->tvOverDue->convertPointToView(ui::Point(160, 81 + 150), nullptr)});
    driver.advance(0.6);
    driver.touchUp();
    pump();
    EXPECT_EQ(screen->arrOverdueShow.size(), 1u);
    EXPECT_EQ(ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(*ZVDBUtil::sharedSingleton()).size(), 1u);
}

}  // namespace
