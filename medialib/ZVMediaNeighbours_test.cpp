/*
 * Checks the fallbacks with nothing installed: player, video screen, download tile and title bar
 * in turn. One root controller presents the screens and one item feeds both player and tile, so
 * each step relies on the state the previous one left.
 */
#include "medialib/ZVMediaNeighbours.h"

#include <gtest/gtest.h>

#include "liveui/ZVNeighbourPlaceholder.h"
#include "medialib/testing/MediaLibTestSupport.h"

namespace {

using medialibtest::MediaLibTest;

// Without the later subsystems every neighbour has a stand-in that shows what it stands for.
TEST_F(MediaLibTest, DefaultNeighboursStandInForTheScreensNotBuiltYet) {
    recorder.reset();  // nothing installed
    auto root = ui::create<ui::ViewController>();
    window->setRootViewController(root);
    driver.settle();

    auto item = std::make_shared<ZVVodDownloadItem>();
    item->programItemID = "7";
    item->titleName = "纪录片";
    item->downloadProgress = 0.42;
    item->movieUrl = core::Json::parse(R"({"hd":"/local/7.mp4"})");
    auto player = ZVMediaNeighbours::player();
    player->setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item}, 0, 0.0, nullptr, root);
    root->presentViewController(player->controller(), false);
    driver.settle();
    EXPECT_TRUE(driver.findText(R"({"hd":"/local/7.mp4"})"));
    // The player has to go first, because the next step reads root's presentedViewController and
    // expects the movie screen there.
    root->dismissViewControllerAnimated(false);
    driver.settle();

    ZVMediaNeighbours::playAsset("assets-library://Clips/a.mp4", root);
    auto movie = std::dynamic_pointer_cast<ZVMoviePlaceholderViewController>(root->presentedViewController());
    ASSERT_TRUE(movie);  // presented at once, without animation
    driver.settle();
    EXPECT_TRUE(driver.findText("assets-library://Clips/a.mp4"));
    // The point lies below the address label, which spans 200 to 280, and shows that the whole
    // view takes the tap.
    driver.tapAt({160, 400});
    driver.settle();
    EXPECT_FALSE(root->presentedViewController());

    // Set before the tile is made, since the tile reads the status once while it initialises.
    item->downloadStatus = ZVVodDownloadStatusDownloading;
    auto tile = ZVMediaNeighbours::downloadTile(item);
    EXPECT_EQ(tile->frame().size, (ui::Size{92, 186}));
    EXPECT_EQ(tile->getVodDownloadItemInCurView(), item);
    root->view()->addSubview(tile);
    EXPECT_TRUE(driver.findText("纪录片"));
    EXPECT_TRUE(driver.findText("42%"));
    EXPECT_TRUE(driver.findText("下载中"));

    auto bar = ZVMediaNeighbours::columnTitleView(ui::Rect{0, 0, 320, 28});
    EXPECT_EQ(bar->labColumnName->frame().origin.x, 10);
    // 320 less the button's 32 puts its left edge at 288.
    EXPECT_EQ(bar->btInTitleView->frame(), (ui::Rect{288, 0, 32, 28}));
    EXPECT_EQ(bar->labColumnName->font().pointSize, 14);
}

}  // namespace
