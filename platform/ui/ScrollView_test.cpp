/*
 * Drives a scroll view through simulated drags, flings and taps, then checks where its offset ends
 * up and in which order its delegate was called. The fixture puts a new view in the window for
 * each test and attaches a spy that writes the delegate calls into a log. Deceleration, bounce and
 * offset animation run on a virtual clock, so their closing callbacks show up after the test
 * advances the driver far enough. The last tests nest buttons and a second scroll view inside and
 * check which of them keeps the touch.
 */
#include <gmock/gmock.h>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;
using ui::testing::CallLog;
using ui::testing::UiTest;

namespace {

// Records the delegate's calls, folding repeated didScroll into one entry.
struct ScrollSpy : ScrollViewDelegate {
    CallLog log;
    int scrolls = 0;
    Point lastVelocity;
    std::optional<Point> overrideTarget;
    // A run of consecutive didScroll calls leaves one "scroll" in the log, while scrolls counts
    // each of them. A different call in between starts a new entry, which is why the bounce test
    // sees "scroll" twice: once for the drag and once for the way back.
    void note(const std::string& s) {
        if (s == "scroll" && !log.calls.empty() && log.calls.back() == "scroll") {
            ++scrolls;
            return;
        }
        if (s == "scroll") ++scrolls;
        log(s);
    }
    void scrollViewDidScroll(ScrollView&) override { note("scroll"); }
    void scrollViewWillBeginDragging(ScrollView&) override { note("willBeginDragging"); }
    void scrollViewWillEndDragging(ScrollView&, Point v, Point* target) override {
        lastVelocity = v;
        // Written through the pointer before the callback returns, since that is the delegate's
        // chance to change where the scroll comes to rest.
        if (overrideTarget) *target = *overrideTarget;
        note("willEndDragging");
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        note(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { note("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { note("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { note("didEndScrollingAnimation"); }
};

class ScrollTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        scroll = create<ScrollView>(Rect(0, 0, 320, 400));
        // With 2000 points of content in a view 400 high and no insets, the offset can rest
        // between 0 and 1600.
        scroll->setContentSize({320, 2000});
        spy = std::make_shared<ScrollSpy>();
        // The delegate is a weak pointer, so the fixture's own spy member is what keeps the spy
        // alive during the test.
        scroll->delegate = spy;
        window->addSubview(scroll);
    }
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<ScrollSpy> spy;
};

}  // namespace

TEST_F(ScrollTest, SlowDragMovesWithTheFingerAndStops) {
    // The finger moves up 150 points and the offset grows by the same 150. No deceleration
    // follows, so the log is complete without advancing the clock.
    driver.drag(scroll, {0, -150});
    EXPECT_THAT(spy->log.calls, ElementsAre("willBeginDragging", "scroll", "willEndDragging", "didEndDragging"));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 150);
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollTest, FlingDeceleratesOnTheVirtualClock) {
    driver.fling(scroll, {0, -200});
    EXPECT_THAT(spy->log.calls, ElementsAre("willBeginDragging", "scroll", "willEndDragging",
                                            "didEndDragging(decelerate)", "willBeginDecelerating"));
    EXPECT_GT(spy->lastVelocity.y, 0) << "content moves up: the offset grows";
    EXPECT_TRUE(scroll->isDecelerating());
    double atRelease = scroll->contentOffset().y;
    driver.advance(3);
    EXPECT_EQ(spy->log.calls.back(), "didEndDecelerating");
    EXPECT_GT(scroll->contentOffset().y, atRelease);
    // 1600 is the largest resting offset: 2000 of content less the 400 of the view.
    EXPECT_LE(scroll->contentOffset().y, 1600);
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollTest, DelegateMayMoveTheTarget) {
    spy->overrideTarget = Point{0, 640};
    driver.fling(scroll, {0, -200});
    driver.advance(3);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 640);
}

TEST_F(ScrollTest, OverscrollBouncesBack) {
    driver.drag(scroll, {0, 100});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -50) << "pulled past the edge at half the finger's pace";
    // One second is enough for the spring back to the edge, which is reported to the delegate as a
    // deceleration.
    driver.advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    EXPECT_THAT(spy->log.calls,
                ElementsAre("willBeginDragging", "scroll", "willEndDragging", "didEndDragging(decelerate)",
                            "willBeginDecelerating", "scroll", "didEndDecelerating"));
}

TEST_F(ScrollTest, NoBounceClampsAtTheEdge) {
    scroll->bounces = false;
    driver.drag(scroll, {0, 100});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    // The offset was already at the edge and stays there, so there is no movement to report.
    EXPECT_EQ(spy->scrolls, 0);
}

TEST_F(ScrollTest, PagingTurnsOnePagePerFling) {
    // The content is now exactly as high as the view and four pages wide, which leaves horizontal
    // paging with page starts at 0, 320, 640 and 960.
    scroll->setFrame(Rect(0, 0, 320, 200));
    scroll->setContentSize({320 * 4, 200});
    scroll->pagingEnabled = true;
    // 120 points is less than half a page, so the nearest page would still be the first; the speed
    // of the fling is what turns it.
    driver.fling(scroll, {-120, 0});
    driver.advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 320);
    driver.fling(scroll, {-300, 0});
    driver.advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 640);
    // A slow short drag falls back to the nearest page.
    driver.drag(scroll, {100, 0});
    // The drag takes the offset from 640 to 540, which is nearer to 640 than to 320.
    driver.advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 640);
    driver.drag(scroll, {200, 0});
    // This time 640 goes to 440, which is nearer to 320, so the page turns back without a fling.
    driver.advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 320);
    EXPECT_EQ(spy->log.calls.back(), "didEndDecelerating");
}

TEST_F(ScrollTest, AnimatedOffsetIsReadableAtOnceAndEndsLater) {
    scroll->setContentOffset({0, 300}, true);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 300);
    EXPECT_THAT(spy->log.calls, ElementsAre("scroll"));
    // The two steps bracket the animation time: nothing has ended at 0.29 seconds, and the end has
    // been reported by 0.31.
    driver.advance(0.29);
    EXPECT_THAT(spy->log.calls, ElementsAre("scroll"));
    driver.advance(0.02);
    EXPECT_THAT(spy->log.calls, ElementsAre("scroll", "didEndScrollingAnimation"));
    // Asking for where it already is animates nothing.
    scroll->setContentOffset({0, 300}, true);
    driver.advance(1);
    EXPECT_EQ(spy->log.calls.size(), 2u);
}

TEST_F(ScrollTest, ContentSmallerThanTheViewDoesNotScrollSideways) {
    // The content is 320 wide like the view, so the sideways half of this diagonal drag has
    // nowhere to go.
    driver.drag(scroll, {-100, -100});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 100);
}

TEST_F(ScrollTest, ADragCancelsTheTouchOfAButtonInside) {
    auto b = create<Button>(Rect(10, 10, 300, 380));
    scroll->addSubview(b);
    CallLog log;
    b->addTarget(
        nullptr, [&](Control&) { log("down"); }, TouchDown);
    b->addTarget(
        nullptr, [&](Control&) { log("cancel"); }, TouchCancel);
    b->addTarget(
        nullptr, [&](Control&) { log("up"); }, TouchUpInside);
    // The drag sets off at once from inside the button, so the scroll view takes the touch over
    // and the button hears a cancel instead of an up.
    driver.drag(scroll, {0, -100});
    EXPECT_THAT(log.calls, ElementsAre("down", "cancel"));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 100);
    log.clear();
    driver.tap(b);
    EXPECT_THAT(log.calls, ElementsAre("down", "up"));
}

TEST_F(ScrollTest, APanAcrossAnInnerStripScrollsTheOuterView) {
    auto strip = create<ScrollView>(Rect(0, 0, 320, 100));
    strip->setContentSize({1000, 100});
    scroll->addSubview(strip);
    // The strip's content is as high as the strip, so a vertical pan that starts on it is left to
    // the outer view.
    driver.drag(strip, {0, -80});
    EXPECT_DOUBLE_EQ(strip->contentOffset().y, 0);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 80);
    // Puts the outer view back to zero, so the last check can show that the sideways drag did not
    // move it.
    scroll->setContentOffset({0, 0});
    driver.drag(strip, {-90, 0});
    EXPECT_DOUBLE_EQ(strip->contentOffset().x, 90);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollTest, AHeldTouchStaysWithAControlUnlessTheScrollViewSaysOtherwise) {
    auto b = create<Button>(Rect(10, 10, 300, 380));
    scroll->addSubview(b);
    CallLog log;
    b->addTarget(
        nullptr, [&](Control&) { log("cancel"); }, TouchCancel);
    b->addTarget(
        nullptr, [&](Control&) { log("up"); }, TouchUpInside | TouchUpOutside);
    auto holdThenDrag = [&] {
        Point c = TestDriver::centerInWindow(*b);
        driver.touchDown({c});
        // Waiting 0.3 seconds exceeds kContentTouchDelay (0.15), so the touch belongs to the
        // button before the finger moves. The five moves that follow add up to 100 points.
        driver.advance(0.3);
        for (int i = 1; i <= 5; ++i) {
            driver.advance(0.05);
            driver.touchMove({{c.x, c.y - 20.0 * i}});
        }
        driver.touchUp();
    };
    holdThenDrag();
    EXPECT_THAT(log.calls, ElementsAre("up"));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    // A scroll view that lets content touches be taken over (as a table for inner buttons may).
    struct Taking : ScrollView {
        using ScrollView::ScrollView;
        bool touchesShouldCancelInContentView(View&) override { return true; }
    };
    auto taking = create<Taking>(Rect(0, 0, 320, 400));
    taking->setContentSize({320, 2000});
    // Taken out so that the touches land on the new view, which covers the same rectangle. The
    // button moves over as well and keeps its targets, so the same lambda can run again.
    scroll->removeFromSuperview();
    window->addSubview(taking);
    b->removeFromSuperview();
    taking->addSubview(b);
    log.clear();
    holdThenDrag();
    EXPECT_THAT(log.calls, ElementsAre("cancel"));
    EXPECT_GT(taking->contentOffset().y, 50);
}
