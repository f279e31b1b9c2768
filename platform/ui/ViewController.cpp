/*
 * Runs view controllers and the containers that stack, switch and slide them. A controller loads
 * its view on first use, and every change of what is shown is a begin/end pair of appearance
 * calls: the container edits its child list, begins the pair on the outgoing and incoming
 * controllers, moves their views in the tree, then ends the pair. Presentation and navigation may
 * delay the end with a main run loop timer; tabs and the reveal container end the pair within the
 * same call. visibleChildren() tells the pair which children to forward to. Closures handed to
 * bars and strips hold their controller weakly, so views do not keep it alive.
 */
#include "platform/ui/ViewController.h"

#include <cairo.h>

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {
// Runs `done` after the transition time when animated, else at once.
int transitionsUnderway = 0;

// Counts a transition from its start until its timer has run or been dropped.
struct TransitionMark {
    TransitionMark() { ++transitionsUnderway; }
    ~TransitionMark() { --transitionsUnderway; }
    // A copy would count down twice for one count up, so the mark cannot be copied and is shared
    // through a pointer instead.
    TransitionMark(const TransitionMark&) = delete;
    TransitionMark& operator=(const TransitionMark&) = delete;
};

// In the immediate case `done` runs before this function returns, so callers must have finished
// every change that `done` depends on before they call it.
void afterTransition(bool animated, std::function<void()> done) {
    if (!animated || Animator::zeroDurations() || !Animator::animationsEnabled()) {
        done();
        return;
    }
    // std::function needs captures it can copy and the mark is not copyable, hence the shared
    // pointer. The count falls when the last copy of the closure is destroyed.
    auto mark = std::make_shared<TransitionMark>();
    core::RunLoop::main().schedule(kTransitionDuration, false,
                                   [mark, done = std::move(done)](core::Timer&) { done(); });
}

// Climbs to the outermost container, so presenting from a screen inside a navigation controller
// inside a tab bar controller is recorded on the tab bar controller. A null argument comes back as
// null.
std::shared_ptr<ViewController> rootAncestor(std::shared_ptr<ViewController> vc) {
    while (vc && vc->parentViewController()) vc = vc->parentViewController();
    return vc;
}
}  // namespace

// Counts only the timed transitions of presentation and navigation. Those that finish at once are
// not counted, nor are the reveal container's slides, which use view animations.
bool transitionUnderway() { return transitionsUnderway > 0; }

// ---- navigation item -------------------------------------------------------------

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr i, bool) {
    left_.clear();
    if (i) left_.push_back(std::move(i));
    changed();
}
void NavigationItem::setRightBarButtonItem(BarButtonItemPtr i, bool) {
    right_.clear();
    if (i) right_.push_back(std::move(i));
    changed();
}
// Replaces the whole side. Entries must not be null, since the bar reads each one without a check
// when it builds the buttons.
void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
    left_ = std::move(items);
    changed();
}
void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
    right_ = std::move(items);
    changed();
}

// ---- view controller ------------------------------------------------------------------

ViewController::~ViewController() = default;

// Loads the view on the first call, which makes any call to view() a possible trigger of
// viewDidLoad; code that must not load asks isViewLoaded() or reads view_. While loading_ is set a
// nested call returns whatever loadView has set so far instead of starting over, which the
// container loadView methods rely on.
std::shared_ptr<View> ViewController::view() {
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        // An override of loadView that sets nothing still ends up with a plain view of screen
        // size, so callers get a usable pointer after loading.
        if (!view_) setView(create<View>(Application::shared().screenBounds()));
        // Cleared before viewDidLoad; view_ is already set by then, so calls to view() from there
        // return it without loading again.
        loading_ = false;
        viewDidLoad();
    }
    // A view set before this controller had a shared owner is linked on first use.
    if (view_ && view_->viewController().get() != this)
        if (auto self = weak_from_this().lock())
            view_->setViewController(std::static_pointer_cast<ViewController>(self));
    return view_;
}

// The old view is unlinked first, so its responder chain no longer leads here. Without a shared
// owner weak_from_this() is empty and the link is left for view() to make.
void ViewController::setView(std::shared_ptr<View> v) {
    if (view_) view_->setViewController(nullptr);
    view_ = std::move(v);
    if (view_)
        if (auto self = weak_from_this().lock())
            view_->setViewController(std::static_pointer_cast<ViewController>(self));
}

void ViewController::loadView() { setView(create<View>(Application::shared().screenBounds())); }

void ViewController::setTitle(std::string t) {
    title_ = t;
    navItem_.setTitle(t);
    // The tab title is filled only while empty: setting "A" and then "B" shows "B" in the
    // navigation bar but leaves "A" on the tab.
    if (tabItem_.title.empty()) tabItem_.title = t;
}

// Adding a child again to the same parent does nothing, and a child of another parent is taken out
// of it first. willMoveToParentViewController is sent here; didMoveToParentViewController is left
// to the caller, which can send it once its own change is done.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (auto old = child->parentViewController(); old.get() == this) return;
    else if (old) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = sharedController();
}

// Sends didMoveToParentViewController(nullptr) but not the matching will call, which the pop
// methods send themselves beforehand. Does nothing without a parent.
void ViewController::removeFromParentViewController() {
    auto p = parentViewController();
    if (!p) return;
    // Keeps this object alive: the parent's list may hold the last other reference, and the lines
    // after the erase still use members.
    auto self = sharedController();
    auto& list = p->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    // Cleared before the callback, so an override that looks for its parent or navigation
    // controller finds none.
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

// The search begins at the parent, so a navigation controller gets an enclosing one or nullptr,
// not itself.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

// Looks at its own view, then up the parents, then at the presenter. It reads view_ directly so
// that asking for the window does not load a view; a controller whose view is not in the tree yet
// still finds the window through its container.
std::shared_ptr<Window> ViewController::hostWindow() const {
    if (view_)
        if (auto w = view_->window()) return w;
    if (auto p = parentViewController()) return p->hostWindow();
    if (auto p = presentingViewController()) return p->hostWindow();
    return nullptr;
}

// A root view hands events to its controller, and the controller hands them on to that view's
// superview, so it is slotted in between the two. Parent and presenter serve only when the view
// has no superview.
std::shared_ptr<Responder> ViewController::nextResponder() const {
    if (view_)
        if (auto s = view_->superview()) return s;
    if (auto p = parentViewController()) return p;
    return presentingViewController();
}

Orientation ViewController::interfaceOrientation() const { return Application::shared().statusBarOrientation(); }

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    auto& app = Application::shared();
    app.setStatusBarHidden(prefersStatusBarHidden());
    app.setStatusBarStyle(preferredStatusBarStyle());
}

// First half of the pair. Repeating the same direction is ignored, children included, but turning
// round midway is allowed: a controller that is Appearing may go straight to Disappearing, and
// then gets viewWillDisappear without a viewDidAppear. The controller hears of it before its
// children.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        appearance_ = Appearance::Appearing;
        pendingAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        pendingAnimated_ = animated;
        viewWillDisappear(animated);
    }
    if (forwardsAppearanceToChildren())
        for (auto& c : visibleChildren()) c->beginAppearanceTransition(appearing, animated);
}

// Second half, finishing whichever direction was begun last with the animated flag given then. A
// call with nothing begun is ignored, so when a turn-round leaves two ends pending, the first
// sends the did callback and the second does nothing.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(pendingAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(pendingAnimated_);
    } else {
        return;
    }
    if (forwardsAppearanceToChildren())
        for (auto& c : visibleChildren()) c->endAppearanceTransition();
}

// Presents from the outermost container, whichever controller was asked. When the request is
// refused, the completion is not run. The presenter must already be in a window, because the new
// view is added directly to that window.
void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    auto host = rootAncestor(sharedController());
    // As on the platform: a controller that already presents one presents no other.
    if (host->presented_ || vc->presenting_.lock() || vc->parentViewController()) {
        core::log::error("present: controller is already presenting or presented; ignored");
        return;
    }
    auto window = host->hostWindow();
    if (!window) {
        core::log::error("present: the presenting controller's view is not in a window; ignored");
        return;
    }
    host->finishPresent(vc, animated, std::move(completion));
}

void ViewController::finishPresent(const std::shared_ptr<ViewController>& vc, bool animated,
                                   std::function<void()> completion) {
    auto self = sharedController();
    auto window = hostWindow();
    bool covers = vc->modalStyle_ == ModalPresentationStyle::FullScreen;
    // A full-screen controller that cannot show in the current orientation
    // turns the interface to one it supports before its view is made.
    if (covers) {
        auto& app = Application::shared();
        app.turnInterfaceTo(app.orientationFitting(vc->supportedInterfaceOrientations()));
    }
    // The links are made before vc->view() is called, so a viewDidLoad that asks for the window
    // can already reach it through the presenter.
    presented_ = vc;
    vc->presenting_ = self;
    vc->beingPresented_ = true;
    auto v = vc->view();
    v->setFrame(window->bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Only a full-screen controller makes the presenter disappear; under other styles the
    // presenter stays Appeared and gets no callbacks. Either way its view stays in the window
    // beneath the new one.
    if (covers) beginAppearanceTransition(false, animated);
    // Begun before the view enters the window, so viewWillAppear runs before the window hooks of
    // the view.
    vc->beginAppearanceTransition(true, animated);
    window->addSubview(v);
    // The closure owns both controllers until the transition ends. The presenter's end comes
    // before the presented controller's, and the completion runs last, when both have settled.
    afterTransition(animated, [self, vc, covers, completion = std::move(completion)] {
        vc->beingPresented_ = false;
        if (covers) self->endAppearanceTransition();
        vc->endAppearanceTransition();
        if (completion) completion();
    });
}

// Works from either side: it dismisses what the outermost container presents, or that container
// itself if it presents nothing. With R presenting A and A presenting B, a call on R takes down A
// and B, while a call on A or on B takes down B alone. With nothing to dismiss it returns without
// running the completion.
void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto host = rootAncestor(sharedController());
    std::shared_ptr<ViewController> presenter, target;
    if (host->presented_) {
        presenter = host;
        target = host->presented_;
    } else if (auto p = host->presentingViewController()) {
        presenter = p;
        target = host;
    } else {
        return;
    }
    // A second call during the animation is dropped along with its completion.
    if (target->beingDismissed_) return;
    // Everything above the target goes with it.
    std::vector<std::shared_ptr<ViewController>> chain;
    // Ordered from the target upwards, so chain.back() is the topmost controller. The vector also
    // owns them all, which matters once the presented_ links are cut below.
    for (auto c = target; c; c = c->presented_) chain.push_back(c);
    bool covers = target->modalStyle_ == ModalPresentationStyle::FullScreen;
    for (auto& c : chain) c->beingDismissed_ = true;
    // Only the topmost controller gets disappearance callbacks; those between it and the presenter
    // are set to Disappeared later without any.
    chain.back()->beginAppearanceTransition(false, animated);
    if (covers) presenter->beginAppearanceTransition(true, animated);
    afterTransition(animated, [presenter, chain, covers, completion = std::move(completion)] {
        // Views come off from the top down. The isViewLoaded() test keeps view() from loading one
        // just to remove it.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto& c = *it;
            if (c->isViewLoaded()) c->view()->removeFromSuperview();
        }
        // Must come before the loop below, which sets Disappeared directly; after that this call
        // would find nothing begun and viewDidDisappear would be lost.
        chain.back()->endAppearanceTransition();
        for (auto& c : chain) {
            c->appearance_ = Appearance::Disappeared;
            c->beingDismissed_ = false;
            c->presented_.reset();
            c->presenting_.reset();
        }
        // Cleared before the completion runs, so the completion can present another controller;
        // while it was set, presentViewController would refuse.
        presenter->presented_.reset();
        // Back to what the presenter (now the top of the window) supports.
        if (covers) {
            auto& app = Application::shared();
            app.turnInterfaceTo(app.orientationFitting(presenter->supportedInterfaceOrientations()));
        }
        if (covers) presenter->endAppearanceTransition();
        if (completion) completion();
    });
}

// ---- navigation bar ---------------------------------------------------------------------

void NavigationBar::init() {
    View::init();
    setBackgroundColor(Color::white(0.97));
    titleArea_ = create<View>();
    leftArea_ = create<View>();
    rightArea_ = create<View>();
    for (auto& a : {leftArea_, titleArea_, rightArea_}) {
        a->setBackgroundColor(Color::clear());
        addSubview(a);
    }
}

namespace {
// A custom view is returned untouched: the item's title, tint, tag, enabled state and minimum
// width apply only to the generated button.
std::shared_ptr<View> viewForItem(const BarButtonItemPtr& item, const Color& tint) {
    if (item->customView) return item->customView;
    auto b = Button::withType(Button::Type::System);
    b->setTitle(item->title);
    b->setTitleColor(tint);
    if (item->image) b->setImage(item->image);
    b->setTag(item->tag);
    b->setEnabled(item->enabled);
    b->titleLabel()->setFont(Font::systemFont(17));
    b->sizeToFit();
    Rect f = b->frame();
    // The item's width is a minimum. A button fitted to 32 points becomes 42 wide with no width
    // given, and 60 wide if the item asks for 60.
    b->setFrame(Rect(0, 0, std::max(item->width, f.width() + 10), 44));
    // The button holds its item weakly, so someone else must keep the item alive or taps do
    // nothing; show() arranges that for the back button. The locked pointer then keeps the item
    // alive while its action runs, even if the action replaces the bar's items.
    std::weak_ptr<BarButtonItem> weak = item;
    b->addTarget(
        nullptr,
        [weak](Control&) {
            if (auto i = weak.lock(); i && i->action) i->action();
        },
        TouchUpInside);
    return b;
}

// Packs the views from left to right in list order, each centred in a height of 44, and makes the
// area exactly as wide as their sum. Views 42 and 60 wide land at x 0 and 42 in an area of 102;
// one 30 high gets y 7.
void fillArea(View& area, const std::vector<std::shared_ptr<View>>& views, bool fromRight) {
    // Loops over a copy, because each removal edits the live subview list.
    for (auto& s : std::vector<ViewPtr>(area.subviews())) s->removeFromSuperview();
    double x = 0;
    std::vector<std::shared_ptr<View>> ordered = views;
    for (auto& v : ordered) {
        Rect f = v->frame();
        v->setFrame(Rect(x, (44 - f.height()) / 2, f.width(), f.height()));
        x += f.width();
        area.addSubview(v);
    }
    Rect af = area.frame();
    // Only the width matters here; x is a leftover that layoutSubviews() replaces.
    area.setFrame(Rect(af.x(), 0, x, 44));
    (void)fromRight;
}
}  // namespace

// Rebuilds the whole bar for one item, so it can be called after any change. A null item leaves
// the bar empty. A title view wins over the title text, and any left item of its own suppresses
// the back button.
void NavigationBar::show(NavigationItem* item, NavigationItem* backItem, std::function<void()> onBack) {
    for (auto& s : std::vector<ViewPtr>(titleArea_->subviews())) s->removeFromSuperview();
    std::vector<std::shared_ptr<View>> left, right;
    Color tint = tintColor();
    if (item) {
        if (auto tv = item->titleView()) {
            titleArea_->addSubview(tv);
        } else if (!item->title().empty()) {
            auto l = create<Label>();
            l->setText(item->title());
            l->setFont(titleFont);
            l->setTextColor(titleColor);
            l->setTextAlignment(TextAlignment::Center);
            l->setIdentifier("navigationTitle");
            titleArea_->addSubview(l);
        }
        for (auto& i : item->leftBarButtonItems()) left.push_back(viewForItem(i, tint));
        if (left.empty() && backItem && !item->hidesBackButton()) {
            // The text is the back item's title if there is one, else the lower controller's
            // title. If the chosen text is empty, "Back" is used; an untitled back item does not
            // fall back to the controller's title.
            std::string t = backItem->backBarButtonItem() ? backItem->backBarButtonItem()->title : backItem->title();
            if (t.empty()) t = "Back";
            auto bi = std::make_shared<BarButtonItem>(t, onBack);
            if (backItem->backBarButtonItem() && backItem->backBarButtonItem()->customView)
                bi->customView = backItem->backBarButtonItem()->customView;
            auto v = viewForItem(bi, tint);
            v->setIdentifier("backButton");
            // The bar owns the generated item for as long as the button lives.
            if (auto b = std::dynamic_pointer_cast<Button>(v))
                b->addTarget(
                    nullptr, [bi](Control&) { (void)bi; }, TouchDown);
            left.push_back(v);
        }
        for (auto& i : item->rightBarButtonItems()) right.push_back(viewForItem(i, tint));
    }
    fillArea(*leftArea_, left, false);
    fillArea(*rightArea_, right, true);
    // Run at once rather than at the next layout pass, since the title's place depends on the
    // widths just computed.
    layoutSubviews();
}

// Places the side areas 5 points in from the edges and reserves the wider one's space on both
// sides, so the title stays centred on the bar. On a bar 320 wide with areas of 42 and 102, the
// right area starts at 213, the reserve is 107 a side and the title runs from 107 to 213.
void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    Rect lf = leftArea_->frame(), rf = rightArea_->frame();
    leftArea_->setFrame(Rect(5, 0, lf.width(), b.height()));
    rightArea_->setFrame(Rect(b.width() - 5 - rf.width(), 0, rf.width(), b.height()));
    double side = std::max(lf.width(), rf.width()) + 5;
    // Side areas that take more than half the bar would give a negative width, so it stops at 0.
    Rect title(side, 0, std::max(0.0, b.width() - 2 * side), b.height());
    titleArea_->setFrame(title);
    for (auto& v : titleArea_->subviews()) {
        if (auto l = std::dynamic_pointer_cast<Label>(v)) {
            l->setFrame(Rect(0, 0, title.width(), b.height()));
        } else {
            // A title view keeps its size, centred on the bar.
            Rect f = v->frame();
            // The centre of the bar is converted into the title area's coordinates by subtracting
            // `side`. With bar width 320, side 107 and a view 80 wide, x is 160 - 107 - 40 = 13,
            // which is 120 on the bar, and the view is centred at 160.
            v->setFrame(
                Rect(b.width() / 2 - side - f.width() / 2, (b.height() - f.height()) / 2, f.width(), f.height()));
        }
    }
}

// contentFrame() depends on this flag, so the enclosing view is asked for a new layout instead of
// frames being changed here.
void NavigationBar::setTranslucent(bool t) {
    translucent_ = t;
    if (auto s = superview()) s->setNeedsLayout();
}

void NavigationBar::draw(void* crv, const Rect&) const {
    auto* cr = static_cast<cairo_t*>(crv);
    // The bar's background reaches up under the status bar, as on the device.
    double above = frame().y();
    // Applies only to a bar sitting up to 20 points below the top of its superview. With y at 20,
    // the strip from -20 to 0 in the bar's coordinates is painted too.
    if (above > 0 && above <= 20) {
        const Color& c = backgroundColor();
        if (backgroundImage_) {
            // One draw covers strip and bar together, so the image is stretched over both without
            // a seam. The return avoids drawing it a second time over the bar alone.
            drawImage(cr, *backgroundImage_, Rect(0, -above, bounds().width(), bounds().height() + above),
                      ContentMode::ScaleToFill);
            return;
        }
        // Only the strip is filled, as the renderer has already painted the bar's own background.
        // A clear or patterned colour leaves the strip unpainted.
        if (!c.isClear() && !c.pattern) {
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            cairo_rectangle(cr, 0, -above, bounds().width(), above);
            cairo_fill(cr);
        }
    }
    if (backgroundImage_) drawImage(cr, *backgroundImage_, bounds(), ContentMode::ScaleToFill);
}

// ---- navigation controller -----------------------------------------------------------------

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : initialRoot_(std::move(root)) {}

void NavigationController::init() {
    ViewController::init();
    if (initialRoot_) {
        auto r = std::move(initialRoot_);
        setViewControllers({r}, false);
    }
}

// The order matters: setView() comes first because contentFrame() calls view() during loading, and
// the bar is made before the top view is placed because without a bar contentFrame() gives the
// full bounds.
void NavigationController::loadView() {
    auto v = create<View>(Application::shared().screenBounds());
    v->setBackgroundColor(Color::whiteColor());
    setView(v);
    bar_ = create<NavigationBar>(Rect(0, 20, v->bounds().width(), 44));
    bar_->setAutoresizingMask(FlexibleWidth);
    bar_->setHidden(barHidden_);
    // Controllers set before loading were skipped by transition(), so the top one gets its place
    // in the tree here.
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(contentFrame());
        tv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        v->addSubview(tv);
    }
    // Added after the content so that the bar lies on top; later content is inserted below it for
    // the same reason.
    v->addSubview(bar_);
    refreshBar();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    view();
    return bar_;
}

// A hidden or translucent bar lets the content fill the view; otherwise the content starts at the
// bar's lower edge. With the bar at y 20, 44 high, in a view of 568, the content is at y 64 with
// height 504.
Rect NavigationController::contentFrame() {
    Rect b = view()->bounds();
    if (barHidden_ || !bar_ || bar_->isTranslucent()) return b;
    double top = bar_->frame().maxY();
    return Rect(0, top, b.width(), b.height() - top);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    auto& c = childViewControllers();
    return c.empty() ? nullptr : c.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

// Only the top controller takes part in the container's own appearing and disappearing; covered
// ones already got their callbacks when they were covered.
std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildren() const {
    auto top = topViewController();
    if (!top) return {};
    return {top};
}

// The flag is remembered even before the view is loaded, and loadView() applies it. The change
// takes effect at once whatever the animation argument.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (!bar_) return;
    bar_->setHidden(hidden);
    if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrame());
}

// Brings the navigation bar, and the tab bar if there is one, in line with the current stack. It
// must run after the stack has changed.
void NavigationController::refreshBar() {
    if (!bar_) return;
    auto& stack = childViewControllers();
    std::weak_ptr<ViewController> weak = sharedController();
    // Hooked on the whole stack, not just the top, since the controller below supplies the back
    // button's text. The weak pointer keeps the items from owning this controller.
    for (auto& vc : stack)
        vc->navigationItem().onChange = [weak] {
            if (auto n = std::static_pointer_cast<NavigationController>(weak.lock())) n->refreshBar();
        };
    if (auto tabs = tabBarController()) {
        // The root's own flag is skipped. In a stack A, B, C where only B asks for it, the tab bar
        // stays hidden while C is on top and returns once B has been popped. The offset is 0 for
        // an empty stack, where begin() + 1 would be out of range.
        bool hide = std::any_of(stack.begin() + (stack.empty() ? 0 : 1), stack.end(),
                                [](auto& vc) { return vc->hidesBottomBarWhenPushed(); });
        tabs->setTabBarHidden(hide);
    }
    auto top = topViewController();
    NavigationItem* back = stack.size() > 1 ? &stack[stack.size() - 2]->navigationItem() : nullptr;
    bar_->show(top ? &top->navigationItem() : nullptr, back, [weak] {
        if (auto n = std::static_pointer_cast<NavigationController>(weak.lock())) n->popViewControllerAnimated(true);
    });
}

// Moves the display from one controller to another after the stack has been changed. Before the
// view is loaded it changes nothing on screen, and loadView() later shows whatever is on top.
void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool animated) {
    if (from == to) {
        refreshBar();
        return;
    }
    if (!isViewLoaded()) return;
    // Read once and captured, so the begin and end calls match even if visibility changes before
    // the timer fires.
    bool visible = isVisible();
    auto self = std::static_pointer_cast<NavigationController>(sharedController());
    auto d = delegate.lock();
    if (to) to->view();  // loaded before anyone hears of the change
    if (visible) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    if (to) {
        if (d) d->willShowViewController(*this, *to, animated);
        auto tv = to->view();
        tv->setFrame(contentFrame());
        tv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // Both views are in the tree until `finish` runs, which is when the outgoing one is
        // removed.
        view()->insertSubviewBelow(tv, bar_);
    }
    refreshBar();
    transitioning_ = true;
    auto finish = [self, from, to, animated, visible] {
        self->transitioning_ = false;
        if (from && from->isViewLoaded() && (!to || from->view() != to->view())) {
            auto& stack = self->childViewControllers();
            // The stack may have changed again before the timer fires. If B is pushed on A and
            // popped straight away, the push's `finish` finds A on top once more and must leave
            // its view in place; the pop's `finish` then removes B's.
            bool stillTop = !stack.empty() && stack.back() == from;
            if (!stillTop) from->view()->removeFromSuperview();
        }
        if (visible) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        if (from) from->movingFrom_ = false;
        if (to) to->movingTo_ = false;
        // Locked afresh, as the delegate may have gone away or been replaced during the animation.
        if (auto dd = self->delegate.lock(); dd && to) dd->didShowViewController(*self, *to, animated);
    };
    // When the stack is not visible there is nothing to watch, so `finish` runs immediately even
    // if animation was requested.
    afterTransition(animated && visible, finish);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    if (!vc) return;
    auto& stack = childViewControllers();
    if (std::find(stack.begin(), stack.end(), vc) != stack.end()) {
        core::log::error("push: controller is already on the stack; ignored");
        return;
    }
    // Must be read before the child is added, because the top is simply the last child.
    auto from = topViewController();
    addChildViewController(vc);
    // Set before the transition so that the appearance callbacks can see it; `finish` clears it.
    vc->movingTo_ = true;
    transition(from, vc, animated);
    vc->didMoveToParentViewController(this);
}

// The root cannot be popped: with one controller or none this returns nullptr and changes nothing.
std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    auto& stack = childViewControllers();
    if (stack.size() <= 1) return nullptr;
    // A copy of the pointer, not a reference, since the next steps erase that entry and could
    // release the controller.
    auto top = stack.back();
    top->willMoveToParentViewController(nullptr);
    top->removeFromParentViewController();
    top->movingFrom_ = true;
    // `stack` has shrunk by now, so topViewController() is the controller being returned to.
    transition(top, topViewController(), animated);
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& target, bool animated) {
    // A copy, so the iterators survive the removals below.
    auto stack = childViewControllers();
    auto it = std::find(stack.begin(), stack.end(), target);
    if (it == stack.end() || it + 1 == stack.end()) return {};
    // Everything above the target, in stack order: for A, B, C, D and target B this is C, D. D
    // leaves through the transition, while C's view comes off at once. A target that is absent or
    // already on top yields an empty list.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack.end());
    auto top = stack.back();
    top->movingFrom_ = true;
    for (auto& vc : popped) {
        vc->willMoveToParentViewController(nullptr);
        vc->removeFromParentViewController();
        // Only the top one was on screen; the others just leave.
        if (vc != top && vc->isViewLoaded()) vc->view()->removeFromSuperview();
    }
    transition(top, target, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    auto& stack = childViewControllers();
    if (stack.empty()) return {};
    return popToViewController(stack.front(), animated);
}

// Controllers in both the old and new stacks keep their parent link and get no parent callbacks.
// Entries must not be null.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
    auto from = topViewController();
    for (auto& old : std::vector<ViewControllerPtr>(childViewControllers()))
        if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) {
            old->removeFromParentViewController();
            // The former top keeps its view for now, because transition() removes it when it
            // finishes.
            if (old != from && old->isViewLoaded()) old->view()->removeFromSuperview();
        }
    for (auto& vc : vcs)
        if (vc->parentViewController().get() != this) addChildViewController(vc);
    // addChildViewController only appends, so the given order is imposed here. Going from A, B to
    // C, A leaves A, C after the loops, and this makes it C, A.
    children_ = vcs;
    transition(from, topViewController(), animated);
}

void NavigationController::viewWillLayoutSubviews() {
    // The superview test leaves alone a top view that has not been put into this container yet.
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == view())
        top->view()->setFrame(contentFrame());
}

// The orientations follow the top controller, so a push or pop can change them. An empty stack
// answers portrait.
unsigned NavigationController::supportedInterfaceOrientations() const {
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : MaskPortrait;
}

bool NavigationController::shouldAutorotate() const {
    auto top = topViewController();
    return top ? top->shouldAutorotate() : true;
}

// ---- tab bar -----------------------------------------------------------------------------

void TabBar::rebuild(const std::vector<TabBarItem*>& items, int selected, std::function<void(int)> onTap) {
    for (auto& s : std::vector<ViewPtr>(subviews())) s->removeFromSuperview();
    if (items.empty()) return;
    double w = bounds().width() / items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        auto b = create<Button>(Rect(i * w, 0, w, bounds().height()));
        b->setTag(static_cast<int>(i));
        b->setTitle(items[i]->title);
        b->setTitleColor(unselectedTintColor);
        b->setTitleColor(selectedTintColor, StateSelected);
        b->titleLabel()->setFont(Font::systemFont(10));
        b->imageAboveTitle = true;
        if (items[i]->image) b->setImage(items[i]->image);
        if (items[i]->selectedImage) b->setImage(items[i]->selectedImage, StateSelected);
        b->setSelected(static_cast<int>(i) == selected);
        b->addTarget(
            this, [onTap, i](Control&) { onTap(static_cast<int>(i)); }, TouchUpInside);
        addSubview(b);
    }
}

void TabBar::draw(void* cr, const Rect&) const {
    if (backgroundImage) drawImage(cr, *backgroundImage, bounds(), ContentMode::ScaleToFill);
}

void TabBarController::loadView() {
    auto v = create<View>(Application::shared().screenBounds());
    v->setBackgroundColor(Color::whiteColor());
    setView(v);
    Rect b = v->bounds();
    bar_ = create<TabBar>(Rect(0, b.height() - kBarHeight, b.width(), kBarHeight));
    bar_->setBackgroundColor(Color::white(0.97));
    bar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    v->addSubview(bar_);
    // Safe to call while still loading only because the view and bar_ are both set above. It also
    // loads the selected controller's view.
    layoutContent();
}

std::shared_ptr<TabBar> TabBarController::tabBar() {
    view();
    return bar_;
}

// An index of -1, used when there are no controllers, or one past the end gives nullptr rather
// than an invalid access.
std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    auto& c = childViewControllers();
    if (selected_ < 0 || static_cast<size_t>(selected_) >= c.size()) return nullptr;
    return c[static_cast<size_t>(selected_)];
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildren() const {
    auto s = selectedViewController();
    if (!s) return {};
    return {s};
}

// Rebuilds the buttons and fits the selected view above the bar, or over the full height when the
// bar is hidden. It does not take away the previous tab's view; callers do that first.
void TabBarController::layoutContent() {
    if (!bar_) return;
    std::vector<TabBarItem*> items;
    for (auto& c : childViewControllers()) items.push_back(&c->tabBarItem());
    std::weak_ptr<ViewController> weak = sharedController();
    bar_->rebuild(items, selected_, [weak](int i) {
        if (auto t = std::static_pointer_cast<TabBarController>(weak.lock())) t->userSelect(i);
    });
    if (auto s = selectedViewController()) {
        auto sv = s->view();
        Rect b = view()->bounds();
        sv->setFrame(Rect(0, 0, b.width(), b.height() - (bar_->isHidden() ? 0 : kBarHeight)));
        sv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // A view already in place is not inserted again, so a mere relayout does not disturb the
        // order of the tree.
        if (sv->superview() != view()) view()->insertSubviewBelow(sv, bar_);
    }
}

void TabBarController::setTabBarHidden(bool hidden) {
    // Loads the view so that bar_ exists on the next line.
    tabBar();
    if (bar_->isHidden() == hidden) return;
    bar_->setHidden(hidden);
    if (auto s = selectedViewController(); s && s->isViewLoaded()) {
        Rect b = view()->bounds();
        s->view()->setFrame(Rect(0, 0, b.width(), b.height() - (hidden ? 0 : kBarHeight)));
    }
}

// The selected index is kept, not the selected controller, so a new order may show another one.
// Callbacks go out only if the shown controller really changes.
void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool) {
    auto old = selectedViewController();
    bool visible = isVisible();
    for (auto& c : std::vector<ViewControllerPtr>(childViewControllers())) c->removeFromParentViewController();
    for (auto& c : vcs) addChildViewController(c);
    // With index 3 and two new controllers this gives 1; from -1 it gives 0, so the first
    // controllers added select the first tab.
    selected_ = vcs.empty() ? -1 : std::clamp(selected_, 0, static_cast<int>(vcs.size()) - 1);
    auto now = selectedViewController();
    if (old != now) {
        if (visible && old) old->beginAppearanceTransition(false, false);
        if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
        if (visible && now) now->beginAppearanceTransition(true, false);
    }
    if (isViewLoaded()) layoutContent();
    if (old != now) {
        if (visible && old) old->endAppearanceTransition();
        if (visible && now) now->endAppearanceTransition();
    }
    for (auto& c : vcs) c->didMoveToParentViewController(this);
}

// The route for code: it asks no delegate, and ignores an index that is out of range or already
// selected.
void TabBarController::setSelectedIndex(int index) {
    auto& c = childViewControllers();
    if (index < 0 || static_cast<size_t>(index) >= c.size() || index == selected_) return;
    auto old = selectedViewController();
    auto now = c[static_cast<size_t>(index)];
    // Loaded before the old tab is told anything, so viewDidLoad of the new one runs while the old
    // one is still shown.
    now->view();
    bool visible = isVisible() && isViewLoaded();
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (visible) now->beginAppearanceTransition(true, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    // Must precede layoutContent(), which reads it both to highlight the button and to pick the
    // view to insert.
    selected_ = index;
    if (isViewLoaded()) layoutContent();
    if (visible && old) old->endAppearanceTransition();
    if (visible) now->endAppearanceTransition();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& vc) {
    auto& c = childViewControllers();
    auto it = std::find(c.begin(), c.end(), vc);
    if (it != c.end()) setSelectedIndex(static_cast<int>(it - c.begin()));
}

// The route for taps: the delegate may refuse beforehand and is told afterwards, even when the tab
// was already selected.
void TabBarController::userSelect(int index) {
    auto& c = childViewControllers();
    if (index < 0 || static_cast<size_t>(index) >= c.size()) return;
    // Copied so that the controller outlives any change the delegate makes to the tabs in between.
    auto vc = c[static_cast<size_t>(index)];
    auto d = delegate.lock();
    if (d && !d->shouldSelectViewController(*this, *vc)) return;
    if (index == selected_) {
        // Tapping the shown tab again goes back to its first screen.
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) nav->popToRootViewControllerAnimated(true);
    } else {
        setSelectedIndex(index);
    }
    core::log::infof("tab bar: tab %d selected", index);
    if (d) d->didSelectViewController(*this, *vc);
}

unsigned TabBarController::supportedInterfaceOrientations() const {
    auto s = selectedViewController();
    return s ? s->supportedInterfaceOrientations() : MaskPortrait;
}

// ---- reveal container ------------------------------------------------------------------------

RevealController::RevealController(std::shared_ptr<ViewController> front, std::shared_ptr<ViewController> left)
    : front_(std::move(front)), left_(std::move(left)) {}

// The children were only stored by the constructor; linking them needs the shared pointer that
// exists from here on. Either may be null.
void RevealController::init() {
    ViewController::init();
    if (left_) addChildViewController(left_);
    if (front_) addChildViewController(front_);
}

void RevealController::loadView() {
    auto v = create<View>(Application::shared().screenBounds());
    v->setBackgroundColor(Color::black());
    setView(v);
}

void RevealController::viewDidLoad() {
    auto v = view();
    Rect b = v->bounds();
    // The panel is loaded up front so revealing it costs nothing.
    if (left_) {
        auto lv = left_->view();
        lv->setFrame(Rect(-leftPreloadOffset, 0, b.width(), b.height()));
        lv->setAutoresizingMask(FlexibleHeight);
        // Added before the front, so the closed panel lies hidden behind it.
        v->addSubview(lv);
    }
    if (front_) {
        auto fv = front_->view();
        fv->setFrame(b);
        fv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        v->addSubview(fv);
    }
}

// The left panel counts only while revealed, although its view is always in the tree. The front
// counts even when partly covered.
std::vector<std::shared_ptr<ViewController>> RevealController::visibleChildren() const {
    std::vector<std::shared_ptr<ViewController>> out;
    if (front_) out.push_back(front_);
    if (left_ && position_ == Position::LeftRevealed) out.push_back(left_);
    if (pushed_) out.push_back(pushed_);
    return out;
}

// Sets the frames that match position_, which the caller must have changed already. If revealWidth
// were 260, opening moves the front to x 260 and the left panel to 0; the front keeps its full
// width and runs off the right edge.
void RevealController::place(bool animated) {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    auto apply = [this, b] {
        bool open = position_ == Position::LeftRevealed;
        if (front_) front_->view()->setFrame(Rect(open ? revealWidth : 0, 0, b.width(), b.height()));
        if (left_) left_->view()->setFrame(Rect(open ? 0 : -leftPreloadOffset, 0, b.width(), b.height()));
    };
    if (animated) View::animate(animationDuration, apply);
    else apply();
    // The strip goes straight to its final place, so it takes touches while the slide is still
    // running.
    placeStrip();
}

namespace {
// Takes every touch on the front's strip beside an open panel and closes the
// panel when the touch ends, whether it tapped or dragged.
class FrontStrip : public View {
public:
    using View::View;
    std::string className() const override { return "RevealFrontStrip"; }
    std::function<void()> onTouched;
    // The inherited handlers pass touches up the responder chain; these empty ones stop them here.
    void touchesBegan(const TouchSet&, const Event&) override {}
    void touchesMoved(const TouchSet&, const Event&) override {}
    void touchesEnded(const TouchSet&, const Event&) override {
        // Works on a copy, because closing releases the strip, and with it the stored function,
        // while that function is still running.
        if (auto f = onTouched) f();
    }
    void touchesCancelled(const TouchSet&, const Event&) override {}
};
}  // namespace

// Creates, moves or removes the strip according to what is open; it must run after each change of
// pushed_ or position_.
void RevealController::placeStrip() {
    if (!isViewLoaded()) return;
    auto v = view();
    Rect b = v->bounds();
    bool open = pushed_ || position_ == Position::LeftRevealed;
    if (!open) {
        if (strip_) strip_->removeFromSuperview();
        strip_.reset();
        return;
    }
    // A pushed panel takes precedence over the revealed one. In a view 320 wide with a strip width
    // of 50, the strip starts at 270. The limits keep it inside the view when the widths exceed
    // the bounds.
    double x = pushed_ ? std::max(0.0, b.width() - frontStripWidth) : std::min(revealWidth, b.width());
    if (!strip_) {
        auto s = create<FrontStrip>();
        s->setBackgroundColor(Color::clear());
        // This controller owns the strip, so a strong pointer in its closure would form a cycle
        // and neither would be freed.
        std::weak_ptr<ViewController> weak = sharedController();
        s->onTouched = [weak] {
            if (auto r = std::static_pointer_cast<RevealController>(weak.lock())) r->close(true);
        };
        strip_ = s;
    }
    strip_->setFrame(Rect(x, 0, b.width() - x, b.height()));
    strip_->setAutoresizingMask(FlexibleLeftMargin | FlexibleHeight);
    v->addSubview(strip_);
}

std::shared_ptr<View> RevealController::frontStrip() const { return strip_; }

// Returns false when nothing was open, so the caller can tell whether the key was used.
bool RevealController::performEscape() {
    if (!pushed_ && position_ == Position::Closed) return false;
    close(true);
    return true;
}

// The appearance pair is ended as soon as the slide has been started, not when it stops, so
// viewDidAppear can run while the panel is still moving.
void RevealController::revealLeft(bool animated) {
    if (position_ == Position::LeftRevealed) return;
    view();
    bool visible = isVisible();
    if (visible && left_) left_->beginAppearanceTransition(true, animated);
    position_ = Position::LeftRevealed;
    place(animated);
    if (visible && left_) left_->endAppearanceTransition();
    if (onPositionChange) onPositionChange(position_);
}

// Closes both kinds of panel in one call, the pushed one first. onPositionChange is called only if
// the left panel was open, not for a pushed one.
void RevealController::close(bool animated) {
    view();
    if (pushed_) {
        auto p = pushed_;
        // Cleared first, so placeStrip() and visibleChildren() no longer count the panel and a
        // nested close() does not handle it again.
        pushed_.reset();
        bool visible = isVisible();
        if (visible) p->beginAppearanceTransition(false, animated);
        Rect b = view()->bounds();
        auto pv = p->view();
        double w = pv->frame().width();
        // The panel leaves its parent right away, but its view stays in the tree until the slide
        // ends; the captured pointer keeps the view alive until then.
        View::animate(
            animated ? animationDuration : 0, [pv, b, w] { pv->setFrame(Rect(-w, 0, w, b.height())); },
            [pv](bool) { pv->removeFromSuperview(); });
        // The completion runs later on the main loop even for a zero duration, so without
        // animation the view is removed here.
        if (!animated) pv->removeFromSuperview();
        p->removeFromParentViewController();
        if (visible) p->endAppearanceTransition();
        placeStrip();
    }
    if (position_ == Position::Closed) return;
    bool visible = isVisible();
    if (visible && left_) left_->beginAppearanceTransition(false, animated);
    position_ = Position::Closed;
    place(animated);
    if (visible && left_) left_->endAppearanceTransition();
    if (onPositionChange) onPositionChange(position_);
}

void RevealController::toggle(bool animated) {
    if (position_ == Position::LeftRevealed) close(animated);
    else revealLeft(animated);
}

// Swaps the front and then closes any open panel. Passing the current front only closes.
void RevealController::pushFrontViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    if (!vc) return;
    if (vc == front_) {
        close(animated);
        return;
    }
    view();
    vc->view();
    bool visible = isVisible();
    auto old = front_;
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (visible) vc->beginAppearanceTransition(true, false);
    // The new front takes over the old one's place, which is shifted right while the left panel is
    // open, so the close() at the end slides it home from there.
    Rect oldFrame = old && old->isViewLoaded() ? old->view()->frame() : view()->bounds();
    if (old) {
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        old->removeFromParentViewController();
    }
    front_ = vc;
    addChildViewController(vc);
    auto fv = vc->view();
    fv->setFrame(oldFrame);
    fv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view()->addSubview(fv);
    // The new front was added on top, so a pushed panel has to be raised above it again.
    if (pushed_) view()->bringSubviewToFront(pushed_->view());
    if (visible && old) old->endAppearanceTransition();
    if (visible) vc->endAppearanceTransition();
    close(animated);
}

// Slides a controller in over the front. Pushing the panel that is already there does nothing, and
// a different one replaces it without animation; that close(false) also shuts the left panel if it
// is revealed.
void RevealController::pushPanelFromLeft(const std::shared_ptr<ViewController>& vc, bool animated) {
    if (!vc || vc == pushed_) return;
    view();
    if (pushed_) close(false);
    bool visible = isVisible();
    pushed_ = vc;
    addChildViewController(vc);
    Rect b = view()->bounds();
    auto pv = vc->view();
    // The panel leaves a strip of the front in view, as a side panel does.
    double w = std::max(0.0, b.width() - frontStripWidth);
    // Set outside the animation as its starting point. With a view 320 wide and a strip of 50 the
    // panel is 270 wide and slides from x -270 to 0.
    pv->setFrame(Rect(-w, 0, w, b.height()));
    pv->setAutoresizingMask(FlexibleHeight);
    // A panel laid out for the whole screen shows only its own width.
    pv->setClipsToBounds(true);
    if (visible) vc->beginAppearanceTransition(true, animated);
    view()->addSubview(pv);
    View::animate(animated ? animationDuration : 0, [pv, w, b] { pv->setFrame(Rect(0, 0, w, b.height())); });
    // Comes after pushed_ is set and the panel is in the tree, as the strip is placed beside a
    // pushed panel only then.
    placeStrip();
    if (visible) vc->endAppearanceTransition();
}

}  // namespace ui
