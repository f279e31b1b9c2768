#pragma once
// View controllers with the appearance cycle, containment and modal presentation.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

class NavigationController;
class TabBarController;
class Control;
class ViewController;
using ViewControllerPtr = std::shared_ptr<ViewController>;

// Push, pop and modal transitions take this long when animated.
constexpr double kTransitionDuration = 0.35;
// Whether an animated presentation or dismissal has yet to finish (a display
// waits for it before it counts as settled).
bool transitionUnderway();

class BarButtonItem {
public:
    enum class Style { Plain, Bordered, Done };
    BarButtonItem() = default;
    BarButtonItem(std::string title, std::function<void()> action, Style style = Style::Plain)
        : title(std::move(title)), style(style), action(std::move(action)) {}
    explicit BarButtonItem(std::shared_ptr<View> custom) : customView(std::move(custom)) {}

    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<View> customView;
    Style style = Style::Plain;
    bool enabled = true;
    int tag = 0;
    double width = 0;
    std::function<void()> action;
};
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string t) {
        title_ = std::move(t);
        changed();
    }
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) {
        titleView_ = std::move(v);
        changed();
    }
    const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
    const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
    BarButtonItemPtr leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    BarButtonItemPtr rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setLeftBarButtonItem(BarButtonItemPtr i, bool animated = false);
    void setRightBarButtonItem(BarButtonItemPtr i, bool animated = false);
    void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    void setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    BarButtonItemPtr backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemPtr i) {
        back_ = std::move(i);
        changed();
    }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h, bool animated = false) {
        (void)animated;
        hidesBack_ = h;
        changed();
    }

    // The bar showing this item refreshes through this.
    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<BarButtonItemPtr> left_, right_;
    BarButtonItemPtr back_;
    bool hidesBack_ = false;
};

struct TabBarItem {
    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<Image> selectedImage;
    std::string badgeValue;
    int tag = 0;
};

enum class ModalPresentationStyle { FullScreen, OverFullScreen, OverCurrentContext, FormSheet, PageSheet, Custom };

class ViewController : public Responder {
public:
    ViewController() = default;
    ~ViewController() override;
    virtual void init() {}

    std::shared_ptr<ViewController> sharedController() {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // The root view, loaded on first use: loadView() then viewDidLoad().
    std::shared_ptr<View> view();
    void setView(std::shared_ptr<View> v);
    bool isViewLoaded() const { return view_ != nullptr; }
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // Where the controller is in its appearance cycle.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }

    const std::string& title() const { return title_; }
    virtual void setTitle(std::string t);
    NavigationItem& navigationItem() { return navItem_; }
    TabBarItem& tabBarItem() { return tabItem_; }

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation.
    void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                               std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { modalStyle_ = s; }
    // True during the appearance calls of a push (moving to) or a pop (moving from).
    bool isMovingToParentViewController() const { return movingTo_; }
    bool isMovingFromParentViewController() const { return movingFrom_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Orientation and status bar.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return MaskPortrait; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual int preferredStatusBarStyle() const { return 0; }
    // The view asks to lie under the status bar and a translucent bar; the
    // controller insets its own content for them.
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool wants) { wantsFullScreenLayout_ = wants; }
    virtual void willRotateToInterfaceOrientation(Orientation, double /*duration*/) {}
    virtual void didRotateFromInterfaceOrientation(Orientation) {}
    virtual void viewWillTransitionToSize(Size) {}
    Orientation interfaceOrientation() const;
    void setNeedsStatusBarAppearanceUpdate();

    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }

    std::shared_ptr<Responder> nextResponder() const override;

    // Drives the appearance cycle; containers forward it to the children they show.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Containers that forward appearance themselves return false.
    virtual bool forwardsAppearanceToChildren() const { return true; }
    virtual std::vector<std::shared_ptr<ViewController>> visibleChildren() const { return {}; }
    // The escape gesture (the Escape key in a desktop window): a container
    // that shows something temporary closes it and answers true.
    virtual bool performEscape() { return false; }

    // The view a modal presentation is placed into (the window of this controller's view).
    std::shared_ptr<Window> hostWindow() const;

private:
    friend class NavigationController;
    friend class TabBarController;
    void finishPresent(const std::shared_ptr<ViewController>& vc, bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool loading_ = false;
    std::string title_;
    NavigationItem navItem_;
    TabBarItem tabItem_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
    bool beingPresented_ = false, beingDismissed_ = false;
    bool wantsFullScreenLayout_ = false;
    bool movingTo_ = false, movingFrom_ = false;
    bool hidesBottomBar_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    bool pendingAnimated_ = false;
};

// ---- navigation -------------------------------------------------------------

class NavigationBar : public View {
public:
    using View::View;
    std::string className() const override { return "NavigationBar"; }
    void init() override;
    void setBackgroundImage(std::shared_ptr<Image> img) { backgroundImage_ = std::move(img); }
    std::shared_ptr<Image> backgroundImage() const { return backgroundImage_; }
    void setBarTintColor(const Color& c) { setBackgroundColor(c); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t);
    Color titleColor = Color::black();
    Font titleFont = Font::boldSystemFont(17);

    // Rebuilds the shown title and items from `item` (back item from `backItem`).
    void show(NavigationItem* item, NavigationItem* backItem, std::function<void()> onBack);
    std::shared_ptr<View> titleArea() const { return titleArea_; }
    std::shared_ptr<View> leftArea() const { return leftArea_; }
    std::shared_ptr<View> rightArea() const { return rightArea_; }
    void layoutSubviews() override;
    void draw(void* cr, const Rect& rect) const override;

private:
    std::shared_ptr<Image> backgroundImage_;
    bool translucent_ = true;
    std::shared_ptr<View> titleArea_, leftArea_, rightArea_;
};

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    void init() override;
    void loadView() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    std::shared_ptr<ViewController> visibleViewController() const;

    virtual void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc,
                                                                     bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    std::weak_ptr<NavigationControllerDelegate> delegate;

    std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;
    bool isTransitioning() const { return transitioning_; }
    // The rectangle the top controller's view fills.
    Rect contentFrame();

    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    void viewWillLayoutSubviews() override;

private:
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated);
    void refreshBar();

    std::shared_ptr<ViewController> initialRoot_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    bool transitioning_ = false;
};

// ---- tab bar ---------------------------------------------------------------

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBar : public View {
public:
    using View::View;
    std::string className() const override { return "TabBar"; }
    std::shared_ptr<Image> backgroundImage;
    std::shared_ptr<Image> selectionIndicatorImage;
    Color selectedTintColor = Color::rgba(0, 0.48, 1);
    Color unselectedTintColor = Color::gray();
    // One button per item, tag = index; an item's image stands above its title.
    void rebuild(const std::vector<TabBarItem*>& items, int selected, std::function<void(int)> onTap);
    void draw(void* cr, const Rect& rect) const override;
};

class TabBarController : public ViewController {
public:
    void loadView() override;
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated = false);
    int selectedIndex() const { return selected_; }
    // Programmatic selection: no delegate call.
    void setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& vc);
    std::shared_ptr<TabBar> tabBar();
    // A user tap on a tab: asks the delegate, selects, tells the delegate.
    void userSelect(int index);
    // Hidden while a pushed screen asks for it; the shown controller then fills the whole view.
    void setTabBarHidden(bool hidden);
    std::weak_ptr<TabBarControllerDelegate> delegate;
    std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;
    unsigned supportedInterfaceOrientations() const override;
    static constexpr double kBarHeight = 49;

private:
    void layoutContent();
    std::shared_ptr<TabBar> bar_;
    int selected_ = -1;
};

// ---- side-reveal container ---------------------------------------------------

// A front controller that slides right to reveal a left panel underneath. The
// left panel waits pre-loaded, shifted left by `leftPreloadOffset`, and slides
// to its place as the front moves.
class RevealController : public ViewController {
public:
    enum class Position { Closed, LeftRevealed };
    RevealController(std::shared_ptr<ViewController> front, std::shared_ptr<ViewController> left);
    void init() override;
    void loadView() override;
    void viewDidLoad() override;

    std::shared_ptr<ViewController> frontViewController() const { return front_; }
    std::shared_ptr<ViewController> leftViewController() const { return left_; }
    Position position() const { return position_; }
    double revealWidth = 260;
    double leftPreloadOffset = 60;
    double animationDuration = 0.25;
    // How much of the front stays in view beside a panel pushed from the left;
    // a tap or a drag there closes the panel.
    double frontStripWidth = 60;

    void revealLeft(bool animated = true);
    void close(bool animated = true);
    void toggle(bool animated = true);
    // Replaces the front controller and closes the panel.
    void pushFrontViewController(const std::shared_ptr<ViewController>& vc, bool animated = true);
    // Slides a panel in from the left over everything; `close()` removes it.
    void pushPanelFromLeft(const std::shared_ptr<ViewController>& vc, bool animated = true);
    std::shared_ptr<ViewController> leftPushedPanel() const { return pushed_; }
    std::function<void(Position)> onPositionChange;

    std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;
    bool performEscape() override;
    // The part of the front left in view while a panel is open (nullptr when closed).
    std::shared_ptr<View> frontStrip() const;

private:
    void place(bool animated);
    void placeStrip();
    std::shared_ptr<ViewController> front_, left_, pushed_;
    std::shared_ptr<View> strip_;
    Position position_ = Position::Closed;
};

}  // namespace ui
