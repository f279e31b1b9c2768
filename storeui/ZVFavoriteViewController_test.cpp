/*
 * Runs the favourites screen against a seeded database and checks tile order and geometry, taps,
 * deletion and the empty state. Each test calls store() before open(), because the screen reads
 * the database when it appears. Taps go through the driver, and the recorder notes which detail
 * page was asked for. With the stamps used here the highest number comes first, so tiles()[0] is
 * the last record stored.
 */
#include "storeui/ZVFavoriteViewController.h"

#include <gtest/gtest.h>

#include "shell/ZVThemeManager.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil.h"
#include "storeui/testing/StoreUiTestFixture.h"

namespace {

using zvstoreuitest::pngPath;

class FavouritesTest : public zvstoreuitest::StoreUiTest {
protected:
    // firstStamp is in seconds; record 2 gets 1767000002 and is stored as "1767000002000".
    void store(int count, long long firstStamp = 1767000000) {
        auto db = ZVDBUtil::sharedSingleton();
        for (int i = 0; i < count; ++i) {
            auto f = std::make_shared<ZVVodFavoriteInfo>();
            f->programID = "p" + std::to_string(i);
            f->programName = "节目" + std::to_string(i);
            f->imageUrl = "";
            // p0 and p1 share a stamp; the rest grow.
            f->localModifyTime = std::to_string(firstStamp + (i < 2 ? 0 : i)) + "000";
            // A server stamp other than "0" makes the seeded records count as confirmed rather
            // than as changes waiting to be sent.
            f->serverModifyTime = "1";
            ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*db, f);
        }
    }
    void open() {
        screen = ui::create<ZVFavoriteViewController>("收藏", "pc_icon_favorite_1.png");
        present(screen);
    }
    // Reads the grid anew on each call, in subview order, so an index may mean a different tile
    // after a deletion.
    std::vector<std::shared_ptr<ZVFavoriteVodInfoView>> tiles() {
        std::vector<std::shared_ptr<ZVFavoriteVodInfoView>> out;
        for (const auto& v : screen->scrvFavorite->subviews())
            if (auto t = std::dynamic_pointer_cast<ZVFavoriteVodInfoView>(v)) out.push_back(t);
        return out;
    }
    std::shared_ptr<ZVFavoriteViewController> screen;
};

TEST_F(FavouritesTest, SevenTilesFillRowsOfThreeNewestFirst) {
    store(7);
    open();
    auto t = tiles();
    ASSERT_EQ(t.size(), 7u);
    std::vector<std::string> order;
    for (const auto& tile : t) order.push_back(*tile->curFavoriteVodInfo->programID);
    // p1 ahead of p0 is the tie case: their stamps are equal and p1 was stored later.
    EXPECT_EQ(order, (std::vector<std::string>{"p6", "p5", "p4", "p3", "p2", "p1", "p0"}));
    // Index 6 in rows of three is row 2, column 0, so y = 2 * 186 = 372.
    EXPECT_EQ(t[6]->frame(), ui::Rect(11, 2 * 186, 92, 186));
    EXPECT_EQ(t[1]->frame(), ui::Rect(114, 0, 92, 186));
    // Seven tiles need three rows, the last with a single tile.
    EXPECT_EQ(screen->scrvFavorite->contentSize().height, 3 * 186);
    EXPECT_EQ(t[0]->labPlayer->text(), "节目6");
    EXPECT_TRUE(t[0]->labProgramName->isHidden());
    EXPECT_EQ(screen->countHtml,
              "<html>\n <body>\n <font size=\"2\" color=\"#ffffff\">您共有</font>\n <font size=\"4\" "
              "color=\"#fdc43d\">7</font>\n <font size=\"2\" color=\"#ffffff\">个</font>\n <font size=\"2\" "
              "color=\"#fdc43d\">收藏记录</font>\n </body>\n </html>\n ");
    // Each showing starts a synchronisation.
    EXPECT_FALSE(portal().requestsFor("queryVodFavorite").empty());
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("favourites_grid.png")));
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();
}

TEST_F(FavouritesTest, ATapOpensTheDetailPageButNotInEditMode) {
    store(3);
    open();
    ASSERT_TRUE(driver.tap(tiles()[0]));
    // Of p0 to p2 the newest is p2, so it is the first tile.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"vodDetail p2"});
    driver.advance(1);
    screen->navigationController()->popViewControllerAnimated(false);
    driver.settle();
    // Emptied so that the check in edit mode sees only calls made from here on.
    recorder->calls.clear();

    screen->onHitEditButton();
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), screen->editStopButton);
    driver.advance(1);
    ASSERT_TRUE(driver.tap(tiles()[1]));
    EXPECT_TRUE(recorder->calls.empty());
    screen->onHitEditStopButton();
    driver.advance(1);
    // The same tile that ignored the tap in edit mode now opens its page, which shows that leaving
    // the mode restores taps.
    ASSERT_TRUE(driver.tap(tiles()[1]));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"vodDetail p1"});
}

TEST_F(FavouritesTest, DeletingInEditModeClosesTheGapAndPushesTheDeletion) {
    store(4);
    open();
    screen->onHitEditButton();
    driver.advance(1);
    // Held by pointer because tiles()[0] is another tile once this one is gone; with four records
    // it is p3.
    auto victim = tiles()[0];
    auto del = ZVShakeAndDelateAnimaUtil::sharedSingleton()->deleteButtonOf(victim);
    ASSERT_TRUE(del);
    EXPECT_TRUE(driver.writePng(pngPath("favourites_edit.png")));
    ASSERT_TRUE(driver.tap(del));
    driver.advance(1);
    pump();
    EXPECT_EQ(tiles().size(), 3u);
    // x = 11 is the first column, so the next tile has moved into the free place.
    EXPECT_EQ(tiles()[0]->frame().origin.x, 11);
    // The record was marked in place, so the change shows through the removed tile.
    EXPECT_EQ(victim->curFavoriteVodInfo->status, -1);
    auto push = portal().lastRequest("deleteVodFavorite");
    ASSERT_TRUE(push);
    EXPECT_NE(push->body.find("p3"), std::string::npos);
    // The count line keeps the old number until the next showing.
    EXPECT_NE(screen->countHtml.find(">4<"), std::string::npos);
    // The grid has three tiles by now, but the list drops the record only on a reload.
    EXPECT_EQ(screen->arrFavoriteVodShow.size(), 4u);
}

TEST_F(FavouritesTest, NoFavouritesGiveAnEmptyGrid) {
    open();
    EXPECT_TRUE(tiles().empty());
    EXPECT_NE(screen->countHtml.find(">0<"), std::string::npos);
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("favourites_empty.png")));
    // An empty favourite shows which fields toVodInfo() fills by itself.
    auto info = ZVFavoriteViewController::toVodInfo(ZVVodFavoriteInfo{});
    EXPECT_EQ(info->assetID, "");
    EXPECT_EQ(info->location, "0");
}

}  // namespace
