// The detail page's panels on their own: the top panel's frames, the bottom
// panel's pages, the column rule, the plain and the grouped episode grids with
// the stored downloads and the watched episode, taps and placement.
#include <gtest/gtest.h>

#include "download/ZVDBUtil+vodDownload.h"
#include "platform/ui/Font.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"
#include "vodui/ZVVodDetailBottomView.h"
#include "vodui/ZVVodDetailTopView.h"
#include "vodui/testing/VodUiTestFixture.h"

namespace {

using namespace ui;
using zvvoduitest::VodUiTest;

// Turns each delegate call into a short text and keeps them in order, so one vector comparison
// checks the kind, the index and the sequence of calls together.
class BottomSpy : public ZVVodDetailBottomViewDelegate {
public:
    void onHitVodEpisodeInDetailBottomView(long long i) override { calls.push_back("episode " + std::to_string(i)); }
    void onHitVodStartDownloadInDetailBottomView(long long i) override {
        calls.push_back("start " + std::to_string(i));
    }
    void onHitVodPauseDownloadInDetailBottomView(long long i) override {
        calls.push_back("pause " + std::to_string(i));
    }
    std::vector<std::string> calls;
};

class PanelsTest : public VodUiTest {
protected:
    void SetUp() override {
        VodUiTest::SetUp();
        // The starting frame is a throwaway: resetDetailBottomViewHeight places the panel at y 170
        // with height 286, and the page test expects x 0 and width 320 whatever was passed here.
        bottom = create<ZVVodDetailBottomView>(Rect(10, 10, 10, 10));
        bottom->resetDetailBottomViewHeight(170, 286);
        window->addSubview(bottom);
        spy = std::make_shared<BottomSpy>();
        bottom->delegateVodBottomView = spy;
    }
    std::shared_ptr<ZVVodDetailBottomView> bottom;
    std::shared_ptr<BottomSpy> spy;
};

TEST_F(PanelsTest, TopPanelLayout) {
    // The odd frame passed in shows that init sets its own 320 by 170.
    auto top = create<ZVVodDetailTopView>(Rect(3, 3, 100, 100));
    EXPECT_EQ(top->frame(), Rect(0, 0, 320, 170));
    EXPECT_EQ(top->imavProgramImage->frame(), Rect(24, 13, 71, 106.5));
    // The button sits 7 below the poster, 13 + 106.5 + 7 = 126.5, and its height leaves 10 at the
    // bottom: 170 - 126.5 - 10 = 33.5.
    EXPECT_EQ(top->btPlay->frame(), Rect(24, 126.5, 71, 33.5));
    EXPECT_EQ(top->btPlay->currentTitle(), "播放");
    // The text column starts 25 right of the poster, 24 + 71 + 25 = 120, and the name stops 8
    // short of the edge: 320 - 120 - 8 = 192.
    EXPECT_EQ(top->labVodName->frame(), Rect(120, 14, 192, 26));
    EXPECT_EQ(top->labVodPlayer->frame(), Rect(120, 54, 175, 13));
    EXPECT_EQ(top->labVodType->frame(), Rect(120, 75, 175, 13));
    EXPECT_EQ(top->labVodLength->frame(), Rect(120, 96, 175, 13));
    EXPECT_EQ(top->btFavorite->frame(), Rect(105, 136, 47, 24));
    EXPECT_EQ(top->imgvSeparator->frame(), Rect(152, 136, 1, 24));
    for (const auto& none : {top->btDiscuss, top->btDown, top->btShare, top->btUp, top->btPushScreen})
        EXPECT_FALSE(none);
}

TEST_F(PanelsTest, BottomPanelPages) {
    EXPECT_EQ(bottom->frame(), Rect(0, 170, 320, 286));
    // The two tabs share the width with a 1 point gap between them: (320 - 1) / 2 = 159.5, so the
    // second starts at 160.5.
    EXPECT_EQ(bottom->btDes->frame(), Rect(0, 0, 159.5, 35));
    EXPECT_EQ(bottom->btEpisode->frame(), Rect(160.5, 0, 159.5, 35));
    EXPECT_FALSE(bottom->btDownload);
    // The pages start under the 35 point tabs. The text is inset by 5 on each side, 286 - 35 - 10
    // = 241, while the grid page takes the full 251 and its scroll view loses another 30 to the
    // group header.
    EXPECT_EQ(bottom->texvDes->frame(), Rect(5, 40, 310, 241));
    EXPECT_EQ(bottom->viewEpisode->frame(), Rect(0, 35, 320, 251));
    EXPECT_EQ(bottom->scrvEpisode->frame(), Rect(0, 30, 320, 221));
    EXPECT_EQ(bottom->topSwitchEpisode->frame().size, Size(320, 30));
    struct Row {
        const char* op;
        std::function<void()> run;
        bool des, episode, texv, viewEpisode, viewDownload;
    };
    // The rows run in order on one panel, each from the state the row before left, so their order
    // matters. The first does nothing and checks the opening state. Downloads are opened by a
    // direct call because the panel has no button for them, which is also why neither tab is
    // selected in that row.
    const std::vector<Row> rows = {
        {"start", [] {}, true, false, true, false, false},
        {"episode tab", [&] { ASSERT_TRUE(driver.tap(bottom->btEpisode)); }, false, true, false, true, false},
        {"download", [&] { bottom->onHitButtonDownload(); }, false, false, false, false, true},
        {"description tab", [&] { ASSERT_TRUE(driver.tap(bottom->btDes)); }, true, false, true, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.op);
        r.run();
        EXPECT_EQ(bottom->btDes->isSelected(), r.des);
        EXPECT_EQ(bottom->btEpisode->isSelected(), r.episode);
        EXPECT_EQ(!bottom->texvDes->isHidden(), r.texv);
        EXPECT_EQ(!bottom->viewEpisode->isHidden(), r.viewEpisode);
        EXPECT_EQ(!bottom->viewDownload->isHidden(), r.viewDownload);
    }
    // Placed 100 taller: the three pages grow with it.
    bottom->resetDetailBottomViewHeight(170, 386);
    EXPECT_EQ(bottom->frame(), Rect(0, 170, 320, 386));
    EXPECT_EQ(bottom->texvDes->frame(), Rect(5, 40, 310, 341));
    EXPECT_EQ(bottom->viewEpisode->frame(), Rect(0, 35, 320, 351));
    EXPECT_EQ(bottom->scrvEpisode->frame(), Rect(0, 30, 320, 321));
    EXPECT_EQ(bottom->viewDownload->frame(), Rect(0, 35, 320, 351));
    EXPECT_EQ(bottom->scrvDownload->frame(), Rect(0, 30, 320, 321));
}

TEST_F(PanelsTest, ColumnRuleIsStrictAtEachBound) {
    // The first four bounds are a column width less 10: 155 - 10 = 145, 103.3 - 10 = 93.3, 77.5 -
    // 10 = 67.5 and 62 - 10 = 52. A name exactly on a bound still gets the narrower column, and
    // 146 is already too wide for two. The last row shows that a shorter name does not go beyond
    // five columns.
    const std::vector<std::pair<double, ZVVodDetailBottomView::Columns>> table = {
        {146, {1, 310}}, {145, {2, 155}}, {93.3, {3, 103.3}}, {67.5, {4, 77.5}}, {52, {5, 62}}, {40, {5, 62}}};
    for (const auto& [w, want] : table) EXPECT_EQ(ZVVodDetailBottomView::columnRule(w), want) << w;
}

TEST_F(PanelsTest, PlainGridByMeasuredNamesWithTheWatchedEpisode) {
    auto history = std::make_shared<ZVVodHistoryInfo>();
    history->programID = "p1";
    history->episodeID = "3";
    // The watched episode is stored before the grid is filled. Episode "3" is the third of the
    // list, which is why index 2 is the selected one below.
    ZVDBUtil_VodHistory::saveVodHistoryInfo(*ZVDBUtil::sharedSingleton(), history);
    auto list = episodes(7);
    bottom->refreshEpisodeAndDownloadScrollView(list);
    // The column count is worked out from the measured name, not written as a number, so the
    // expectations follow whatever width the font gives.
    const double w = measureText("第1集", Font::systemFont(15), Size(1000, 200), LineBreakMode::CharWrap).width;
    const auto columns = ZVVodDetailBottomView::columnRule(w);
    ASSERT_EQ(bottom->episodeViews.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Cells fill row by row from a left margin of 5. With five columns of 62, index 6 falls in
        // column 1 of row 1, so x is 5 + 62 = 67 and y is 51.
        const double x = 5 + static_cast<double>(i % static_cast<size_t>(columns.count)) * columns.viewWidth;
        const double row = static_cast<double>(i / static_cast<size_t>(columns.count));
        EXPECT_EQ(bottom->episodeViews[i]->frame(), Rect(x, row * 51, columns.viewWidth, 51));
        EXPECT_EQ(bottom->downloadViews[i]->frame(), Rect(x, row * 80.6, columns.viewWidth, 80.6));
        EXPECT_EQ(bottom->episodeViews[i]->btEpisodeItem->isSelected(), i == 2);
        EXPECT_EQ(bottom->episodeViews[i]->btEpisodeItem->currentTitle(), list[i]->episodeName);
    }
    // A part-filled last row counts as a full one: seven cells in five columns need two rows, or
    // 102 of episode height. The 7.0 keeps the division from dropping the fraction.
    const double rows = std::ceil(7.0 / columns.count);
    EXPECT_EQ(bottom->scrvEpisode->contentSize(), Size(320, rows * 51));
    EXPECT_EQ(bottom->scrvDownload->contentSize(), Size(320, rows * 80.6));

    // One long name makes the whole grid one column.
    list[4] = episode(5, "第五集 大结局 上下两部完整版本");
    bottom->refreshEpisodeAndDownloadScrollView(list);
    // With one column, index 1 is the second row, so it moves to the left margin, 51 down, and
    // takes the whole 310.
    EXPECT_EQ(bottom->episodeViews[1]->frame(), Rect(5, 51, 310, 51));
    EXPECT_EQ(bottom->scrvEpisode->subviews().size(), 7u) << "a rebuild replaces the views";

    // An empty list must clear both grids, not leave the old cells in place.
    bottom->refreshEpisodeAndDownloadScrollView({});
    EXPECT_TRUE(bottom->scrvEpisode->subviews().empty());
    EXPECT_TRUE(bottom->scrvDownload->subviews().empty());
}

TEST_F(PanelsTest, GroupsOfFifteenStayInStepWithTheirHeader) {
    // The panel opens on the description page, so the episode page is brought up first for the
    // taps and the drag below.
    bottom->onHitButtonEpisode();
    bottom->refreshEpisodeAndDownloadScrollViewWithSwipeHeader(episodes(31));
    // 31 episodes split into 15, 15 and 1. The titles count from 1, and the single leftover still
    // gets a range with both ends.
    EXPECT_EQ(bottom->topSwitchEpisode->titles(), (std::vector<std::string>{"1 - 15", "16 - 30", "31 - 31"}));
    EXPECT_EQ(bottom->topSwitchDownload->titles(), bottom->topSwitchEpisode->titles());
    // Each group is a page as wide as the panel, 3 * 320 = 960, and no taller than the scroll
    // view, so the content moves sideways only.
    EXPECT_EQ(bottom->scrvEpisode->contentSize(), Size(960, 221));
    ASSERT_EQ(bottom->scrvEpisode->subviews().size(), 3u);
    EXPECT_EQ(bottom->scrvEpisode->subviews()[1]->frame(), Rect(320, 0, 320, 221));
    EXPECT_EQ(bottom->scrvEpisode->subviews()[2]->subviews().size(), 1u);

    // The 17th episode reports index 16, from its own page.
    ASSERT_TRUE(driver.tap(bottom->topSwitchEpisode->buttonAt(1)));
    // Time is advanced so that the scroll started by the header tap has ended before the offset is
    // read.
    driver.advance(1);
    EXPECT_EQ(bottom->scrvEpisode->contentOffset().x, 320);
    EXPECT_EQ(bottom->topSwitchEpisode->selectedIndex(), 1);
    ASSERT_TRUE(driver.tap(bottom->episodeViews[16]->btEpisodeItem));
    EXPECT_EQ(spy->calls, std::vector<std::string>{"episode 16"});

    // A drag to the last page moves the header with it.
    driver.drag(bottom->scrvEpisode, Point(-250, 0), 0.3);
    driver.advance(2);
    EXPECT_EQ(bottom->scrvEpisode->contentOffset().x, 640);
    EXPECT_EQ(bottom->topSwitchEpisode->selectedIndex(), 2);

    // Hiding the headers lifts the grids once.
    bottom->hideSwipeHeaderAndResetScrollViewSize();
    bottom->hideSwipeHeaderAndResetScrollViewSize();
    EXPECT_TRUE(bottom->topSwitchEpisode->isHidden());
    EXPECT_EQ(bottom->scrvEpisode->frame(), Rect(0, 0, 320, 251));
    EXPECT_EQ(bottom->scrvDownload->frame(), Rect(0, 0, 320, 251));
    EXPECT_FALSE(bottom->scrvEpisode->pagingEnabled);
}

TEST_F(PanelsTest, StoredDownloadsAndTheDownloadButton) {
    struct Stored {
        int episode;
        long status;
        double progress;
        std::string text;
        bool enabled;
    };
    // Each stored status has its own label, and only the finished download turns its button off.
    // The others stay enabled so that they can still be tapped.
    const std::vector<Stored> stored = {{1, 1, 0, "等待中", true},
                                        {2, 2, 0.4, "下载中", true},
                                        {3, 3, 0, "暂停中", true},
                                        {4, 4, 1.0, "已下载", false},
                                        {5, 5, 0, "下载失败", true}};
    auto store = ZVDBUtil::sharedSingleton();
    for (const auto& s : stored) {
        ZVVodDownloadItem row;
        // Assigning through the base reference copies just the episode part into the download row
        // and leaves the download fields to be set below.
        static_cast<ZVVodItem&>(row) = *episode(s.episode);
        row.downloadStatus = s.status;
        row.downloadProgress = s.progress;
        ASSERT_TRUE(ZVDBUtil_vodDownload::saveVodDownloadItem(*store, row));
    }
    bottom->onHitButtonDownload();
    bottom->refreshEpisodeAndDownloadScrollView(episodes(6));
    for (const auto& s : stored) {
        SCOPED_TRACE(s.episode);
        // Episode numbers start at 1 and the views at 0.
        const auto& v = bottom->downloadViews[static_cast<size_t>(s.episode - 1)];
        EXPECT_EQ(v->labDownloadStatus->text(), s.text);
        EXPECT_TRUE(v->btEpisodeItem->isSelected());
        EXPECT_EQ(v->btEpisodeItem->isEnabled(), s.enabled);
        // The bar's width is the stored fraction of the button's width, 0.4 of it for the second
        // row; the tolerance absorbs rounding.
        EXPECT_NEAR(v->imgvProgress->frame().size.width, v->btEpisodeItem->frame().size.width * s.progress, 1e-5);
    }
    // The sixth episode has no stored row, so it shows the plain download label and is not
    // selected.
    const auto& fresh = bottom->downloadViews[5];
    EXPECT_EQ(fresh->labDownloadStatus->text(), "下载");
    EXPECT_FALSE(fresh->btEpisodeItem->isSelected());
    // The first tap starts the download and selects the button. From then on a tap reports a pause
    // and the button stays selected, so the third tap reports a pause again.
    ASSERT_TRUE(driver.tap(fresh->btEpisodeItem));
    EXPECT_TRUE(fresh->btEpisodeItem->isSelected());
    ASSERT_TRUE(driver.tap(fresh->btEpisodeItem));
    ASSERT_TRUE(driver.tap(fresh->btEpisodeItem));
    EXPECT_EQ(spy->calls, (std::vector<std::string>{"start 5", "pause 5", "pause 5"}));
    EXPECT_TRUE(fresh->btEpisodeItem->isSelected());
}

}  // namespace
