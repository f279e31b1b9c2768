/*
 * Drives recognisers with simulated touches and compares the text log of their actions with the
 * expected order. Each recogniser made by add writes its name and state when it fires, so failures
 * leave no entry and an empty log means nothing was recognised. Waiting is done by advancing the
 * driver, which lets the tests step just short of a time limit and just past it.
 */
#include <gmock/gmock.h>

#include "platform/ui/Gesture.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;
using ui::testing::CallLog;
using ui::testing::UiTest;

namespace {
const char* stateName(GestureState s) {
    switch (s) {
    case GestureState::Possible: return "possible";
    case GestureState::Began: return "began";
    case GestureState::Changed: return "changed";
    case GestureState::Ended: return "ended";
    case GestureState::Cancelled: return "cancelled";
    case GestureState::Failed: return "failed";
    }
    // Reached only for a value outside the enumerators; a new enumerator needs its own case above.
    return "?";
}

class GestureTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        target = create<View>(Rect(0, 0, 320, 400));
        window->addSubview(target);
    }
    template <class G>
    std::shared_ptr<G> add(const std::string& name) {
        // The state is read when the action runs, so one recogniser can log several entries, such
        // as "pan began" and later "pan ended".
        auto g = std::make_shared<G>([this, name](GestureRecognizer& r) { log(name + " " + stateName(r.state())); });
        target->addGestureRecognizer(g);
        return g;
    }
    std::shared_ptr<View> target;
    CallLog log;
};
}  // namespace

// Covers both ways a parked request is settled: the double tap times out and the single one fires
// late, or the double tap succeeds and the single one stays silent.
TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
    auto single = add<TapGestureRecognizer>("single");
    auto dbl = add<TapGestureRecognizer>("double");
    dbl->numberOfTapsRequired = 2;
    single->requireGestureRecognizerToFail(dbl);
    driver.tap(target);
    // The single tap is complete but parked, as the double tap is still Possible.
    EXPECT_TRUE(log.calls.empty());
    // Just past the 0.35 s wait, so the double tap fails and releases the single one.
    driver.advance(TapGestureRecognizer::kMultiTapWait + 0.01);
    EXPECT_THAT(log.calls, ElementsAre("single ended"));
    log.clear();
    driver.tap(target, 2);
    // Well beyond the wait, to show that no late single tap follows.
    driver.advance(1);
    EXPECT_THAT(log.calls, ElementsAre("double ended"));
}

TEST_F(GestureTest, TapNeedsItsFingerCountAndFailsOnMovement) {
    auto two = add<TapGestureRecognizer>("two");
    two->numberOfTouchesRequired = 2;
    // One finger where two are needed: the tap fails when the finger lifts and logs nothing.
    driver.tap(target);
    driver.tap(target, 1, 2);
    EXPECT_THAT(log.calls, ElementsAre("two ended"));
    log.clear();
    auto one = add<TapGestureRecognizer>("one");
    // 40 points exceeds the 10 allowed, so both recognisers fail.
    driver.drag(target, {0, 40});
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(GestureTest, LongPressGoesThroughItsStates) {
    add<LongPressGestureRecognizer>("press");
    driver.touchDown({{100, 100}});
    // 0.49 s is short of the 0.5 s press; the next 0.02 s takes it to 0.51 s.
    driver.advance(0.49);
    EXPECT_TRUE(log.calls.empty());
    driver.advance(0.02);
    // 20 points would have failed the press before it began; now it counts as a change.
    driver.touchMove({{120, 100}});
    driver.touchUp();
    EXPECT_THAT(log.calls, ElementsAre("press began", "press changed", "press ended"));
    log.clear();
    // Moving too far before the time is up fails it.
    driver.touchDown({{100, 100}});
    driver.touchMove({{140, 100}});
    // Outlasts the press duration, to show that the failed press does not begin late.
    driver.advance(1);
    driver.touchUp();
    EXPECT_TRUE(log.calls.empty());
}

// Both recognisers see every swipe, so each case also checks that the other one stays quiet. An
// upward swipe with one finger matches neither: the first wants another direction, the second
// another finger.
TEST_F(GestureTest, SwipeMatchesDirectionAndFingers) {
    auto left = add<SwipeGestureRecognizer>("left");
    left->direction = SwipeLeft;
    auto twoUp = add<SwipeGestureRecognizer>("twoUp");
    twoUp->direction = SwipeUp;
    twoUp->numberOfTouchesRequired = 2;
    struct Case {
        unsigned dir;
        int fingers;
        const char* expected;
    };
    const Case cases[] = {
        {SwipeLeft, 1, "left ended"}, {SwipeRight, 1, nullptr}, {SwipeUp, 1, nullptr}, {SwipeUp, 2, "twoUp ended"}};
    for (const auto& c : cases) {
        log.clear();
        driver.swipe(target, c.dir, c.fingers);
        if (c.expected) EXPECT_THAT(log.calls, ElementsAre(c.expected)) << c.dir << "/" << c.fingers;
        else EXPECT_TRUE(log.calls.empty()) << c.dir << "/" << c.fingers;
    }
}

TEST_F(GestureTest, PanReportsTranslationAndVelocity) {
    auto pan = add<PanGestureRecognizer>("pan");
    Point lastTranslation, velocity;
    // A second target beside the logging one; both are called for every state.
    pan->addTarget(this, [&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        lastTranslation = p.translationInView(target.get());
        // The speed is taken at the end, where an application would read it to continue the
        // motion.
        if (p.state() == GestureState::Ended) velocity = p.velocityInView(target.get());
    });
    driver.fling(target, {100, 0}, 0.1, 5);
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.front(), "pan began");
    EXPECT_EQ(log.calls.back(), "pan ended");
    EXPECT_DOUBLE_EQ(lastTranslation.x, 100);
    // 100 points in 0.1 s is 1000 points per second; the tolerance allows for rounding in the
    // clock differences.
    EXPECT_NEAR(velocity.x, 1000, 1);
    EXPECT_DOUBLE_EQ(velocity.y, 0);
}

TEST_F(GestureTest, DelegateDecidesReceivingAndSharing) {
    struct Gate : GestureRecognizerDelegate {
        bool receive = true, share = false;
        bool shouldReceiveTouch(GestureRecognizer&, const Touch&) override { return receive; }
        bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return share; }
    };
    auto gate = std::make_shared<Gate>();
    auto a = add<PanGestureRecognizer>("a");
    auto b = add<PanGestureRecognizer>("b");
    // Only the first recogniser has a delegate, which is enough to allow sharing for the pair.
    a->delegate = gate;
    // Two steps of a 50 point drag, well over the 10 points a pan needs to begin.
    driver.drag(target, {0, 50}, 0.1, 2);
    EXPECT_EQ(log.calls.front(), "a began");
    EXPECT_EQ(std::count_if(log.calls.begin(), log.calls.end(), [](auto& s) { return s[0] == 'b'; }), 0)
        << "the first to begin excludes the other";
    log.clear();
    gate->share = true;
    driver.drag(target, {0, 50}, 0.1, 2);
    EXPECT_GT(std::count_if(log.calls.begin(), log.calls.end(), [](auto& s) { return s[0] == 'b'; }), 0);
    log.clear();
    // Sharing stays on, so the first recogniser would again log first if it still received
    // touches.
    gate->receive = false;
    driver.drag(target, {0, 50}, 0.1, 2);
    EXPECT_EQ(log.calls.front(), "b began");
}

// The recogniser sits on the parent while the touch lands on the child. The child sees the touch
// begin, then a cancel in place of the end, because the tap was recognised.
TEST_F(GestureTest, RecogniserCancelsTheViewsTouches) {
    struct Toucher : View {
        using View::View;
        CallLog* log;
        void touchesBegan(const TouchSet&, const Event&) override { (*log)("view began"); }
        void touchesEnded(const TouchSet&, const Event&) override { (*log)("view ended"); }
        void touchesCancelled(const TouchSet&, const Event&) override { (*log)("view cancelled"); }
    };
    auto v = create<Toucher>(Rect(0, 0, 100, 100));
    // Set after creation, since the view only inherits the plain constructors; it must be in place
    // before the first touch.
    v->log = &log;
    target->addSubview(v);
    add<TapGestureRecognizer>("tap");
    driver.tap(v);
    EXPECT_THAT(log.calls, ElementsAre("view began", "tap ended", "view cancelled"));
}

// Uses the base fixture, as no recogniser is involved.
TEST_F(UiTest, TouchesCarryUptimeTimestamps) {
    struct Stamp : View {
        using View::View;
        std::vector<double> times;
        void touchesBegan(const TouchSet& t, const Event&) override { times.push_back(t.front()->timestamp); }
        void touchesEnded(const TouchSet& t, const Event&) override { times.push_back(t.front()->timestamp); }
    };
    auto v = create<Stamp>(Rect(0, 0, 100, 100));
    window->addSubview(v);
    double start = core::RunLoop::main().now();
    driver.longPress(v, 0.7);
    // Stops the test here if an event is missing, before the entries are indexed.
    ASSERT_EQ(v->times.size(), 2u);
    // No time passes between reading the clock and the touch, so the values must match exactly.
    EXPECT_DOUBLE_EQ(v->times[0], start);
    EXPECT_NEAR(v->times[1] - v->times[0], 0.7, 1e-9);
}
