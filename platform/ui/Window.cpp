/*
 * Routes touches from a window to gesture recognisers and views, and keeps the app-wide state that
 * windows share: stacking, the key role, layout passes, life cycle, orientation and the keyboard.
 * A touch enters at sendTouches, is hit tested once when the finger lands, then reaches
 * recognisers before views, which can lose it to them. Showing or hiding a window registers or
 * unregisters it with the shared Application, which holds windows weakly, so someone else must own
 * them. Layout and the keyboard's did-show and did-hide posts are deferred to the main run loop.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/core/DeviceFacts.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ViewController.h"

namespace ui {

const char* const kWindowDidBecomeKeyNotification = "UIWindowDidBecomeKeyNotification";
const char* const kWindowDidResignKeyNotification = "UIWindowDidResignKeyNotification";
const char* const kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const char* const kKeyboardFrameBeginKey = "UIKeyboardFrameBeginUserInfoKey";
const char* const kKeyboardFrameEndKey = "UIKeyboardFrameEndUserInfoKey";
const char* const kKeyboardAnimationDurationKey = "UIKeyboardAnimationDurationUserInfoKey";
const char* const kKeyboardAnimationCurveKey = "UIKeyboardAnimationCurveUserInfoKey";
const char* const kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kStatusBarOrientationDidChangeNotification = "UIApplicationDidChangeStatusBarOrientationNotification";

// The mapping is spelled out because the mask bits do not follow the enum order. LandscapeLeft has
// value 2 and LandscapeRight 3, but their masks are 1 << 4 and 1 << 3, so shifting by the enum
// value would swap the two.
unsigned maskFor(Orientation o) {
    switch (o) {
    case Orientation::Portrait: return MaskPortrait;
    case Orientation::PortraitUpsideDown: return MaskPortraitUpsideDown;
    case Orientation::LandscapeLeft: return MaskLandscapeLeft;
    case Orientation::LandscapeRight: return MaskLandscapeRight;
    }
    // Reached only if a value outside the enum was cast to Orientation.
    return MaskPortrait;
}

bool isLandscape(Orientation o) { return o == Orientation::LandscapeLeft || o == Orientation::LandscapeRight; }

// ---- touch routing ----------------------------------------------------------------

class TouchRouter {
public:
    static void route(Window& window, const TouchSet& touches, const Event& event);
};

namespace {
bool isTerminal(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}

using TouchHandler = void (Responder::*)(const TouchSet&, const Event&);
}  // namespace

// Works in passes over the same touches, and their order matters: landing touches get a view and
// recognisers, recognisers run, views lose the touches that recognisers claimed, and only then are
// the remaining touches given to views.
void TouchRouter::route(Window& window, const TouchSet& touches, const Event& event) {
    auto& app = Application::shared();
    for (auto& t : touches) {
        if (t->phase == TouchPhase::Began) {
            t->beganLocationInWindow = t->locationInWindow;
            t->strayed = false;
        } else if (std::hypot(t->locationInWindow.x - t->beganLocationInWindow.x,
                              t->locationInWindow.y - t->beganLocationInWindow.y) > kTapSlop) {
            // The flag sticks: a finger that wanders off and comes back still counts as strayed
            // until its next Began. The distance is a straight line from the landing point, so 3
            // across and 4 down measures 5.
            t->strayed = true;
        }
    }
    // Hit test new touches and collect the recognisers on the way up.
    for (auto& t : touches) {
        // Only a landing finger is hit tested. Later phases reuse the view and recognisers stored
        // here, so a drag that leaves the view still reports to it.
        if (t->phase != TouchPhase::Began) continue;
        t->window = std::static_pointer_cast<Window>(window.shared());
        t->beganTimestamp = t->timestamp;
        // With no hit, the touch gets neither view nor recognisers for its whole sequence, even if
        // the application stops ignoring events before the finger lifts.
        std::shared_ptr<View> hit =
            app.isIgnoringInteractionEvents()
                ? nullptr
                : window.hitTest(window.convertPointFromView(t->locationInWindow, nullptr), &event);
        t->view = hit;
        t->deliveredToView = hit != nullptr;
        t->recognizers.clear();
        // Climbs from the hit view to the root, so inner recognisers come before outer ones in the
        // list, and later get the event first.
        for (auto v = hit; v; v = v->superview())
            for (auto& g : v->gestureRecognizers()) {
                if (!g->isEnabled()) continue;
                // A control's own tap handling wins over single taps recognised above it.
                if (v != hit && hit->handlesOwnTaps()) {
                    // Only one-finger single taps on ancestors give way. A double tap or
                    // two-finger tap above the control still takes part, as do recognisers
                    // attached to the control itself.
                    auto tap = std::dynamic_pointer_cast<TapGestureRecognizer>(g);
                    if (tap && tap->numberOfTapsRequired == 1 && tap->numberOfTouchesRequired == 1) continue;
                }
                // The delegate is held weakly and can refuse a single touch; with no delegate the
                // touch is accepted.
                auto d = g->delegate.lock();
                if (d && !d->shouldReceiveTouch(*g, *t)) continue;
                t->recognizers.push_back(g);
            }
    }

    // Recognisers first, grouped so each sees all of its touches at once.
    std::vector<std::shared_ptr<GestureRecognizer>> involved;
    // The list holds strong references, so a recogniser that a handler detaches from its view
    // stays alive until routing ends. The search keeps each one in the list once, however many
    // fingers it follows.
    for (auto& t : touches)
        for (auto& w : t->recognizers)
            if (auto g = w.lock(); g && std::find(involved.begin(), involved.end(), g) == involved.end())
                involved.push_back(g);
    for (auto& g : involved) {
        TouchSet mine;
        for (auto& t : touches)
            for (auto& w : t->recognizers)
                if (w.lock() == g) mine.push_back(t);
        // A recogniser that finished earlier in this sequence sits out its remaining moves and
        // lifts. It restarts only on a landing touch, once it holds no touches and is not waiting
        // for another recogniser to fail.
        if (isTerminal(g->state())) {
            // Left over from an earlier sequence: start afresh with this one.
            if (mine.front()->phase == TouchPhase::Began && g->numberOfTouches() == 0 && !g->isPendingOnFailure())
                g->reset();
            else continue;
        }
        // The first touch's phase picks the handler for the whole group, so touches passed
        // together are expected to share a phase.
        switch (mine.front()->phase) {
        case TouchPhase::Began: g->touchesBegan(mine, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: g->touchesMoved(mine, event); break;
        case TouchPhase::Ended: g->touchesEnded(mine, event); break;
        case TouchPhase::Cancelled: g->touchesCancelled(mine, event); break;
        }
    }

    // A recogniser that has begun or recognised takes its touches from the view.
    for (auto& t : touches) {
        if (!t->deliveredToView) continue;
        bool taken = false;
        for (auto& w : t->recognizers) {
            auto g = w.lock();
            if (!g || !g->cancelsTouchesInView) continue;
            auto s = g->state();
            // Ended counts too, so a tap recognised on this very lift still cancels the view's
            // touch instead of letting the view act on it as well.
            if (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended) taken = true;
        }
        if (taken) {
            // Stays false for the rest of the sequence, so the view gets a single cancel and then
            // hears nothing more of this touch.
            t->deliveredToView = false;
            // A touch that has just begun was never announced to the view, so there is nothing to
            // cancel.
            if (auto v = t->view.lock(); v && t->phase != TouchPhase::Began) {
                // The view must read Cancelled on the touch itself, but the real phase is put back
                // afterwards: a moving touch left as Cancelled would look finished to the all-over
                // check below.
                TouchPhase real = t->phase;
                t->phase = TouchPhase::Cancelled;
                v->touchesCancelled({t}, event);
                t->phase = real;
            }
        }
    }

    // Then the views, each with its own touches.
    std::vector<std::shared_ptr<View>> views;
    for (auto& t : touches)
        if (auto v = t->view.lock(); v && t->deliveredToView && std::find(views.begin(), views.end(), v) == views.end())
            views.push_back(v);
    for (auto& v : views) {
        TouchSet mine;
        for (auto& t : touches)
            if (t->view.lock() == v && t->deliveredToView) mine.push_back(t);
        switch (mine.front()->phase) {
        case TouchPhase::Began: v->touchesBegan(mine, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: v->touchesMoved(mine, event); break;
        case TouchPhase::Ended: v->touchesEnded(mine, event); break;
        case TouchPhase::Cancelled: v->touchesCancelled(mine, event); break;
        }
    }

    // Once every touch of the sequence is over, finished recognisers start afresh.
    bool allOver = std::all_of(event.allTouches.begin(), event.allTouches.end(), [](const TouchPtr& t) {
        return t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled;
    });
    // The check uses all the event's touches, not just those passed in: if one of two fingers
    // lifts while the other still moves, nothing is reset yet. Recognisers waiting on another's
    // failure are left alone, as their outcome is still open.
    if (allOver)
        for (auto& g : involved)
            if (isTerminal(g->state()) && !g->isPendingOnFailure()) g->reset();
}

// ---- window ------------------------------------------------------------------------

void Window::init() {
    View::init();
    // A window created without a size fills the screen in the current orientation; an explicit
    // frame is kept.
    if (bounds().isEmpty()) setFrame(Application::shared().screenBounds());
}

std::shared_ptr<Window> Window::window() const {
    return std::static_pointer_cast<Window>(std::const_pointer_cast<View>(shared()));
}

void Window::setWindowLevel(double l) { level_ = l; }

void Window::makeKeyAndVisible() {
    View::setHidden(false);
    auto self = std::static_pointer_cast<Window>(shared());
    Application::shared().registerWindow(self);
    Application::shared().makeKey(self);
}

// Moves only the key role. The window is neither unhidden nor registered, so it can be key without
// appearing in windows().
void Window::makeKeyWindow() { Application::shared().makeKey(std::static_pointer_cast<Window>(shared())); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
    // The hidden flag changes before the application is told, so the callbacks and notifications
    // that follow already see the window's new visibility.
    View::setHidden(hidden);
    if (hidden) Application::shared().unregisterWindow(this);
    else Application::shared().registerWindow(std::static_pointer_cast<Window>(shared()));
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& vc) {
    if (root_ == vc) return;
    // Appearance callbacks run only if the window is showing. For a root set earlier than that,
    // registerWindow sends them when the window is first listed.
    bool visible = isVisibleWindow();
    auto old = root_;
    if (old) {
        if (visible) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    root_ = vc;
    if (!vc) return;
    auto v = vc->view();
    // Sized before it is added, so the view enters the window at full size; the flexible mask then
    // makes it follow later window resizes such as a rotation.
    v->setFrame(bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (visible) vc->beginAppearanceTransition(true, false);
    addSubview(v);
    if (visible) vc->endAppearanceTransition();
}

void Window::sendTouches(const TouchSet& touches, const Event& event) {
    if (touches.empty()) return;
    TouchRouter::route(*this, touches, event);
}

// ---- application ---------------------------------------------------------------------

namespace {
// Past key windows, oldest first and each at most once. Weak references let closed windows die;
// makeKey prunes the expired entries.
std::vector<std::weak_ptr<Window>> keyHistory;
}

Application& Application::shared() {
    static Application* app = [] {
        // Never destroyed: views may outlive static destruction order.
        auto* a = new Application();
        return a;
    }();
    return *app;
}

void Application::reset() {
    // Window and state fields are overwritten directly rather than through unregisterWindow or
    // becomeActive, so clearing them tells no window and posts no life-cycle notification.
    auto& a = shared();
    a.windows_.clear();
    a.key_.reset();
    a.firstResponder_.reset();
    a.orientation_ = Orientation::Portrait;
    a.state_ = State::Active;
    a.statusBarHidden_ = false;
    a.statusBarStyle_ = 0;
    a.ignoring_ = 0;
    a.idleTimerDisabled_ = false;
    a.networkActivity_ = false;
    a.badge_ = 0;
    *a.layoutScheduled_ = false;
    a.opened_.clear();
    a.openableSchemes_ = {"http", "https", "tel", "sms", "mailto"};
    keyHistory.clear();
    Keyboard::shared().reset();
    Animator::reset();
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windows_)
        if (auto p = w.lock(); p && !p->isHidden()) out.push_back(p);
    // The sort must be stable: windows of equal level keep their registration order. Windows
    // registered as A (level 0), B (1000), C (0) come out as A, C, B, with B in front.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

std::shared_ptr<Window> Application::frontWindow() const {
    auto ws = windows();
    return ws.empty() ? nullptr : ws.back();
}

Rect Application::screenBounds() const {
    const auto& d = core::device();
    double w = d.screenWidth, h = d.screenHeight;
    // The device facts are taken as portrait sizes: 320 by 568 becomes 568 by 320 in either
    // landscape orientation.
    if (isLandscape(orientation_)) std::swap(w, h);
    return Rect(0, 0, w, h);
}

void Application::registerWindow(const std::shared_ptr<Window>& w) {
    w->registered_ = true;
    // An already listed window keeps its place in the order. One that was hidden was removed, so
    // showing it again puts it at the back of the list, in front of others of its level.
    for (auto& e : windows_)
        if (e.lock() == w) return;
    windows_.push_back(w);
    if (auto root = w->rootViewController(); root && root->appearance() == ViewController::Appearance::Disappeared) {
        root->beginAppearanceTransition(true, false);
        root->endAppearanceTransition();
    }
}

void Application::unregisterWindow(Window* w) {
    w->registered_ = false;
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [w](auto& e) {
                                      auto p = e.lock();
                                      return !p || p.get() == w;
                                  }),
                   windows_.end());
    if (key_.lock().get() == w) {
        // Cleared before the callback, so isKeyWindow() is already false inside resignKeyWindow.
        key_.reset();
        w->resignKeyWindow();
        core::NotificationCenter::defaultCenter().post(kWindowDidResignKeyNotification);
        // The key role goes back to the most recent key window still showing.
        for (auto it = keyHistory.rbegin(); it != keyHistory.rend(); ++it)
            if (auto p = it->lock(); p && p.get() != w && p->isVisibleWindow()) {
                // makeKey edits keyHistory and so invalidates this iterator; the loop has to stop
                // right after the call.
                makeKey(p);
                break;
            }
    }
}

void Application::makeKey(const std::shared_ptr<Window>& w) {
    auto old = key_.lock();
    if (old == w) return;
    if (old) {
        old->resignKeyWindow();
        core::NotificationCenter::defaultCenter().post(kWindowDidResignKeyNotification, old);
    }
    key_ = w;
    // Any earlier entry goes before the new one is appended. With history A, B, making A key gives
    // B, A, so hiding A hands the role back to B if it is showing.
    keyHistory.erase(std::remove_if(keyHistory.begin(), keyHistory.end(),
                                    [&](auto& e) {
                                        auto p = e.lock();
                                        return !p || p == w;
                                    }),
                     keyHistory.end());
    keyHistory.push_back(w);
    w->becomeKeyWindow();
    core::NotificationCenter::defaultCenter().post(kWindowDidBecomeKeyNotification, w);
}

// Held weakly: being first responder does not keep an object alive, and firstResponder() gives
// null once it is gone.
void Application::setFirstResponder(const std::shared_ptr<Responder>& r) { firstResponder_ = r; }

namespace {
// Clears the pending mark however the posted pass ends: run, or dropped by a
// loop reset, so a later change always schedules a new pass.
struct LayoutMark {
    std::shared_ptr<bool> flag;
    ~LayoutMark() { *flag = false; }
};
}  // namespace

void Application::scheduleLayout() {
    if (*layoutScheduled_) return;
    *layoutScheduled_ = true;
    // The lambda holds the mark through a shared pointer, so copying the lambda cannot clear the
    // flag early; the destructor runs once, when the last copy goes.
    auto mark = std::make_shared<LayoutMark>();
    mark->flag = layoutScheduled_;
    core::RunLoop::main().post([mark] {
        *mark->flag = false;
        // The flag is already cleared at this point, so a change made during layout can post
        // another pass instead of being lost.
        Application::shared().layoutAll();
    });
}

void Application::layoutAll() {
    // Iterates over a copy with strong references, so layout code may show, hide or release
    // windows without disturbing the loop.
    for (auto& w : windows()) w->layoutIfNeeded();
}

void Application::resignActive() {
    if (state_ != State::Active) return;
    state_ = State::Inactive;
    core::NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    if (state_ == State::Background) return;
    // From Active this posts will-resign-active first, then did-enter-background. From Inactive it
    // returns at once and only the second is posted.
    resignActive();
    state_ = State::Background;
    core::NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != State::Background) return;
    state_ = State::Inactive;
    core::NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
}

void Application::becomeActive() {
    if (state_ == State::Active) return;
    // From Background this passes through Inactive and posts will-enter-foreground before
    // did-become-active; from Inactive it does nothing.
    enterForeground();
    state_ = State::Active;
    core::NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
}

void Application::setStatusBarHidden(bool h, bool) { statusBarHidden_ = h; }
void Application::setStatusBarStyle(int s, bool) { statusBarStyle_ = s; }

void Application::setOrientation(Orientation o) {
    // Reports the device turning, so it is posted even when the interface already has this
    // orientation or a controller refuses to follow.
    core::NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification);
    if (o == orientation_) return;
    auto key = keyWindow();
    auto root = key ? key->rootViewController() : nullptr;
    // The top-most presented controller decides, as it is what the user sees.
    while (root && root->presentedViewController()) root = root->presentedViewController();
    // Both tests must pass for the interface to turn. Without a key window or root controller
    // nobody can object, and it turns.
    if (root && (!root->shouldAutorotate() || !(root->supportedInterfaceOrientations() & maskFor(o)))) return;
    turnInterfaceTo(o);
}

Orientation Application::orientationFitting(unsigned mask) const {
    // An empty mask counts as no preference. From Portrait with MaskLandscape (8 | 16 = 24), the
    // portrait bit 2 is not in the mask, so the loop below tries its order and returns
    // LandscapeRight.
    if (mask == 0 || (mask & maskFor(orientation_))) return orientation_;
    for (auto o : {Orientation::Portrait, Orientation::LandscapeRight, Orientation::LandscapeLeft,
                   Orientation::PortraitUpsideDown})
        if (mask & maskFor(o)) return o;
    return orientation_;
}

void Application::turnInterfaceTo(Orientation o) {
    if (o == orientation_) return;
    auto key = keyWindow();
    auto root = key ? key->rootViewController() : nullptr;
    while (root && root->presentedViewController()) root = root->presentedViewController();
    Orientation old = orientation_;
    // Called while orientation_ and the window frames still hold the old values, so the controller
    // can read the layout it is leaving.
    if (root) root->willRotateToInterfaceOrientation(o, 0.3);
    orientation_ = o;
    // screenBounds() depends on orientation_, so it must be read after the assignment above.
    Rect screen = screenBounds();
    for (auto& w : windows()) w->setFrame(screen);
    if (root) {
        root->viewWillTransitionToSize(screen.size);
        root->didRotateFromInterfaceOrientation(old);
    }
    core::NotificationCenter::defaultCenter().post(kStatusBarOrientationDidChangeNotification);
}

bool Application::canOpenURL(const std::string& url) const {
    auto colon = url.find(':');
    // Needs at least one character before the colon: "page" and ":80" are both refused.
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme = url.substr(0, colon);
    // Only the URL's scheme is lowered, so "HTTP:" matches "http", while entries given to
    // setOpenableSchemes must already be lower case. The unsigned char parameter keeps tolower's
    // argument in its valid range.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(openableSchemes_.begin(), openableSchemes_.end(), scheme) != openableSchemes_.end();
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    opened_.push_back(url);
    return true;
}

// ---- keyboard -------------------------------------------------------------------------

Keyboard& Keyboard::shared() {
    static Keyboard k;
    return k;
}

Rect Keyboard::frame() const {
    Rect s = Application::shared().screenBounds();
    return Rect(0, s.height() - height(), s.width(), height());
}

namespace {
void postKeyboard(const char* name, Rect begin, Rect end) {
    core::UserInfo info;
    info[kKeyboardFrameBeginKey] = begin;
    info[kKeyboardFrameEndKey] = end;
    info[kKeyboardAnimationDurationKey] = Animator::zeroDurations() ? 0.0 : Keyboard::kAnimationDuration;
    info[kKeyboardAnimationCurveKey] = 7;
    core::NotificationCenter::defaultCenter().post(name, {}, info);
}
}  // namespace

void Keyboard::show() {
    Rect on = frame();
    Rect off = on.offsetBy(0, height());
    // On a 568-point-high screen the 216-point panel rests at y = 352 and slides in from y = 568.
    // If it is already up, begin and end are the same frame, yet the notifications are still
    // posted.
    Rect begin = visible_ ? on : off;
    visible_ = true;
    uint64_t gen = ++generation_;
    postKeyboard(kKeyboardWillShowNotification, begin, on);
    double d = Animator::zeroDurations() ? 0 : kAnimationDuration;
    core::RunLoop::main().schedule(d, false, [this, gen, begin, on](core::Timer&) {
        // Each show, hide or reset raises the generation, so a timer from an overtaken slide posts
        // nothing. If show takes number 1 and hide follows as 2 before the slide ends, the
        // did-show is dropped.
        if (gen == generation_ && visible_) postKeyboard(kKeyboardDidShowNotification, begin, on);
    });
}

void Keyboard::hide() {
    // Unlike show, a repeated hide posts nothing.
    if (!visible_) return;
    Rect on = frame();
    Rect off = on.offsetBy(0, height());
    visible_ = false;
    uint64_t gen = ++generation_;
    postKeyboard(kKeyboardWillHideNotification, on, off);
    double d = Animator::zeroDurations() ? 0 : kAnimationDuration;
    core::RunLoop::main().schedule(d, false, [this, gen, on, off](core::Timer&) {
        if (gen == generation_ && !visible_) postKeyboard(kKeyboardDidHideNotification, on, off);
    });
}

void Keyboard::reset() {
    visible_ = false;
    // Disarms did-show and did-hide timers still pending. The on-screen setting is left as it was.
    ++generation_;
}

}  // namespace ui
