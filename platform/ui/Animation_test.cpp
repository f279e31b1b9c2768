/*
 * Checks animations from two sides: the values a view reports and the values drawn while time
 * passes. An animated change is readable on the view at once, while its completion waits for the
 * clock, or for the next pass when durations are zero or the animation is removed. The second half
 * renders the screen with and without the in-flight option and looks for a red box on a white
 * window. The clock moves when the driver advances it, so positions can be worked out exactly.
 */
#include <gmock/gmock.h>

#include "platform/ui/Renderer.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ui::testing::UiTest;

TEST_F(UiTest, AnimationEndValuesAreReadableAtOnce) {
    auto v = create<View>(Rect(0, 0, 10, 10));
    window->addSubview(v);
    // Keeps every call with its flag, so a missing, repeated or wrongly flagged completion shows
    // up.
    std::vector<bool> done;
    View::animate(
        0.3, 0.2, AnimationCurveEaseOut,
        [&] {
            v->setAlpha(0);
            v->setFrame(Rect(100, 100, 50, 50));
            v->setTransform(AffineTransform::scale(2, 2));
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_DOUBLE_EQ(v->alpha(), 0);
    // The centre is 100 + 50 / 2 = 125 on both axes; scaling works about the centre and leaves it
    // there.
    EXPECT_EQ(v->center(), (Point{125, 125}));
    EXPECT_TRUE(v->isAnimating());
    // Has to stop the test on failure, because back() on an empty history is undefined.
    ASSERT_EQ(Animator::history().size(), 1u);
    EXPECT_DOUBLE_EQ(Animator::history().back().duration, 0.3);
    EXPECT_DOUBLE_EQ(Animator::history().back().delay, 0.2);
    // Delay and duration make 0.5 s, so 0.49 is just short of the end and the next step, to 0.51,
    // just past it.
    driver.advance(0.49);
    EXPECT_TRUE(done.empty());
    driver.advance(0.02);
    EXPECT_THAT(done, ::testing::ElementsAre(true));
    EXPECT_FALSE(v->isAnimating());
}

TEST_F(UiTest, ZeroDurationsCompleteOnTheNextPass) {
    Animator::setZeroDurations(true);
    int done = 0;
    // The block changes nothing, yet its completion is still delivered, and without waiting the 5
    // s.
    View::animate(
        5, [] {}, [&](bool) { ++done; });
    EXPECT_EQ(done, 0) << "never inside the call, as the platform does";
    driver.settle();
    EXPECT_EQ(done, 1);
}

TEST_F(UiTest, RemovingAnimationsTellsTheCompletionItDidNotFinish) {
    auto v = create<View>(Rect(0, 0, 10, 10));
    auto other = create<View>(Rect(0, 0, 10, 10));
    std::vector<bool> done, otherDone;
    View::animate(
        1, [&] { v->setAlpha(0.5); }, [&](bool f) { done.push_back(f); });
    View::animate(
        1, [&] { other->setAlpha(0.5); }, [&](bool f) { otherDone.push_back(f); });
    // Ends the animations of v only; the one on the other view runs its full second.
    v->removeAllAnimations();
    driver.settle();
    EXPECT_THAT(done, ::testing::ElementsAre(false));
    driver.advance(2);
    EXPECT_THAT(done, ::testing::ElementsAre(false)) << "no second call when the time is up";
    EXPECT_THAT(otherDone, ::testing::ElementsAre(true));
}

TEST_F(UiTest, RepeatingAnimationsRunUntilRemoved) {
    auto v = create<View>(Rect(0, 0, 10, 10));
    int done = 0;
    View::animate(
        0.1, 0, AnimationRepeat | AnimationAutoreverse, [&] { v->setTransform(AffineTransform::rotation(0.05)); },
        [&](bool) { ++done; });
    // Long enough for about a hundred passes of 0.1 s, none of which may call the completion.
    driver.advance(10);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(v->isAnimating());
    v->removeAllAnimations();
    driver.settle();
    EXPECT_EQ(done, 1);
}

TEST_F(UiTest, LayerAnimationsStopAfterTheirRepeatsOrWhenRemoved) {
    auto v = create<View>(Rect(0, 0, 10, 10));
    std::vector<bool> stops;
    LayerAnimation spin;
    spin.keyPath = "transform.rotation.z";
    spin.toValue = 6.283;
    spin.duration = 0.5;
    spin.repeatCount = 3;
    spin.onStop = [&](bool f) { stops.push_back(f); };
    v->addAnimation("spin", spin);
    EXPECT_EQ(v->transform(), AffineTransform::identity()) << "the model value stays";
    // Three repeats of 0.5 s end at 1.5 s: at 1.4 the animation is still there, at 1.6 it has
    // removed itself.
    driver.advance(1.4);
    EXPECT_NE(v->animationForKey("spin"), nullptr);
    driver.advance(0.2);
    EXPECT_EQ(v->animationForKey("spin"), nullptr);
    spin.repeatCount = 0;  // forever
    // The key is free again because the first run has expired.
    v->addAnimation("spin", spin);
    driver.advance(100);
    v->removeAnimation("spin");
    // The first run ended by itself and reports true, the second was removed and reports false. No
    // settling is needed before this check, unlike for the completions of View::animate.
    EXPECT_THAT(stops, ::testing::ElementsAre(true, false));
    EXPECT_TRUE(v->animationKeys().empty());
}

TEST_F(UiTest, NestedAnimationBlocksKeepTheirOwnTimes) {
    auto a = create<View>(), b = create<View>();
    std::vector<std::string> order;
    View::animate(
        1,
        [&] {
            a->setAlpha(0);
            // The inner block keeps its 0.2 s instead of taking the outer second, so its
            // completion comes first.
            View::animate(
                0.2, [&] { b->setAlpha(0); }, [&](bool) { order.push_back("inner"); });
        },
        [&](bool) { order.push_back("outer"); });
    driver.advance(2);
    EXPECT_THAT(order, ::testing::ElementsAre("inner", "outer"));
}

// ---- drawing animations on their way ------------------------------------------

namespace {

// The leftmost column of row `y` that is pure red, or -1.
int firstRedColumn(const Image& img, int y) {
    // The match is exact, so a blended or faded pixel does not count.
    for (int x = 0; x < img.pixelWidth(); ++x)
        if (img.pixel(x, y) == (Pixel{255, 0, 0, 255})) return x;
    return -1;
}

std::shared_ptr<Image> inFlight() {
    RenderOptions o;
    o.animationsInFlight = true;
    return Renderer::renderScreen(1, nullptr, o);
}

// Puts a 20-point red box at the left edge, covering rows 100 to 119, so row 110 runs through its
// middle.
class InFlightTest : public UiTest {
protected:
    void SetUp() override {
        // Must run first, since the lines below use the window the base fixture provides.
        UiTest::SetUp();
        window->setBackgroundColor(Color::whiteColor());
        box = create<View>(Rect(0, 100, 20, 20));
        box->setBackgroundColor(Color::red());
        window->addSubview(box);
    }
    std::shared_ptr<View> box;
};

}  // namespace

TEST_F(InFlightTest, AFrameAnimationIsDrawnOnItsWayAndTheModelKeepsItsEndValue) {
    std::vector<bool> done;
    View::animate(
        1, 0, AnimationCurveLinear, [&] { box->setFrame(Rect(100, 100, 40, 20)); }, [&](bool f) { done.push_back(f); });
    EXPECT_EQ(box->frame(), Rect(100, 100, 40, 20));
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), 0) << "at its start";
    EXPECT_EQ(firstRedColumn(*Renderer::renderScreen(1), 110), 100) << "without the option: the end value, as ever";
    driver.advance(0.5);
    auto half = inFlight();
    // Halfway from 0 to 100.
    EXPECT_EQ(firstRedColumn(*half, 110), 50);
    // At half time the width is halfway from 20 to 40, so the box covers columns 50 to 79. Column
    // 80 is left out of the checks as the edge.
    EXPECT_EQ(half->pixel(79, 110), (Pixel{255, 0, 0, 255})) << "the size on its way too (30 wide)";
    EXPECT_EQ(half->pixel(81, 110), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(box->frame(), Rect(100, 100, 40, 20));
    EXPECT_TRUE(Animator::inFlight(clock->monotonic()));
    driver.advance(0.5);
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), 100) << "at its end";
    EXPECT_THAT(done, ::testing::ElementsAre(true));
    EXPECT_FALSE(Animator::inFlight(clock->monotonic()));
}

TEST_F(InFlightTest, AnAlphaAnimationFadesOnItsWay) {
    // Black over white makes the red channel a measure of alpha: 0 when opaque, about 128 at half,
    // 255 when gone.
    box->setBackgroundColor(Color::black());
    View::animate(1, 0, AnimationCurveLinear, [&] { box->setAlpha(0); });
    EXPECT_EQ(inFlight()->pixel(10, 110).r, 0);
    EXPECT_EQ(Renderer::renderScreen(1)->pixel(10, 110).r, 255) << "without the option it is gone at once";
    driver.advance(0.5);
    EXPECT_NEAR(inFlight()->pixel(10, 110).r, 128, 2);
    driver.advance(0.5);
    EXPECT_EQ(inFlight()->pixel(10, 110).r, 255);
}

TEST_F(InFlightTest, ADelayHoldsTheStartAndACancelShowsTheEndAtOnce) {
    View::animate(1, 0.5, AnimationCurveLinear, [&] { box->setFrame(Rect(100, 100, 20, 20)); });
    driver.advance(0.4);
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), 0) << "still in its delay";
    EXPECT_TRUE(Animator::inFlight(clock->monotonic())) << "a display keeps drawing through the delay";
    // Now 1.0 s in all, less the 0.5 s delay, which is half of the animation.
    driver.advance(0.6);
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), 50);
    box->removeAllAnimations();
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), 100);
    EXPECT_FALSE(Animator::inFlight(clock->monotonic()));
}

TEST_F(InFlightTest, CurvesShapeTheWayBetweenTheEnds) {
    struct Case {
        unsigned curve;
        // The x offset expected at half time. The box is 20 wide, so its centre less 10 gives its
        // left edge.
        double atHalf;
        bool symmetric;
    } cases[] = {{AnimationCurveLinear, 50, true},
                 {AnimationCurveEaseInOut, 50, true},
                 {AnimationCurveEaseIn, 31.5, false},
                 {AnimationCurveEaseOut, 68.5, false}};
    for (auto& c : cases) {
        // Set outside an animation block, so the box is back at the left at once for each curve.
        box->setFrame(Rect(0, 100, 20, 20));
        View::animate(1, 0, c.curve, [&] { box->setFrame(Rect(100, 100, 20, 20)); });
        double start = clock->monotonic();
        // The position is asked for a given time, so the clock need not move.
        EXPECT_NEAR(box->presentationAt(start + 0.5).center.x - 10, c.atHalf, 0.5) << c.curve;
        if (c.symmetric) {
            // Compares the distance covered after a quarter with the distance left after three
            // quarters; for a symmetric curve they are equal.
            EXPECT_NEAR(box->presentationAt(start + 0.25).center.x - 10,
                        110 - box->presentationAt(start + 0.75).center.x, 0.01)
                << "as far in the first quarter as in the last";
        }
        EXPECT_LT(box->presentationAt(start + 0.25).center.x, box->presentationAt(start + 0.75).center.x) << c.curve;
        EXPECT_DOUBLE_EQ(box->presentationAt(start + 1).center.x, 110) << c.curve;
        // Clears the way for the next case: a new animation starts from where the box is seen, so
        // a leftover one could shift its start.
        box->removeAllAnimations();
        driver.settle();
    }
}

TEST_F(InFlightTest, ANewAnimationGoesOnFromWhereTheViewIsSeen) {
    View::animate(1, 0, AnimationCurveLinear, [&] { box->setFrame(Rect(100, 100, 20, 20)); });
    driver.advance(0.5);
    // Starts from the seen position 50, not from the model's 100, so half a second later the box
    // is at 25.
    View::animate(1, 0, AnimationCurveLinear, [&] { box->setFrame(Rect(0, 100, 20, 20)); });
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), 50) << "no jump to the first one's end";
    driver.advance(0.5);
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), 25);
    driver.advance(1);
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), 0);
    // The replaced animation must not linger either; by now both have had their full time.
    EXPECT_EQ(Animator::runningCount(), 0u);
}

TEST_F(InFlightTest, ChangesThatShowNothingOnTheWayAreNotInFlight) {
    // A background colour has no drawn steps in between, so this animation runs its second but
    // gives a display nothing to redraw.
    View::animate(1, [&] { box->setBackgroundColor(Color::blue()); });
    EXPECT_EQ(Animator::runningCount(), 1u);
    EXPECT_FALSE(Animator::inFlight(clock->monotonic())) << "a display need not redraw for it";
    Animator::setZeroDurations(true);
    View::animate(1, [&] { box->setFrame(Rect(100, 100, 20, 20)); });
    EXPECT_FALSE(Animator::inFlight(clock->monotonic()));
    EXPECT_EQ(firstRedColumn(*inFlight(), 110), -1) << "blue now";
    // With zero durations the seen centre equals the model's at once: 100 + 20 / 2 = 110.
    EXPECT_EQ(box->presentationAt(clock->monotonic()).center, (Point{110, 110}));
}
