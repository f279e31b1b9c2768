/*
 * Drives the strip as a user and as code would, and checks selection, marker position, scrolling
 * and what the delegate hears. StripTest makes strips 320 wide, puts them in the test window and
 * records reports in a spy. Time moves only when a test advances the driver, so the delay before a
 * report can be measured.
 */
#include <gmock/gmock.h>

#include "foundation/ZVTopScrollSwitchView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;

namespace {

struct StripSpy : ZVTopScrollSwitchDelegate {
    std::vector<int> hits;
    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&, int index) override {
        hits.push_back(index);
    }
};

class StripTest : public ui::testing::UiTest {
protected:
    std::shared_ptr<ZVTopScrollSwitchView> make(std::vector<std::string> titles) {
        auto s = ZVTopScrollSwitchView::initTopSwithWithTitleList(titles, 320, 40, spy);
        window->addSubview(s);
        return s;
    }
    std::vector<std::string> manyTitles() {
        return {"全部", "央视", "卫视", "地方", "高清", "少儿", "体育", "电影", "音乐"};
    }
    // The strip keeps its delegate weakly, so the fixture has to own the spy for as long as the
    // test runs.
    std::shared_ptr<StripSpy> spy = std::make_shared<StripSpy>();
};

TEST_F(StripTest, ButtonsAreTaggedFromOneHundredInsideTheScrollViewAndTheFirstIsSelected) {
    auto s = make({"全部", "央视", "卫视"});
    EXPECT_EQ(s->frame(), Rect(0, 0, 320, 40));
    std::vector<int> tags;
    for (auto& v : s->scrvSwitch->subviews())
        if (auto b = std::dynamic_pointer_cast<Button>(v)) tags.push_back(b->tag());
    EXPECT_THAT(tags, ElementsAre(100, 101, 102));
    EXPECT_EQ(s->selectedIndex(), 0);
    EXPECT_TRUE(s->buttonAt(0)->isSelected());
    EXPECT_DOUBLE_EQ(s->imgvSelected->frame().x(), s->buttonAt(0)->frame().x());
    EXPECT_TRUE(s->btLeftArrow->isHidden()) << "three short titles fit";
}

TEST_F(StripTest, NoTitlesGivesAnEmptyStrip) {
    auto s = ZVTopScrollSwitchView::initTopSwithWithTitleList(std::nullopt, 320, 40, nullptr);
    EXPECT_EQ(s->selectedIndex(), -1);
    EXPECT_EQ(s->buttonAt(0), nullptr);
    // There is no button at index 0 here; the call has to return without touching anything.
    s->setNameButtonSelectWithIndex(0);
}

TEST_F(StripTest, UserTapIsReportedOnlyAfterTheMarkerAnimationAndOnlyWhenNew) {
    auto s = make({"全部", "央视", "卫视"});
    ASSERT_TRUE(driver.tapText("卫视"));
    EXPECT_EQ(s->selectedIndex(), 2);
    // The animation lasts 0.25 s: at 0.24 nothing may be reported yet, and at 0.26 the report must
    // be there.
    driver.advance(0.24);
    EXPECT_TRUE(spy->hits.empty());
    driver.advance(0.02);
    EXPECT_THAT(spy->hits, ElementsAre(2));
    EXPECT_DOUBLE_EQ(s->imgvSelected->frame().x(), s->buttonAt(2)->frame().x());

    ASSERT_TRUE(driver.tapText("卫视"));
    driver.advance(1);
    EXPECT_THAT(spy->hits, ElementsAre(2)) << "the selected title reports nothing";
}

TEST_F(StripTest, ProgrammaticSelectionAndReloadsReportNothing) {
    auto s = make(manyTitles());
    EXPECT_FALSE(s->btRightArrow->isHidden());
    s->setNameButtonSelectWithIndex(8);
    EXPECT_EQ(s->selectedIndex(), 8);
    EXPECT_GT(s->scrvSwitch->contentOffset().x, 0) << "scrolled into view";
    // The part of the content on show; the last button has to end inside its right edge.
    Rect visible{s->scrvSwitch->contentOffset(), s->scrvSwitch->bounds().size};
    EXPECT_LE(s->buttonAt(8)->frame().maxX(), visible.maxX());
    // Indexes past the end and below zero are ignored, so the selection stays at 8.
    s->setNameButtonSelectWithIndex(42);
    s->setNameButtonSelectWithIndex(-1);
    EXPECT_EQ(s->selectedIndex(), 8);

    s->reloadTopSwitchWihtTitleList({"一", "二"});
    EXPECT_EQ(s->selectedIndex(), 0);
    EXPECT_EQ(s->titles().size(), 2u);
    // Two titles use tags 100 and 101. Finding no 102 shows that the nine earlier buttons were
    // really taken out of the scroll view.
    EXPECT_EQ(s->scrvSwitch->viewWithTag(102), nullptr);
    s->reloadTopSwitchWithTitleListNoTotalTab({"全部", "动作", "喜剧"});
    EXPECT_EQ(s->selectedIndex(), 0);
    EXPECT_EQ(s->scrvSwitch->viewWithTag(102)->superview(), s->scrvSwitch);
    // Gives the animation started by the selection of index 8 time to finish, as a report would
    // come only at its end.
    driver.advance(1);
    EXPECT_TRUE(spy->hits.empty());
}

TEST_F(StripTest, FollowsTheThemeChange) {
    auto s = make({"全部", "央视"});
    theme::setDefaultColor("color_bg_1", Color::rgb255(1, 2, 3));
    theme::setDefaultColor("color_title_txt_2", Color::rgb255(200, 0, 0));
    core::NotificationCenter::defaultCenter().post("noti_theme_change");
    // Setting the colours is not enough; the strip reads them when the notification is posted.
    // Button 0 is the selected one, so it shows the selected title colour.
    EXPECT_EQ(s->imgvBgAll->backgroundColor(), Color::rgb255(1, 2, 3));
    EXPECT_EQ(s->buttonAt(0)->currentTitleColor(), Color::rgb255(200, 0, 0));
}

}  // namespace
