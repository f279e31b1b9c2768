/*
 * Tests how a window, a navigation stack, a modal presentation, a tab bar and a sliding container
 * load, show, hide and remove their controllers. Spy controllers write their life cycle calls to
 * one shared log, so a test can compare the exact sequence across several controllers. The usual
 * path is to install a root in a window, clear the log, act, check the calls made at once, then
 * advance the driver's clock and check the rest. Other tests look at geometry, touches and
 * interface orientation, against a screen of 320 by 568 points.
 */
#include <gmock/gmock.h>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;
using ui::testing::CallLog;
using ui::testing::UiTest;

namespace {

// Records its life cycle calls as "name.event". The log is borrowed, so it has to outlive the
// controller's last call. The extra "is pushed" and "is popped" lines come from the moving flags,
// which tell a container's push or pop from an ordinary appearance; a tab switch, for instance,
// produces neither.
struct Spy : ViewController {
    CallLog* log;
    std::string name;
    Spy(CallLog* l, std::string n) : log(l), name(std::move(n)) {}
    void viewDidLoad() override { (*log)(name + ".load"); }
    void viewWillAppear(bool) override {
        (*log)(name + ".willAppear");
        if (isMovingToParentViewController()) (*log)(name + " is pushed");
    }
    void viewDidAppear(bool) override { (*log)(name + ".didAppear"); }
    void viewWillDisappear(bool) override {
        (*log)(name + ".willDisappear");
        // The flag has to be read during the callback: once the pop is over it is false again, as
        // the navigation test checks on c.
        if (isMovingFromParentViewController()) (*log)(name + " is popped");
    }
    void viewDidDisappear(bool) override { (*log)(name + ".didDisappear"); }
};

class ControllerTest : public UiTest {
protected:
    // Spies made here share the fixture's log. GoogleTest builds a new fixture for each test, so
    // the log starts empty.
    std::shared_ptr<Spy> spy(const std::string& n) { return create<Spy>(&log, n); }
    CallLog log;
};

}  // namespace

// Loading and appearing are separate steps: setting the root loads its view at once, while the
// appearance calls wait for the window to become visible. The test makes its own window because
// controllers set on the fixture's window appear immediately.
TEST_F(ControllerTest, RootControllerAppearsWithTheWindow) {
    auto a = spy("a");
    auto w = create<Window>();
    w->setRootViewController(a);
    EXPECT_THAT(log.calls, ElementsAre("a.load"));
    w->makeKeyAndVisible();
    EXPECT_THAT(log.calls, ElementsAre("a.load", "a.willAppear", "a.didAppear"));
    log.clear();
    auto b = spy("b");
    // In a visible window the swap runs to its end within the call. The old root leaves completely
    // before the new one is even loaded, whereas a navigation push loads the newcomer first.
    w->setRootViewController(b);
    EXPECT_THAT(log.calls, ElementsAre("a.willDisappear", "a.didDisappear", "b.load", "b.willAppear", "b.didAppear"));
    EXPECT_EQ(a->view()->superview(), nullptr);
}

// An animated push splits the cycle in two: the "will" calls come inside the push, the "did" calls
// after kTransitionDuration has passed.
TEST_F(ControllerTest, NavigationPushAndPopRunTheCycleAfterTheTransition) {
    auto a = spy("a"), b = spy("b"), c = spy("c");
    auto nav = create<NavigationController>(a);
    window->setRootViewController(nav);
    log.clear();
    nav->pushViewController(b, true);
    EXPECT_THAT(log.calls, ElementsAre("b.load", "a.willDisappear", "b.willAppear", "b is pushed"));
    // Takes the trailing "b is pushed" off, so the next comparison is of the life cycle calls
    // alone.
    log.calls.pop_back();
    // The stack changes at once; code that asks for the top controller during the animation
    // already gets b.
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav);
    driver.advance(kTransitionDuration);
    EXPECT_THAT(log.calls, ElementsAre("b.load", "a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear"));
    EXPECT_EQ(a->view()->superview(), nullptr);
    log.clear();
    // Without animation the order is the same, but the "did" calls arrive before the push returns,
    // so the clock is not advanced.
    nav->pushViewController(c, false);
    EXPECT_THAT(log.calls, ElementsAre("c.load", "b.willDisappear", "c.willAppear", "c is pushed", "b.didDisappear",
                                       "c.didAppear"));
    log.clear();
    // Popping to the root only tells the one on top and the root.
    auto popped = nav->popToRootViewControllerAnimated(false);
    // The stack was a, b, c, and the result holds the two removed, b and c. b was already covered
    // by c, so it gets no calls, yet it still loses its link to the navigation controller, as the
    // last check shows.
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_THAT(log.calls,
                ElementsAre("c.willDisappear", "c is popped", "a.willAppear", "c.didDisappear", "a.didAppear"));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(c->isMovingFromParentViewController());
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root stays";
    EXPECT_EQ(b->navigationController(), nullptr);
}

// The bar shows the top controller's item, and the back button takes its text from the controller
// below: with b on top the bar reads b's title and the button a's.
TEST_F(ControllerTest, NavigationBarShowsTheTopItemAndBackGoesBack) {
    auto a = spy("a"), b = spy("b");
    a->setTitle("首页");
    b->setTitle("详情");
    auto nav = create<NavigationController>(a);
    window->setRootViewController(nav);
    nav->pushViewController(b, false);
    auto bar = nav->navigationBar();
    EXPECT_NE(driver.findText("详情"), nullptr);
    auto back = driver.findIdentifier("backButton");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->accessibilityText(), "首页");
    // Items switched at run time replace the back button.
    int hits = 0;
    b->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>("关闭", [&] { ++hits; }));
    EXPECT_EQ(driver.findIdentifier("backButton"), nullptr);
    ASSERT_TRUE(driver.tapText("关闭"));
    EXPECT_EQ(hits, 1);
    // Clearing the left item brings the standard back button back, which the next step taps.
    b->navigationItem().setLeftBarButtonItem(nullptr);
    ASSERT_TRUE(driver.tap(driver.findIdentifier("backButton")));
    driver.advance(kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), a);
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(bar->isHidden());
    // a is on top again, so its title belongs to the bar; with the bar hidden the text search does
    // not find it.
    EXPECT_EQ(driver.findText("首页"), nullptr);
}

// Presenting sets the links between the two controllers at once, but the completion waits for the
// end of the transition.
TEST_F(ControllerTest, ModalPresentationAndDismissal) {
    auto a = spy("a"), m = spy("m");
    window->setRootViewController(a);
    log.clear();
    int presented = 0, dismissed = 0;
    a->presentViewController(m, true, [&] { ++presented; });
    EXPECT_THAT(log.calls, ElementsAre("m.load", "a.willDisappear", "m.willAppear"));
    EXPECT_EQ(a->presentedViewController(), m);
    EXPECT_EQ(m->presentingViewController(), a);
    EXPECT_EQ(presented, 0);
    driver.advance(kTransitionDuration);
    EXPECT_EQ(presented, 1);
    // The presented view is placed directly in the window, not inside the view of the controller
    // that presents it.
    EXPECT_EQ(m->view()->superview(), window);
    // A second presentation from the same controller is refused.
    auto other = spy("x");
    // a already presents m, so this call changes neither side: the newcomer gets no presenter and
    // a keeps m.
    a->presentViewController(other, false);
    EXPECT_EQ(other->presentingViewController(), nullptr);
    EXPECT_EQ(a->presentedViewController(), m);
    log.clear();
    // The presented controller may dismiss itself.
    m->dismissViewControllerAnimated(true, [&] { ++dismissed; });
    // m presents nothing itself, so the call dismisses m. The "will" calls come now; the "did"
    // calls and the completion follow once the transition has run.
    EXPECT_THAT(log.calls, ElementsAre("m.willDisappear", "a.willAppear"));
    driver.advance(kTransitionDuration);
    EXPECT_THAT(log.calls, ElementsAre("m.willDisappear", "a.willAppear", "m.didDisappear", "a.didAppear"));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(m->view()->superview(), nullptr);
    // Dismissing with nothing presented does nothing.
    a->dismissViewControllerAnimated(false, [&] { ++dismissed; });
    // The count stays at 1 because the completion is not run when there is nothing to dismiss.
    // Code must not count on it being called.
    EXPECT_EQ(dismissed, 1);
}

// a is in no window here. The call leaves no link behind, so the presentation is dropped rather
// than kept until a is shown.
TEST_F(ControllerTest, PresentingFromOutsideAWindowIsIgnored) {
    auto a = spy("a"), m = spy("m");
    a->presentViewController(m, false);
    EXPECT_EQ(a->presentedViewController(), nullptr);
}

// The delegate is asked and told about a tap, but hears nothing when code sets the index. "should"
// comes before the first life cycle call and "did" after the last one.
TEST_F(ControllerTest, TabSelectionTellsTheDelegateOnlyForTaps) {
    struct TabSpy : TabBarControllerDelegate {
        CallLog* log;
        bool allow = true;
        // Logs before answering, so a refused request still leaves its "should" line. The cast
        // relies on the tabs of this test being Spies.
        bool shouldSelectViewController(TabBarController&, ViewController& vc) override {
            (*log)("should " + static_cast<Spy&>(vc).name);
            return allow;
        }
        void didSelectViewController(TabBarController&, ViewController& vc) override {
            (*log)("did " + static_cast<Spy&>(vc).name);
        }
    };
    auto a = spy("a"), b = spy("b");
    a->tabBarItem().title = "直播";
    b->tabBarItem().title = "点播";
    auto tabs = create<TabBarController>();
    auto d = std::make_shared<TabSpy>();
    d->log = &log;
    tabs->delegate = d;
    tabs->setViewControllers({a, b});
    window->setRootViewController(tabs);
    // Both tabs are installed, but just a is loaded; b's view waits until b is first selected, as
    // the next step shows.
    EXPECT_THAT(log.calls, ElementsAre("a.load", "a.willAppear", "a.didAppear"));
    log.clear();
    tabs->setSelectedIndex(1);
    EXPECT_THAT(log.calls, ElementsAre("b.load", "a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear"));
    log.clear();
    ASSERT_TRUE(driver.tapText("直播"));
    // There is no "a.load" this time, since a keeps the view from its first showing.
    EXPECT_THAT(log.calls,
                ElementsAre("should a", "b.willDisappear", "a.willAppear", "b.didDisappear", "a.didAppear", "did a"));
    log.clear();
    d->allow = false;
    driver.tapText("点播");
    // A refusal ends with the question: no life cycle call, no "did", and the selected index stays
    // 0.
    EXPECT_THAT(log.calls, ElementsAre("should b"));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(a->tabBarController(), tabs);
}

// A tab's icon stands above its title, both centred in the tab and inside the bar,
// and the selected tab takes the selected icon and tint.
TEST_F(ControllerTest, TabItemsStackTheirIconAboveTheirTitle) {
    auto a = spy("a"), b = spy("b");
    a->tabBarItem().title = "直播";
    a->tabBarItem().image = Image::solid(24, 24, {128, 128, 128, 255});
    a->tabBarItem().selectedImage = Image::solid(24, 24, {255, 200, 0, 255});
    // b gets no image, so it covers the layout with a title alone.
    b->tabBarItem().title = "点播";
    auto tabs = create<TabBarController>();
    tabs->tabBar()->selectedTintColor = Color::rgba(1, 0.8, 0.2);
    tabs->setViewControllers({a, b});
    window->setRootViewController(tabs);
    driver.advance(0.1);
    auto bar = tabs->tabBar();
    ASSERT_EQ(bar->subviews().size(), 2u);
    auto first = std::dynamic_pointer_cast<Button>(bar->subviews()[0]);
    ASSERT_TRUE(first);
    // Lays the button out now so that the frames read next are current. They are in the button's
    // own coordinates, which is why they are compared with its bounds.
    first->layoutIfNeeded();
    const Rect icon = first->imageView()->frame(), title = first->titleLabel()->frame();
    EXPECT_NEAR(icon.midX(), first->bounds().midX(), 0.5);
    EXPECT_NEAR(title.midX(), first->bounds().midX(), 0.5);
    EXPECT_LE(icon.maxY(), title.y()) << "the icon above the title";
    EXPECT_GE(icon.y(), 0);
    EXPECT_LE(title.maxY(), first->bounds().height());
    EXPECT_EQ(first->currentImage(), a->tabBarItem().selectedImage) << "tab 0 is selected";
    EXPECT_EQ(first->currentTitleColor(), bar->selectedTintColor);
    // A tab without an icon keeps its title centred.
    auto second = std::dynamic_pointer_cast<Button>(bar->subviews()[1]);
    ASSERT_TRUE(second);
    second->layoutIfNeeded();
    EXPECT_NEAR(second->titleLabel()->frame().midY(), second->bounds().midY(), 0.5);
    EXPECT_EQ(second->currentTitleColor(), bar->unselectedTintColor);
}

TEST_F(ControllerTest, RevealContainerSlidesTheFrontAndThePanel) {
    auto front = spy("front"), left = spy("left");
    auto reveal = create<RevealController>(front, left);
    window->setRootViewController(reveal);
    EXPECT_EQ(left->view()->frame().x(), -reveal->leftPreloadOffset) << "loaded up front, off to the left";
    log.clear();
    reveal->revealLeft();
    EXPECT_EQ(front->view()->frame().x(), reveal->revealWidth);
    EXPECT_EQ(left->view()->frame().x(), 0);
    // The front is still on screen, merely shifted right by revealWidth, so it gets no
    // disappearance calls.
    EXPECT_THAT(log.calls, ElementsAre("left.willAppear", "left.didAppear"));
    auto next = spy("next");
    log.clear();
    // Replacing the front also closes the reveal. The front swap runs first, and the left
    // controller's disappearance follows after the new front has appeared.
    reveal->pushFrontViewController(next);
    EXPECT_EQ(reveal->frontViewController(), next);
    EXPECT_EQ(reveal->position(), RevealController::Position::Closed);
    EXPECT_EQ(next->view()->frame().x(), 0);
    EXPECT_THAT(log.calls, ElementsAre("next.load", "front.willDisappear", "next.willAppear", "front.didDisappear",
                                       "next.didAppear", "left.willDisappear", "left.didDisappear"));
    auto panel = spy("panel");
    // A pushed panel lies over the container's own view at x 0. It is taken out when closing has
    // finished, hence the clock step before the checks.
    reveal->pushPanelFromLeft(panel);
    EXPECT_EQ(panel->view()->frame().x(), 0);
    EXPECT_EQ(panel->view()->superview(), reveal->view());
    reveal->close();
    driver.advance(1);
    EXPECT_EQ(panel->view()->superview(), nullptr);
    EXPECT_EQ(reveal->leftPushedPanel(), nullptr);
}

// Open either way, the panel leaves a strip of the front in view, nothing of
// the panel shows over it, and a tap or a drag there closes the panel.
TEST_F(ControllerTest, TheFrontsStripBesideAnOpenPanelClosesIt) {
    struct Case {
        const char* what;
        bool pushed;
        bool drag;
    };
    // The four rows cross the two ways of opening with the two ways of closing; the trace names
    // the row when a check fails.
    for (const Case& c : {Case{"pushed, tapped", true, false}, Case{"pushed, dragged", true, true},
                          Case{"revealed, tapped", false, false}, Case{"revealed, dragged", false, true}}) {
        SCOPED_TRACE(c.what);
        auto front = spy("front");
        int frontTouches = 0;
        // The button covers the whole front, so a touch that leaked through the strip would raise
        // frontTouches.
        auto button = create<Button>(Rect(0, 0, 320, 568));
        button->addTarget(
            this, [&](Control&) { ++frontTouches; }, TouchUpInside);
        front->view()->addSubview(button);
        auto reveal = create<RevealController>(front, spy("left"));
        window->setRootViewController(reveal);
        auto panel = spy("panel");
        // A panel laid out for the whole screen.
        auto wide = create<View>(Rect(0, 0, 320, 568));
        wide->setBackgroundColor(Color::black());
        panel->view()->addSubview(wide);
        if (c.pushed) reveal->pushPanelFromLeft(panel, false);
        else reveal->revealLeft(false);
        driver.advance(1);
        auto strip = reveal->frontStrip();
        ASSERT_TRUE(strip);
        // A null target converts to window coordinates, so the result can be compared with the
        // 320-point screen and used as a touch position.
        Rect shown = strip->convertRectToView(strip->bounds(), nullptr);
        // A pushed panel ends frontStripWidth short of the right edge, while a reveal leaves the
        // front's left edge at revealWidth. Either way the strip runs on to x 320.
        EXPECT_EQ(shown.x(), c.pushed ? 320 - reveal->frontStripWidth : reveal->revealWidth);
        EXPECT_EQ(shown.maxX(), 320);
        if (c.pushed) {
            EXPECT_EQ(panel->view()->frame(), Rect(0, 0, 320 - reveal->frontStripWidth, 568));
            EXPECT_TRUE(panel->view()->clipsToBounds()) << "the panel's own views stay off the strip";
        }
        Point at{shown.center().x, 300};
        if (c.drag) {
            // Both moves are measured from the starting point, so the finger travels 120 points to
            // the left in all, with 5 points of vertical drift.
            driver.touchDown({at});
            driver.touchMove({Point{at.x - 40, at.y}});
            driver.touchMove({Point{at.x - 120, at.y + 5}});
            driver.touchUp();
        } else {
            driver.tapAt(at);
        }
        driver.advance(1);
        EXPECT_EQ(reveal->leftPushedPanel(), nullptr);
        EXPECT_EQ(reveal->position(), RevealController::Position::Closed);
        // The strip exists while something is open and is null again after closing, so callers
        // have to fetch it anew and test it.
        EXPECT_EQ(reveal->frontStrip(), nullptr);
        EXPECT_EQ(frontTouches, 0) << "the touch that closed the panel went no further";
        EXPECT_EQ(front->view()->frame().x(), 0);
    }
}

// The flag sits on the pushed controller but acts on the tab bar of the tab controller around the
// navigation stack. The freed room goes to the navigation view: the full 568 points while hidden,
// less kBarHeight after the pop.
TEST_F(ControllerTest, PushedScreenMayHideTheTabBar) {
    auto root = spy("root"), detail = spy("detail");
    detail->setHidesBottomBarWhenPushed(true);
    auto nav = create<NavigationController>(root);
    auto tabs = create<TabBarController>();
    tabs->setViewControllers({nav});
    window->setRootViewController(tabs);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    nav->pushViewController(detail, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_EQ(nav->view()->frame().height(), 568);
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(nav->view()->frame().height(), 568 - TabBarController::kBarHeight);
}

namespace {
// Supports the two landscape orientations and no portrait, so showing it on a portrait screen
// forces a turn.
struct LandscapeOnly : ViewController {
    unsigned supportedInterfaceOrientations() const override { return MaskLandscape; }
};
}  // namespace

// Presenting is enough to turn the interface, with no rotation from the driver. From portrait the
// choice is LandscapeRight, and 320 by 568 becomes 568 by 320.
TEST_F(ControllerTest, AFullScreenControllerTurnsTheInterfaceToWhatItSupportsAndBackOnDismissal) {
    auto root = create<ViewController>();
    window->setRootViewController(root);
    auto player = create<LandscapeOnly>();
    root->presentViewController(player, false);
    auto& app = Application::shared();
    EXPECT_EQ(app.statusBarOrientation(), Orientation::LandscapeRight);
    EXPECT_EQ(player->view()->bounds().size, (Size{568, 320}));
    // The two landscape orientations are taken, portrait is refused.
    driver.rotate(Orientation::LandscapeLeft);
    EXPECT_EQ(app.statusBarOrientation(), Orientation::LandscapeLeft);
    driver.rotate(Orientation::Portrait);
    // A refused turn keeps the last accepted orientation, LandscapeLeft, and does not fall back to
    // the LandscapeRight chosen at first.
    EXPECT_EQ(app.statusBarOrientation(), Orientation::LandscapeLeft);
    player->dismissViewControllerAnimated(false);
    driver.settle();
    EXPECT_EQ(app.statusBarOrientation(), Orientation::Portrait);
    EXPECT_EQ(root->view()->bounds().size, (Size{320, 568}));
}

// Presenting turns the interface when the current orientation is not supported, and otherwise
// leaves it. LandscapeLeft makes the difference visible, because a fresh choice for a
// landscape-only controller gives LandscapeRight, as in the test above.
TEST_F(ControllerTest, APresentationThatFitsTheOrientationLeavesItAlone) {
    auto root = create<LandscapeOnly>();
    window->setRootViewController(root);
    driver.rotate(Orientation::LandscapeLeft);
    auto sheet = create<ViewController>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    root->presentViewController(sheet, false);
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
    auto other = create<LandscapeOnly>();
    sheet->dismissViewControllerAnimated(false);
    // The sheet has to be gone before the next presentation, because a controller that already
    // presents refuses a second one.
    driver.settle();
    root->presentViewController(other, false);
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
}
