/*
 * Checks the sizes and layouts of both side panels by building them and reading back frames,
 * centres, titles and hidden flags. The phone test covers the two heights of the left panel and
 * the fixed right one. The pad test covers titles by system version, the slot layouts, and then a
 * table of relayouts. The device has to be set before a panel is made, because the panel picks its
 * form in init.
 */
#include "playerui/ZVPlayerActionPannel.h"

#include <gtest/gtest.h>

#include "playerui/ZVPlayActionPannelRight.h"
#include "playerui/testing/PlayerUiTestFixture.h"

using namespace zvplayeruitest;

namespace {

double cy(const std::shared_ptr<ui::Button>& b) { return b->center().y; }

}  // namespace

TEST_F(PlayerUiTest, PhoneSidePanelsKeepTheirSizesAndButtons) {
    for (bool record : {false, true}) {
        SCOPED_TRACE(record);
        // The 300 by 300 frame is there to be ignored: the expected sizes come from the panel
        // itself.
        auto panel = record ? ZVPlayerActionPannel::createWithLiveRecord({0, 0, 300, 300})
                            : ui::create<ZVPlayerActionPannel>(ui::Rect{0, 0, 300, 300});
        EXPECT_EQ(panel->frame(), (ui::Rect{0, 0, 48, record ? 153.0 : 102.0}));
        EXPECT_EQ(panel->numberOfButton, record ? 3u : 2u);
        EXPECT_EQ(panel->btPullScreen->frame(), (ui::Rect{0, 56, 48, 48}));
        EXPECT_EQ(panel->btPushScreen->frame(), (ui::Rect{0, 5, 48, 48}));
        EXPECT_EQ(panel->btPushScreen->currentTitle(), "切屏");
        EXPECT_FALSE(panel->btHelp);
        EXPECT_FALSE(panel->btSelectEpisodes);
        EXPECT_FALSE(panel->liveRecordButton);
    }
    auto right = ui::create<ZVPlayActionPannelRight>(ui::Rect{40, 40, 300, 300});
    EXPECT_EQ(right->frame(), (ui::Rect{0, 0, 48, 102}));
    EXPECT_EQ(right->btSelectEpisodes->frame(), (ui::Rect{0, 5, 48, 48}));
    EXPECT_EQ(right->btHelp->frame(), (ui::Rect{0, 56, 48, 48}));
    EXPECT_EQ(right->btHelp->currentTitle(), "帮助");
}

TEST_F(PlayerUiTest, PadLeftPanelTitlesBeforeSystemEightAndItsSlotLayouts) {
    useDevice("pad");
    for (const auto& [version, titled] : std::vector<std::pair<std::string, bool>>{{"7.1", true}, {"8.0", false}}) {
        // Starts from the present facts and changes the version alone, so the device stays a pad.
        core::DeviceFacts facts = core::device();
        facts.systemVersion = version;
        core::setDevice(facts);
        auto panel = ui::create<ZVPlayerActionPannel>(ui::Rect{0, 0, 76, 128});
        EXPECT_EQ(panel->btPullScreen->currentTitle(), titled ? "拉屏" : "") << version;
        EXPECT_EQ(panel->btSelectEpisodes->currentTitle(), titled ? "选集" : "") << version;
        EXPECT_TRUE(panel->btHelp->isHidden());
        // A height of 128 puts the quarter points at 32 and 96.
        EXPECT_DOUBLE_EQ(cy(panel->btPullScreen), 32);
        EXPECT_DOUBLE_EQ(cy(panel->btPushScreen), 96);
    }

    auto panel = ui::create<ZVPlayerActionPannel>(ui::Rect{0, 0, 76, 128});
    // The panel makes no record button of its own. Without this one the layouts would skip it and
    // the checks below would read through a null pointer.
    panel->liveRecordButton = ui::create<ui::Button>(ui::Rect{0, 0, 40, 40});
    panel->vActionPannel->addSubview(panel->liveRecordButton);
    // Both flags: four 64-point slots centred on C.
    panel->resetFrameWithFullscreen(true, true, {200, 300});
    EXPECT_EQ(panel->frame(), (ui::Rect{162, 172, 76, 256}));
    EXPECT_EQ(panel->numberOfButton, 4u);
    EXPECT_DOUBLE_EQ(cy(panel->btHelp), 32);
    EXPECT_DOUBLE_EQ(cy(panel->btPullScreen), 96);
    EXPECT_DOUBLE_EQ(cy(panel->btPushScreen), 160);
    EXPECT_DOUBLE_EQ(cy(panel->liveRecordButton), 224);
    EXPECT_FALSE(panel->btHelp->isHidden());
    EXPECT_FALSE(panel->liveRecordButton->isHidden());
    // Neither: two slots, help and record hidden.
    panel->resetFrameWithFrame({0, 0, 76, 200}, false, false);
    // 200 points in two slots give half-slots of 50, hence 50 and 150.
    EXPECT_DOUBLE_EQ(cy(panel->btPullScreen), 50);
    EXPECT_DOUBLE_EQ(cy(panel->btPushScreen), 150);
    EXPECT_TRUE(panel->btHelp->isHidden());
    EXPECT_TRUE(panel->liveRecordButton->isHidden());
    EXPECT_TRUE(panel->btSelectEpisodes->isHidden());

    // The relayouts, by whether the panel grew.
    struct Case {
        double height;
        bool withHelp, hideEpisodes;
        double help, episodes, pull, push;
        bool helpShown, episodesShown;
    };
    // Each panel starts 240 high, so the rows of 480 grow and the row of 200 does not. A help
    // value of -1 marks the rows where that button is not checked, because the relayout without
    // help leaves it alone.
    const std::vector<Case> cases{
        {480, true, false, 60, 180, 300, 420, true, true},   {480, true, true, 80, 240, 240, 400, true, false},
        {200, true, false, 50, 150, 50, 150, false, false},  {480, false, false, -1, 80, 240, 400, false, true},
        {480, false, true, -1, 240, 120, 360, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.withHelp ? " help" : "") + (c.hideEpisodes ? " hide" : ""));
        // A fresh panel for each row, since a relayout compares with the height left by the one
        // before.
        auto p = ui::create<ZVPlayerActionPannel>(ui::Rect{0, 0, 76, 240});
        if (c.withHelp) {
            p->setButtonsFrameWithActionPannelFrame({0, 0, 76, c.height}, c.hideEpisodes);
            EXPECT_DOUBLE_EQ(cy(p->btHelp), c.help);
            EXPECT_EQ(!p->btHelp->isHidden(), c.helpShown);
        } else {
            p->setButtonsFrameWithActionPannelFrameWithoutHelpButton({0, 0, 76, c.height}, c.hideEpisodes);
        }
        // Hidden buttons are checked for position too: in the second row episodes is hidden at
        // 240, the same place as pull.
        EXPECT_DOUBLE_EQ(cy(p->btSelectEpisodes), c.episodes);
        EXPECT_DOUBLE_EQ(cy(p->btPullScreen), c.pull);
        EXPECT_DOUBLE_EQ(cy(p->btPushScreen), c.push);
        EXPECT_EQ(!p->btSelectEpisodes->isHidden(), c.episodesShown);
        // The background is what the relayouts resize, so its height is checked and not the
        // panel's.
        EXPECT_EQ(p->vActionPannel->frame().height(), c.height);
    }
}
