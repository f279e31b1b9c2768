// The poster, partner-site and service tiles: their frames, the "new" mark,
// the episode band and the picture they wait for, fetched for real from a
// loopback server.
#include <gtest/gtest.h>

#include "foundation/ZVImageUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/testing/TestSupport.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVThemeManager.h"
#include "testing/PortalTestEnvironment.h"
#include "vod/ZVBusinessInfoView.h"
#include "vod/ZVVodInfoCell.h"
#include "vod/ZVVodInfoView.h"
#include "vod/ZVVodServicesInfoView.h"

namespace {

using namespace ui;
using zvtest::Answer;

class TilesTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        ZVImageUtil::resetForTests();
        // The width of 8 pixels is how the tests recognise a picture that came from the server.
        png = Image::solid(8, 8, Pixel{20, 120, 220, 255})->pngData();
        env->portal().serveHttp("/pic/a.png", Answer::http(200, png, "image/png"));
        // Each kind of tile gets an address of its own, so its picture isn't already cached from
        // another tile's load.
        for (const char* file : {"b.png", "poster.png", "site.png", "service.png"})
            env->portal().serveHttp(std::string("/pic/") + file, Answer::http(200, png, "image/png"));
    }
    void TearDown() override {
        // Downloads still under way are waited for before the image cache is reset and the server
        // they talk to is destroyed.
        core::dispatch::waitForGlobalWork(30);
        ZVImageUtil::resetForTests();
        env.reset();
        UiTest::TearDown();
    }
    // The port is asked of the running portal each time rather than fixed in the test.
    std::string url(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(env->portal().port()) + "/pic/" + file;
    }
    // Waits for the loopback download to reach the view.
    static bool waitFor(const std::function<bool()>& done) { return core::RunLoop::main().runUntil(done, 20); }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    std::string png;
};

TEST_F(TilesTest, PosterTileLayout) {
    // Whatever frame it is made with, the tile ends up at the origin, 92 x 186.
    for (const Rect given : {Rect(), Rect(50, 60, 10, 10), Rect(0, 0, 300, 300)}) {
        auto tile = create<ZVVodInfoView>(given);
        EXPECT_EQ(tile->frame(), Rect(0, 0, 92, 186));
        // The picture sits 2 points inside this backing on every side: 92 - 4 = 88 wide and 134 -
        // 4 = 130 high. The name band ends at the picture's foot, 110 + 20 = 130, with the episode
        // band above it, ending at 105. The caption runs to the tile's foot, 146 + 40 = 186.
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
    // Pointers to the base View let the two tile classes, which expose their parts separately, go
    // through the same checks.
    struct Parts {
        std::shared_ptr<View> tile, frame, icon, band, caption;
    };
    for (const Parts& p :
         {Parts{site, site->viewWhiteBack(), site->imavServiceImage(), site->labServiceName(), site->labPlayer()},
          Parts{service, service->viewWhiteBack(), service->imavServiceImage(), service->labServiceName(),
                service->labPlayer()}}) {
        SCOPED_TRACE(p.tile->className());
        // Only the size is compared here; the poster test compares the origin too.
        EXPECT_EQ(p.tile->frame().size, Size(92, 116));
        // The backing is centred, 14 + 64 + 14 = 92, and the icon lies 2 points inside it. The
        // band ends at the icon's foot, 40 + 20 = 60, and the caption at the tile's, 76 + 40 =
        // 116.
        EXPECT_EQ(p.frame->frame(), Rect(14, 10, 64, 64));
        EXPECT_EQ(p.icon->frame(), Rect(2, 2, 60, 60));
        EXPECT_EQ(p.band->frame(), Rect(0, 40, 60, 20));
        EXPECT_TRUE(p.band->isHidden());
        EXPECT_EQ(p.caption->frame(), Rect(0, 76, 92, 40));
        // Nothing of the tile reaches beyond it.
        EXPECT_LE(p.caption->frame().maxY(), p.tile->frame().size.height);
    }
    EXPECT_EQ(service->labDescription()->frame(), Rect(0, 98, 92, 20));
    EXPECT_TRUE(service->labDescription()->isHidden());
}

// Each tile goes through three stages: the placeholder while its download is held back, a picture
// delivered for another address, and then its own picture from the server.
TEST_F(TilesTest, EachTileShowsItsPlaceholderThenOnlyItsOwnDownload) {
    auto poster = create<ZVVodInfoView>(Rect());
    auto site = create<ZVVodServicesInfoView>(Rect());
    auto service = create<ZVBusinessInfoView>(Rect());
    // The tiles name their loading methods differently, so each case wraps them in functions.
    // These capture the tiles by reference, which works because the tiles live to the end of the
    // test.
    struct Case {
        std::string name;
        std::function<void(const std::string&)> load;
        std::function<void(const std::string&, const ImagePtr&)> deliver;
        std::shared_ptr<ImageView> view;
        std::string placeholder;
    };
    const std::vector<Case> cases = {
        {"poster", [&](const std::string& u) { poster->setImageWithProgramImageUrl(u); },
         [&](const std::string& u, const ImagePtr& i) { poster->didDownLoadImage(u, i); }, poster->imavProgramImage,
         "common_default_vod_poster.png"},
        {"site", [&](const std::string& u) { site->setImageWithServiceImageUrl(u); },
         [&](const std::string& u, const ImagePtr& i) { site->didDownLoadImage(u, i); }, site->imavServiceImage(),
         "common_default_channel_logo.png"},
        {"service", [&](const std::string& u) { service->setImageWithServiceImageUrl(u); },
         [&](const std::string& u, const ImagePtr& i) { service->didDownLoadImage(u, i); }, service->imavServiceImage(),
         "common_default_vod_poster.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holding the global queue before loading keeps the download from finishing before the
        // placeholder is checked.
        core::dispatch::setHoldGlobalWork(true);
        c.load(url(c.name + ".png"));
        EXPECT_EQ(c.view->image(), UIImage_ZVThemeManager::ZVimageNamed(c.placeholder));
        auto other = Image::solid(2, 2, Pixel{1, 2, 3, 255});
        // The tile asked for its own file, "poster.png" for instance, so a delivery for "a.png"
        // must leave the placeholder in place.
        c.deliver(url("a.png"), other);
        EXPECT_EQ(c.view->image(), UIImage_ZVThemeManager::ZVimageNamed(c.placeholder))
            << "a picture of another address is not this tile's";
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::runHeldGlobalWork();
        // Width 8 can't be the stray picture, which is 2 pixels wide, so this wait ends on the
        // served one.
        ASSERT_TRUE(waitFor([&] { return c.view->image() && c.view->image()->width() == 8; }));
    }
}

// The first tile's download fills the cache and a tile of another class then asks for the same
// address, which shows that the cache is shared between the classes.
TEST_F(TilesTest, CachedPictureShowsAtOnce) {
    auto first = create<ZVVodInfoView>(Rect());
    first->setImageWithProgramImageUrl(url("a.png"));
    ASSERT_TRUE(waitFor([&] { return first->imavProgramImage->image()->width() == 8; }));
    auto second = create<ZVVodServicesInfoView>(Rect());
    second->setImageWithServiceImageUrl(url("a.png"));
    // The main loop isn't run between the load and this check, so a picture that arrived by a
    // later callback would fail it.
    ASSERT_TRUE(second->imavServiceImage()->image());
    EXPECT_EQ(second->imavServiceImage()->image()->width(), 8);
}

TEST_F(TilesTest, NewMarkOnlyWhileLoadedAsLatest) {
    auto tile = create<ZVVodInfoView>(Rect());
    // With the downloads held, the mark is checked while no picture has arrived yet.
    core::dispatch::setHoldGlobalWork(true);
    tile->setImageWithProgramImageUrlAndTheLatest(url("a.png"));
    tile->setImageWithProgramImageUrlAndTheLatest(url("b.png"));
    // This copy keeps the mark alive after the tile lets go of it, so its superview can still be
    // checked below.
    auto mark = tile->imgvNewMark;
    ASSERT_TRUE(mark);
    auto markImage = UIImage_ZVThemeManager::ZVimageNamed("label_new.png");
    ASSERT_TRUE(markImage);
    // The mark is flush with the right edge of the 88-point picture; an image 30 wide would sit at
    // x = 58.
    EXPECT_EQ(mark->frame(), Rect(88 - markImage->width(), 0, markImage->width(), markImage->height()));
    int marks = 0;
    // Other subviews don't count: a mark is an ImageView that shows this very image.
    for (const auto& v : tile->imavProgramImage->subviews())
        if (std::dynamic_pointer_cast<ImageView>(v) && std::static_pointer_cast<ImageView>(v)->image() == markImage)
            ++marks;
    EXPECT_EQ(marks, 1) << "a refill shows one mark, not two";
    // A plain load has to do both, clear the tile's pointer and detach the view; a view left
    // attached would still be seen on the poster.
    tile->setImageWithProgramImageUrl(url("a.png"));
    EXPECT_FALSE(tile->imgvNewMark);
    EXPECT_FALSE(mark->superview());
    // The hold is a process-wide switch, so it is lifted and the parked downloads are run before
    // the test ends.
    core::dispatch::setHoldGlobalWork(false);
    core::dispatch::runHeldGlobalWork();
}

TEST_F(TilesTest, EpisodeBandFitsItsTextAtThePosterEdge) {
    // The texts differ widely in length, since the band's width and left edge both depend on the
    // measured text.
    for (const std::string text : {"更新至12集", "1", "第一百二十三集 大结局"}) {
        auto tile = create<ZVVodInfoView>(Rect());
        tile->setEpisodeNameShow(text);
        // Measured in a box 1000 points wide, so that the text isn't wrapped and the width is that
        // of one line.
        const double w = measureText(text, Font::systemFont(16), Size{1000, 200}).width;
        // The band is the text plus 20 points, and its right edge stays at 88: a text 60 wide
        // gives x = 88 - 60 - 20 = 8 and a width of 80.
        EXPECT_EQ(tile->btEpisodeName->frame(), Rect(88 - w - 20, 85, w + 20, 20)) << text;
        EXPECT_FALSE(tile->btEpisodeName->isHidden());
        EXPECT_EQ(tile->btEpisodeName->currentTitle(), text);
    }
}

// The row cell: tiles shown for the programmes given, the "new" decision from
// configuration "205" as the client holds it (never fetched while filling).
class RowCellTest : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        // The update times are written as local dates, so the zone is fixed to give the same
        // result on any machine.
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ZVSystemUtil::resetForTests();
        // The cast is null unless the base fixture installed a virtual clock, and the assertion
        // then stops the set-up before the clock is used.
        auto clock = std::dynamic_pointer_cast<core::VirtualClock>(core::currentClock());
        ASSERT_TRUE(clock);
        clock->setWall(kNow);
    }
    void TearDown() override {
        // The configuration held by the singleton and the device time zone outlive a test, so both
        // are reset before the base fixture goes.
        ZVSystemUtil::resetForTests();
        core::dates::resetDeviceTimeZone();
        TilesTest::TearDown();
    }
    // Leaving out the second argument gives a programme with no update time at all, which is a
    // case of its own in the "new" decision.
    static ZVVodInfoPtr program(const std::string& name, std::optional<std::string> updated = std::nullopt) {
        auto p = std::make_shared<ZVVodInfo>();
        p->programName = name;
        p->imageUrl = "";
        p->updateTime = std::move(updated);
        return p;
    }
    // Fractions and negative values work too: 0.01 is 864 seconds ago, and -1 is a day ahead of
    // kNow.
    static std::string daysAgo(double days) { return ZVTimeUtil::formatFullDateFromDate(kNow - days * 86400); }
    // A mark counts when the tile both holds it and has it attached to a view.
    static bool marked(const ZVVodInfoView& tile) { return tile.imgvNewMark && tile.imgvNewMark->superview(); }

    static constexpr double kNow = 1767787200.0;  // 2026-01-07 20:00 in Shanghai
};

// Keeps the reported programmes in order, so a test can check how many taps arrived and for which
// programme.
class CellSpy : public vodInfoCellDelegate {
public:
    void onHitVodInfoInCell(const ZVVodInfoPtr& info) override { hits.push_back(info); }
    std::vector<ZVVodInfoPtr> hits;
};

TEST_F(RowCellTest, TilesFollowTheProgrammesAndReportTaps) {
    auto cell = create<ZVVodInfoCell>("row");
    EXPECT_EQ(cell->frame().size.height, 186);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(cell->tile(i));
        // The tags run 100, 101, 102 and the tiles start at x = 11, 114 and 217: each is 92 wide
        // with 11 points between neighbours.
        EXPECT_EQ(cell->tile(i)->tag(), 100 + static_cast<int>(i));
        EXPECT_EQ(cell->tile(i)->frame(), Rect(11 + 103.0 * static_cast<double>(i), 0, 92, 186));
        EXPECT_TRUE(cell->tile(i)->isHidden());
    }
    // The lists get shorter, from three names to one, so each later fill must hide a tile that the
    // fill before it had shown.
    const std::vector<std::vector<std::string>> fills = {{"甲", "乙", "丙"}, {"丁", "戊"}, {"己"}};
    for (const auto& names : fills) {
        std::vector<ZVVodInfoPtr> list;
        for (const auto& n : names) list.push_back(program(n));
        cell->refreshCellWithVodInfoList(list);
        for (size_t i = 0; i < 3; ++i) {
            // The trace joins list size and tile index: 21 is tile 1 of the list of two.
            SCOPED_TRACE(names.size() * 10 + i);
            EXPECT_EQ(cell->tile(i)->isHidden(), i >= names.size());
            if (i >= names.size()) continue;
            EXPECT_EQ(cell->tile(i)->labPlayer->text(), names[i]);
            EXPECT_EQ(cell->tile(i)->labProgramName->text(), names[i]);
            EXPECT_EQ(cell->tile(i)->curProgram, list[i]);
        }
    }
    // An empty or overlong list leaves the row as it was.
    auto shown = cell->tile(0)->curProgram;
    cell->refreshCellWithVodInfoList({});
    // Four programmes are one more than the row holds. The list is refused as a whole, not cut to
    // three, or tile 0 would now hold "1".
    cell->refreshCellWithVodInfoList({program("1"), program("2"), program("3"), program("4")});
    EXPECT_EQ(cell->tile(0)->curProgram, shown);
    EXPECT_TRUE(cell->tile(1)->isHidden());

    auto spy = std::make_shared<CellSpy>();
    cell->delegateVodInfoCell = spy;
    // The cell has to be in the window for the driver's tap to reach it.
    window->addSubview(cell);
    ASSERT_TRUE(driver.tap(cell->tile(0)));
    ASSERT_EQ(spy->hits.size(), 1u);
    // The delegate must receive the very object the tile was filled with, not an equal copy.
    EXPECT_EQ(spy->hits[0], shown);
}

// A programme is new while its age is below the configured number of days, and also when its
// update time is absent or can't be read. With 7 configured the limit is 7 * 86400 = 604800
// seconds: 3 days, 259200 seconds, is new, while exactly 7 days is not.
TEST_F(RowCellTest, NewMarkByUpdateTimeAndConfiguredDays) {
    struct Case {
        const char* what;
        core::Json config;  // the stored configuration
        std::optional<std::string> updated;
        bool isNew;
    };
    // A missing or null "205" counts as 0 days. Then 864 seconds of age is already too old, but an
    // update 864 seconds ahead has a negative age and is still new. The day count may be stored as
    // text or as a number.
    const std::vector<Case> cases = {
        {"3 days, 7 configured", {{"205", "7"}}, daysAgo(3), true},
        {"8 days", {{"205", "7"}}, daysAgo(8), false},
        {"exactly 7 days", {{"205", "7"}}, daysAgo(7), false},
        {"unreadable", {{"205", "7"}}, std::string("2026-01-01"), true},
        {"absent", {{"205", "7"}}, std::nullopt, true},
        {"in the future", {{"205", "7"}}, daysAgo(-1), true},
        {"number 7", {{"205", 7}}, daysAgo(3), true},
        {"205 missing: 0 days", core::Json::object(), daysAgo(0.01), false},
        {"205 null: 0 days", {{"205", nullptr}}, daysAgo(0.01), false},
        {"205 missing, future", core::Json::object(), daysAgo(-0.01), true},
    };
    auto cell = create<ZVVodInfoCell>("row");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZVPreferenceUtil::setGlobalDictKey(zvpref::kConfig, c.config);
        // The tile shown before keeps no mark of its own on reuse.
        cell->refreshCellWithVodInfoList({program("前", daysAgo(-1))});
        cell->refreshCellWithVodInfoList({program("节目", c.updated)});
        EXPECT_EQ(marked(*cell->tile(0)), c.isNew);
    }
    // The count covers all the cases, so a single fetch made by any of the fills would show here.
    EXPECT_EQ(env->portal().requestCount(), 0u) << "rows never fetch the configuration";
}

TEST_F(RowCellTest, HeldConfigurationWinsOverTheStoredOne) {
    // The two day counts are chosen to disagree: a programme 3 days old is not new under the held
    // 2 but would be under the stored 30.
    env->portal().answer("getConfig", Answer::ok({{"205", "2"}}));
    ASSERT_TRUE(ZVSystemUtil::sharedSingleton().getConfig("0"));
    // Written after getConfig(), so the stored value is 30 whatever that call may have saved.
    ZVPreferenceUtil::setGlobalDictKey(zvpref::kConfig, {{"205", "30"}});
    // Taken after the configuration request, so the comparison at the end covers the filling of
    // the cell alone.
    const size_t requests = env->portal().requestCount();
    auto cell = create<ZVVodInfoCell>("row");
    cell->refreshCellWithVodInfoList({program("甲", daysAgo(1)), program("乙", daysAgo(3))});
    EXPECT_TRUE(marked(*cell->tile(0)));
    EXPECT_FALSE(marked(*cell->tile(1)));
    EXPECT_EQ(env->portal().requestCount(), requests);
}

}  // namespace
