#include "medialib/ZVMediaViews.h"

#include <gtest/gtest.h>

#include "medialib/testing/MediaLibTestSupport.h"

namespace {

using medialibtest::MediaLibTest;

// The section title is the home tab's bar, and what the library sets lands on it.
TEST_F(MediaLibTest, TheSectionTitleIsTheHomeTabsBar) {
    auto title = ui::create<ZVColumnTitleView>(ui::Rect{0, 0, 320, 28});
    ASSERT_TRUE(title->titleView());
    EXPECT_EQ(title->labColumnName, title->titleView()->labColumnName());
    EXPECT_EQ(title->btInTitleView, title->titleView()->btInTitleView());
    title->labColumnName->setText("本地视频");
    EXPECT_EQ(title->titleView()->labColumnName()->text(), "本地视频");
}

// The tile is the download screens' tile: its states show there, and a tap
// on a finished download reaches the library's target on the tile.
TEST_F(MediaLibTest, TheDownloadTileCarriesTheDownloadScreensTile) {
    auto waiting = std::make_shared<ZVVodDownloadItem>();
    waiting->programItemID = "item-1";
    waiting->titleName = "第1集";
    waiting->downloadStatus = ZVVodDownloadStatusDownloading;
    waiting->downloadProgress = 0.37;
    auto tile = ui::create<ZVDownloadTile>(waiting);
    auto view = tile->downloadView();
    ASSERT_TRUE(view);
    EXPECT_EQ(tile->frame().size, (ui::Size{ZVDownloadTile::kWidth, ZVDownloadTile::kHeight}));
    EXPECT_EQ(view->frame(), tile->bounds());
    EXPECT_EQ(tile->getVodDownloadItemInCurView(), waiting);
    EXPECT_EQ(view->labProgress->text(), "37%");
    tile->setButtonShowWithDownloadStatus(ZVVodDownloadStatusPaused);
    EXPECT_FALSE(view->btPausing->isHidden());
    EXPECT_TRUE(view->btDownloading->isHidden());

    auto done = std::make_shared<ZVVodDownloadItem>();
    done->programItemID = "item-2";
    done->downloadStatus = ZVVodDownloadStatusDownloaded;
    done->downloadProgress = 1.0;
    auto finished = ui::create<ZVDownloadTile>(done);
    int taps = 0;
    finished->addTarget(
        this, [&taps](ui::Control&) { ++taps; }, ui::TouchUpInside);
    finished->setFrame({11, 100, ZVDownloadTile::kWidth, ZVDownloadTile::kHeight});
    window->addSubview(finished);
    driver.settle();
    EXPECT_TRUE(driver.tap(finished));
    EXPECT_EQ(taps, 1);
    finished->removeNotificationObserverInView();
    finished->removeFromSuperview();
}

}  // namespace
