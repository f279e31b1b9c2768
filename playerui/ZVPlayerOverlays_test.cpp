// The brightness and seek overlays, the swipe-tracking control and the praise prompt.
#include <gtest/gtest.h>

#include <cstdio>

#include "playerui/ZVBrightnessHud.h"
#include "playerui/ZVFastForwardBackView.h"
#include "playerui/ZVPraiseView.h"
#include "playerui/ZVSwipGestureView.h"
#include "playerui/testing/PlayerUiTestFixture.h"

using namespace zvplayeruitest;

namespace {

// Turns each delegate callback into one text entry in call order, so a test can compare a whole
// stroke, with the number and order of its reports, against one vector. The point that comes with
// a swipe is dropped.
class SwipeRecorder : public ZVSwipGestureViewDelegate {
public:
    // Four decimals keep floating-point noise out of the comparison: 36.0 / 568 becomes "0.0634".
    static std::string num(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4f", v);
        return buf;
    }
    void tapGestureRecognizerCatched(ZVSwipGestureView&) override { calls.push_back("tap"); }
    void swipeGestureRecognizerDirectionDown(ZVSwipGestureView&, double m, ui::Point) override {
        calls.push_back("down " + num(m));
    }
    void swipeGestureRecognizerDirectionUp(ZVSwipGestureView&, double m, ui::Point) override {
        calls.push_back("up " + num(m));
    }
    void swipeGestureRecognizerDirectionLeft(ZVSwipGestureView&, double m, ui::Point) override {
        calls.push_back("left " + num(m));
    }
    void swipeGestureRecognizerDirectionRight(ZVSwipGestureView&, double m, ui::Point) override {
        calls.push_back("right " + num(m));
    }
    void swipeGestureRecognizerDidMoveInDirectionLeft(ZVSwipGestureView&, double m) override {
        calls.push_back("moved left " + num(m));
    }
    void swipeGestureRecognizerDidMoveInDirectionRight(ZVSwipGestureView&, double m) override {
        calls.push_back("moved right " + num(m));
    }
    void swipeGestureRecognizerDidMoveOut(ZVSwipGestureView&) override { calls.push_back("out"); }
    void swipeGestureRecognizerDidCancelMove(ZVSwipGestureView&) override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// Puts one swipe view over the whole window and feeds it strokes through the touch driver. The
// fixture holds the recorder, so rec stays valid whether or not the view keeps its delegate alive.
class SwipeTest : public PlayerUiTest {
protected:
    void SetUp() override {
        PlayerUiTest::SetUp();
        window->setFrame({0, 0, 568, 320});  // the player's landscape window
        make({0, 0, 568, 320});
    }
    // May be called again inside a test. The old view leaves the window first so that it can't
    // take touches meant for the new one, and the new recorder starts empty.
    void make(const ui::Rect& frame) {
        if (view) view->removeFromSuperview();
        view = ui::create<ZVSwipGestureView>(frame);
        rec = std::make_shared<SwipeRecorder>();
        view->swipGestureViewDelegate = rec;
        window->addSubview(view);
    }
    // One finger down, through the points, and up at the last.
    void stroke(const std::vector<ui::Point>& points) {
        driver.advance(1);  // apart from the last stroke, so no touch counts as a second tap
        driver.touchDown({points.front()});
        for (size_t i = 1; i < points.size(); ++i) driver.touchMove({points[i]});
        driver.touchUp();
    }
    std::shared_ptr<ZVSwipGestureView> view;
    std::shared_ptr<SwipeRecorder> rec;
};

}  // namespace

TEST_F(SwipeTest, HorizontalJumpIsBoundedByTheSliderAndFinerInTheUpperPart) {
    // At 0.9 only 0.1 of the track lies ahead. The moves add up to 0.0634, 0.0810, 0.0986 and then
    // 0.1162, so the fourth report is the first to be cut to 0.1000.
    view->currentSliderValue = 0.9;
    // Bottom third: the first step counts whole and unbounded, the later ones stop at 0.1.
    stroke({{100, 300}, {136, 300}, {146, 300}, {156, 300}, {166, 300}, {200, 300}});
    const double first = 36.0 / 568;
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"right " + SwipeRecorder::num(first),
                                                    "right " + SwipeRecorder::num(first + 10.0 / 568),
                                                    "right " + SwipeRecorder::num(first + 20.0 / 568), "right 0.1000",
                                                    "right 0.1000", "moved right 0.1000"}));
    // The top third moves four times more slowly.
    rec->calls.clear();
    // At 0 the whole track lies ahead, so the bound stays out of the way and only the slower rate
    // shows: 136 points give 136 / 568 / 4 = 0.0599. The stroke runs at y 50, inside the top third
    // of 320.
    view->currentSliderValue = 0;
    stroke({{100, 50}, {136, 50}, {236, 50}});
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"right " + SwipeRecorder::num(36.0 / 568 / 4),
                                                    "right " + SwipeRecorder::num(136.0 / 568 / 4),
                                                    "moved right " + SwipeRecorder::num(136.0 / 568 / 4)}));
    EXPECT_DOUBLE_EQ(view->jumpPercent(), 136.0 / 568 / 4);
}

TEST_F(SwipeTest, EndsAtTheEdgesCancelAndLeftJumpsStopAtTheStart) {
    struct Case {
        const char* name;
        std::vector<ui::Point> points;
        std::string last;
    };
    // The first two strokes lift 38 points from the right edge and 40 from the left one, which
    // drops the jump. The third lifts at x 200, far from both, and so is carried out.
    const std::vector<Case> cases{
        {"released near the right edge", {{400, 300}, {436, 300}, {530, 300}}, "cancel"},
        {"released near the left edge", {{200, 300}, {164, 300}, {40, 300}}, "cancel"},
        {"backwards in the middle", {{300, 300}, {264, 300}, {200, 300}}, "moved left -0.1000"},
    };
    // Only 0.1 lies behind the slider, so the stroke 100 points back, 100 / 568 = 0.1761, is
    // reported as -0.1000.
    view->currentSliderValue = 0.1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec->calls.clear();
        stroke(c.points);
        ASSERT_FALSE(rec->calls.empty());
        EXPECT_EQ(rec->calls.back(), c.last);
    }
    // A cancelled touch tells the delegate too.
    rec->calls.clear();
    driver.touchDown({{300, 300}});
    // The move comes first so that a horizontal swipe is under way when the system cancels the
    // touch.
    driver.touchMove({{340, 300}});
    driver.touchCancel();
    EXPECT_EQ(rec->calls.back(), "cancel");
}

TEST_F(SwipeTest, VerticalStepsAndMovingOutOfAHorizontalSwipe) {
    // 36 up and 3 aside takes "up"; each further 1/32 of the height is one report.
    stroke({{300, 200}, {303, 164}, {303, 153}, {303, 148}, {303, 142}});
    // A step must pass 320 / 32 = 10 points from the last report. 164 to 153 is 11 and counts; 153
    // to 148 is 5 and is held back; 142 is 11 from 153 and counts again. Lifting ends a vertical
    // swipe with "cancel", as there is no jump to carry out.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"up 11.0000", "up 11.0000", "cancel"}));
    rec->calls.clear();
    stroke({{300, 100}, {300, 140}, {300, 151}});
    // The 40 points that settle the direction are not reported themselves; the 11 points from 140
    // to 151 are.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"down 11.0000", "cancel"}));
    // A horizontal swipe that strays more than a sixth of the height.
    rec->calls.clear();
    driver.touchDown({{300, 300}});
    driver.touchMove({{336, 300}});
    // 60 points up from the start is more than 320 / 6 = 53.3, so the swipe is given up while the
    // finger is still down.
    driver.touchMove({{340, 240}});
    EXPECT_EQ(rec->calls.back(), "out");
    driver.touchUp();
}

TEST_F(SwipeTest, TapsWithinFivePointsAndNarrowViewsFollowNoSwipe) {
    // The limit holds for each axis apart: 4 across and 3 down is a tap, although the straight
    // distance is exactly 5.
    stroke({{300, 150}, {304, 153}});
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"tap"}));
    rec->calls.clear();
    // Five points on one axis is already too far for a tap and still too short for a swipe, so
    // nothing is reported.
    stroke({{300, 150}, {305, 150}});
    EXPECT_TRUE(rec->calls.empty());

    make({0, 0, 300, 320});  // narrower than the screen
    // The same kind of stroke gives reports in the full-width view; here the width alone turns
    // swipes off, while the tap below still works.
    stroke({{100, 300}, {140, 300}, {200, 300}});
    EXPECT_TRUE(rec->calls.empty());
    stroke({{100, 300}, {102, 301}});
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"tap"}));
}

TEST_F(PlayerUiTest, BrightnessAndSeekOverlaysClampTheirBars) {
    for (const std::string idiom : {"phone", "pad"}) {
        SCOPED_TRACE(idiom);
        // Chosen before the views are made, because their sizes depend on the idiom.
        useDevice(idiom);
        auto hud = ui::create<ZVBrightnessHud>(ui::Rect{0, 0, 155, 155});
        EXPECT_EQ(hud->titleLabel->text(), "亮度");
        const double barW = hud->progressBackGroundView->frame().width();
        EXPECT_DOUBLE_EQ(barW, idiom == "pad" ? 137 : 148);
        hud->setBrightnessValue(8);
        EXPECT_DOUBLE_EQ(hud->progressCurrentView->frame().width(), 8 * hud->unitTileWidth());
        EXPECT_EQ(hud->getCurrentBrightnessUnits(), 8);
        // Values are held to 0 to 16 units: 20 fills 16 tiles and -3 fills none.
        hud->setBrightnessValue(20);
        EXPECT_DOUBLE_EQ(hud->progressCurrentView->frame().width(), 16 * hud->unitTileWidth());
        hud->setBrightnessValue(-3);
        EXPECT_DOUBLE_EQ(hud->progressCurrentView->frame().width(), 0);

        auto seek = ui::create<ZVFastForwardBackView>(ui::Rect{0, 0, 160, 150});
        seek->setCurrentProgressValue(1.5);
        EXPECT_DOUBLE_EQ(seek->getCurrentProgressValue(), 1);
        seek->setCurrentProgressValue(-0.2);
        EXPECT_DOUBLE_EQ(seek->getCurrentProgressValue(), 0);
        seek->setCurrentTimeLabel("1:00/5:00");
        // An empty text is ignored, so the last time stays on the label.
        seek->setCurrentTimeLabel("");
        EXPECT_EQ(seek->timeLabel->text(), "1:00/5:00");
        EXPECT_TRUE(seek->cancelLabel->isHidden());
        auto icon = ui::Image::solid(10, 10, ui::Pixel{255, 255, 255, 255});
        // The cancel picture and the normal state exclude each other: setting one image shows its
        // own label and hides the other's. The checks below go there and back.
        seek->setCancelImage(icon);
        EXPECT_FALSE(seek->cancelLabel->isHidden());
        EXPECT_TRUE(seek->timeLabel->isHidden());
        EXPECT_TRUE(seek->progressBackGroundView->isHidden());
        // A null image must not switch the mode, so the cancel label has to stay visible.
        seek->setCurrentImage(nullptr);  // ignored
        EXPECT_FALSE(seek->cancelLabel->isHidden());
        seek->setCurrentImage(icon);
        EXPECT_TRUE(seek->cancelLabel->isHidden());
        EXPECT_FALSE(seek->stateLabel->isHidden());
        EXPECT_DOUBLE_EQ(seek->currentStateImgV->center().y, idiom == "pad" ? 50 : 30);
    }
}

TEST_F(PlayerUiTest, PraiseButtonsReportToTheDelegate) {
    struct Rec : ZVPraiseViewDelegate {
        void onHitPraiseInPraiseView() override { calls.push_back("praise"); }
        void onHitRefuseInPraiseView() override { calls.push_back("refuse"); }
        std::vector<std::string> calls;
    };
    auto praise = ui::create<ZVPraiseView>(ui::Rect{100, 20, 260, 200});
    auto rec = std::make_shared<Rec>();
    praise->delegate = rec;
    // The view must be in the window before the taps, since the driver looks for the captions
    // there.
    window->addSubview(praise);
    ASSERT_TRUE(driver.tapText("影片不错"));
    ASSERT_TRUE(driver.tapText("残忍拒绝"));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"praise", "refuse"}));
    EXPECT_EQ(praise->btnRefuse->frame().y(), praise->btnPraise->frame().maxY() + 20);
}

// Lays the three overlays side by side and writes them to a PNG. The picture is not compared with
// anything: the test fails only when the unit count is wrong or the file can't be written.
TEST_F(PlayerUiTest, OverlaysPicture) {
    window->setBackgroundColor(ui::Color::rgb255(40, 60, 40));
    auto hud = ui::create<ZVBrightnessHud>(ui::Rect{20, 60, 155, 155});
    hud->setBrightnessValue(8);
    auto seek = ui::create<ZVFastForwardBackView>(ui::Rect{200, 60, 160, 150});
    seek->setCurrentImage(ui::theme::image("brightness.png"));
    seek->setCurrentTimeLabel("12:30/40:00");
    seek->setCurrentStateLabel("快进");
    seek->setCurrentProgressValue(0.31);
    auto praise = ui::create<ZVPraiseView>(ui::Rect{385, 40, 170, 200});
    praise->labNumber->setText("已有1024人点赞");
    // The element type is spelled out because the three pointers have different types and a bare
    // brace list would not compile.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{hud, seek, praise}) window->addSubview(v);
    EXPECT_EQ(hud->getCurrentBrightnessUnits(), 8);
    EXPECT_TRUE(driver.writePng(pngPath("playerui-overlays.png")));
}
