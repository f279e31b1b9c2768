// The poster, partner-site and service tiles: their frames, the "new" mark,
// the episode band and the picture they wait for, fetched for real from a
// loopback server.
#include <gtest/gtest.h>

#include "foundation/ZVImageUtil.h"
#include "pay/ZVBusinessInfoView.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TestSupport.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"
#include "testing/PortalTestEnvironment.h"
#include "vod/ZVVodInfoView.h"
#include "vod/ZVVodServicesInfoView.h"

namespace {

using namespace ui;
using zvtest::Answer;

// Gives each test a loopback server, a fresh theme and an empty image loader, so a tile's picture
// really travels from the server through the loader to the view. The tests tell pictures apart by
// width: the served one is 8 pixels wide.
class TilesTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        // The loader is a shared singleton, so it is reset here as well as in TearDown; a picture
        // cached by an earlier test would otherwise be shown at once and hide the placeholder
        // step.
        ZVImageUtil::resetForTests();
        png = Image::solid(8, 8, Pixel{20, 120, 220, 255})->pngData();
        env->portal().serveHttp("/pic/a.png", Answer::http(200, png, "image/png"));
        for (const char* file : {"b.png", "poster.png", "site.png", "service.png"})
            env->portal().serveHttp(std::string("/pic/") + file, Answer::http(200, png, "image/png"));
    }
    void TearDown() override {
        // Downloads still running use the loader and the server in env, so they are waited for
        // before either is torn down.
        core::dispatch::waitForGlobalWork(30);
        ZVImageUtil::resetForTests();
        env.reset();
        UiTest::TearDown();
    }
    std::string url(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(env->portal().port()) + "/pic/" + file;
    }
    // Waits for the loopback download to reach the view.
    static bool waitFor(const std::function<bool()>& done) {
        // Runs the main loop instead of sleeping, because the poster tile registers for delivery
        // on the main queue and its callback needs that loop to turn.
        return core::RunLoop::main().runUntil(done, 20);
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    std::string png;
};

TEST_F(TilesTest, PosterTileLayout) {
    // Whatever frame it is made with, the tile ends up at the origin, 92 x 186.
    for (const Rect given : {Rect(), Rect(50, 60, 10, 10), Rect(0, 0, 300, 300)}) {
        auto tile = create<ZVVodInfoView>(given);
        EXPECT_EQ(tile->frame(), Rect(0, 0, 92, 186));
        // Frames are relative to the parent view. The poster is the 92 x 134 frame less a 2-point
        // line on each side, 88 x 130, and the name band ends at its bottom edge, 110 + 20 = 130.
        // The caption starts at 10 + 134 + 2 = 146 and ends at 186, the tile's height.
        EXPECT_EQ(tile->viewWhiteBack->frame(), Rect(0, 10, 92, 134));
        EXPECT_EQ(tile->imavProgramImage->frame(), Rect(2, 2, 88, 130));
        EXPECT_EQ(tile->labProgramName->frame(), Rect(0, 110, 88, 20));
        EXPECT_EQ(tile->btEpisodeName->frame(), Rect(0, 85, 88, 20));
        EXPECT_EQ(tile->labPlayer->frame(), Rect(0, 146, 92, 40));
        EXPECT_EQ(tile->labDescription->frame(), Rect(0, 168, 92, 20));
        EXPECT_TRUE(tile->labProgramName->isHidden());
        EXPECT_TRUE(tile->btEpisodeName->isHidden());
        EXPECT_TRUE(tile->labDescription->isHidden());
        EXPECT_FALSE(tile->labPlayer->isHidden());
        EXPECT_EQ(tile->labPlayer->numberOfLines(), 0);
        EXPECT_EQ(tile->labProgramName->minimumFontSize(), 11);
    }
}

TEST_F(TilesTest, IconTilesLayout) {
    auto site = create<ZVVodServicesInfoView>(Rect(0, 0, 10, 10));
    auto service = create<ZVBusinessInfoView>(Rect(0, 0, 10, 10));
    struct Parts {
        std::shared_ptr<View> tile, frame, icon, band, caption;
    };
    // Both tile kinds go through the same checks, since ZVIconTile lays out the parts they share.
    for (const Parts& p : {Parts{site, site->viewWhiteBack(), site->imavServiceImage(), site->labServiceName(),
                                 site->labPlayer()},
                           Parts{service, service->viewWhiteBack(), service->imavServiceImage(),
                                 service->labServiceName(), service->labPlayer()}}) {
        SCOPED_TRACE(p.tile->className());
        // Only the size is compared: the icon tiles keep the origin they were given, while the
        // poster tile moves to 0, 0.
        EXPECT_EQ(p.tile->frame().size, Size(92, 116));
        // The 64-point frame is centred by (92 - 64) / 2 = 14. Inside it the icon is 64 - 2 * 2 =
        // 60, its band starts at 60 - 20 = 40, and the caption starts at 10 + 64 + 2 = 76.
        EXPECT_EQ(p.frame->frame(), Rect(14, 10, 64, 64));
        EXPECT_EQ(p.icon->frame(), Rect(2, 2, 60, 60));
        EXPECT_EQ(p.band->frame(), Rect(0, 40, 60, 20));
        EXPECT_TRUE(p.band->isHidden());
        EXPECT_EQ(p.caption->frame(), Rect(0, 76, 92, 40));
        // Nothing of the tile reaches beyond it.
        EXPECT_LE(p.caption->frame().maxY(), p.tile->frame().size.height);
    }
    // The third line shares the caption's space, which runs from 76 to 116, so it has to start
    // hidden.
    EXPECT_EQ(service->labDescription()->frame(), Rect(0, 98, 92, 20));
    EXPECT_TRUE(service->labDescription()->isHidden());
}

TEST_F(TilesTest, EachTileShowsItsPlaceholderThenOnlyItsOwnDownload) {
    auto poster = create<ZVVodInfoView>(Rect());
    auto site = create<ZVVodServicesInfoView>(Rect());
    auto service = create<ZVBusinessInfoView>(Rect());
    struct Case {
        std::string name;
        std::function<void(const std::string&)> load;
        std::function<void(const std::string&, const ImagePtr&)> deliver;
        std::shared_ptr<ImageView> view;
        std::string placeholder;
    };
    // The loading methods have different names on the poster and icon tiles, so each case wraps
    // them in functions. These capture the local tiles by reference and must not outlive this
    // test.
    const std::vector<Case> cases = {
        {"poster", [&](const std::string& u) { poster->setImageWithProgramImageUrl(u); },
         [&](const std::string& u, const ImagePtr& i) { poster->didDownLoadImage(u, i); }, poster->imavProgramImage,
         "common_default_vod_poster.png"},
        {"site", [&](const std::string& u) { site->setImageWithServiceImageUrl(u); },
         [&](const std::string& u, const ImagePtr& i) { site->didDownLoadImage(u, i); }, site->imavServiceImage(),
         "common_default_channel_logo.png"},
        {"service", [&](const std::string& u) { service->setImageWithServiceImageUrl(u); },
         [&](const std::string& u, const ImagePtr& i) { service->didDownLoadImage(u, i); },
         service->imavServiceImage(), "common_default_vod_poster.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With background work held, the download cannot finish before the placeholder has been
        // checked.
        core::dispatch::setHoldGlobalWork(true);
        c.load(url(c.name + ".png"));
        EXPECT_EQ(c.view->image(), UIImage_ZVThemeManager::ZVimageNamed(c.placeholder));
        auto other = Image::solid(2, 2, Pixel{1, 2, 3, 255});
        // Calls the tile's callback directly, without the loader, with an address no case asks
        // for. This stands for a late picture meant for another tile or for an earlier load.
        c.deliver(url("a.png"), other);
        EXPECT_EQ(c.view->image(), UIImage_ZVThemeManager::ZVimageNamed(c.placeholder))
            << "a picture of another address is not this tile's";
        // The hold is lifted before the queued work is run, and only then can the tile's own
        // 8-pixel picture arrive.
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::runHeldGlobalWork();
        ASSERT_TRUE(waitFor([&] { return c.view->image() && c.view->image()->width() == 8; }));
    }
}

TEST_F(TilesTest, CachedPictureShowsAtOnce) {
    auto first = create<ZVVodInfoView>(Rect());
    first->setImageWithProgramImageUrl(url("a.png"));
    ASSERT_TRUE(waitFor([&] { return first->imavProgramImage->image()->width() == 8; }));
    // A tile of another class asks for the same address, which shows that the cache belongs to the
    // loader and not to a tile or its type. There is no wait after this load, so the picture must
    // be set during the call itself.
    auto second = create<ZVVodServicesInfoView>(Rect());
    second->setImageWithServiceImageUrl(url("a.png"));
    ASSERT_TRUE(second->imavServiceImage()->image());
    EXPECT_EQ(second->imavServiceImage()->image()->width(), 8);
}

TEST_F(TilesTest, NewMarkOnlyWhileLoadedAsLatest) {
    auto tile = create<ZVVodInfoView>(Rect());
    core::dispatch::setHoldGlobalWork(true);
    tile->setImageWithProgramImageUrlAndTheLatest(url("a.png"));
    // The second load refills the same tile, and must take away the first mark before adding its
    // own.
    tile->setImageWithProgramImageUrlAndTheLatest(url("b.png"));
    auto mark = tile->imgvNewMark;
    ASSERT_TRUE(mark);
    auto markImage = UIImage_ZVThemeManager::ZVimageNamed("label_new.png");
    ASSERT_TRUE(markImage);
    // The mark sits in the top right corner of the 88-point poster; one 30 points wide would start
    // at x 58.
    EXPECT_EQ(mark->frame(), Rect(88 - markImage->width(), 0, markImage->width(), markImage->height()));
    // Counts the poster's children because imgvNewMark points only to the latest mark; an older
    // one left in the view tree would not show up through that member.
    int marks = 0;
    for (const auto& v : tile->imavProgramImage->subviews())
        if (std::dynamic_pointer_cast<ImageView>(v) && std::static_pointer_cast<ImageView>(v)->image() == markImage)
            ++marks;
    EXPECT_EQ(marks, 1) << "a refill shows one mark, not two";
    tile->setImageWithProgramImageUrl(url("a.png"));
    EXPECT_FALSE(tile->imgvNewMark);
    // The local pointer keeps the mark alive after the tile drops it, so its removal from the view
    // tree can be checked too.
    EXPECT_FALSE(mark->superview());
    // The held downloads are let go here so that TearDown waits for work that is able to run.
    core::dispatch::setHoldGlobalWork(false);
    core::dispatch::runHeldGlobalWork();
}

TEST_F(TilesTest, EpisodeBandFitsItsTextAtThePosterEdge) {
    for (const std::string text : {"更新至12集", "1", "第一百二十三集 大结局"}) {
        // A new tile for each text starts with the band hidden, so every pass proves that setting
        // the name reveals it.
        auto tile = create<ZVVodInfoView>(Rect());
        tile->setEpisodeNameShow(text);
        // Must use the same font size and bounds as setEpisodeNameShow, or the expected width
        // would differ from the tile's.
        const double w = measureText(text, Font::systemFont(16), Size{1000, 200}).width;
        // The right edge stays at 88 whatever the text: with a width of 8 the band starts at 60
        // and is 28 wide.
        EXPECT_EQ(tile->btEpisodeName->frame(), Rect(88 - w - 20, 85, w + 20, 20)) << text;
        EXPECT_FALSE(tile->btEpisodeName->isHidden());
        EXPECT_EQ(tile->btEpisodeName->currentTitle(), text);
    }
}

}  // namespace
