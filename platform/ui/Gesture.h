/*
 * Declares a shared state machine and the recognisers built on it, each of which decides from
 * touches alone when to ask for a new state. Subclasses feed the base class through the touch
 * handlers and call setState; the base handles vetoes, waiting, rivalry and actions. Discrete ones
 * (tap, swipe) jump from Possible to Ended, while long press and pan pass through Began and
 * Changed. Overrides need to call the base handlers, because the touch list and centroid they read
 * are private there.
 */
#pragma once
// Gesture recognisers: tap, long press, swipe and pan, with require-to-fail,
// should-receive-touch and simultaneous recognition. Timers (double-tap wait,
// press duration) run on the main loop's clock.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

class GestureRecognizer;

// A recogniser leaves Possible once per gesture and comes back to it through reset.
enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
constexpr GestureState kGestureRecognized = GestureState::Ended;

// Held weakly by the recogniser, so its owner must keep it alive. With no delegate the outcome
// matches these defaults: begin, and do not share.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // May be asked twice for one gesture: before the recogniser starts waiting for a failure, and
    // again when the wait is over.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    // Both recognisers' delegates are asked, each with its own recogniser first, and one yes is
    // enough.
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();

    void addTarget(const void* owner, Action action);
    void removeTarget(const void* owner);

    GestureState state() const { return state_; }
    // Null when detached or when the view is gone.
    std::shared_ptr<View> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool cancelsTouchesInView = true;
    bool delaysTouchesEnded = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate;
    int tag = 0;
    // The owner's own say on beginning (a scroll view refuses a pan along an axis it cannot scroll).
    std::function<bool(GestureRecognizer&)> beginCheck;

    // This one waits until `other` has failed, and fails if `other` succeeds.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    Point locationInView(const View* v) const;
    // A tap untracks its touches before it ends, so its action can see 0 here.
    size_t numberOfTouches() const { return touches_.size(); }
    const TouchSet& trackedTouchList() const { return touches_; }

    // The touch pipeline feeds these.
    virtual void touchesBegan(const TouchSet& touches, const Event& e);
    virtual void touchesMoved(const TouchSet& touches, const Event& e);
    virtual void touchesEnded(const TouchSet& touches, const Event& e);
    virtual void touchesCancelled(const TouchSet& touches, const Event& e);
    // Overrides must call this version, which alone clears the state, the parked request and the
    // touches.
    virtual void reset();

    // Internal.
    void attach(const std::shared_ptr<View>& v) { view_ = v; }
    void detach() { view_.reset(); }
    // Forced to fail by another recogniser winning.
    void forceFail();
    // True while recognition is met but parked; state() still says Possible then.
    bool isPendingOnFailure() const { return pending_ != GestureState::Possible; }
    bool tracks(const Touch* t) const;

protected:
    // Moves to a new state; a discrete recogniser goes Possible → Ended.
    void setState(GestureState s);
    void trackTouches(const TouchSet& touches);
    void untrackTouches(const TouchSet& touches);
    const TouchSet& trackedTouches() const { return touches_; }
    // Mean position of the tracked touches, or the last known one when none is left.
    Point centroidInWindow() const;
    double now() const;

private:
    friend class TouchRouter;
    void fire();
    void otherChanged(GestureRecognizer& other);
    bool mayBegin();
    bool blockedByFailureRequirement() const;

    struct Target {
        // Used only as a key for removeTarget and not dereferenced, so it may outlive its object.
        const void* owner;
        Action action;
    };
    std::vector<Target> targets_;
    std::weak_ptr<View> view_;
    GestureState state_ = GestureState::Possible;
    GestureState pending_ = GestureState::Possible;  // a recognition waiting for a failure
    bool enabled_ = true;
    // The recognisers this one waits for. Each link is mirrored in the other's dependents_,
    // through which the news of a failure arrives.
    std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    TouchSet touches_;
    // Where the gesture was last seen; keeps locationInView meaningful after the final lift.
    Point lastCentroid_;
};

// Counts taps in a row and ends when enough have come, each with the exact finger count.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    // Seconds allowed between the lift of one tap and the next touch.
    static constexpr double kMultiTapWait = 0.35;
    static constexpr double kAllowableMovement = 10;
    void touchesBegan(const TouchSet& t, const Event& e) override;
    void touchesMoved(const TouchSet& t, const Event& e) override;
    void touchesEnded(const TouchSet& t, const Event& e) override;
    void reset() override;

private:
    // Completed taps in the current sequence.
    int taps_ = 0;
    // Most fingers down at once during the current tap.
    size_t maxTouches_ = 0;
    Point start_;
    core::TimerPtr wait_;
};

// Begins on a timer while the fingers rest, so Began arrives without any touch event.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration = 0.5;
    // In points, and applied only before the press has begun.
    double allowableMovement = 10;
    int numberOfTouchesRequired = 1;
    void touchesBegan(const TouchSet& t, const Event& e) override;
    void touchesMoved(const TouchSet& t, const Event& e) override;
    void touchesEnded(const TouchSet& t, const Event& e) override;
    void touchesCancelled(const TouchSet& t, const Event& e) override;
    void reset() override;

private:
    Point start_;
    core::TimerPtr timer_;
};

// Separate bits, so SwipeRight | SwipeLeft (3) accepts either way.
enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

// Ends as soon as the travel is long enough, without waiting for the lift.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction = SwipeRight;
    int numberOfTouchesRequired = 1;
    static constexpr double kMinimumDistance = 50;
    // In seconds, counted from the first finger.
    static constexpr double kMaximumDuration = 0.5;
    void touchesBegan(const TouchSet& t, const Event& e) override;
    void touchesMoved(const TouchSet& t, const Event& e) override;
    void touchesEnded(const TouchSet& t, const Event& e) override;
    void reset() override;

private:
    void evaluate(bool final);
    Point start_;
    double startTime_ = 0;
    size_t maxTouches_ = 0;
};

// Tracks the centroid of its fingers, in window coordinates; callers get values converted to a
// view.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int minimumNumberOfTouches = 1;
    int maximumNumberOfTouches = 1000;
    static constexpr double kHysteresis = 10;
    Point translationInView(const View* v) const;
    // Makes t the current translation; setting {0, 0} in each action turns later readings into
    // increments.
    void setTranslation(Point t, const View* v);
    // Points per second in the view's coordinates.
    Point velocityInView(const View* v) const;

    void touchesBegan(const TouchSet& t, const Event& e) override;
    void touchesMoved(const TouchSet& t, const Event& e) override;
    void touchesEnded(const TouchSet& t, const Event& e) override;
    void touchesCancelled(const TouchSet& t, const Event& e) override;
    void reset() override;

private:
    Point start_;        // window
    Point translation_;  // window, since start_
    Point velocity_;     // window points/s
    Point lastPoint_;
    // Clock time of lastPoint_; also tells how long the finger has rested before lifting.
    double lastTime_ = 0;
};

}  // namespace ui
