/*
 * Tests views and what surrounds them: geometry under transforms and resizing, subview order, hit
 * testing, the responder chain, window levels, application state and layout passes. Geometry, tree
 * and layout tests build loose views, while tests that need touches, windows or the application
 * use the fixture's window and driver. Observers are registered under the test object and removed
 * before the test ends, because their lambdas refer to its local variables.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ui::testing::UiTest;

// The frame follows from centre, bounds and transform. The centre is (10 + 100/2, 20 + 50/2) =
// (60, 45), and a quarter turn about it swaps width and height. The tolerance is needed because
// the cosine of M_PI / 2 is not exactly zero in floating point.
TEST(GeometryTest, FrameFollowsCenterBoundsAndTransform) {
    auto v = create<View>(Rect(10, 20, 100, 50));
    EXPECT_EQ(v->center(), (Point{60, 45}));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    v->setTransform(AffineTransform::rotation(M_PI / 2));
    Rect f = v->frame();
    EXPECT_NEAR(f.width(), 50, 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
    EXPECT_NEAR(f.midX(), 60, 1e-9);
    // Under a transform a new frame moves the centre but keeps the bounds.
    v->setFrame(Rect(0, 0, 10, 10));
    EXPECT_EQ(v->bounds().size, (Size{100, 50}));
    EXPECT_EQ(v->center(), (Point{5, 5}));
    v->setTransform(AffineTransform::scale(2, 2));
    // Doubling the 100 by 50 bounds about the centre (5, 5) gives 200 by 100, starting at 5 - 100
    // = -95 and 5 - 50 = -45.
    EXPECT_EQ(v->frame(), Rect(-95, -45, 200, 100));
}

// The parent's growth is shared among the flexible parts of an axis in proportion to their old
// sizes. With flexible height and bottom margin, both 40, the 50 extra points split evenly and the
// height becomes 65. With both side margins flexible, 10 on the left and 60 on the right, the left
// one takes 100 * 10 / 70.
TEST(GeometryTest, AutoresizingSharesTheChange) {
    struct Case {
        unsigned mask;
        Rect expected;
    };
    // A 100×100 parent grows to 200×150; the child sits at (10, 20, 30, 40).
    const Case cases[] = {
        {AutoresizingNone, Rect(10, 20, 30, 40)},
        {FlexibleWidth, Rect(10, 20, 130, 40)},
        {FlexibleLeftMargin, Rect(110, 20, 30, 40)},
        {FlexibleHeight | FlexibleBottomMargin, Rect(10, 20, 30, 40 + 50 * 40.0 / 80)},
        {FlexibleLeftMargin | FlexibleRightMargin, Rect(10 + 100 * 10.0 / 70, 20, 30, 40)},
        {FlexibleTopMargin, Rect(10, 70, 30, 40)},
    };
    for (const auto& c : cases) {
        auto parent = create<View>(Rect(0, 0, 100, 100));
        auto child = create<View>(Rect(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        // The child must have its mask and its parent before the parent's frame changes, since
        // that change is what resizes it.
        parent->addSubview(child);
        parent->setFrame(Rect(0, 0, 200, 150));
        Rect f = child->frame();
        EXPECT_NEAR(f.x(), c.expected.x(), 1e-9) << c.mask;
        EXPECT_NEAR(f.y(), c.expected.y(), 1e-9) << c.mask;
        EXPECT_NEAR(f.width(), c.expected.width(), 1e-9) << c.mask;
        EXPECT_NEAR(f.height(), c.expected.height(), 1e-9) << c.mask;
    }
}

// Subviews are listed from back to front, so index 0 is the rearmost. Inserting a view that is
// already a child moves it and never lists it twice.
TEST(ViewTreeTest, SubviewOrderAndTags) {
    auto root = create<View>(Rect(0, 0, 100, 100));
    auto a = create<View>(), b = create<View>(), c = create<View>();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubview(c, 0);
    auto tags = [&] {
        std::vector<int> t;
        for (auto& s : root->subviews()) t.push_back(s->tag());
        return t;
    };
    EXPECT_THAT(tags(), ::testing::ElementsAre(3, 1, 2));
    root->bringSubviewToFront(c);
    EXPECT_THAT(tags(), ::testing::ElementsAre(1, 2, 3));
    root->insertSubviewBelow(c, a);
    EXPECT_THAT(tags(), ::testing::ElementsAre(3, 1, 2));
    root->insertSubviewAbove(c, b);
    EXPECT_THAT(tags(), ::testing::ElementsAre(1, 2, 3));
    // Adding an existing subview again moves it to the front.
    root->addSubview(a);
    EXPECT_THAT(tags(), ::testing::ElementsAre(2, 3, 1));
    auto deep = create<View>();
    deep->setTag(9);
    b->addSubview(deep);
    // The search goes below the direct children: the view tagged 9 is inside b. An unknown tag
    // gives null.
    EXPECT_EQ(root->viewWithTag(9), deep);
    EXPECT_EQ(root->viewWithTag(42), nullptr);
    // A view cannot become its own ancestor's parent.
    deep->addSubview(root);
    // The chain is root, b, deep, so accepting root under deep would close a loop. The call is
    // ignored and root keeps no parent.
    EXPECT_EQ(root->superview(), nullptr);
    a->removeFromSuperview();
    EXPECT_THAT(tags(), ::testing::ElementsAre(2, 3));
    EXPECT_EQ(a->superview(), nullptr);
    // Moving to another parent leaves the old one.
    c->addSubview(deep);
    EXPECT_TRUE(b->subviews().empty());
    EXPECT_EQ(deep->superview(), c);
}

// A view that is hidden, has interaction off or is almost transparent is passed over, and the hit
// falls to the view behind it. front covers 50 up to but not including 150 on both axes.
TEST_F(UiTest, HitTestingSkipsHiddenDisabledAndTransparentViews) {
    auto back = create<View>(Rect(0, 0, 200, 200));
    auto front = create<View>(Rect(50, 50, 100, 100));
    window->addSubview(back);
    back->addSubview(front);
    auto hit = [&](Point p) { return window->hitTest(p, nullptr); };
    EXPECT_EQ(hit({60, 60}), front);
    EXPECT_EQ(hit({10, 10}), back);
    EXPECT_EQ(hit({150, 150}), back) << "the far edge is outside";
    front->setHidden(true);
    EXPECT_EQ(hit({60, 60}), back);
    front->setHidden(false);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(hit({60, 60}), back);
    front->setUserInteractionEnabled(true);
    front->setAlpha(0.005);
    // An alpha of 0.005 already counts as transparent, although it is not zero.
    EXPECT_EQ(hit({60, 60}), back);
    front->setAlpha(1);
    // A subview sticking out of its parent is not hit outside the parent.
    auto out = create<View>(Rect(90, 90, 100, 100));
    front->addSubview(out);
    // The new subview starts at 50 + 90 = 140 in the window and would reach 240, but front ends at
    // 150. So 160 misses it and 145 hits it.
    EXPECT_EQ(hit({160, 160}), back);
    EXPECT_EQ(hit({145, 145}), out);
    // Scrolled bounds move the content.
    front->setBounds(Rect(40, 40, 100, 100));
    // With a bounds origin of 40, content at 90 shows at 50 + 90 - 40 = 100 in the window. The
    // point 101 is therefore 91 inside front, just within the subview.
    EXPECT_EQ(hit({101, 101}), out);
    EXPECT_EQ(front->convertPointFromView({101, 101}, nullptr), (Point{91, 91}));
    EXPECT_EQ(out->convertPointToView({0, 0}, nullptr), (Point{100, 100}));
}

TEST_F(UiTest, RotatedViewConvertsPoints) {
    auto v = create<View>(Rect(100, 100, 100, 50));
    window->addSubview(v);
    v->setTransform(AffineTransform::rotation(M_PI / 2));
    // The top-left corner turns to the top right around the centre (150, 125).
    Point p = v->convertPointToView({0, 0}, nullptr);
    // The corner lies at (-50, -25) from the centre. A quarter turn maps (x, y) to (-y, x), which
    // gives (25, -50) and so (175, 75) in the window. Converting back must return the corner.
    EXPECT_NEAR(p.x, 175, 1e-9);
    EXPECT_NEAR(p.y, 75, 1e-9);
    Point back = v->convertPointFromView(p, nullptr);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

// A view passes on to its parent view, a controller's root view to its controller, and the
// window's root controller to the window.
TEST_F(UiTest, ResponderChainGoesThroughTheOwningController) {
    auto vc = create<ViewController>();
    window->setRootViewController(vc);
    auto child = create<View>(Rect(0, 0, 10, 10));
    vc->view()->addSubview(child);
    EXPECT_EQ(child->nextResponder(), vc->view());
    EXPECT_EQ(vc->view()->nextResponder(), vc);
    EXPECT_EQ(vc->nextResponder(), window);
    EXPECT_EQ(child->owningController(), vc);
    // "The first subview's next responder" is how screens find their controller.
    auto first = vc->view()->subviews().front();
    EXPECT_EQ(std::dynamic_pointer_cast<ViewController>(first->nextResponder()->nextResponder()), vc);
}

TEST_F(UiTest, UnhandledTouchesTravelUpTheChain) {
    // Counts touches without passing them on. The inner view overrides nothing, so a tap at (20,
    // 20) hits it first and then reaches this one through the responder chain.
    struct Catcher : View {
        using View::View;
        int began = 0, ended = 0;
        void touchesBegan(const TouchSet&, const Event&) override { ++began; }
        void touchesEnded(const TouchSet&, const Event&) override { ++ended; }
    };
    auto catcher = create<Catcher>(Rect(0, 0, 200, 200));
    auto inner = create<View>(Rect(10, 10, 50, 50));
    window->addSubview(catcher);
    catcher->addSubview(inner);
    driver.tapAt({20, 20});
    EXPECT_EQ(catcher->began, 1);
    EXPECT_EQ(catcher->ended, 1);
}

TEST_F(UiTest, WindowsKeepLevelsAndTheKeyRole) {
    auto alertWindow = create<Window>();
    alertWindow->setWindowLevel(kWindowLevelAlert);
    alertWindow->makeKeyAndVisible();
    auto statusWindow = create<Window>();
    statusWindow->setWindowLevel(kWindowLevelStatusBar);
    // Showing a window this way does not make it key; the alert window keeps the role.
    statusWindow->setHidden(false);
    auto& app = Application::shared();
    EXPECT_EQ(app.keyWindow(), alertWindow);
    auto ws = app.windows();
    // The list is ordered by level, lowest first, not by creation: the alert window was made
    // before the status window but comes last.
    ASSERT_EQ(ws.size(), 3u);
    EXPECT_EQ(ws[0], window);
    EXPECT_EQ(ws[1], statusWindow);
    EXPECT_EQ(ws[2], alertWindow);
    // Counting starts after the alert window became key, so the single notification expected is
    // the one for the role going back.
    int becameKey = 0;
    core::NotificationCenter::defaultCenter().addObserver(this, kWindowDidBecomeKeyNotification,
                                                          [&](const core::Notification&) { ++becameKey; });
    // Hiding the key window hands the role back to the one before it.
    alertWindow->setHidden(true);
    EXPECT_EQ(app.keyWindow(), window);
    EXPECT_EQ(becameKey, 1);
    EXPECT_TRUE(window->isKeyWindow());
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// A turn is taken when the root controller's mask allows it. The mask is read at each rotation, so
// widening it takes effect when the same turn is tried again, and the window and the root view
// swap their sides.
TEST_F(UiTest, OrientationFollowsTheRootControllersMask) {
    struct Rotating : ViewController {
        unsigned mask = MaskPortrait;
        unsigned supportedInterfaceOrientations() const override { return mask; }
    };
    auto vc = create<Rotating>();
    window->setRootViewController(vc);
    auto& app = Application::shared();
    driver.rotate(Orientation::LandscapeLeft);
    EXPECT_EQ(app.statusBarOrientation(), Orientation::Portrait);
    EXPECT_EQ(window->bounds().size, (Size{320, 568}));
    vc->mask = MaskAllButUpsideDown;
    driver.rotate(Orientation::LandscapeLeft);
    EXPECT_EQ(app.statusBarOrientation(), Orientation::LandscapeLeft);
    EXPECT_EQ(window->bounds().size, (Size{568, 320}));
    EXPECT_EQ(vc->view()->bounds().size, (Size{568, 320}));
}

TEST_F(UiTest, LifeCycleStepsPostTheirNotificationsInOrder) {
    std::vector<std::string> names;
    core::NotificationCenter::defaultCenter().addObserver(this, "", [&](const core::Notification& n) {
        // Keeps application notifications, leaves out those about orientation, and cuts the 13
        // characters of "UIApplication" to shorten the names compared below.
        if (n.name.rfind("UIApplication", 0) == 0 && n.name.find("Orientation") == std::string::npos)
            names.push_back(n.name.substr(13));
    });
    auto& app = Application::shared();
    app.enterBackground();
    // Repeating a step the application has already taken posts nothing, which is why four calls
    // give four names and not eight.
    app.enterBackground();
    app.becomeActive();
    app.becomeActive();
    core::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_THAT(names, ::testing::ElementsAre("WillResignActiveNotification", "DidEnterBackgroundNotification",
                                              "WillEnterForegroundNotification", "DidBecomeActiveNotification"));
    EXPECT_EQ(app.applicationState(), Application::State::Active);
}

TEST_F(UiTest, OpenURLRecordsOnlySchemesTheSystemKnows) {
    auto& app = Application::shared();
    EXPECT_TRUE(app.openURL("tel:10086"));
    EXPECT_FALSE(app.openURL("weixin://pay"));
    EXPECT_FALSE(app.openURL("no-scheme"));
    app.setOpenableSchemes({"weixin"});
    // Schemes are compared without regard to case. Asking whether a URL can be opened does not
    // record it, so the list below still holds the one successful openURL call.
    EXPECT_TRUE(app.canOpenURL("WEIXIN://pay"));
    EXPECT_THAT(app.openedURLs(), ::testing::ElementsAre("tel:10086"));
}

namespace {

// Counts its layouts and can run a hook inside one, which lets a test mark other views while a
// pass is under way.
struct CountingLayout : View {
    using View::View;
    int layouts = 0;
    std::function<void()> onLayout;
    void layoutSubviews() override {
        ++layouts;
        if (onLayout) onLayout();
    }
};

}  // namespace

// One layoutIfNeeded on the root lays out the marked views at any depth and leaves unmarked ones
// alone. The counters build up through the whole test, so each expected number includes the
// earlier steps.
TEST(LayoutTest, APassReachesEveryMarkedViewAndOnlyTheirBranches) {
    auto root = create<CountingLayout>(Rect(0, 0, 100, 100));
    auto left = create<CountingLayout>(Rect(0, 0, 50, 50));
    auto right = create<CountingLayout>(Rect(50, 0, 50, 50));
    auto deep = create<CountingLayout>(Rect(0, 0, 10, 10));
    root->addSubview(left);
    root->addSubview(right);
    left->addSubview(deep);
    root->layoutIfNeeded();
    for (auto* v : {root.get(), left.get(), right.get(), deep.get()}) EXPECT_EQ(v->layouts, 1);

    // A mark deep down reaches its view through clean ancestors, which are not laid out again.
    deep->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(deep->layouts, 2);
    EXPECT_EQ(left->layouts, 1);
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(right->layouts, 1);

    // A branch built while detached keeps its marks when it is attached.
    auto branch = create<CountingLayout>(Rect(0, 0, 20, 20));
    auto leaf = create<CountingLayout>(Rect(0, 0, 5, 5));
    branch->addSubview(leaf);
    // Clears the first marks while the branch is still detached, bringing leaf to 1. Its next mark
    // is then the sole reason for its count of 2 after attaching.
    branch->layoutIfNeeded();
    leaf->setNeedsLayout();
    right->addSubview(branch);
    root->layoutIfNeeded();
    EXPECT_EQ(leaf->layouts, 2);
    EXPECT_EQ(right->layouts, 2);  // it gained a subview

    // A view marked while its own layout runs is laid out by the next pass, not lost.
    int once = 0;
    // The guard marks deep on the first run alone, so later layouts of left do not mark it again.
    left->onLayout = [&] {
        if (once++ == 0) deep->setNeedsLayout();
    };
    left->setNeedsLayout();
    root->layoutIfNeeded();
    // deep sits below left, and a single call on the root is enough to bring it from 2 to 3.
    EXPECT_EQ(deep->layouts, 3);
    right->setNeedsLayout();  // a sibling's mark made later
    right->onLayout = [&] { deep->setNeedsLayout(); };
    // right comes after left among the root's subviews, so its hook marks deep in a branch that
    // precedes it. Two calls are made before the check; right is clean by the second, so the hook
    // runs once and deep ends at 4 with no mark left.
    root->layoutIfNeeded();
    root->layoutIfNeeded();
    EXPECT_EQ(deep->layouts, 4);
    EXPECT_FALSE(deep->needsLayout());
}
