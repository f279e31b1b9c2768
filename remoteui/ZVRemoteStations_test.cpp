/*
 * Checks how channels and categories from the portal become pages of tiles on the remote screen,
 * and what a tap on a tile sends to the box. SetUp() scripts the portal's answers before a test
 * opens the screen; openPaired() and pump() then let the fetches land, and showStations() goes
 * through the switch panel to the station view and stores it in the fixture. That order matters,
 * since names() and dividers() read the stored view, which is null until showStations() has run. A
 * test that needs other portal data replaces the answer before the fetch it should affect.
 */
#include <gtest/gtest.h>

#include "boxlink/ZVInteractDataUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Dispatch.h"
#include "remoteui/ZVRemoteIconModeView.h"
#include "remoteui/testing/RemoteTestFixture.h"
#include "shell/UIColor+ZVThemeManager.h"

namespace {

using namespace zvremotetest;
using core::Json;
using zvtest::Answer;

// Builds one channel as the portal would send it. The types start as a JSON array, so a channel
// without categories carries an empty array and not null.
Json channel(const std::string& id, const std::string& name, std::vector<std::string> types) {
    Json t = Json::array();
    for (auto& x : types) t.push_back(x);
    return Json{{"channelID", id},
                {"channelName", name},
                {"channelType", t},
                {"channelUrl", Json::array({{{"hd", "http://s/" + id}}})}};
}

class RemoteStationsTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // Drops the shared instance, so nothing it holds from an earlier test reaches this one.
        ZVLiveUtil::resetSharedSingleton();
        Json list = Json::array();
        // Six channels; "c3" is in category 5 and 6, "c6" in none but "all".
        list.push_back(channel("c1", "News1", {"5"}));
        list.push_back(channel("c2", "体育频道", {"6"}));
        list.push_back(channel("c3", "CCTV-5", {"5", "6"}));
        list.push_back(channel("c4", "综合", {"5"}));
        list.push_back(channel("c5", "少儿", {"6"}));
        list.push_back(channel("c6", "电影", {}));
        portal().answer("getChannelInfoListCoke", Answer::ok({{"channelInfos", list}}));
        portal().answer("getCurrentEPGInfo", Answer::ok({{"currentEpgInfos", Json::array()}}));
        // Category 7 has no channel in the list above, which gives the tests an empty page to look
        // at.
        portal().answer("getLiveCategoryList", Answer::status(1, "",
                                                              {{"liveCategoryList",
                                                                {{{"categoryID", "5"}, {"categoryName", "新闻"}},
                                                                 {{"categoryID", "6"}, {"categoryName", "体育"}},
                                                                 {{"categoryID", "7"}, {"categoryName", "空"}}}}}));
        portal().answer("getConfig", Answer::ok({{"2", "http://box/live.html"}, {"306", "auth"}}));
    }
    // Opens the panel by its handle, then taps cell 101, the station mode. Each half second lets
    // the slide before it finish; the cell can't be tapped while the panel is still closed.
    void showStations() {
        ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
        driver.advance(0.5);
        ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchBg()->viewWithTag(101)));
        driver.advance(0.5);
        pump();
        stations = remote->viewIconMode();
        ASSERT_NE(stations, nullptr);
    }
    // The names come in tile order, so comparing the vector checks the order as well as the
    // content.
    std::vector<std::string> names(size_t page) const {
        std::vector<std::string> out;
        for (const auto& t : stations->tiles(page)) out.push_back(t->labChannelName()->text());
        return out;
    }
    // Picks the lines out of the page's subviews by their identifier, in the order they were
    // added; the expected lists depend on that order.
    std::vector<ui::Rect> dividers(size_t page) const {
        std::vector<ui::Rect> out;
        for (const auto& v : stations->page(page)->subviews())
            if (v->identifier() == "divider") out.push_back(v->frame());
        return out;
    }
    std::shared_ptr<ZVRemoteIconModeWithTopSwitchView> stations;
};

TEST_F(RemoteStationsTest, ChannelsGoOntoTheirCategoriesPagesInListOrder) {
    openPaired();
    pump();
    EXPECT_EQ(remote->arrLiveInfoAndEpgListAll().size(), 6u);
    // The portal sent three categories; the fourth is "全部", which comes first and takes every
    // channel.
    EXPECT_EQ(remote->arrCategoryList().size(), 4u);
    showStations();
    EXPECT_EQ(stations->frame(), ui::Rect(0, 24, 320, 480));
    EXPECT_EQ(stations->viewCategory()->titles(), (std::vector<std::string>{"全部", "新闻", "体育", "空"}));
    // The title row takes 37 of the 480 points, leaving 443 for the pages.
    EXPECT_EQ(stations->scrvChannelIcon()->frame(), ui::Rect(0, 37, 320, 443));
    // Four pages of 320 side by side make 1280.
    EXPECT_EQ(stations->scrvChannelIcon()->contentSize(), ui::Size(1280, 443));
    EXPECT_EQ(names(0), (std::vector<std::string>{"News1", "体育频道", "CCTV-5", "综合", "少儿", "电影"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"News1", "CCTV-5", "综合"}));
    EXPECT_EQ(names(2), (std::vector<std::string>{"体育频道", "CCTV-5", "少儿"}));
    EXPECT_TRUE(names(3).empty());
    // Index 5 with four tiles a row is column 1 of row 1, hence 80, 80.
    EXPECT_EQ(stations->tiles(0)[5]->frame(), ui::Rect(80, 80, 80, 80));
    // Six tiles fill two rows of 80; the empty page below has no height at all.
    EXPECT_EQ(stations->page(0)->contentSize().height, 160);
    EXPECT_EQ(stations->page(3)->contentSize().height, 0);
    // Six tiles: the lines at 80 and 160 over both rows, the one at 240 over the first.
    EXPECT_EQ(dividers(0), (std::vector<ui::Rect>{{80, 0, 1, 160}, {160, 0, 1, 160}, {240, 0, 1, 80}}));
    // Three tiles make a single row, so each line is 80 high, including the one to the right of
    // the last tile.
    EXPECT_EQ(dividers(1), (std::vector<ui::Rect>{{80, 0, 1, 80}, {160, 0, 1, 80}, {240, 0, 1, 80}}));
}

// Feeds two fresh views the same data in opposite order and compares them page by page, as the two
// fetches may finish either way round.
TEST_F(RemoteStationsTest, CategoriesBeforeOrAfterTheChannelsGiveTheSamePages) {
    openPaired();
    pump();
    const auto channels = remote->arrLiveInfoAndEpgListAll();
    const auto categories = remote->arrCategoryList();
    auto before = ui::create<ZVRemoteIconModeWithTopSwitchView>(ui::Rect(0, 0, 320, 480));
    before->refreshCategoryListView(categories);
    // The categories alone make pages but no tiles; those come with the channels.
    EXPECT_TRUE(before->tiles(0).empty());
    before->refreshAllChannelIconList(channels);
    auto after = ui::create<ZVRemoteIconModeWithTopSwitchView>(ui::Rect(0, 0, 320, 480));
    after->refreshAllChannelIconList(channels);
    // Without categories the one page "全部" shows every channel.
    EXPECT_EQ(after->tiles(0).size(), 6u);
    EXPECT_EQ(after->page(1), nullptr);
    after->refreshCategoryListView(categories);
    for (size_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // size of the first.
        ASSERT_EQ(before->tiles(p).size(), after->tiles(p).size());
        for (size_t i = 0; i < before->tiles(p).size(); ++i)
            EXPECT_EQ(before->tiles(p)[i]->curLiveInfoAndEpg, after->tiles(p)[i]->curLiveInfoAndEpg);
    }
}

// Covers both directions: a tapped title scrolls the pages, and a swiped page moves the selected
// title. Title 2 means an offset of 2 * 320 = 640, and a swipe back leaves 320, which is title 1.
TEST_F(RemoteStationsTest, TitlesAndPagesFollowEachOther) {
    openPaired();
    pump();
    showStations();
    ASSERT_TRUE(driver.tap(stations->viewCategory()->buttonAt(2)));
    driver.advance(0.5);
    EXPECT_EQ(stations->scrvChannelIcon()->contentOffset().x, 640);
    // A swipe back one page selects its title without reporting a tap.
    auto category = remote->categorySelected();
    driver.fling(stations->scrvChannelIcon(), {200, 0});
    driver.advance(1.0);
    EXPECT_EQ(stations->scrvChannelIcon()->contentOffset().x, 320);
    EXPECT_EQ(stations->viewCategory()->selectedIndex(), 1);
    EXPECT_EQ(remote->categorySelected(), category);
}

TEST_F(RemoteStationsTest, ATileSwitchesTheBoxToItsChannel) {
    openPaired();
    pump();
    showStations();
    // The third tile of "全部" is "CCTV-5", the channel with id "c3".
    auto tile = stations->tiles(0)[2];
    // The tile lights while touched.
    const auto c = driver.centerInWindow(*tile);
    driver.touchDown({c});
    EXPECT_EQ(tile->backgroundColor(), UIColor_ZVThemeManager::colorwithZVDefine("color_bg_txt_5"));
    driver.touchUp();
    EXPECT_EQ(tile->backgroundColor(), ui::Color::clear());
    // The configuration is read off the main thread, then the push goes out.
    EXPECT_TRUE(receivedBeforeMarker().empty());
    // Empties the record, so that received()[0] below is the push and nothing from before it.
    box.clear();
    pump();
    ASSERT_TRUE(box.waitForDatagrams(1));
    const auto& d = box.received()[0];
    EXPECT_EQ(d.type(), 6);
    EXPECT_EQ(d.tag(), 103u);
    // The link's live push body for that channel, with the live application's address.
    const auto expected = ZVInteractDataUtil().assembLiveOrVodPushScreenCommand(
        ZVBoxContent(tile->curLiveInfoAndEpg->liveInfo), "http://box/live.html", 1, 6, 0, 103);
    ASSERT_TRUE(expected.has_value());
    FakeBox::Datagram built;
    built.bytes = *expected;
    // Compares the body alone, since type and tag were checked above. The expected bytes come from
    // the link's own assembler, so the test follows its format without spelling it out.
    EXPECT_EQ(d.body(), built.body());
    EXPECT_NE(d.body().find(R"("appUrl":"http://box/live.html")"), std::string::npos) << d.body();
}

// Two ways for a tap to end without a push: the configuration has no entry "2", which is where the
// live application's address comes from, or the box is lost after the tap. Each shows its own
// message.
TEST_F(RemoteStationsTest, NoLiveApplicationOrABoxLostMeanwhileSendNothingAndSaySo) {
    openPaired();
    pump();
    showStations();
    portal().answer("getConfig", Answer::ok({{"306", "auth"}}));
    // Reset after the answer is changed, so the tap works from the new configuration and not from
    // state left by the earlier one.
    ZVSystemUtil::resetForTests();
    ASSERT_TRUE(driver.tap(stations->tiles(0)[0]));
    pump();
    EXPECT_TRUE(showsText("暂不支持切屏"));
    box.clear();
    EXPECT_TRUE(receivedBeforeMarker().empty());
    driver.advance(2);

    portal().answer("getConfig", Answer::ok({{"2", "http://box/live.html"}}));
    ZVSystemUtil::resetForTests();
    box.silent = true;
    ASSERT_TRUE(driver.tap(stations->tiles(0)[0]));
    // Posted between the tap and pump(), so the match is lost while the tap is still waiting for
    // its configuration.
    core::NotificationCenter::defaultCenter().post("noti_server_matched", {}, {{"result", std::string("NO")}});
    box.clear();
    pump();
    EXPECT_TRUE(showsText("请打开机顶盒"));
    auto got = receivedBeforeMarker();
    // Other datagrams may still arrive here; what must not be among them is a push, type 6.
    for (const auto& bytes : got) {
        FakeBox::Datagram d;
        d.bytes = bytes;
        EXPECT_NE(d.type(), 6);
    }
}

// The first appearance gets an empty channel list and a failed category fetch, and both lists stay
// empty, without even the "全部" entry. The second gets good answers and fills them.
TEST_F(RemoteStationsTest, AFailedOrEmptyChannelFetchChangesNothingAndTheNextAppearanceTriesAgain) {
    portal().answer("getChannelInfoListCoke", Answer::ok({{"channelInfos", Json::array()}}));
    portal().answer("getLiveCategoryList", Answer::soapFault());
    openPaired();
    pump();
    EXPECT_TRUE(remote->arrLiveInfoAndEpgListAll().empty());
    EXPECT_TRUE(remote->arrCategoryList().empty());
    portal().answer("getChannelInfoListCoke",
                    Answer::ok({{"channelInfos", Json::array({channel("c9", "新台", {"5"})})}}));
    portal().answer("getLiveCategoryList",
                    Answer::status(1, "", {{"liveCategoryList", {{{"categoryID", "5"}, {"categoryName", "新闻"}}}}}));
    // Popping and pushing the same controller makes it appear again, which starts the fetches
    // anew.
    nav->popViewControllerAnimated(false);
    nav->pushViewController(remote, false);
    driver.advance(0);
    pump();
    EXPECT_EQ(remote->arrLiveInfoAndEpgListAll().size(), 1u);
    // One category from the portal plus "全部".
    EXPECT_EQ(remote->arrCategoryList().size(), 2u);
}

// Writes both kinds of report into one list with a prefix, so a test can check their order and
// that nothing else was reported.
class IconModeRecorder : public ZVRemoteIconModeDelegate {
public:
    std::vector<std::string> calls;
    void onHitLiveCategoryButton(const ZVLiveCategoryPtr& c) override {
        calls.push_back("category:" + c->categoryID.value_or("?"));
    }
    void onHitLiveIconInIconMode(const ZVLiveInfoWithCurrentEpgPtr& c) override {
        calls.push_back("channel:" + c->liveInfo->channelName.value_or(""));
    }
};

// Uses a ZVRemoteIconModeView made by hand and not the one the switch panel opens. Here a category
// tap is merely reported to the delegate, and the channels shown are whatever list is passed in.
TEST_F(RemoteStationsTest, TheFirstStationPageKeepsAllFirstAndShowsEveryChannel) {
    openPaired();
    pump();
    auto view = ui::create<ZVRemoteIconModeView>(ui::Rect(0, 0, 320, 400));
    auto recorder = std::make_shared<IconModeRecorder>();
    view->delegateIconMode = recorder;
    base->view()->addSubview(view);
    auto category = [](const char* id, const char* name) {
        auto c = std::make_shared<ZVLiveCategory>();
        c->categoryID = id;
        c->categoryName = name;
        return c;
    };
    view->refreshCategoryListView({category("5", "新闻"), category("6", "体育")});
    const auto buttons = view->categoryButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->currentTitle(), "全部");
    // A button's tag is its category's id as a number: "6" becomes 6, and "全部" has -1, which is
    // also the id it reports below.
    EXPECT_EQ(buttons[0]->tag(), -1);
    EXPECT_EQ(buttons[2]->tag(), 6);
    // Each button as wide as its name plus 40, side by side.
    EXPECT_EQ(buttons[1]->frame().origin.x, buttons[0]->frame().size.width);
    EXPECT_EQ(buttons[1]->frame().size.width, ui::measureText("新闻", ui::Font::systemFont(14)).width + 40);
    // Building selects the first as a tap would.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"category:-1"});
    EXPECT_TRUE(buttons[0]->isSelected());
    buttons[2]->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(recorder->calls.back(), "category:6");
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[2]->isSelected());

    // Every channel, unfiltered, four a row; a lifted finger reports the channel.
    view->refreshChannelIconList(remote->arrLiveInfoAndEpgListAll());
    const auto tiles = view->tiles();
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[5]->frame(), (ui::Rect{80, 80, 80, 80}));
    EXPECT_EQ(view->scrvChannel()->contentSize().height, 160);
    // Lifting the finger outside the tile counts as well, so this event is enough to report the
    // channel.
    tiles[1]->sendActionsForControlEvents(ui::TouchUpOutside);
    EXPECT_EQ(recorder->calls.back(), "channel:体育频道");
}

TEST_F(RemoteStationsTest, APressedTileIsLetGoASecondLater) {
    openPaired();
    pump();
    showStations();
    auto tile = stations->tiles(0)[0];
    // Starts the press directly, with no lift to follow, so the release counted below can come
    // only from the timer. The checks at 0.9 and 1.1 seconds stand on either side of the
    // one-second mark.
    stations->beginHitChannelIcon(*tile);
    driver.advance(0.9);
    EXPECT_EQ(stations->unselectsRun(), 0);
    driver.advance(0.2);
    EXPECT_EQ(stations->unselectsRun(), 1);
}

}  // namespace
