/*
 * Turns streams of touches into recogniser states and calls the registered actions. The touch
 * handlers update the tracked touches and their centroid, then ask setState for a move. setState
 * consults the vetoes, parks the request if another recogniser must fail first, fails rivals on
 * the same touches, fires the actions and lastly tells the recognisers that wait on this one. A
 * parked request sits in pending_ while state_ stays Possible, until otherChanged replays or drops
 * it. Objects must be owned by a shared_ptr, because setState calls shared_from_this, and reset
 * has to run between gestures, since nothing else here returns state_ to Possible.
 */
#include "platform/ui/Gesture.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

GestureRecognizer::GestureRecognizer(Action action) {
    // An empty action is skipped, since calling an empty std::function throws. The null owner
    // means removeTarget(nullptr) removes this action.
    if (action) targets_.push_back({nullptr, std::move(action)});
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* owner, Action action) { targets_.push_back({owner, std::move(action)}); }

// Removes every target registered under this owner, not just the first.
void GestureRecognizer::removeTarget(const void* owner) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [owner](auto& t) { return t.owner == owner; }),
                   targets_.end());
}

void GestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    if (!e && state_ != GestureState::Possible) {
        // Actions hear of the cancellation before reset clears the touches, so locationInView
        // still gives the current centroid inside them.
        if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
        reset();
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    // Waiting on itself would block a recogniser for good, so that is ignored.
    if (!other || other.get() == this) return;
    mustFail_.push_back(other);
    // Both directions are weak, so two linked recognisers do not keep each other alive.
    // weak_from_this is empty until a shared_ptr owns this object, so this cannot be called from a
    // constructor.
    other->dependents_.push_back(weak_from_this());
}

// Once all touches are lifted this falls back to the last centroid, so an action fired at the end
// of a tap still gets a position. A null view gives window coordinates.
Point GestureRecognizer::locationInView(const View* v) const {
    Point c = touches_.empty() ? lastCentroid_ : centroidInWindow();
    return v ? v->convertPointFromView(c, nullptr) : c;
}

bool GestureRecognizer::tracks(const Touch* t) const {
    return std::any_of(touches_.begin(), touches_.end(), [t](auto& p) { return p.get() == t; });
}

void GestureRecognizer::trackTouches(const TouchSet& ts) {
    // A touch already tracked is not added again; a duplicate would weigh twice in the centroid.
    for (auto& t : ts)
        if (!tracks(t.get())) touches_.push_back(t);
    lastCentroid_ = centroidInWindow();
}

void GestureRecognizer::untrackTouches(const TouchSet& ts) {
    // Must come before the erase: it keeps the centroid as it was with the lifting fingers still
    // included.
    lastCentroid_ = centroidInWindow();
    for (auto& t : ts) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
}

Point GestureRecognizer::centroidInWindow() const {
    // Also guards the division below against a count of zero.
    if (touches_.empty()) return lastCentroid_;
    Point s;
    for (auto& t : touches_) s = s + t->locationInWindow;
    return {s.x / touches_.size(), s.y / touches_.size()};
}

double GestureRecognizer::now() const { return core::RunLoop::main().now(); }

// A requirement blocks only while it is alive, enabled, attached to a view and not yet Failed.
// Switching off or detaching the double tap therefore does not leave a single tap blocked at its
// next attempt.
bool GestureRecognizer::blockedByFailureRequirement() const {
    for (auto& w : mustFail_)
        if (auto o = w.lock(); o && o->state_ != GestureState::Failed && o->isEnabled() && o->view()) return true;
    return false;
}

// Runs on every attempt to leave Possible for Began or Ended, so a request that was parked is put
// to both vetoes again when it is replayed.
bool GestureRecognizer::mayBegin() {
    if (beginCheck && !beginCheck(*this)) return false;
    if (auto d = delegate.lock(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
    return true;
}

void GestureRecognizer::setState(GestureState s) {
    // Repeating a state does nothing, except Changed, which must fire for each movement.
    if (s == state_ && s != GestureState::Changed) return;
    // Covers both kinds of recogniser: continuous ones start with Began, discrete ones go straight
    // to Ended.
    bool starting = state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended);
    if (starting) {
        if (!mayBegin()) {
            s = GestureState::Failed;
            starting = false;
        } else if (blockedByFailureRequirement()) {
            // Wait until the others have failed; they decide later.
            pending_ = s;
            return;
        }
    }
    state_ = s;
    // Keeps this object alive to the end of the function even if an action or delegate drops the
    // last outside reference.
    auto self = shared_from_this();
    if (starting) {
        // Winning excludes the others on the same touches unless either allows sharing.
        std::vector<std::shared_ptr<GestureRecognizer>> rivals;
        // Rivals are gathered first, without duplicates, and held strongly, so failing one cannot
        // disturb the walk or destroy another.
        for (auto& t : touches_)
            for (auto& w : t->recognizers)
                if (auto g = w.lock();
                    g && g.get() != this && std::find(rivals.begin(), rivals.end(), g) == rivals.end())
                    rivals.push_back(g);
        for (auto& g : rivals) {
            // A rival that has already begun or finished is left alone.
            if (g->state_ != GestureState::Possible) continue;
            auto d1 = delegate.lock();
            auto d2 = g->delegate.lock();
            bool shared = (d1 && d1->shouldRecognizeSimultaneously(*this, *g)) ||
                          (d2 && d2->shouldRecognizeSimultaneously(*g, *this));
            // A rival that waits for us to fail is settled by the dependents pass below.
            bool waitsForUs = std::any_of(g->mustFail_.begin(), g->mustFail_.end(),
                                          [this](auto& w) { return w.lock().get() == this; });
            if (!shared && !waitsForUs) g->forceFail();
        }
    }
    // Failing is silent; Began, Changed, Ended and Cancelled reach the actions.
    if (s != GestureState::Failed && s != GestureState::Possible) fire();
    // Works on a copy, as a dependent's own actions may run here and add further dependents. It
    // comes after fire, so this recogniser's actions run before those of the ones it releases.
    for (auto& w : std::vector<std::weak_ptr<GestureRecognizer>>(dependents_))
        if (auto d = w.lock()) d->otherChanged(*this);
}

// Settles a parked request. A failure replays it once no other requirement blocks; a Began or
// Ended of the other drops it and fails this one without firing. Changed and Cancelled leave it
// parked.
void GestureRecognizer::otherChanged(GestureRecognizer& other) {
    if (pending_ == GestureState::Possible) return;
    if (other.state_ == GestureState::Failed) {
        if (blockedByFailureRequirement()) return;
        GestureState s = pending_;
        // Cleared before the replay, because setState does not clear it and may need to park a
        // request anew.
        pending_ = GestureState::Possible;
        setState(s);
    } else if (other.state_ == GestureState::Began || other.state_ == GestureState::Ended) {
        pending_ = GestureState::Possible;
        state_ = GestureState::Failed;
    }
}

void GestureRecognizer::forceFail() {
    // Dropping the parked request first stops a later failure elsewhere from reviving it. A
    // gesture already begun keeps its state.
    pending_ = GestureState::Possible;
    if (state_ == GestureState::Possible) setState(GestureState::Failed);
}

void GestureRecognizer::fire() {
    auto self = shared_from_this();
    // Iterates over a copy so that an action may add or remove targets, itself included. A target
    // removed meanwhile is still called in this round.
    for (auto& t : std::vector<Target>(targets_)) t.action(*this);
}

void GestureRecognizer::touchesBegan(const TouchSet& t, const Event&) { trackTouches(t); }
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) { lastCentroid_ = centroidInWindow(); }
void GestureRecognizer::touchesEnded(const TouchSet& t, const Event&) { untrackTouches(t); }
void GestureRecognizer::touchesCancelled(const TouchSet& t, const Event&) {
    untrackTouches(t);
    // Only a gesture that has begun reports Cancelled. A Possible one fails silently, which also
    // releases the recognisers waiting on it.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
    else if (state_ == GestureState::Possible) setState(GestureState::Failed);
}

void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    pending_ = GestureState::Possible;
    touches_.clear();
}

// ---- tap ------------------------------------------------------------------------

void TapGestureRecognizer::touchesBegan(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesBegan(t, e);
    // A new finger arrived in time, so the timer that would fail the tap sequence is stopped.
    if (wait_) {
        wait_->invalidate();
        wait_.reset();
    }
    // Set during the first tap only, so movement in later taps is measured from where the sequence
    // started.
    if (taps_ == 0) start_ = centroidInWindow();
    // Remembers the peak count, since fingers rarely lift together and the count at the end is
    // zero.
    maxTouches_ = std::max(maxTouches_, trackedTouches().size());
    if (maxTouches_ > static_cast<size_t>(numberOfTouchesRequired)) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesMoved(t, e);
    if (state() == GestureState::Possible && dist(centroidInWindow(), start_) > kAllowableMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesEnded(t, e);
    // The tap is judged when its last finger lifts; earlier lifts just wait.
    if (state() != GestureState::Possible || !trackedTouches().empty()) return;
    if (maxTouches_ != static_cast<size_t>(numberOfTouchesRequired)) {
        setState(GestureState::Failed);
        return;
    }
    ++taps_;
    // The finger count is judged per tap, while taps_ runs on over the sequence.
    maxTouches_ = 0;
    if (taps_ >= numberOfTapsRequired) {
        setState(GestureState::Ended);
        return;
    }
    // Not enough taps yet: the next must come soon or this fails.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // With two taps required, the first leaves taps_ at 1 and starts this 0.35 s wait; a second
    // touch cancels it, otherwise forceFail releases any single tap that waits. The weak capture
    // keeps the timer from prolonging the recogniser's life.
    wait_ = core::RunLoop::main().schedule(kMultiTapWait, false, [weak](core::Timer&) {
        if (auto g = weak.lock(); g && g->state() == GestureState::Possible) g->forceFail();
    });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    taps_ = 0;
    maxTouches_ = 0;
    if (wait_) {
        wait_->invalidate();
        wait_.reset();
    }
}

// ---- long press -------------------------------------------------------------------

void LongPressGestureRecognizer::touchesBegan(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesBegan(t, e);
    start_ = centroidInWindow();
    // The clock runs only with the exact finger count. With two required, the first finger returns
    // here and the second starts the timer, with start_ at the midpoint of both.
    if (trackedTouches().size() != static_cast<size_t>(numberOfTouchesRequired)) {
        if (timer_) timer_->invalidate();
        if (trackedTouches().size() > static_cast<size_t>(numberOfTouchesRequired)) setState(GestureState::Failed);
        return;
    }
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = core::RunLoop::main().schedule(minimumPressDuration, false, [weak](core::Timer&) {
        auto g = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        // The state is tested again because the press may have failed by the time the timer fires.
        if (g && g->state() == GestureState::Possible && !g->trackedTouches().empty()) g->setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesMoved(t, e);
    if (state() == GestureState::Possible) {
        if (dist(centroidInWindow(), start_) > allowableMovement) {
            if (timer_) timer_->invalidate();
            setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        // After the press has begun, movement of any size is reported rather than failing it.
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesEnded(t, e);
    if (timer_) timer_->invalidate();
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& t, const Event& e) {
    // Stopped first, so the timer cannot outlast the cancelled press.
    if (timer_) timer_->invalidate();
    GestureRecognizer::touchesCancelled(t, e);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

// ---- swipe ------------------------------------------------------------------------

void SwipeGestureRecognizer::touchesBegan(const TouchSet& t, const Event& e) {
    // Must be read before the base call, which adds the new touches to the list.
    bool first = trackedTouches().empty();
    GestureRecognizer::touchesBegan(t, e);
    if (first) startTime_ = now();
    // Set again for each added finger, so the shift of the centroid is not taken for travel: a
    // second finger at x 200 beside one at x 100 moves it to 150.
    start_ = centroidInWindow();
    maxTouches_ = std::max(maxTouches_, trackedTouches().size());
    if (maxTouches_ > static_cast<size_t>(numberOfTouchesRequired)) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesMoved(t, e);
    evaluate(false);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& t, const Event& e) {
    // Has to precede the base call, which untracks the lifted fingers; after it the finger count
    // would no longer match.
    evaluate(true);
    GestureRecognizer::touchesEnded(t, e);
    if (state() == GestureState::Possible && trackedTouches().empty()) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::evaluate(bool final) {
    (void) final;
    if (state() != GestureState::Possible) return;
    if (trackedTouches().size() != static_cast<size_t>(numberOfTouchesRequired)) return;
    // There is no timer: a slow swipe fails at the next move or lift after the limit.
    if (now() - startTime_ > kMaximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    Point d = centroidInWindow() - start_;
    double along = 0, across = 0;
    unsigned dir = 0;
    // The longer axis picks the direction. A travel of (60, 20) gives SwipeRight with along 60 and
    // across 20; y grows downwards, so a positive d.y is SwipeDown.
    if (std::fabs(d.x) >= std::fabs(d.y)) {
        dir = d.x > 0 ? SwipeRight : SwipeLeft;
        along = std::fabs(d.x);
        across = std::fabs(d.y);
    } else {
        dir = d.y > 0 ? SwipeDown : SwipeUp;
        along = std::fabs(d.y);
        across = std::fabs(d.x);
    }
    // Too short to judge yet; the swipe stays Possible and is looked at again on the next event.
    if (along < kMinimumDistance) return;
    // The wanted direction is a mask, so several may be accepted. An exact diagonal such as (60,
    // 60) fails, as across is not below along.
    if ((direction & dir) && across < along) setState(GestureState::Ended);
    else setState(GestureState::Failed);
}

void SwipeGestureRecognizer::reset() {
    GestureRecognizer::reset();
    maxTouches_ = 0;
}

// ---- pan ---------------------------------------------------------------------------

Point PanGestureRecognizer::translationInView(const View* v) const {
    if (!v) return translation_;
    // Both ends are converted and subtracted, so the view's own offset cancels out and only scale
    // or rotation would show.
    Point a = v->convertPointFromView(start_, nullptr);
    Point b = v->convertPointFromView(start_ + translation_, nullptr);
    return b - a;
}

// Moves start_ rather than storing an offset, so later moves go on from t. With start_ at 100 and
// the finger at 130, setting 0 puts start_ at 130, and a move to 135 then reports 5.
void PanGestureRecognizer::setTranslation(Point t, const View* v) {
    Point now = start_ + translation_;
    if (v) {
        Point a = v->convertPointFromView(now, nullptr);
        Point startInView = a - t;
        start_ = v->convertPointToView(startInView, nullptr);
    } else {
        start_ = now - t;
    }
    translation_ = now - start_;
}

Point PanGestureRecognizer::velocityInView(const View* v) const {
    if (!v) return velocity_;
    // The velocity is a vector, so the converted origin is subtracted to remove the view's offset.
    Point a = v->convertPointFromView({0, 0}, nullptr);
    Point b = v->convertPointFromView(velocity_, nullptr);
    return b - a;
}

void PanGestureRecognizer::touchesBegan(const TouchSet& t, const Event& e) {
    bool first = trackedTouches().empty();
    GestureRecognizer::touchesBegan(t, e);
    if (trackedTouches().size() > static_cast<size_t>(maximumNumberOfTouches)) {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
        return;
    }
    if (first) {
        start_ = centroidInWindow();
        translation_ = {};
        velocity_ = {};
    }
    // Taken anew for every added finger, so the jump of the centroid does not count as speed.
    lastPoint_ = centroidInWindow();
    lastTime_ = now();
}

void PanGestureRecognizer::touchesMoved(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesMoved(t, e);
    Point c = centroidInWindow();
    double tnow = now();
    double dt = tnow - lastTime_;
    // Two moves at the same clock time would divide by zero; the earlier velocity is kept instead.
    if (dt > 0) velocity_ = {(c.x - lastPoint_.x) / dt, (c.y - lastPoint_.y) / dt};
    lastPoint_ = c;
    lastTime_ = tnow;
    if (state() == GestureState::Possible) {
        if (trackedTouches().size() < static_cast<size_t>(minimumNumberOfTouches)) return;
        // start_ stays put, so the first report includes the distance covered below the threshold:
        // a first move of 12 reports 12, not 2.
        if (dist(c, start_) < kHysteresis) return;
        // The pan starts where the finger is once it has moved far enough.
        translation_ = c - start_;
        setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        translation_ = c - start_;
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesEnded(t, e);
    // Lifting one of several fingers does not end the pan.
    if (!trackedTouches().empty()) return;
    // A finger resting before lifting leaves no speed.
    if (now() - lastTime_ > 0.1) velocity_ = {};
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& t, const Event& e) {
    GestureRecognizer::touchesCancelled(t, e);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    translation_ = {};
    velocity_ = {};
}

}  // namespace ui
