// The home tab's carousel header and section rows: layout, tags, the tile
// pictures and the taps handed to the delegates.
#include <gtest/gtest.h>

#include "foundation/ZVImageUtil.h"
#include "homeui/ZVRecommandRowCells.h"
#include "homeui/ZVWelcomeHeader.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/testing/TestSupport.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"

namespace {

using namespace ui;

ZVLiveInfoPtr channel(const std::string& name) {
    auto c = std::make_shared<ZVLiveInfo>();
    c->channelName = name;
    c->imageUrl = "http://127.0.0.1:1/" + name + ".png";
    return c;
}
ZVVodServicePtr site(const std::string& name) {
    auto s = std::make_shared<ZVVodService>();
    s->serviceName = name;
    s->serviceImageURL = "http://127.0.0.1:1/" + name + ".png";
    return s;
}
ZVBusinessInfoItemPtr service(const std::string& name) {
    auto s = std::make_shared<ZVBusinessInfoItem>();
    s->serviceName = name;
    s->serviceImageUrl = "http://127.0.0.1:1/" + name + ".png";
    return s;
}
// Takes the id apart from the name and builds the address from the id, so a test can see which of
// the two a tile used.
ZVRecommendVodItemPtr program(const std::string& id, const std::string& name) {
    auto p = std::make_shared<ZVRecommendVodItem>();
    p->programID = id;
    p->programName = name;
    p->imageUrl = "http://127.0.0.1:1/" + id + ".png";
    return p;
}

// Stands in for the delegates of all four row kinds and writes each callback as one line into a
// shared list, so the order of taps across rows can be checked too. Channel and site lines carry
// the tile's tag; the service row sets no tag, so its line has the name alone.
struct Recorder : ZVRecommandChannelViewCellDelegate,
                  ZVRecommandBusinessViewCellDelegate,
                  ZVRecommandVodServiceViewCellDelegate,
                  ZVRecommandCellDelegate {
    std::vector<std::string> calls;
    void onHitRecommandChannel(ZVChannelInfoView& tile) override {
        calls.push_back("channel " + std::to_string(tile.tag()) + " " + tile.curChannel()->channelName.value_or(""));
    }
    void onHitRecommandService(ZVBusinessInfoView& tile) override {
        calls.push_back("service " + tile.curService()->serviceName.value_or(""));
    }
    void onHitRecommandVodService(ZVVodServicesInfoView& tile) override {
        calls.push_back("site " + std::to_string(tile.tag()) + " " + tile.curService()->serviceName.value_or(""));
    }
    void onHitRecommandColumnProgram(const std::string& programId) override { calls.push_back("program " + programId); }
};

class HomeCellsTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        ZVImageUtil::resetForTests();
        // Pictures stay undownloaded: the addresses are never fetched.
        core::dispatch::setHoldGlobalWork(true);
    }
    // The hold is lifted, then the held work is run and waited for, and only then is the image
    // utility reset. Resetting it earlier would let work left from this test run against the
    // cleared state.
    void TearDown() override {
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::runHeldGlobalWork();
        core::dispatch::waitForGlobalWork(30);
        ZVImageUtil::resetForTests();
        UiTest::TearDown();
    }
    // Puts a row into the test window, which the tap test needs; tests that only read frames do
    // without it.
    template <class Cell>
    std::shared_ptr<Cell> shown(std::shared_ptr<Cell> cell) {
        window->addSubview(cell);
        return cell;
    }
    // Returns the tiles built so far, not one per entry: an index here equals the place on the
    // strip only while no earlier tile is unbuilt.
    static std::vector<std::shared_ptr<View>> tiles(const ZVRecommandRowCell& row) {
        return row.scrollView()->subviews();
    }
    // Left edges show which tiles exist and in what order, since place p lies at 11 + 103 * p.
    static std::vector<double> xs(const ZVRecommandRowCell& row) {
        std::vector<double> out;
        for (const auto& t : tiles(row)) out.push_back(t->frame().x());
        return out;
    }
};

TEST_F(HomeCellsTest, WelcomeHeaderLayout) {
    auto header = create<ZVWelcomeHeader>(Rect(0, 0, 320, 140));
    EXPECT_EQ(header->vScrollView()->frame(), Rect(0, 0, 320, 140));
    EXPECT_TRUE(header->vScrollView()->pagingEnabled);
    EXPECT_EQ(header->captionStrip()->frame(), Rect(0, 110, 320, 30));
    EXPECT_EQ(header->vWelcomText()->frame(), Rect(11, 0, 320, 28));
    EXPECT_EQ(header->vWelcomText()->font().pointSize, 14);
    EXPECT_EQ(header->vPageControl()->frame(), Rect(220, 2, 100, 30));
    EXPECT_EQ(header->vPageControl()->contentHorizontalAlignment, HorizontalAlignment::Right);
    EXPECT_EQ(header->vPageControl()->contentVerticalAlignment, VerticalAlignment::Bottom);
    // The page itself starts at x 320, but its picture's frame is in the page's own coordinates
    // and so starts at 0.
    auto page = create<ZVWelcomeCell>(Rect(320, 0, 320, 140));
    EXPECT_EQ(page->vImageView()->frame(), Rect(0, 0, 320, 140));
}

// However many pages the carousel holds, every dot lies inside the picture
// (seven pages once put the last dot half past the right edge).
TEST_F(HomeCellsTest, EveryCarouselDotLiesInsideThePicture) {
    auto header = create<ZVWelcomeHeader>(Rect(0, 0, 320, 140));
    for (int pages : {1, 3, 6, 7, 12}) {
        header->setNumberOfPages(pages);
        auto control = header->vPageControl();
        EXPECT_EQ(control->numberOfPages(), pages);
        // With the right end fixed at 320 and a least width, a control that needs more room has to
        // grow to the left.
        EXPECT_EQ(control->frame().maxX(), 320) << pages << " pages: the dots keep to the right end";
        EXPECT_GE(control->frame().width(), ZVWelcomeHeader::kPageControlWidth);
        for (int i = 0; i < pages; ++i) {
            // dotRect is relative to the control, so it is shifted by the control's x before it is
            // compared with the picture's edges.
            const Rect dot = control->dotRect(i).offsetBy(control->frame().x(), 0);
            EXPECT_GE(dot.minX(), 0) << pages << " pages, dot " << i;
            EXPECT_LE(dot.maxX(), 320) << pages << " pages, dot " << i;
        }
    }
}

TEST_F(HomeCellsTest, RowHeightsAndTilePositions) {
    struct Case {
        std::string name;
        std::shared_ptr<ZVRecommandRowCell> row;
        double height;
        size_t entries;
    };
    const std::vector<Case> cases = {
        {"channels", create<ZVRecommandChannelViewCell>(std::vector{channel("一"), channel("二"), channel("三")}), 117,
         3},
        {"services",
         create<ZVRecommandBusinessViewCell>(std::vector{service("缴费"), service("宽带"), service("报修")}), 122, 3},
        {"sites", create<ZVRecommandVodServiceViewCell>(std::vector{site("甲"), site("乙"), site("丙")}), 122, 3},
        {"column",
         create<ZVRecommandColumnCell>(std::vector{program("1", "片一"), program("2", "片二"), program("3", "片三")}),
         192, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row is 6 higher than its tile: a channel tile of 111 gives 117.
        EXPECT_EQ(c.row->frame(), Rect(0, 0, 320, c.height));
        EXPECT_EQ(c.row->scrollView()->frame(), Rect(0, 0, 320, c.height));
        EXPECT_FALSE(c.row->scrollView()->showsHorizontalScrollIndicator);
        EXPECT_EQ(xs(*c.row), (std::vector<double>{11, 114, 217}));
        // Three tiles end at 320: raised by one so the row can be dragged.
        EXPECT_EQ(c.row->scrollView()->contentSize().width, 321);
    }
    auto four =
        create<ZVRecommandChannelViewCell>(std::vector{channel("一"), channel("二"), channel("三"), channel("四")});
    // Four tiles reach 11 + 4 * 103 = 423, which is past 320, so the width is used as it is.
    EXPECT_EQ(four->scrollView()->contentSize().width, 11 + 4 * 103);
    EXPECT_EQ(tiles(*four)[0]->frame().size, Size(92, 111));
}

TEST_F(HomeCellsTest, AStripBuildsItsTilesAsTheyScrollIntoView) {
    std::vector<ZVLiveInfoPtr> list;
    for (int i = 0; i < 20; ++i) list.push_back(channel("台" + std::to_string(i)));
    auto row = create<ZVRecommandChannelViewCell>(list);
    auto strip = row->scrollView();
    // The content width counts the entries, not the built tiles: 11 + 20 * 103 = 2071.
    EXPECT_EQ(strip->contentSize().width, 11 + 20 * 103);
    // The screen shows three: only they are built.
    EXPECT_EQ(xs(*row), (std::vector<double>{11, 114, 217}));
    strip->setContentOffset({1000, 0});
    // The view now spans 1000 to 1320. Place 9 starts at 938 and ends at 1030, so it is partly
    // visible and gets built; place 8 ends at 927 and is skipped. The first three tiles stay.
    EXPECT_EQ(xs(*row), (std::vector<double>{11, 114, 217, 938, 1041, 1144, 1247}));
    // Back to the gap: the strip keeps its tiles in the list's order.
    strip->setContentOffset({300, 0}, true);
    // From 300 to 620 places 3, 4 and 5 are new; place 6 would start at 629. They go in before the
    // tile at 938, though they were built after it.
    EXPECT_EQ(xs(*row), (std::vector<double>{11, 114, 217, 320, 423, 526, 938, 1041, 1144, 1247}));
    // Subview 6 is list entry 9, because entries 6 to 8 have not been built; its tag is 500 + 9.
    auto tenth = std::static_pointer_cast<ZVChannelInfoView>(tiles(*row)[6]);
    EXPECT_EQ(tenth->tag(), 509);
    EXPECT_EQ(tenth->labPlayer()->text(), "台9");
    EXPECT_EQ(tenth->frame().size, Size(92, 111));
    // A list set afterwards is only stored: later tiles still come from the list the row was made with.
    row->setArrChannels({channel("新")});
    strip->setContentOffset({1900, 0});
    // Entry 19 lies at 11 + 19 * 103 = 1968 and is first built here, after the setter ran.
    EXPECT_EQ(std::static_pointer_cast<ZVChannelInfoView>(tiles(*row).back())->labPlayer()->text(), "台19");
}

TEST_F(HomeCellsTest, EmptyListsAndMissingEntries) {
    auto noChannels = create<ZVRecommandChannelViewCell>(std::vector<ZVLiveInfoPtr>{});
    // A list holding just a null counts as empty, since missing entries are dropped before the
    // layout.
    auto nullOnly = create<ZVRecommandBusinessViewCell>(std::vector<ZVBusinessInfoItemPtr>{nullptr});
    for (const ZVRecommandRowCell* row :
         {static_cast<ZVRecommandRowCell*>(noChannels.get()), static_cast<ZVRecommandRowCell*>(nullOnly.get())}) {
        EXPECT_TRUE(tiles(*row).empty());
        EXPECT_EQ(row->scrollView()->contentSize().width, 321) << "an empty strip can still be dragged";
    }
    // A missing entry between two programmes leaves no gap.
    auto column = create<ZVRecommandColumnCell>(
        std::vector<ZVRecommendVodItemPtr>{program("1", "片一"), nullptr, program("2", "片二")});
    // The second programme takes place 1 at 114 rather than its list position 2 at 217.
    EXPECT_EQ(xs(*column), (std::vector<double>{11, 114}));
    // The column row takes its strip colour from the theme, unlike the other three, which set it
    // to clear.
    EXPECT_EQ(column->scrollView()->backgroundColor(), UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
}

TEST_F(HomeCellsTest, TilesAreFilledFromTheirRecords) {
    auto channels = create<ZVRecommandChannelViewCell>(std::vector{channel("一"), channel("二"), channel("三")});
    auto third = std::static_pointer_cast<ZVChannelInfoView>(tiles(*channels)[2]);
    EXPECT_EQ(third->tag(), 502);
    EXPECT_EQ(third->labPlayer()->text(), "三");
    EXPECT_EQ(third->labChannelName()->text(), "三");
    // Both labels get the name, but the band over the logo is hidden, so the caption below is the
    // one seen.
    EXPECT_TRUE(third->labChannelName()->isHidden());
    EXPECT_EQ(third->curImageUrl(), "http://127.0.0.1:1/三.png");

    auto sites = create<ZVRecommandVodServiceViewCell>(std::vector{site("甲"), site("乙")});
    EXPECT_EQ(tiles(*sites)[1]->tag(), 1501);
    auto column = create<ZVRecommandColumnCell>(std::vector{program("77", "片一")});
    auto tile = std::static_pointer_cast<ZVVodInfoView>(tiles(*column)[0]);
    EXPECT_EQ(tile->curProgramId, "77");
    EXPECT_EQ(tile->labPlayer->text(), "片一");
    EXPECT_EQ(tile->curImageUrl, "http://127.0.0.1:1/77.png");
}

TEST_F(HomeCellsTest, ChannelLogoWaitsForItsOwnDownload) {
    // The 1 by 1 size is ignored: init keeps the origin and sets the tile's own size.
    auto tile = create<ZVChannelInfoView>(Rect(40, 40, 1, 1));
    EXPECT_EQ(tile->frame(), Rect(40, 40, 92, 111));
    EXPECT_EQ(tile->viewWhiteBack()->frame(), Rect(14, 5, 64, 64));
    EXPECT_EQ(tile->imavChannelImage()->frame(), Rect(2, 2, 60, 60));
    EXPECT_EQ(tile->labChannelName()->frame(), Rect(0, 40, 60, 20));
    EXPECT_EQ(tile->labPlayer()->frame(), Rect(0, 69, 92, 40));
    tile->setImageWithChannelImageUrl("http://127.0.0.1:1/logo.png");
    const auto placeholder = UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png");
    EXPECT_EQ(tile->imavChannelImage()->image(), placeholder);
    // The same picture is delivered twice below, so the address alone decides whether it is shown.
    auto picture = Image::solid(2, 2, Pixel{1, 2, 3, 255});
    tile->didDownLoadImage("http://127.0.0.1:1/other.png", picture);
    EXPECT_EQ(tile->imavChannelImage()->image(), placeholder);
    tile->didDownLoadImage("http://127.0.0.1:1/logo.png", picture);
    EXPECT_EQ(tile->imavChannelImage()->image(), picture);
}

TEST_F(HomeCellsTest, TapsReachTheDelegateOnlyWhenOneIsSet) {
    auto recorder = std::make_shared<Recorder>();
    auto channels = shown(create<ZVRecommandChannelViewCell>(std::vector{channel("一"), channel("二"), channel("三")}));
    auto services = shown(create<ZVRecommandBusinessViewCell>(std::vector{service("缴费")}));
    auto sites = shown(create<ZVRecommandVodServiceViewCell>(std::vector{site("甲"), site("乙")}));
    auto column = shown(create<ZVRecommandColumnCell>(std::vector{program("9", "片")}));
    // Each row lays itself out at the origin, so the other three are moved below the channels,
    // which end at 117; overlapping rows would catch each other's taps.
    services->setFrame(Rect(0, 120, 320, 122));
    sites->setFrame(Rect(0, 250, 320, 122));
    column->setFrame(Rect(0, 375, 320, 192));
    driver.settle();

    // No delegate: a tap does nothing.
    EXPECT_TRUE(driver.tap(tiles(*channels)[2]));
    EXPECT_TRUE(recorder->calls.empty());

    // The rows hold their delegate weakly, so the recorder has to be kept alive by the test.
    channels->setDelegateChannel(recorder);
    services->setDelegateService(recorder);
    sites->setDelegateVodService(recorder);
    column->setDelegateRecommand(recorder);
    EXPECT_TRUE(driver.tap(tiles(*channels)[2]));
    EXPECT_TRUE(driver.tap(tiles(*services)[0]));
    EXPECT_TRUE(driver.tap(tiles(*sites)[1]));
    EXPECT_TRUE(driver.tap(tiles(*column)[0]));
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"channel 502 三", "service 缴费", "site 1501 乙", "program 9"}));

    // A delegate that went away is not called.
    recorder.reset();
    // With the last owner gone the row's weak pointer is empty; the tap still lands on the tile
    // and goes no further.
    EXPECT_TRUE(driver.tap(tiles(*column)[0]));
}

}  // namespace
