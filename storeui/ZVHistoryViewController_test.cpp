/*
 * Drives the history screen through a real store and a fake portal. A test saves entries, opens
 * the screen and then inspects its tiles, the requests sent and the player calls recorded. Entries
 * must be saved before the screen opens, because it reads the store while loading. Global work is
 * held back until pump() runs it, so effects of a tap or a deletion are checked after that call.
 */
#include "storeui/ZVHistoryViewController.h"

#include <gtest/gtest.h>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/JsonUtil.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "storeui/testing/StoreUiTestFixture.h"

namespace {

using zvtest::Answer;
using Json = core::Json;

class HistoryTest : public zvstoreuitest::StoreUiTest {
protected:
    // Writes one entry straight to the store. The stamp is in seconds and gets "000" appended, the
    // same milliseconds form the screen writes when it marks a deletion.
    void add(const std::string& id, long long stamp, long long position, std::optional<std::string> episode) {
        auto h = std::make_shared<ZVVodHistoryInfo>();
        h->programID = id;
        h->programName = "节目" + id;
        h->episodeID = std::move(episode);
        h->imageUrl = "";
        h->lastPosition = position;
        h->localModifyTime = std::to_string(stamp) + "000";
        h->serverModifyTime = "1";
        ZVDBUtil_VodHistory::saveVodHistoryInfo(*ZVDBUtil::sharedSingleton(), h);
    }
    void open() {
        screen = ui::create<ZVHistoryViewController>("观看记录", "pc_icon_history_1.png");
        present(screen);
    }
    // Lists the tiles in subview order, which is the order layoutTiles added them. The grid is
    // read anew on every call, so a list taken before a reload holds tiles that have since been
    // removed.
    std::vector<std::shared_ptr<ZVHistoryVodInfoView>> tiles() {
        std::vector<std::shared_ptr<ZVHistoryVodInfoView>> out;
        for (const auto& v : screen->scrvHistory->subviews())
            if (auto t = std::dynamic_pointer_cast<ZVHistoryVodInfoView>(v)) out.push_back(t);
        return out;
    }
    std::shared_ptr<ZVHistoryViewController> screen;
};

TEST_F(HistoryTest, Captions) {
    struct Case {
        long long seconds;
        const char* text;
    };
    // 3725 s is 3600 + 120 + 5, hence 01:02:05. Under an hour the hour part is dropped: 309 s is 5
    // min 9 s, shown as 05:09.
    for (const Case& c : {Case{3725, "观看到:01:02:05"}, Case{59, "观看到:00:59"}, Case{309, "观看到:05:09"}})
        EXPECT_EQ(ZVHistoryViewController::positionCaption(c.seconds), c.text) << c.seconds;
    struct Episode {
        std::optional<std::string> id;
        const char* text;
    };
    for (const Episode& e : {Episode{"12", "第12集"}, Episode{"0", ""}, Episode{std::nullopt, ""}, Episode{"x", ""}})
        EXPECT_EQ(ZVHistoryViewController::episodeCaption(e.id), e.text) << e.id.value_or("<none>");
}

TEST_F(HistoryTest, NewestWatchedFirstWithTheirCaptions) {
    // Saved out of time order, so the order on screen has to come from the stamps and not from
    // insertion.
    add("old", 1767000000, 59, std::nullopt);
    add("new", 1767200000, 3725, "12");
    add("mid", 1767100000, 10, "0");
    open();
    auto t = tiles();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(*t[0]->curHistoryVodInfo->programID, "new");
    EXPECT_EQ(*t[2]->curHistoryVodInfo->programID, "old");
    EXPECT_EQ(t[0]->labDescription->text(), "观看到:01:02:05");
    EXPECT_FALSE(t[0]->btEpisodeName->isHidden());
    EXPECT_EQ(t[0]->btEpisodeName->currentTitle(), "第12集");
    // The middle entry has episode "0", which gives no caption, so its badge stays hidden.
    EXPECT_TRUE(t[1]->btEpisodeName->isHidden());
    EXPECT_EQ(t[0]->labPlayer->text(), ZVTimeUtil::getLocalModifyTimeForShow("1767200000000"));
    EXPECT_FALSE(t[0]->labProgramName->isHidden());
    EXPECT_EQ(t[0]->labPlayer->frame().size.height, 20);
    // The screen synchronises once when it is built.
    EXPECT_FALSE(portal().requestsFor("queryHistory").empty());
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(zvstoreuitest::pngPath("history_grid.png")));
}

TEST_F(HistoryTest, ATapResumesTheProgramme) {
    add("p1", 1767000000, 59, "3");
    portal().answer(
        "getProgramInfoItem",
        Answer::ok({{"programItems", Json::array({{{"programItemID", "i1"}}, {{"programItemID", "i2"}}})}}));
    portal().answer("getProgramInfo", Answer::ok({{"programinfos", Json::array({{{"programID", "p1"}}})}}));
    open();
    ASSERT_TRUE(driver.tap(tiles()[0]));
    // The tap has merely queued its two requests; this runs them and the step that opens the
    // player.
    pump();
    auto item = portal().lastRequest("getProgramInfoItem");
    ASSERT_TRUE(item);
    EXPECT_EQ(core::json::stringValue(*item->parameters(), "episodeID"), "3");
    ASSERT_EQ(recorder->player.size(), 1u);
    const auto& entry = recorder->player[0];
    EXPECT_EQ(entry.call, "vod");
    EXPECT_EQ(entry.items.size(), 2u);
    EXPECT_EQ(entry.offset, 0);
    EXPECT_EQ(entry.seconds, 0);
    ASSERT_TRUE(entry.info);
    EXPECT_EQ(entry.info->programID, "p1");
    EXPECT_EQ(entry.presenting, screen);

    // No episodes: nothing is played.
    recorder->player.clear();
    // Replaces the earlier answer, so the same tile now leads to an empty episode list. The
    // presented player is dismissed before the second tap.
    portal().answer("getProgramInfoItem", Answer::ok({{"programItems", Json::array()}}));
    screen->dismissViewControllerAnimated(false);
    driver.settle();
    ASSERT_TRUE(driver.tap(tiles()[0]));
    pump();
    EXPECT_TRUE(recorder->player.empty());
}

TEST_F(HistoryTest, DeletingPushesTheDeletion) {
    add("p1", 1767000000, 59, std::nullopt);
    add("p2", 1767000100, 59, std::nullopt);
    open();
    screen->onHitEditButton();
    driver.advance(1);
    // p2 was watched 100 s after p1, so it is the first tile and the one whose id must appear in
    // the request.
    auto victim = tiles()[0];
    ASSERT_TRUE(driver.tap(ZVShakeAndDelateAnimaUtil::sharedSingleton()->deleteButtonOf(victim)));
    driver.advance(1);
    pump();
    EXPECT_EQ(tiles().size(), 1u);
    // The shared pointer keeps the removed tile alive, so its entry can still be checked for the
    // mark.
    EXPECT_EQ(victim->curHistoryVodInfo->status, -1);
    auto push = portal().lastRequest("deleteHistory");
    ASSERT_TRUE(push);
    EXPECT_NE(push->body.find("p2"), std::string::npos);
    driver.writePng(zvstoreuitest::pngPath("history_edit.png"));
    // Edit mode lives in a shared singleton, so leaving the screen has to end it.
    screen->backAction();
    driver.advance(1);
    EXPECT_FALSE(ZVShakeAndDelateAnimaUtil::sharedSingleton()->isEditing());
}

}  // namespace
