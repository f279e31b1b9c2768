#pragma once
// The retained view tree: responders, views, touches and animations.
//
// Views are shared objects made with create<T>(…) so a view can hand out
// shared pointers to itself; superview links are weak. Everything runs on the
// main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

class View;
class ViewController;
class Window;
class GestureRecognizer;
using ViewPtr = std::shared_ptr<View>;

// Builds a view (or any object with an init() hook) and runs init() once the
// shared pointer exists, so init may add subviews and hand out shared_from_this.
template <class T, class... Args>
std::shared_ptr<T> create(Args&&... args) {
    auto p = std::make_shared<T>(std::forward<Args>(args)...);
    p->init();
    return p;
}

// ---- the display's dirty mark ------------------------------------------------

// A display (the desktop window) installs one hook and hears every change that
// may alter what is drawn: layout, content, animation and hierarchy. Headless
// no hook is installed and a change costs one test. Main thread only.
void setDisplayChangeHook(std::function<void()> hook);
void noteDisplayChange();

// ---- touches ---------------------------------------------------------------

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// How far a finger may move between touching down and lifting for the touch
// still to be a tap.
constexpr double kTapSlop = 10;

struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point locationInWindow;
    Point previousLocationInWindow;
    double timestamp = 0;  // uptime (the main loop's monotonic clock)
    double beganTimestamp = 0;
    int tapCount = 1;
    std::weak_ptr<View> view;
    std::weak_ptr<Window> window;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
    bool deliveredToView = true;
    // Where it began, and whether it has since moved farther from there than a
    // tap may: such a touch is a drag, and what selects on a tap ignores it.
    Point beganLocationInWindow;
    bool strayed = false;

    Point locationInView(const View* v) const;
    Point previousLocationInView(const View* v) const;
};
using TouchPtr = std::shared_ptr<Touch>;
using TouchSet = std::vector<TouchPtr>;

struct Event {
    double timestamp = 0;
    TouchSet allTouches;
};

// ---- responders ------------------------------------------------------------

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // Unhandled touches travel up the responder chain.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // Text input responders show the keyboard while first responder.
    virtual bool isTextInput() const { return false; }
    virtual void insertText(const std::string&) {}
    virtual void deleteBackward() {}
    virtual void pressReturn() {}
};

// ---- animation -------------------------------------------------------------

enum AnimationOptions : unsigned {
    AnimationNone = 0,
    AnimationLayoutSubviews = 1 << 0,
    AnimationAllowUserInteraction = 1 << 1,
    AnimationBeginFromCurrentState = 1 << 2,
    AnimationRepeat = 1 << 3,
    AnimationAutoreverse = 1 << 4,
    AnimationCurveEaseInOut = 0,
    AnimationCurveEaseIn = 1 << 16,
    AnimationCurveEaseOut = 2 << 16,
    AnimationCurveLinear = 3 << 16,
};

// A keyed animation on a view's layer that leaves the model value alone
// (rotation spinners, the wobble of edit mode). Its stop callback runs after
// duration × repeatCount on the main clock; a repeat count ≤ 0 means forever.
struct LayerAnimation {
    std::string keyPath;  // e.g. "transform.rotation.z", "opacity"
    double fromValue = 0, toValue = 0;
    double duration = 0.25;
    double repeatCount = 1;
    bool autoreverses = false;
    bool removedOnCompletion = true;
    std::function<void(bool finished)> onStop;
};

// What a view shows of its geometry and opacity: its frame (as centre and
// size) and alpha.
struct PresentationValues {
    Point center;
    Size size;
    double alpha = 1;
    bool operator==(const PresentationValues&) const = default;
};

// ---- views -----------------------------------------------------------------

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

enum RectCorner : unsigned {
    CornerTopLeft = 1,
    CornerTopRight = 2,
    CornerBottomLeft = 4,
    CornerBottomRight = 8,
    CornerAll = 15
};

// A mask shape for the layer: a rounded rectangle with chosen corners.
struct CornerMask {
    Rect rect;
    unsigned corners = CornerAll;
    double radius = 0;
};

class View : public Responder {
public:
    View() = default;
    explicit View(Rect frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Runs once after construction by create<T>; subclasses call the base first.
    virtual void init() {}
    // The platform class a stand-in answers for ("View" unless it mimics one by name).
    virtual std::string className() const { return "View"; }

    std::shared_ptr<View> shared() { return std::static_pointer_cast<View>(shared_from_this()); }
    std::shared_ptr<const View> shared() const { return std::static_pointer_cast<const View>(shared_from_this()); }

    // Geometry.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point c);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t);

    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // Depth-first, this view first; nullptr when none.
    std::shared_ptr<View> viewWithTag(int tag);

    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool h) {
        hidden_ = h;
        noteDisplayChange();
    }
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool c) { clips_ = c; }

    // Layer-ish appearance.
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& c);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    bool masksToBounds() const { return clips_; }
    void setMasksToBounds(bool m) { clips_ = m; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c) { borderColor_ = c; }
    // The layer's shadow (not drawn when clipping to bounds, as on the device).
    Color shadowColor = Color::black();
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
    const std::optional<CornerMask>& cornerMask() const { return mask_; }
    void setCornerMask(std::optional<CornerMask> m) { mask_ = std::move(m); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    const Color& tintColor() const;
    void setTintColor(std::optional<Color> c) { tint_ = std::move(c); }

    // Autoresizing.
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned m) { autoresizing_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }

    // The tree.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& v);
    void insertSubview(const std::shared_ptr<View>& v, size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& v);
    void sendSubviewToBack(const std::shared_ptr<View>& v);
    void exchangeSubviews(size_t a, size_t b);
    void removeFromSuperview();
    bool isDescendantOf(const View* other) const;
    // The window this view is in; nullptr when not in one.
    virtual std::shared_ptr<Window> window() const;

    // Hooks of the tree.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // Layout.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    virtual Size sizeThatFits(Size size) const {
        (void)size;
        return bounds_.size;
    }
    void sizeToFit();
    // Something this view draws changed (a desktop display redraws; headless nothing listens).
    void setNeedsDisplay() { noteDisplayChange(); }

    // Coordinates.
    Point convertPointToView(Point p, const View* target) const;  // nullptr = window
    Point convertPointFromView(Point p, const View* source) const;
    Rect convertRectToView(const Rect& r, const View* target) const;
    Rect convertRectFromView(const Rect& r, const View* source) const;

    // Hit testing, in this view's own coordinates.
    virtual std::shared_ptr<View> hitTest(Point p, const Event* event);
    virtual bool pointInside(Point p, const Event* event) const;
    // Controls answer true: a single-tap recogniser on an ancestor leaves their taps alone.
    virtual bool handlesOwnTaps() const { return false; }

    // Responder chain: the owning controller when this is its root view, else the superview.
    std::shared_ptr<Responder> nextResponder() const override;
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
    void setViewController(const std::shared_ptr<ViewController>& vc) { controller_ = vc; }
    // The nearest controller on the responder walk.
    std::shared_ptr<ViewController> owningController() const;

    // Gestures.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // Block animations. Changes made inside `changes` take their end value at
    // once; `completion(finished)` runs on the main loop after delay + duration.
    // Meanwhile each view's frame and alpha before and after are kept, so that
    // a display can show the view on its way (`presentationAt`).
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& changes);
    // Cancels block animations on this view (their completions get false) and layer animations.
    void removeAllAnimations();
    bool isAnimating() const;
    // The frame and alpha this view shows at `time` on the main run loop's
    // clock: on its way while a block animation moves or fades it, else the
    // model values.
    PresentationValues presentationAt(double time) const;

    void addAnimation(const std::string& key, LayerAnimation anim);
    void removeAnimation(const std::string& key);
    const LayerAnimation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

    // Drawing: the renderer calls this after the background, before subviews.
    // `ctx` is a cairo_t* in this view's bounds coordinates.
    virtual void draw(void* cairoContext, const Rect& rect) const {
        (void)cairoContext;
        (void)rect;
    }

    // A short description for tree dumps ("text=…" etc.); empty by default.
    virtual std::string describe() const { return {}; }
    // The text a test finds this view by (a label's text, a button's title…).
    virtual std::string accessibilityText() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string s) { accessibilityLabel_ = std::move(s); }

    // Free-form tag for debugging and test lookup.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string s) { identifier_ = std::move(s); }

protected:
    // Called when the bounds size changes, before autoresizing the subviews.
    virtual void boundsSizeChanged(Size oldSize) { (void)oldSize; }
    void noteAnimatable();

private:
    friend class Window;
    void resizeSubviews(Size oldSize);
    void attach(const std::shared_ptr<View>& v);
    void notifyWindowChange(Window* oldWindow, Window* newWindow);

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    int tag_ = 0;
    bool hidden_ = false;
    double alpha_ = 1;
    bool opaque_ = true;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    bool exclusiveTouch_ = false;
    bool clips_ = false;
    Color background_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    std::optional<CornerMask> mask_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::optional<Color> tint_;
    unsigned autoresizing_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    // Set on every ancestor of a view that needs layout, so a layout pass walks
    // only the branches that have work instead of the whole tree.
    bool subtreeNeedsLayout_ = false;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> controller_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::map<std::string, LayerAnimation> layerAnimations_;
    std::map<std::string, uint64_t> layerAnimationIds_;
    std::string accessibilityLabel_;
    std::string identifier_;
};

// Controls whether block animations take time (tests may make every duration zero).
class Animator {
public:
    static void setZeroDurations(bool zero);
    static bool zeroDurations();
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();
    // Block animations started and not yet completed.
    static size_t runningCount();
    // Whether at `time` a running block animation still moves or fades a view
    // (in its delay, too): a display keeps drawing frames until it is false.
    static bool inFlight(double time);
    // Where the block animations under way draw, in screen points: every view
    // they move or fade, with what it holds, as shown at `earlier` and at
    // `later`. Empty when none is shown differently at the two times; nullopt
    // when it cannot be told (a turned or scaled view on the way), which means
    // the whole screen.
    static std::optional<Rect> movingArea(double earlier, double later);
    // Whether a view they move or fade is shown differently at `later` than at
    // `earlier`, by half a pixel at `scale` pixels a point or a step of alpha.
    static bool movesAPixel(double earlier, double later, double scale);
    // What the last block animation asked for (tests check timings).
    struct Record {
        double duration = 0, delay = 0;
        unsigned options = 0;
        std::vector<std::weak_ptr<View>> views;
    };
    static const std::vector<Record>& history();
    static void clearHistory();
    static void reset();
};

}  // namespace ui
