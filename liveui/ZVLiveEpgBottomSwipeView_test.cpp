/*
 * Builds the week panel in a test window under a set clock and checks what it shows and what it
 * tells its delegate. A test calls makePanel, feeds a day's programmes through
 * refreshEpgListInEpgBottomView, then reads rows back by table tag and row index. Taps and swipes
 * travel the other way and end up as strings in the listener's list, which is compared in order.
 * Building the panel already records "day 0", so tests that compare later calls clear that list
 * first. With the default seven catch-up days, today has index 7 and tag 107, the number used
 * throughout.
 */
#include "liveui/ZVLiveEpgBottomSwipeView.h"

#include <gtest/gtest.h>

#include "foundation/ZVHudNotify.h"
#include "liveui/LiveUiTheme.h"
#include "liveui/testing/LiveUiTestFixture.h"

namespace {

using zvliveuitest::kWednesday2000;
using EpgState = ZVLiveEpgBottomSwipeView::EpgState;

// In seconds, the unit of the clock values and of the panel's 14400 time-shift window, which is
// therefore four hours.
constexpr double kHour = 3600;

// Writes every delegate call into one shared list, so a single comparison checks which calls came,
// with which programme, in what order, and that nothing else came between them.
class PanelListener : public ZVLiveEpgBottomSwipeViewDelegate {
public:
    void onHitWeekDateInEpgBottomView(long long d) override { calls.push_back("day " + std::to_string(d)); }
    void onHitPlaybackButtonInEpgCell(const ZVEpgPtr& e) override { calls.push_back("playback " + id(e)); }
    void onHitPlayLivingButtonInEpgCell() override { calls.push_back("live"); }
    void onHitTimeMoveButtonInEpgCell(const ZVEpgPtr& e) override { calls.push_back("timeMove " + id(e)); }
    void onHitOrderButtonBookingInEpgCell(const ZVEpgPtr& e) override { calls.push_back("book " + id(e)); }
    void onHitOrderbuttonUnbookingEpgInEpgCell(const ZVEpgPtr& e) override { calls.push_back("unbook " + id(e)); }
    // Tells a missing programme ("null") from one without an ID ("?"), so a wrong argument shows
    // up in the comparison instead of crashing the test.
    static std::string id(const ZVEpgPtr& e) { return e ? e->programID.value_or("?") : "null"; }
    std::vector<std::string> calls;
};

// Start and end are stored as formatted text, as the panel expects them, so its own parsing is
// exercised too. An empty catchUp leaves historyUrl unset, which is different from an entry
// holding an empty address.
ZVEpgPtr programme(const std::string& id, double start, double end, const std::string& catchUp = "") {
    auto e = std::make_shared<ZVEpg>();
    e->programID = id;
    e->programName = "节目" + id;
    e->startTime = ZVTimeUtil::formatFullDateFromDate(start);
    e->endTime = ZVTimeUtil::formatFullDateFromDate(end);
    if (!catchUp.empty()) e->historyUrl = core::Json{{"2", catchUp}};
    return e;
}

class WeekPanelTest : public zvliveuitest::LiveUiTest {
protected:
    // The panel keeps only a weak pointer to its delegate, so the fixture's listener member is
    // what keeps the listener alive. A second call replaces both listener and host; the earlier
    // panel stays in the window unless its host was removed first.
    std::shared_ptr<ZVLiveEpgBottomSwipeView> makePanel() {
        listener = std::make_shared<PanelListener>();
        auto panel = ZVLiveEpgBottomSwipeView::initWithLiveBottomDelegate(listener);
        host = ui::create<ui::View>(ui::Rect(0, 0, 320, 568));
        window->addSubview(host);
        host->addSubview(panel);
        panel->resetLiveEpgBottomViewHeight(87, 369);
        return panel;
    }
    // Layout runs first so that rows changed by a refresh exist before one is asked for. The tag
    // must belong to a day table, since the result of tableWithTag is used unchecked; a cell of
    // another type comes back as null.
    static std::shared_ptr<ZVLiveEpgBottomEpgInfoCell> row(ZVLiveEpgBottomSwipeView& panel, int tag, int index) {
        auto table = panel.tableWithTag(tag);
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<ZVLiveEpgBottomEpgInfoCell>(table->cellForRow(ui::IndexPath{0, index}));
    }
    std::shared_ptr<PanelListener> listener;
    std::shared_ptr<ui::View> host;
};

TEST_F(WeekPanelTest, TheStripRunsFromTheFirstCatchUpDayToASundayAhead) {
    // An empty days means no configured value, so the default of seven applies. first and last are
    // day offsets from today, and tiles must equal last - first + 1: for Wednesday 4 + 7 + 1 = 12.
    struct Case {
        const char* name;
        double now;
        std::optional<int> days;
        size_t tiles;
        long long first, last;
    };
    const double day = 86400;
    // The last tile is not simply the next Sunday. From Wednesday it is 4 days ahead and from
    // Friday 2, but from Saturday it is 8, not 1, and from Sunday 7, so a weekend still shows the
    // whole coming week.
    const std::vector<Case> cases = {
        {"Wednesday", kWednesday2000, std::nullopt, 12, -7, 4},
        {"Saturday", kWednesday2000 + 3 * day, std::nullopt, 16, -7, 8},
        {"Sunday", kWednesday2000 + 4 * day, std::nullopt, 15, -7, 7},
        {"Monday", kWednesday2000 + 5 * day, std::nullopt, 14, -7, 6},
        {"Friday with three days", kWednesday2000 + 2 * day, 3, 6, -3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clock and configuration have to be in place before makePanel, because building the panel
        // already lays out the strip and chooses today.
        setNow(c.now);
        if (c.days) core::Preferences::shared().setDictionary("config", core::Json{{"41", *c.days}});
        else core::Preferences::shared().removeObjectForKey("config");
        auto panel = makePanel();
        ASSERT_EQ(panel->arrWeekDateView.size(), c.tiles);
        ASSERT_EQ(panel->arrDayTables.size(), c.tiles);
        // Tags count up from 100 at the first tile, so with seven days tag 100 is 100 - 100 - 7 =
        // -7, and Wednesday's twelfth tile, tag 111, is 4.
        EXPECT_EQ(panel->dayOffsetForTag(100), c.first);
        EXPECT_EQ(panel->dayOffsetForTag(100 + static_cast<int>(c.tiles) - 1), c.last);
        EXPECT_EQ(panel->weekListArray.back(), "周日");
        // Today's index equals the number of catch-up days, as the strip starts that many days
        // back: 7 by default, 3 in the Friday case.
        size_t today = static_cast<size_t>(-c.first);
        EXPECT_EQ(panel->arrWeekDateView[today]->labWeek->text(), "今天 ");
        EXPECT_EQ(panel->dateListArray[today], ZVTimeUtil::getDateOfDay(0));
        EXPECT_EQ(panel->arrWeekDateView[today]->labDate->textColor(), liveui::color("textcolor_8"));
        EXPECT_EQ(panel->arrWeekDateView[0]->labDate->textColor(), liveui::color("textcolor_4"));
        // Building the panel chooses today and asks for its guide.
        EXPECT_EQ(listener->calls, std::vector<std::string>{"day 0"});
        // Pages are 320 wide, so today at index 7 rests at 2240, and at index 3 at 960.
        EXPECT_EQ(panel->scrvEpgTable->contentOffset().x, 320.0 * today);
        EXPECT_EQ(panel->arrWeekDateView[3]->frame(), ui::Rect(59 * 3, 0, 59, 54));
        EXPECT_EQ(panel->scrvWeekList->contentSize().width, 59.0 * c.tiles);
        // Takes this case's panel out of the window before the next one is built over it.
        host->removeFromSuperview();
    }
}

TEST_F(WeekPanelTest, RowsShowWhatCanBeDoneWithTheirProgramme) {
    const double now = kWednesday2000;  // 20:00
    // Booked before the panel is filled, so that the row finds the booking when it is drawn and
    // shows its button selected.
    auto booked = programme("booked", now + 2 * kHour, now + 3 * kHour);
    ZVLiveInfoPtr channel = std::make_shared<ZVLiveInfo>();
    channel->channelID = "c1";
    channel->channelName = "频道一";
    ASSERT_TRUE(ZVProgramBookingUtil::sharedSingleton().addProgramBookingWithEpg(booked, channel));

    // playTag is compared only where the play button is visible, and for catch-up rows the loop
    // puts the row index in its place. playTitle is compared even on hidden buttons, which is why
    // future rows still list the catch-up title.
    struct Case {
        const char* name;
        ZVEpgPtr epg;
        EpgState state;
        bool playVisible;
        std::string playTitle;
        int playTag;
        bool orderVisible;
        bool orderSelected;
        const char* labelColour;
    };
    // Now is 20:00 and the window four hours. "a" began at 14:00, and 14:00 + 4 h is past, so it
    // is catch-up; "d" began at 17:30, and 21:30 is still ahead, so it is time-shift. "c" began at
    // 15:00, beyond the window, but is still on air and stays live. The button's tag carries the
    // action: the row index for catch-up, -1 for live, -2 - index for time-shift, hence -5 for row
    // 3.
    const std::vector<Case> cases = {
        {"catch-up with an http URL", programme("a", now - 6 * kHour, now - 5 * kHour, "http://h/a.m3u8"),
         EpgState::CatchUp, true, "回看", 0, false, false, "textcolor_1"},
        {"catch-up without one", programme("b", now - 6 * kHour, now - 5 * kHour, "rtsp://h/b"), EpgState::CatchUp,
         false, "回看", 0, false, false, "textcolor_1"},
        {"on air since 15:00", programme("c", now - 5 * kHour, now + kHour), EpgState::Live, true, "正在直播", -1,
         false, false, "textcolor_8"},
        {"ended at 18:30", programme("d", now - 2.5 * kHour, now - 1.5 * kHour), EpgState::TimeShift, true, "时移",
         -2 - 3, false, false, "textcolor_1"},
        {"on air 19:30-20:30", programme("e", now - 0.5 * kHour, now + 0.5 * kHour), EpgState::Live, true, "正在直播",
         -1, false, false, "textcolor_8"},
        {"21:00 not booked", programme("f", now + kHour, now + 2 * kHour), EpgState::Future, false, "回看", 0, true,
         false, "textcolor_1"},
        {"booked", booked, EpgState::Future, false, "回看", 0, true, true, "textcolor_1"},
    };
    // Keeps the order of the cases, so a case's index is also its row, which the tag check below
    // relies on.
    std::vector<ZVEpgPtr> list;
    for (const auto& c : cases) list.push_back(c.epg);

    auto panel = makePanel();
    panel->refreshEpgListInEpgBottomView(list, 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZVLiveEpgBottomSwipeView::epgStateFor(*c.epg, now, 14400), c.state);
        auto cell = row(*panel, 107, static_cast<int>(i));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->labEpgName->text(), *c.epg->programName);
        EXPECT_EQ(cell->labEpgBeginTime->text(),
                  ZVTimeUtil::formatShortTimeDate(*ZVTimeUtil::fullDateForTimeString(*c.epg->startTime)));
        EXPECT_EQ(!cell->btPlayBackAndPlaying->isHidden(), c.playVisible);
        EXPECT_EQ(cell->btPlayBackAndPlaying->currentTitle(), c.playTitle);
        if (c.playVisible) {
            int expectedTag = c.playTag;
            if (c.state == EpgState::CatchUp) expectedTag = static_cast<int>(i);
            EXPECT_EQ(cell->btPlayBackAndPlaying->tag(), expectedTag);
        }
        EXPECT_EQ(!cell->btOrder->isHidden(), c.orderVisible);
        EXPECT_EQ(cell->btOrder->isSelected(), c.orderSelected);
        if (c.orderVisible) {
            EXPECT_EQ(cell->btOrder->currentTitle(), c.orderSelected ? "取消预订" : "预订");
        }
        EXPECT_EQ(cell->labEpgName->textColor(), liveui::color(c.labelColour));
        EXPECT_EQ(cell->labEpgBeginTime->textColor(), liveui::color(c.labelColour));
    }
    // A programme without a start time gets no state at all.
    auto noStart = programme("g", now, now);
    // Start and end both equal now here, but with no start to compare, none of the time rules can
    // apply.
    noStart->startTime.reset();
    EXPECT_EQ(ZVLiveEpgBottomSwipeView::epgStateFor(*noStart, now, 14400), EpgState::None);
}

// Follows a tap from the row through the button's tag to the programme in the shown day's list.
// "ended" began two hours ago, inside the window, so row 1 carries tag -2 - 1 = -3 and must come
// back as a time-shift call for that programme.
TEST_F(WeekPanelTest, RowButtonsReachTheDelegateWithTheShownDaysProgramme) {
    const double now = kWednesday2000;
    std::vector<ZVEpgPtr> list = {
        programme("old", now - 6 * kHour, now - 5 * kHour, "http://h/old"),
        programme("ended", now - 2 * kHour, now - kHour),
        programme("onair", now - kHour, now + kHour),
        programme("later", now + kHour, now + 2 * kHour),
    };
    auto panel = makePanel();
    panel->refreshEpgListInEpgBottomView(list, 0);
    listener->calls.clear();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver.tap(row(*panel, 107, i)->btPlayBackAndPlaying)) << i;
    // The same button is tapped twice. The listener books nothing, yet the button flips each time,
    // so the second tap goes out as an unbooking.
    auto order = row(*panel, 107, 3)->btOrder;
    ASSERT_TRUE(driver.tap(order));
    EXPECT_TRUE(order->isSelected());
    ASSERT_TRUE(driver.tap(order));
    EXPECT_FALSE(order->isSelected());
    EXPECT_EQ(listener->calls,
              (std::vector<std::string>{"playback old", "timeMove ended", "live", "book later", "unbook later"}));

    // A tag past the end of the list is ignored.
    listener->calls.clear();
    ui::Button stray;
    stray.setTag(9);
    panel->onHitPlayingRoPlaybackButton(stray);
    panel->onHitEpgBookingButton(stray);
    // Decodes to time-shift row 10, as -2 - 10 = -12, beyond the four programmes in the list.
    stray.setTag(-12);
    panel->onHitPlayingRoPlaybackButton(stray);
    EXPECT_TRUE(listener->calls.empty());
}

// Answers may arrive after the user has moved on. The panel compares an answer's day offset with
// the shown table's tag and leaves its tables alone when they differ.
TEST_F(WeekPanelTest, OnlyTheShownDaysAnswerFillsItsTable) {
    auto panel = makePanel();
    const double now = kWednesday2000;
    listener->calls.clear();
    // Yesterday, then the day before, before yesterday's answer arrives
    // (the spinner covers the panel meanwhile, so the tiles are told directly).
    panel->arrWeekDateView[6]->sendActionsForControlEvents(ui::TouchUpInside);
    panel->arrWeekDateView[5]->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"day -1", "day -2"}));
    EXPECT_EQ(panel->tagOfTableEpgShow, 105);

    // Day -1 belongs to tag 106 while 105 is shown, so this late answer fills nothing, and the
    // spinner stays up for the answer still awaited.
    panel->refreshEpgListInEpgBottomView({programme("y", now - 86400, now - 86000)}, -1);
    EXPECT_EQ(panel->tableWithTag(106)->numberOfRows(0), 0);
    ASSERT_TRUE(ZVHudNotify::sharedSingleton()->currentHud());
    EXPECT_FALSE(ZVHudNotify::sharedSingleton()->currentHud()->isHidden());

    panel->refreshEpgListInEpgBottomView({programme("b1", now - 2 * 86400, now - 2 * 86400 + 60),
                                          programme("b2", now - 2 * 86400 + 60, now - 2 * 86400 + 120)},
                                         -2);
    EXPECT_EQ(panel->tableWithTag(105)->numberOfRows(0), 2);
    EXPECT_EQ(panel->scrvEpgTable->contentOffset().x, 320.0 * 5);
    // Gives the spinner time to go away after the matching answer; right after the refresh it may
    // still be present.
    driver.advance(1);
    EXPECT_FALSE(ZVHudNotify::sharedSingleton()->currentHud());
    // An empty answer of the shown day empties it.
    panel->refreshEpgListInEpgBottomView({}, -2);
    EXPECT_EQ(panel->tableWithTag(105)->numberOfRows(0), 0);
}

TEST_F(WeekPanelTest, ASwipeChoosesTheDayItRestsOn) {
    auto panel = makePanel();
    // Even an empty answer for today ends the loading state. Without it the spinner would still
    // cover the panel and the swipe would not reach the pages.
    panel->refreshEpgListInEpgBottomView({}, 0);
    driver.advance(1);
    listener->calls.clear();
    // One page to the left: from today (index 7) to yesterday.
    driver.fling(panel->scrvEpgTable, ui::Point(200, 0));
    // The day is chosen when the scrolling comes to rest, not while the finger moves, so the time
    // must run on before anything is checked.
    driver.advance(2);
    EXPECT_EQ(panel->scrvEpgTable->contentOffset().x, 320.0 * 6);
    EXPECT_EQ(panel->tagOfTableEpgShow, 106);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"day -1"});
    EXPECT_EQ(panel->arrWeekDateView[6]->labWeek->textColor(), liveui::color("textcolor_8"));
    EXPECT_EQ(panel->arrWeekDateView[7]->labWeek->textColor(), liveui::color("textcolor_4"));
}

TEST_F(WeekPanelTest, TodaysProgrammeOnAirIsCentred) {
    const double now = kWednesday2000 + 600;  // 20:10
    setNow(now);
    std::vector<ZVEpgPtr> day;
    double begin = ZVTimeUtil::getBeginOfDay(0);
    // Half-hour programmes from midnight fill the day without gaps, so the row on air follows from
    // the time alone.
    for (int i = 0; i < 48; ++i) day.push_back(programme(std::to_string(i), begin + i * 1800, begin + (i + 1) * 1800));
    auto panel = makePanel();
    panel->refreshEpgListInEpgBottomView(day, 0);
    auto table = panel->tableWithTag(107);
    double h = table->bounds().size.height;
    // 20:10 is 72600 seconds into the day; divided by 1800 that is 40.33, cut to row 40.
    int onAir = static_cast<int>((now - begin) / 1800);  // 20:00 → row 40
    // Rows are 45 high, so row 40 has its middle at 1822.5, and half the table's height is taken
    // off to centre it. The 48 rows make 2160, and the next line keeps the offset from running
    // past the last row.
    double y = onAir * 45 + 22.5 - h / 2;
    y = std::min(y, table->contentSize().height - h);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, y);

    // Early in the day the offset is clamped at the top; a short day stays at 0.
    setNow(begin + 1000);
    panel->refreshEpgListInEpgBottomView(day, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    setNow(now);
    // Row 1 is on air, but three rows are only 135 high, less than the table, so there is nothing
    // to scroll.
    panel->refreshEpgListInEpgBottomView({day[39], day[40], day[41]}, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
}

// Cells are reused while scrolling, so whatever a row does not set again would remain from the
// programme shown before. Odd rows have a catch-up address and even ones do not, which makes
// neighbours differ even within the same state.
TEST_F(WeekPanelTest, ScrollingNeverLeavesARowWithAnotherProgrammesLook) {
    const double now = kWednesday2000;
    std::vector<ZVEpgPtr> list;
    double begin = ZVTimeUtil::getBeginOfDay(0);
    for (int i = 0; i < 48; ++i)
        list.push_back(programme(std::to_string(i), begin + i * 1800, begin + (i + 1) * 1800,
                                 i % 2 ? "http://h/" + std::to_string(i) : ""));
    auto panel = makePanel();
    panel->refreshEpgListInEpgBottomView(list, 0);
    auto table = panel->tableWithTag(107);
    for (double y = 0; y <= table->contentSize().height; y += 100) {
        // Limits the offset to the last full screen, so the final steps check the bottom rows
        // instead of scrolling beyond them.
        table->setContentOffset(ui::Point(0, std::min(y, table->contentSize().height - table->bounds().size.height)));
        table->layoutIfNeeded();
        for (const auto& ip : table->indexPathsForVisibleRows()) {
            auto cell = std::dynamic_pointer_cast<ZVLiveEpgBottomEpgInfoCell>(table->cellForRow(ip));
            ASSERT_TRUE(cell);
            const auto& epg = *list[ip.row];
            SCOPED_TRACE(*epg.programID);
            EXPECT_EQ(cell->labEpgName->text(), *epg.programName);
            auto state = ZVLiveEpgBottomSwipeView::epgStateFor(epg, now, 14400);
            // At 20:00 rows 0 to 32 are catch-up (row 32 began at 16:00, exactly four hours ago),
            // 33 to 39 time-shift, 40 live and the rest future. Among the catch-up rows only the
            // odd ones have an address to play.
            bool play =
                state == EpgState::TimeShift || state == EpgState::Live || (state == EpgState::CatchUp && ip.row % 2);
            EXPECT_EQ(!cell->btPlayBackAndPlaying->isHidden(), play);
            EXPECT_EQ(!cell->btOrder->isHidden(), state == EpgState::Future);
            EXPECT_EQ(cell->labEpgName->textColor(),
                      liveui::color(state == EpgState::Live ? "textcolor_8" : "textcolor_1"));
        }
    }
}

// Renders the row states, plus a booked future row, into a picture for viewing. Only the writing
// of the image is checked, not how it looks.
TEST_F(WeekPanelTest, DrawsAllFourRowStates) {
    const double now = kWednesday2000;
    ZVLiveInfoPtr channel = std::make_shared<ZVLiveInfo>();
    channel->channelID = "c1";
    auto booked = programme("p5", now + 2 * kHour, now + 3 * kHour);
    ZVProgramBookingUtil::sharedSingleton().addProgramBookingWithEpg(booked, channel);
    std::vector<ZVEpgPtr> list = {
        programme("p1", now - 6 * kHour, now - 5 * kHour, "http://h/1"),
        programme("p2", now - 2.5 * kHour, now - 1.5 * kHour),
        programme("p3", now - 0.5 * kHour, now + 0.5 * kHour),
        programme("p4", now + kHour, now + 2 * kHour),
        booked,
    };
    auto panel = makePanel();
    panel->refreshEpgListInEpgBottomView(list, 0);
    // Lets the spinner disappear first, so that it does not cover the rows in the picture.
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("epg_week_panel.png")));
}

}  // namespace
