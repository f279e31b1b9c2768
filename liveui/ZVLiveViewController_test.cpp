/*
 * Drives the older list and the older programme panel through scripted portal answers and real
 * taps, then checks the resulting state. The first test follows channels from the answers through
 * the category filter to a row's text. The second feeds the panel one ended, one running and one
 * later programme and checks each row's button, with a recording delegate catching what the panel
 * reports. Both also write a picture of the screen.
 */
#include "liveui/ZVLiveViewController.h"

#include <gtest/gtest.h>

#include "liveui/LiveUiTheme.h"
#include "liveui/ZVLiveEpgBottomView.h"
#include "liveui/testing/LiveUiTestFixture.h"
#include "shell/ZVUINavigationController.h"

namespace {

using zvliveuitest::kWednesday2000;
using zvtest::Answer;
using Json = core::Json;

class OlderLiveListTest : public zvliveuitest::LiveUiTest {};

TEST_F(OlderLiveListTest, DiffersFromTheLiveTab) {
    portal().answer(
        "getLiveCategoryList",
        Answer::ok({{"liveCategoryList", Json::array({{{"categoryID", "3"}, {"categoryName", "新闻"}},
                                                      {{"categoryID", "5"}, {"categoryName", "体育频道"}}})}}));
    // Both channels have type 3 and none has type 5, so the two categories give a full and an
    // empty list. Only channel a has a play URL, so b shows whether that matters here.
    Json channels = Json::array({{{"channelID", "a"},
                                  {"channelName", "频道a"},
                                  {"channelType", Json::array({3})},
                                  {"channelUrl", Json::array({{{"1", "http://h/a"}}})}},
                                 {{"channelID", "b"}, {"channelName", "频道b"}, {"channelType", Json::array({3})}}});
    portal().answer("getChannelInfoListCoke", Answer::ok({{"channelInfos", channels}}));
    // Only channel a gets a programme, and it is the first row, whose text is checked further
    // down.
    portal().answer(
        "getCurrentEPGInfo",
        Answer::ok({{"currentepgs", Json::array({{{"channelID", "a"}, {"currentProgramName", "早间新闻"}}})}}));
    auto screen = ui::create<ZVLiveViewController>();
    window->setRootViewController(ui::create<ZVUINavigationController>(screen));
    driver.settle();
    pump();
    driver.settle();

    // The bar adds "全部" itself; buttons are their name's width + 40, tagged with the category ids.
    ASSERT_TRUE(screen->viewCategory);
    auto& buttons = screen->viewCategory->arrButtons;
    // Two categories came from the portal, so three buttons also prove that the bar does not show
    // the all-channels entry twice.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->currentTitle(), "全部");
    EXPECT_EQ(buttons[0]->tag(), -1);
    EXPECT_EQ(buttons[2]->tag(), 5);
    EXPECT_EQ(buttons[2]->frame().size.width,
              ui::measureText("体育频道", ui::Font::systemFont(14), ui::Size(1000, 200)).width + 40);
    EXPECT_TRUE(buttons[0]->isSelected());

    // A category lists its channels without the play-URL condition.
    EXPECT_EQ(screen->arrLiveShow.size(), 2u);
    screen->viewCategory->onHitCategoryButton(*buttons[1]);
    // Channel b is counted although it has no play URL.
    EXPECT_EQ(screen->arrLiveShow.size(), 2u);
    EXPECT_TRUE(buttons[1]->isSelected());
    screen->viewCategory->onHitCategoryButton(*buttons[2]);
    EXPECT_TRUE(screen->arrLiveShow.empty());
    // The previous category left the table empty, so all channels are selected again before row 0
    // is looked up.
    screen->viewCategory->onHitCategoryButton(*buttons[0]);
    auto table = screen->vTableView();
    table->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<ZVLiveInfoCell>(table->cellForRow(ui::IndexPath{0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->labPlayingProgram->text(), "正在播放：早间新闻");
    // A tap on a row does nothing.
    table->userSelectRow(ui::IndexPath{0, 0});
    EXPECT_TRUE(recorder->player.empty());
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("older_live_list.png"), 1));
}

// Records the panel's reports: each day offset in order, and the number of taps on the running
// programme's button.
class PanelListener : public ZVLiveEpgBottomSwipeViewDelegate {
public:
    void onHitWeekDateInEpgBottomView(long long d) override { days.push_back(d); }
    void onHitPlayLivingButtonInEpgCell() override { ++live; }
    std::vector<long long> days;
    int live = 0;
};

TEST_F(OlderLiveListTest, TheOlderPanelHasNoTimeShift) {
    auto listener = std::make_shared<PanelListener>();
    auto panel = ui::create<ZVLiveEpgBottomView>(listener);
    window->addSubview(panel);
    panel->resetLiveEpgBottomViewHeight(87, 369);
    // Tile i stands for day i - 7, so twelve tiles reach from -7 to 4 and tile 7 is today.
    ASSERT_EQ(panel->arrWeekDateView.size(), 12u);  // Wednesday: -7 … 4
    EXPECT_EQ(panel->arrWeekDateView[0]->tag(), 0);
    EXPECT_EQ(panel->arrWeekDateView[7]->labWeek->text(), "今天 ");
    // Setting the panel up already reports one day, and it is today, before any tile is tapped.
    EXPECT_EQ(listener->days, std::vector<long long>{0});
    const double now = kWednesday2000;
    auto epg = [&](const std::string& id, double s, double e) {
        auto p = std::make_shared<ZVEpg>();
        p->programID = id;
        p->programName = "节目" + id;
        p->startTime = at(s);
        p->endTime = at(e);
        return p;
    };
    // Relative to now, the programmes run from -60 to -30 minutes, from -10 to +10 and from +10 to
    // +20, one for each button state.
    panel->refreshEpgListInEpgBottomView({epg("ended", now - 3600, now - 1800), epg("onair", now - 600, now + 600),
                                          epg("later", now + 600, now + 1200)});
    panel->tvEpgList->layoutIfNeeded();
    auto cell = [&](int i) {
        return std::dynamic_pointer_cast<ZVLiveEpgBottomEpgInfoCell>(panel->tvEpgList->cellForRow(ui::IndexPath{0, i}));
    };
    // Ended without a catch-up URL: no button, and never "时移".
    EXPECT_TRUE(cell(0)->btPlayBackAndPlaying->isHidden());
    EXPECT_EQ(cell(1)->btPlayBackAndPlaying->currentTitle(), "正在播放");
    EXPECT_EQ(cell(1)->labEpgName->textColor(), liveui::color("color_bg_txt_5"));
    EXPECT_FALSE(cell(2)->btOrder->isHidden());
    ASSERT_TRUE(driver.tap(cell(1)->btPlayBackAndPlaying));
    EXPECT_EQ(listener->live, 1);
    panel->onHitWeekDateViewSelect(*panel->arrWeekDateView[5]);
    // Tile 5 is 5 - 7 = -2, the day before yesterday. Only the last report is compared, since the
    // setup has already added one.
    EXPECT_EQ(listener->days.back(), -2);
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("older_epg_panel.png"), 1));
}

}  // namespace
