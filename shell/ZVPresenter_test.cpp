// The one presenter walk: which window and which controller an alert raised
// from anywhere lands on.
#include "shell/ZVPresenter.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "shell/ZVUIWindow.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

using ui::ViewController;

// Supplies one root controller and helpers that put windows and controllers on display. A test
// decides the outcome by the order in which it makes windows key.
class PresenterTest : public zvshelltest::ShellTest {
protected:
    std::shared_ptr<ZVUIWindow> appWindow() {
        auto w = ui::create<ZVUIWindow>(ui::Application::shared().screenBounds());
        w->setRootViewController(root);
        // Makes this the key window, until a test calls the same on another one.
        w->makeKeyAndVisible();
        return w;
    }
    // A controller whose view sits directly in `window`, in front of what is there.
    static std::shared_ptr<ViewController> shownIn(const std::shared_ptr<ui::Window>& window,
                                                   std::shared_ptr<ViewController> vc) {
        window->addSubview(vc->view());
        return vc;
    }
    std::shared_ptr<ViewController> root = ui::create<ViewController>();
};

TEST_F(PresenterTest, TheApplicationsWindowEvenWhenAnotherIsKey) {
    auto app = appWindow();
    auto alertWindow = ui::create<ui::Window>(ui::Application::shared().screenBounds());
    alertWindow->setWindowLevel(ui::kWindowLevelAlert);
    alertWindow->setRootViewController(ui::create<ViewController>());
    alertWindow->makeKeyAndVisible();
    // Made key last, so the walk starts from this window and rejects it for not being a
    // ZVUIWindow. The alert window fails on its level, which leaves the application's window to be
    // found in the list.
    auto foreign = ui::create<ui::Window>(ui::Application::shared().screenBounds());
    foreign->setRootViewController(ui::create<ViewController>());
    foreign->makeKeyAndVisible();  // a normal-level window that is not the application's
    auto shown = ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->view()->window(), app);
}

TEST_F(PresenterTest, TheFrontmostFirstScreenSkippingTheRevealContainer) {
    auto window = appWindow();
    // The root's own view is the window's first subview.
    EXPECT_EQ(ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application), root);

    // The side reveal container holds the screens as the window's root.
    auto bare = ui::create<ZVUIWindow>(ui::Application::shared().screenBounds());
    auto reveal = ui::create<ui::RevealController>(ui::create<ViewController>(), ui::create<ViewController>());
    bare->setRootViewController(reveal);
    // Takes the key status from the first window, so the walk now looks in this one although both
    // qualify.
    bare->makeKeyAndVisible();
    // The loop over the subviews passes over the reveal container, and the fallback to the first
    // subview's controller then returns it.
    EXPECT_EQ(ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application), reveal)
        << "the reveal container when it is all there is";
    // The screen becomes the second subview, behind which the reveal container still comes first;
    // the loop skips that one and stops here.
    auto screen = shownIn(bare, ui::create<ViewController>());
    EXPECT_EQ(ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application), screen)
        << "the reveal container is skipped";
}

TEST_F(PresenterTest, AnyNormalWindowQualifiesWhereTheCallerSaysSo) {
    auto plain = ui::create<ui::Window>(ui::Application::shared().screenBounds());
    plain->setRootViewController(root);
    plain->makeKeyAndVisible();
    auto inFront = ui::create<ui::Window>(ui::Application::shared().screenBounds());
    // This window becomes key but lies above the normal level, so even AnyNormal has to fall back
    // to the plain window behind it.
    inFront->setWindowLevel(ui::kWindowLevelStatusBar);
    inFront->setRootViewController(ui::create<ViewController>());
    inFront->makeKeyAndVisible();
    EXPECT_EQ(ZVPresenter::currentRootViewController(ZVPresenter::Windows::AnyNormal), root);
    // The same windows give nothing here, because neither of them is a ZVUIWindow.
    EXPECT_FALSE(ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application));
}

TEST_F(PresenterTest, NothingWithoutAnApplicationWindow) {
    EXPECT_FALSE(ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application));
    auto foreign = ui::create<ui::Window>(ui::Application::shared().screenBounds());
    // Being key and at the normal level is not enough for Application, so the answer stays empty
    // as it was with no window.
    foreign->makeKeyAndVisible();
    EXPECT_FALSE(ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application));
}

}  // namespace
