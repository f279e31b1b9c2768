// The play bar's EPG strip, its similar-VOD tiles and the point slider.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/ZVImageUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "playerui/ZVPlayerEpgView.h"
#include "playerui/ZVPlayerPlayBar.h"
#include "playerui/ZVPlayerVodInfoView.h"
#include "playerui/ZVSlider.h"
#include "playerui/testing/PlayerUiTestFixture.h"
#include "vod/ZVGWEpg.h"

using namespace zvplayeruitest;
using zvliveuitest::kWednesday2000;

namespace {

// In seconds, the unit of kWednesday2000 and of the 7200 that the tests pass to the bar as its
// time-shift window of two hours.
constexpr double kHour = 3600;

// Start and end come in as seconds and are stored as text, the form a real programme carries. With
// catchUp a plain past programme gets an address to play and its row can offer "回看"; without one
// the row falls back to "时移" inside the window and to nothing before it.
ZVEpgPtr programme(const std::string& name, double start, double end, bool catchUp = false) {
    auto e = std::make_shared<ZVEpg>();
    e->programID = "id-" + name;
    e->programName = name;
    e->channelName = "CCTV-1";
    e->startTime = ZVTimeUtil::formatFullDateFromDate(start);
    e->endTime = ZVTimeUtil::formatFullDateFromDate(end);
    if (catchUp) e->historyUrl = {{"720p", "http://127.0.0.1/catchup/" + name + ".m3u8"}};
    return e;
}

// What a row offers: its play button's title when shown, "预订" for booking, "" for nothing.
std::string offer(const ZVPlayerEpgView& row) {
    // Booking is looked at first, so a row that wrongly showed both buttons would read as "预订" and
    // fail the cases that expect a play title.
    if (!row.btOrder->isHidden()) return "预订";
    if (!row.btPlayBackAndPlaying->isHidden()) return row.btPlayBackAndPlaying->currentTitle();
    return "";
}

std::vector<std::string> offers(const ZVPlayerPlayBar& bar) {
    std::vector<std::string> out;
    for (const auto& row : bar.epgRows()) out.push_back(offer(*row));
    return out;
}

// Puts one bar in the window with a recorder as its delegate. The recorder turns each report into
// a short text such as "playback A", which is how the tests see what a tap led to. The EPG tests
// call setNow before they refresh the bar, because what a row offers depends on the clock at that
// moment.
class EpgPanelTest : public PlayerUiTest {
protected:
    void SetUp() override {
        PlayerUiTest::SetUp();
        bar = ui::create<ZVPlayerPlayBar>();
        rec = std::make_shared<PlayBarRecorder>();
        bar->setDelegatePlayerBar(rec);
        // Opened: the bar grows by the strip's height, as the screen does.
        bar->setFrame({0, 0, 568, 69 + 88});
        window->addSubview(bar);
    }
    // 18:00–19:00 (catch-up), 19:00–20:00, 20:00–21:00, 21:00–22:00 today.
    std::vector<ZVEpgPtr> evening() const {
        // 18:00, so the four programmes join without gaps and C begins at 20:00 sharp.
        const double six = kWednesday2000 - 2 * kHour;
        return {programme("A", six, six + kHour, true), programme("B", six + kHour, six + 2 * kHour),
                programme("C", six + 2 * kHour, six + 3 * kHour), programme("D", six + 3 * kHour, six + 4 * kHour)};
    }
    std::shared_ptr<ZVPlayerPlayBar> bar;
    std::shared_ptr<PlayBarRecorder> rec;
};

}  // namespace

// The window reaches back 7200 s from now. At 20:30 it begins at 18:30: A began at 18:00, before
// it, and offers catch-up; B began at 19:00, inside it, and offers time-shift; C is on air and D
// is still to come. A row's tag is 100 plus its index, except for the programme on air, whose tag
// is 1001 wherever it stands.
TEST_F(EpgPanelTest, RowsOfferTheOneActionThatFitsTheirTime) {
    struct Case {
        const char* name;
        double now;
        std::vector<ZVEpgPtr> list;
        std::vector<std::string> offers;
        std::vector<int> tags;
    };
    const double six = kWednesday2000 - 2 * kHour;
    const std::vector<Case> cases{
        {"20:30", kWednesday2000 + 1800, evening(), {"回看", "时移", "正在直播", "预订"}, {100, 101, 1001, 103}},
        // Began exactly the window ago: catch-up, not time-shift.
        {"exactly W ago",
         kWednesday2000 + 1800,
         {programme("E", kWednesday2000 + 1800 - 7200, kWednesday2000, true), evening()[2]},
         {"回看", "正在直播"},
         {100, 1001}},
        // In a gap between two programmes: the earlier is past, from the later on everything is booked.
        {"gap",
         kWednesday2000 + 300,
         {programme("F", six + kHour, kWednesday2000), programme("G", kWednesday2000 + 600, kWednesday2000 + kHour),
          programme("H", kWednesday2000 + kHour, kWednesday2000 + 2 * kHour)},
         {"时移", "预订", "预订"},
         {100, 101, 102}},
        // A day wholly past offers no booking.
        {"yesterday", kWednesday2000 + 86400, evening(), {"回看", "", "", ""}, {100, 101, 102, 103}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(c.now);
        // One bar serves all the cases in turn, so a refresh must also replace the rows of the
        // list before it; leftovers would show up in offers and tags.
        bar->refreshEpgPannelWithEpgList(c.list, 7200);
        if (std::string(c.name) == "20:30") driver.writePng(pngPath("playerui-playbar-epg.png"));
        EXPECT_EQ(offers(*bar), c.offers);
        std::vector<int> tags;
        for (const auto& row : bar->epgRows()) tags.push_back(row->tag());
        EXPECT_EQ(tags, c.tags);
        // Rows stand edge to edge at the phone width of 79, so four of them make 316.
        EXPECT_DOUBLE_EQ(bar->scrvEpgList->contentSize().width, 79.0 * static_cast<double>(c.list.size()));
    }
    // An empty list empties the strip.
    bar->refreshEpgPannelWithEpgList({}, 7200);
    EXPECT_TRUE(bar->scrvEpgList->subviews().empty());
}

// The programme on air is C, at index 2, so its left edge is at 2 * 79 = 158. Four rows take 316
// of the bar's 568 and leave nothing to scroll, which keeps the offset at 0.
TEST_F(EpgPanelTest, StripScrollsTheProgrammeOnAirToTheLeftUnlessThatPassesTheEnd) {
    setNow(kWednesday2000 + 1800);
    auto list = evening();
    bar->refreshEpgPannelWithEpgList(list, 7200);
    driver.advance(0.3);
    EXPECT_DOUBLE_EQ(bar->scrvEpgList->contentOffset().x, 0);  // 4 rows fit the screen

    const double ten = kWednesday2000 + 2 * kHour;
    // Eight more hours from 22:00 make twelve rows, 948 wide. The offset may then go up to 948 -
    // 568 = 380, so 158 is within reach and C lands at the left edge.
    for (int i = 0; i < 8; ++i)
        list.push_back(programme("L" + std::to_string(i), ten + i * kHour, ten + (i + 1) * kHour));
    bar->refreshEpgPannelWithEpgList(list, 7200);
    driver.advance(0.3);
    EXPECT_DOUBLE_EQ(bar->scrvEpgList->contentOffset().x, 2 * 79);
}

TEST_F(EpgPanelTest, RowButtonsReportTheirProgrammeAndMarkTheRow) {
    setNow(kWednesday2000 + 1800);
    bar->refreshEpgPannelWithEpgList(evening(), 7200);
    driver.advance(0.3);
    // Fetched once and used after every tap below, so the checks also rely on a tap leaving the
    // rows in place instead of building new ones.
    auto rows = bar->epgRows();
    ASSERT_TRUE(driver.tap(rows[0]->btPlayBackAndPlaying));
    ASSERT_TRUE(driver.tap(rows[1]->btPlayBackAndPlaying));
    ASSERT_TRUE(driver.tap(rows[2]->btPlayBackAndPlaying));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"playback A", "timemove B", "living C"}));
    // The last tapped row is the marked one.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->btPlayBackAndPlaying->isSelected(), i == 2) << i;

    // Booking: the report carries the state before the tap, then the button toggles.
    rec->calls.clear();
    // The first tap reports "free" and turns the button on; the second reports "booked" and turns
    // it off again, which is why it ends unselected.
    ASSERT_TRUE(driver.tap(rows[3]->btOrder));
    ASSERT_TRUE(driver.tap(rows[3]->btOrder));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"booking D free", "booking D booked"}));
    EXPECT_FALSE(rows[3]->btOrder->isSelected());
}

TEST_F(EpgPanelTest, BookingWithoutNotificationPermissionOnlyShowsTheNotice) {
    // A copy of the present device, so just the two fields set below differ from what the fixture
    // chose.
    core::DeviceFacts facts = core::device();
    facts.systemVersion = "9.1";
    facts.notificationsAllowed = false;
    core::setDevice(facts);
    setNow(kWednesday2000 + 1800);
    bar->refreshEpgPannelWithEpgList(evening(), 7200);
    driver.advance(0.3);
    ASSERT_TRUE(driver.tap(bar->epgRows()[3]->btOrder));
    // The tap must stop before the delegate hears of it, and the button must not toggle, or the
    // row would show a booking that was never made.
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_FALSE(bar->epgRows()[3]->btOrder->isSelected());
    EXPECT_TRUE(driver.findText(ZVPlayerPlayBar::kBookingNeedsNotifications));
}

TEST_F(EpgPanelTest, BookedProgrammesDrawSelected) {
    setNow(kWednesday2000 + 1800);
    auto list = evening();
    ZVLiveInfoPtr channel = std::make_shared<ZVLiveInfo>();
    channel->channelName = "CCTV-1";
    channel->channelID = "1";
    // Booked before the refresh, because the refresh is what gives the button its state. The
    // channel has the same name as the one that programme() writes into its entries.
    ASSERT_TRUE(ZVProgramBookingUtil::sharedSingleton().addProgramBookingWithEpg(list[3], channel));
    bar->refreshEpgPannelWithEpgList(list, 7200);
    EXPECT_TRUE(bar->epgRows()[3]->btOrder->isSelected());
}

TEST_F(EpgPanelTest, CatchUpProgrammeIsMarkedAsPlaying) {
    setNow(kWednesday2000 + 1800);
    auto list = evening();
    // Set before the refresh, which compares the new rows with it to find the one to mark.
    bar->epgPlaybacking = list[0];
    bar->refreshEpgPannelWithEpgList(list, 7200);
    auto row = bar->epgRows()[0];
    EXPECT_TRUE(row->btPlayBackAndPlaying->isSelected());
    EXPECT_EQ(row->btPlayBackAndPlaying->currentTitle(), "回看");
    EXPECT_EQ(row->labEpgName->textColor(), ui::theme::color("textcolor_8"));
    // The programme on air is not marked while another plays.
    EXPECT_FALSE(bar->epgRows()[2]->btPlayBackAndPlaying->isSelected());
    // A row already marked as playing still reports its tap.
    ASSERT_TRUE(driver.tap(row->btPlayBackAndPlaying));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"playback A"}));
}

TEST_F(EpgPanelTest, TimeShiftPositionMarksTheProgrammeItPlays) {
    setNow(kWednesday2000 + 1800);
    bar->refreshEpgPannelWithEpgList(evening(), 7200);
    auto selected = [&] {
        std::vector<bool> out;
        for (const auto& row : bar->epgRows()) out.push_back(row->btPlayBackAndPlaying->isSelected());
        return out;
    };
    // Kept as a baseline for the two values that must change nothing: 0, and 1.2, which lies
    // beyond the live edge at 1.
    const auto before = selected();
    bar->setCurPlayEpgSelectWithTimemoveValue(0, 7200);
    bar->setCurPlayEpgSelectWithTimemoveValue(1.2f, 7200);
    EXPECT_EQ(selected(), before);
    // The value is a fraction of the window, counted from its old end: 18:30 plus half of 7200 s
    // is 19:30, which falls in B. At 1 it is 20:30, which falls in C.
    bar->setCurPlayEpgSelectWithTimemoveValue(0.5f, 7200);  // 19:30
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false, false}));
    bar->setCurPlayEpgSelectWithTimemoveValue(1, 7200);  // the live edge
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(EpgPanelTest, GatewayProgrammeWithAnAssetOffersCatchUpInItsTimeShiftPlace) {
    setNow(kWednesday2000 + 1800);
    auto gw = std::make_shared<ZVGWEpg>();
    auto base = programme("GW", kWednesday2000 - kHour, kWednesday2000);
    // Assigns the ZVEpg part alone; the gateway's own fields are set after it. From 19:00 to 20:00
    // this programme lies inside the window and has no historyUrl, so by its time alone it would
    // be a time-shift row.
    static_cast<ZVEpg&>(*gw) = *base;
    gw->status = "1";
    gw->assetId = "asset-1";
    bar->refreshEpgPannelWithEpgList({gw, evening()[2]}, 7200);
    auto row = bar->epgRows()[0];
    EXPECT_FALSE(row->btPlayBackAndPlaying->isHidden());
    ASSERT_TRUE(driver.tap(row->btPlayBackAndPlaying));
    // The report is "playback", not "timemove": the asset decides what the tap does.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"playback GW"}));
}

TEST_F(EpgPanelTest, SimilarVodTilesShowUnknownForEmptyFieldsAndReportTaps) {
    auto full = std::make_shared<ZVVodInfo>();
    full->programName = "甲";
    full->time = "2015";
    full->categoryName = "电影";
    auto empty = std::make_shared<ZVVodInfo>();
    empty->programName = "乙";
    // An empty time and a categoryName that was never set must both come out as "未知".
    empty->time = "";
    bar->refreshEpgPannelWithSimilarVodInfoList({full, empty});
    ASSERT_EQ(bar->scrvEpgList->subviews().size(), 2u);
    // The cast is unchecked. It holds because the strip contains nothing but tiles here, and the
    // size check above makes index 1 valid.
    auto tile = std::static_pointer_cast<ZVPlayerVodInfoView>(bar->scrvEpgList->subviews()[1]);
    EXPECT_EQ(tile->labVodLength->text(), "未知");
    EXPECT_EQ(tile->labVodType->text(), "未知");
    // Tiles are 135 wide and touch, so the second begins at 135 and two of them fill 270.
    EXPECT_EQ(tile->frame().x(), 135);
    EXPECT_DOUBLE_EQ(bar->scrvEpgList->contentSize().width, 270);
    ASSERT_TRUE(driver.tap(tile));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"similar 乙"}));
    // An empty list leaves the tiles.
    bar->refreshEpgPannelWithSimilarVodInfoList({});
    EXPECT_EQ(bar->scrvEpgList->subviews().size(), 2u);
}

TEST_F(PlayerUiTest, VodTileLayoutsAndPoster) {
    struct Case {
        const char* idiom;
        ui::Rect tile, name, poster;
    };
    // The numbers hang together: the name starts 9 right of the poster (7 + 44 + 9 = 60, 7 + 92 +
    // 9 = 108) and ends 8 before the tile's right edge, and the poster keeps 11 above and below.
    for (const Case& c : {Case{"phone", {0, 0, 135, 88}, {60, 11, 67, 13}, {7, 11, 44, 66}},
                          Case{"pad", {0, 0, 250, 160}, {108, 11, 134, 13}, {7, 11, 92, 138}}}) {
        SCOPED_TRACE(c.idiom);
        useDevice(c.idiom);
        // The frame passed in is deliberately unlike both layouts; the tile must replace its
        // origin as well as its size.
        auto tile = ui::create<ZVPlayerVodInfoView>(ui::Rect{5, 5, 10, 10});
        EXPECT_EQ(tile->frame(), c.tile);
        EXPECT_EQ(tile->labVodName->frame(), c.name);
        EXPECT_EQ(tile->imavProgramImage->superview()->frame(), c.poster);
        EXPECT_EQ(tile->labVodPlayer, nullptr);
    }

    // A poster already on disk shows at once; another waits for its own download.
    const std::string cached = "http://127.0.0.1:9/poster-a.png", later = "http://127.0.0.1:9/poster-b.png";
    const auto red = ui::Image::solid(4, 4, ui::Pixel{255, 0, 0, 255});
    std::filesystem::create_directories(ZVImageUtil::cacheFolder());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tile looks for it. The folder has to exist first, as ofstream creates none.
    std::ofstream(ZVImageUtil::cachePathForUrl(cached), std::ios::binary) << red->pngData();
    auto tile = ui::create<ZVPlayerVodInfoView>();
    tile->setImageWithProgramImageUrl(cached);
    ASSERT_TRUE(tile->imavProgramImage->image());
    EXPECT_EQ(tile->imavProgramImage->image()->size(), (ui::Size{4, 4}));

    // The new URL has no file yet, so the default poster must replace the red one at once and not
    // leave another programme's picture standing.
    tile->setImageWithProgramImageUrl(later);
    EXPECT_EQ(tile->imavProgramImage->image(), ui::theme::image(ZVPlayerVodInfoView::kDefaultPoster));
    const auto blue = ui::Image::solid(6, 6, ui::Pixel{0, 0, 255, 255});
    tile->didDownLoadImage(cached, blue);  // an older URL's download
    EXPECT_EQ(tile->imavProgramImage->image(), ui::theme::image(ZVPlayerVodInfoView::kDefaultPoster));
    tile->didDownLoadImage(later, blue);
    EXPECT_EQ(tile->imavProgramImage->image(), blue);
}

TEST_F(PlayerUiTest, SliderPointsMoveWithTheWindowAndDropOffOneByOne) {
    auto slider = ui::create<ZVSlider>(ui::Rect{0, 0, 400, 30});
    slider->checkEpgPointToRemove(1000);  // nothing to remove
    // The first argument is the point's time, the second its centre. The times are 60 s apart,
    // which the move below turns into distances.
    auto a = slider->addEpgPointBtn(100, {10, 15});
    auto b = slider->addEpgPointBtn(160, {70, 15});
    auto c = slider->addEpgPointBtn(220, {130, 15});
    ASSERT_EQ(slider->epgPoints().size(), 3u);
    // Takes the window's start and the points per second: x = (time - 100) * 2, so 100, 160 and
    // 220 go to 0, 120 and 240. The old centres play no part.
    slider->moveEpgPointBtn(100, 2);
    EXPECT_DOUBLE_EQ(a->center().x, 0);
    EXPECT_DOUBLE_EQ(b->center().x, 120);
    EXPECT_DOUBLE_EQ(c->center().x, 240);
    slider->checkEpgPointToRemove(500);  // all three lie left of it; only the oldest goes
    EXPECT_EQ(slider->epgPoints().size(), 2u);
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(b->superview(), slider);
    slider->checkEpgPointToRemove(0);  // b's left edge is right of 0
    EXPECT_EQ(slider->epgPoints().size(), 2u);
}

TEST_F(EpgPanelTest, TimeShiftRowsCanBeLeftOutAndBookingsToggledByTime) {
    setNow(kWednesday2000 + 1800);
    auto list = evening();
    // With false as the third argument B, the time-shift row, offers nothing, while the rows
    // around it keep their actions.
    bar->refreshEpgPannelWithEpgList(list, 7200, false);
    EXPECT_EQ(offers(*bar), (std::vector<std::string>{"回看", "", "正在直播", "预订"}));
    // A copy, so the row has to be found by what the programme holds and not by its address. Each
    // call flips the button, so the second undoes the first.
    auto same = std::make_shared<ZVEpg>(*list[3]);
    bar->setEpgBookingButtonSelected(same);
    EXPECT_TRUE(bar->epgRows()[3]->btOrder->isSelected());
    bar->setEpgBookingButtonSelected(same);
    EXPECT_FALSE(bar->epgRows()[3]->btOrder->isSelected());
}
