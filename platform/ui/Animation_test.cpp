#include <gmock/gmock.h>

#include "platform/ui/TestSupport.h"

using namespace ui;
using ui::testing::UiTest;

TEST_F(UiTest, AnimationEndValuesAreReadableAtOnce) {
    auto v = create<View>(Rect(0, 0, 10, 10));
    window->addSubview(v);
    std::vector<bool> done;
    View::animate(0.3, 0.2, AnimationCurveEaseOut, [&] {
        v->setAlpha(0);
        v->setFrame(Rect(100, 100, 50, 50));
        v->setTransform(AffineTransform::scale(2, 2));
    }, [&](bool finished) { done.push_back(finished); });
    EXPECT_DOUBLE_EQ(v->alpha(), 0);
    EXPECT_EQ(v->center(), (Point{125, 125}));
    EXPECT_TRUE(v->isAnimating());
    ASSERT_EQ(Animator::history().size(), 1u);
    EXPECT_DOUBLE_EQ(Animator::history().back().duration, 0.3);
    EXPECT_DOUBLE_EQ(Animator::history().back().delay, 0.2);
    driver.advance(0.49);
    EXPECT_TRUE(done.empty());
    driver.advance(0.02);
    EXPECT_THAT(done, ::testing::ElementsAre(true));
    EXPECT_FALSE(v->isAnimating());
}

TEST_F(UiTest, ZeroDurationsCompleteOnTheNextPass) {
    Animator::setZeroDurations(true);
    int done = 0;
    View::animate(5, [] {}, [&](bool) { ++done; });
    EXPECT_EQ(done, 0) << "never inside the call, as the platform does";
    driver.settle();
    EXPECT_EQ(done, 1);
}

TEST_F(UiTest, RemovingAnimationsTellsTheCompletionItDidNotFinish) {
    auto v = create<View>(Rect(0, 0, 10, 10));
    auto other = create<View>(Rect(0, 0, 10, 10));
    std::vector<bool> done, otherDone;
    View::animate(1, [&] { v->setAlpha(0.5); }, [&](bool f) { done.push_back(f); });
    View::animate(1, [&] { other->setAlpha(0.5); }, [&](bool f) { otherDone.push_back(f); });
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
    View::animate(0.1, 0, AnimationRepeat | AnimationAutoreverse, [&] { v->setTransform(AffineTransform::rotation(0.05)); },
                  [&](bool) { ++done; });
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
    driver.advance(1.4);
    EXPECT_NE(v->animationForKey("spin"), nullptr);
    driver.advance(0.2);
    EXPECT_EQ(v->animationForKey("spin"), nullptr);
    spin.repeatCount = 0;  // forever
    v->addAnimation("spin", spin);
    driver.advance(100);
    v->removeAnimation("spin");
    EXPECT_THAT(stops, ::testing::ElementsAre(true, false));
    EXPECT_TRUE(v->animationKeys().empty());
}

TEST_F(UiTest, NestedAnimationBlocksKeepTheirOwnTimes) {
    auto a = create<View>(), b = create<View>();
    std::vector<std::string> order;
    View::animate(1, [&] {
        a->setAlpha(0);
        View::animate(0.2, [&] { b->setAlpha(0); }, [&](bool) { order.push_back("inner"); });
    }, [&](bool) { order.push_back("outer"); });
    driver.advance(2);
    EXPECT_THAT(order, ::testing::ElementsAre("inner", "outer"));
}
