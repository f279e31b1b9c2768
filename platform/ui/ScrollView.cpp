/*
 * Scrolls content by moving the view's bounds origin, which serves as the content offset. A pan
 * recognizer feeds handlePan, which follows the finger, picks a resting place on release and
 * leaves animateOffset to step there on a repeating timer. Every move goes through the plain
 * setContentOffset, so subclasses and the delegate hear of each change in one way. stepTimer_
 * drives movement, while endAnimationTimer_ only delays the end notice of an animated set. init
 * must run before the view is used, as it creates the recognizer.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Controls.h"

namespace ui {

namespace {
constexpr double kDecelerationRate = 0.998;  // per millisecond
constexpr double kPagingDuration = 0.3;
constexpr double kBounceBackDuration = 0.3;
constexpr double kScrollAnimationDuration = 0.3;
constexpr double kStep = 1.0 / 60;
constexpr double kPagingVelocity = 300;  // points/s that turn a page

// Fast at first, then slowing: halfway through the time, 0.75 of the distance is done.
double easeOut(double t) { return 1 - (1 - t) * (1 - t); }
}  // namespace

ScrollView::~ScrollView() {
    if (stepTimer_) stepTimer_->invalidate();
    if (endAnimationTimer_) endAnimationTimer_->invalidate();
}

void ScrollView::init() {
    View::init();
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>();
    // The view holds the recognizer, so a strong pointer in these callbacks would form a cycle and
    // keep the view alive for good.
    std::weak_ptr<View> weak = shared();
    pan_->addTarget(this, [weak](GestureRecognizer& g) {
        if (auto v = std::static_pointer_cast<ScrollView>(weak.lock()))
            v->handlePan(static_cast<PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan_);
    // A pan across the only way this view scrolls is left to the views around it.
    pan_->beginCheck = [weak](GestureRecognizer& g) {
        auto v = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!v) return false;
        auto sup = v->superview();
        Point t = static_cast<PanGestureRecognizer&>(g).translationInView(sup.get());
        // The larger movement decides the direction, and a tie counts as vertical.
        if (!(std::fabs(t.x) > std::fabs(t.y) ? v->canScrollHorizontally() : v->canScrollVertically())) return false;
        return v->mayTakeContentTouches(static_cast<PanGestureRecognizer&>(g));
    };
}

// Controls keep a touch they have been given; other content loses it to scrolling. Subclasses can
// decide otherwise.
bool ScrollView::touchesShouldCancelInContentView(View& view) { return dynamic_cast<Control*>(&view) == nullptr; }

// Whether the pan may begin, given the touches that content already has. One touch that must stay
// with its view is enough to refuse.
bool ScrollView::mayTakeContentTouches(PanGestureRecognizer& g) {
    double now = core::RunLoop::main().now();
    for (auto& t : g.trackedTouchList()) {
        auto hit = t->view.lock();
        // Only touches really delivered to a view inside this one matter; those on the scroll view
        // itself, or whose view is gone, cannot object.
        if (!hit || !t->deliveredToView || hit.get() == this || !hit->isDescendantOf(this)) continue;
        // A finger that moved at once never gave the content its touch.
        if (delaysContentTouches && now - t->beganTimestamp < kContentTouchDelay) continue;
        if (!canCancelContentTouches) return false;
        // The touch is with the hit view or the control above it that tracks it.
        std::shared_ptr<View> owner = hit;
        // Asks about the nearest control at or above the hit view, so a label inside a button
        // answers as the button. Without a control the hit view answers for itself.
        for (auto v = hit; v && v.get() != this; v = v->superview())
            if (dynamic_cast<Control*>(v.get())) {
                owner = v;
                break;
            }
        if (!touchesShouldCancelInContentView(*owner)) return false;
    }
    return true;
}

void ScrollView::setScrollEnabled(bool e) {
    scrollEnabled_ = e;
    pan_->setEnabled(e);
}

// The inset is room before the content, so a top inset of 20 lets the offset go down to -20.
Point ScrollView::minimumOffset() const { return {-inset_.left, -inset_.top}; }

Point ScrollView::maximumOffset() const {
    Size b = bounds().size;
    // Content 1000 high with a bottom inset of 30 in a view 600 high stops at 430. Content shorter
    // than the view stays at the minimum, so the maximum never falls below it, as std::clamp
    // requires.
    return {std::max(-inset_.left, contentSize_.width + inset_.right - b.width),
            std::max(-inset_.top, contentSize_.height + inset_.bottom - b.height)};
}

bool ScrollView::canScrollHorizontally() const {
    // Content that fits exactly does not scroll unless alwaysBounceHorizontal is set.
    return alwaysBounceHorizontal || contentSize_.width + inset_.left + inset_.right > bounds().width();
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical || contentSize_.height + inset_.top + inset_.bottom > bounds().height();
}

void ScrollView::setContentOffset(Point p) {
    Rect b = bounds();
    // Setting the same offset tells nobody. The value is not held to the limits, because a
    // bouncing drag goes past them on purpose.
    if (b.origin == p) return;
    b.origin = p;
    // The bounds change first, so that the hook and the delegate both read the new offset.
    setBounds(b);
    contentOffsetChanged();
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point p, bool animated) {
    if (!animated) {
        stopScrolling();
        setContentOffset(p);
        return;
    }
    // Earlier movement is dropped without an end notice. If the offset is already right, this call
    // sends none either.
    stopScrolling();
    if (contentOffset() == p) return;
    // The offset takes its final value at once; the timer below only puts off the end notice. With
    // zero durations the notice still comes from the run loop, not from within this call.
    setContentOffset(p);
    double d = Animator::zeroDurations() ? 0 : kScrollAnimationDuration;
    std::weak_ptr<View> weak = shared();
    endAnimationTimer_ = core::RunLoop::main().schedule(d, false, [weak](core::Timer&) {
        if (auto v = std::static_pointer_cast<ScrollView>(weak.lock())) {
            // Cleared before the delegate is called, so that an animated scroll started from there
            // keeps its own timer.
            v->endAnimationTimer_.reset();
            if (auto dl = v->scrollDelegate()) dl->scrollViewDidEndScrollingAnimation(*v);
        }
    });
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Point o = contentOffset();
    Size b = bounds().size;
    // The far edge is handled before the near one, so a rect larger than the view ends up showing
    // its start. In a view 100 high at offset 0, a rect from 150 to 180 moves the offset to 80.
    if (r.maxX() > o.x + b.width) o.x = r.maxX() - b.width;
    if (r.minX() < o.x) o.x = r.minX();
    if (r.maxY() > o.y + b.height) o.y = r.maxY() - b.height;
    if (r.minY() < o.y) o.y = r.minY();
    Point lo = minimumOffset(), hi = maximumOffset();
    o.x = std::clamp(o.x, lo.x, hi.x);
    o.y = std::clamp(o.y, lo.y, hi.y);
    setContentOffset(o, animated);
}

void ScrollView::stopScrolling() {
    if (stepTimer_) {
        stepTimer_->invalidate();
        stepTimer_.reset();
    }
    if (endAnimationTimer_) {
        endAnimationTimer_->invalidate();
        endAnimationTimer_.reset();
    }
    decelerating_ = false;
}

void ScrollView::scrollToTop() {
    auto d = scrollDelegate();
    if (!scrollsToTop || (d && !d->scrollViewShouldScrollToTop(*this))) return;
    // The sideways position is kept. The delegate's scrolled-to-top call follows straight away,
    // ahead of the timed end notice.
    setContentOffset({contentOffset().x, minimumOffset().y}, true);
    if (d) d->scrollViewDidScrollToTop(*this);
}

void ScrollView::handlePan(PanGestureRecognizer& g) {
    // Holds the view through the delegate calls below, any of which might let go of it.
    auto self = shared();
    auto sup = superview();
    // Movement is measured in the superview, whose coordinates do not shift as this view scrolls.
    const View* ref = sup ? sup.get() : nullptr;
    Point lo = minimumOffset(), hi = maximumOffset();
    switch (g.state()) {
    case GestureState::Began: {
        // Catching the content mid-flight stops it where it is.
        if (stepTimer_) {
            stepTimer_->invalidate();
            stepTimer_.reset();
        }
        decelerating_ = false;
        dragging_ = tracking_ = true;
        Point t = g.translationInView(ref);
        lockAxis_ = 0;
        // 1 locks to horizontal, 2 to vertical and 0 leaves both free. The choice is made once and
        // lasts for the whole drag.
        if (directionalLockEnabled) lockAxis_ = std::fabs(t.x) > std::fabs(t.y) ? 1 : 2;
        dragStartOffset_ = contentOffset();
        if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
        // The movement that started the pan is applied at once, without waiting for the next
        // change.
        [[fallthrough]];
    }
    case GestureState::Changed: {
        Point t = g.translationInView(ref);
        // Each offset is worked out from the start of the drag and the whole translation, so the
        // halving beyond the limits does not build up from event to event.
        Point o = dragStartOffset_;
        auto axis = [&](double start, double delta, double mn, double mx, bool can) {
            if (!can) return start;
            double v = start - delta;
            // Past a limit the content follows at half speed: from offset 10 with a minimum of 0,
            // a finger 50 points down gives -40, shown as -20. Without bounces it stops at 0.
            if (v < mn) v = bounces ? mn - (mn - v) / 2 : mn;
            if (v > mx) v = bounces ? mx + (v - mx) / 2 : mx;
            return v;
        };
        if (lockAxis_ != 2) o.x = axis(o.x, t.x, lo.x, hi.x, canScrollHorizontally());
        if (lockAxis_ != 1) o.y = axis(o.y, t.y, lo.y, hi.y, canScrollVertically());
        setContentOffset(o);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        // A cancelled pan has no fling, but it still settles back inside the limits or onto a
        // page.
        Point vel = g.state() == GestureState::Ended ? g.velocityInView(ref) : Point{};
        // The signs flip because a finger moving up raises the offset. An axis that cannot scroll
        // or is locked out adds no speed.
        vel = {canScrollHorizontally() && lockAxis_ != 2 ? -vel.x : 0,
               canScrollVertically() && lockAxis_ != 1 ? -vel.y : 0};
        Point o = contentOffset();
        Point target = o;
        Size page = bounds().size;
        auto pageTarget = [&](double off, double start, double v, double size, double mn, double mx) {
            if (size <= 0) return off;
            double startPage = std::round(start / size);
            double p = std::round(off / size);
            // The 1e-9 keeps a rounding error from counting as a page. With pages of 320, a drag
            // from 320 to 400 let go at 400 points/s goes to page 2, offset 640; let go slowly,
            // 1.25 rounds back to page 1.
            if (v > kPagingVelocity) p = std::max(std::floor(start / size + 1e-9) + 1, std::ceil(off / size - 1e-9));
            else if (v < -kPagingVelocity)
                p = std::min(std::ceil(start / size - 1e-9) - 1, std::floor(off / size + 1e-9));
            // A fling turns one page at most.
            p = std::clamp(p, startPage - 1, startPage + 1);
            return std::clamp(p * size, mn, mx);
        };
        if (pagingEnabled) {
            target.x = pageTarget(o.x, dragStartOffset_.x, vel.x, page.width, lo.x, hi.x);
            target.y = pageTarget(o.y, dragStartOffset_.y, vel.y, page.height, lo.y, hi.y);
        } else {
            // The distance covered if speed falls by the rate each millisecond: 0.998 / 0.002 /
            // 1000 = 0.499 s, so 1000 points/s carries 499 points.
            double k = kDecelerationRate / (1 - kDecelerationRate) / 1000;
            target.x = std::clamp(o.x + vel.x * k, lo.x, hi.x);
            target.y = std::clamp(o.y + vel.y * k, lo.y, hi.y);
        }
        Point velMs{vel.x / 1000, vel.y / 1000};
        // The delegate may change the target, and its choice is not clamped again. It gets the
        // speed in points per millisecond.
        if (auto d = scrollDelegate()) d->scrollViewWillEndDragging(*this, velMs, &target);
        // Letting go beyond a limit counts too, since the clamped target then differs from the
        // offset.
        bool decelerate = !(target == o);
        dragging_ = tracking_ = false;
        if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(*this, decelerate);
        if (!decelerate) break;
        double duration;
        bool outside = o.x < lo.x || o.y < lo.y || o.x > hi.x || o.y > hi.y;
        if (pagingEnabled) duration = kPagingDuration;
        else if (outside && std::hypot(vel.x, vel.y) < 1) duration = kBounceBackDuration;
        else {
            double speed = std::max(std::hypot(vel.x, vel.y), 10.0);
            // The time for the speed to fall to 10 points/s: from 1000 it is ln(0.01) / ln(0.998),
            // about 2300 ms or 2.3 s. Slower releases give 0 and are raised to 0.3.
            duration = std::clamp(std::log(10.0 / speed) / std::log(kDecelerationRate) / 1000, 0.3, 2.5);
        }
        decelerating_ = true;
        if (auto d = scrollDelegate()) d->scrollViewWillBeginDecelerating(*this);
        animateOffset(target, duration, true);
        break;
    }
    default: break;
    }
}

void ScrollView::animateOffset(Point target, double duration, bool deceleration) {
    if (stepTimer_) stepTimer_->invalidate();
    Point start = contentOffset();
    double t0 = core::RunLoop::main().now();
    if (Animator::zeroDurations()) duration = 0;
    std::weak_ptr<View> weak = shared();
    stepTimer_ = core::RunLoop::main().schedule(
        kStep, true, [weak, start, target, t0, duration, deceleration](core::Timer& timer) {
            auto v = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!v) {
                timer.invalidate();
                return;
            }
            // Progress comes from the clock and not from a count of steps, so late ticks do not
            // lengthen the motion. A zero duration finishes on the first tick.
            double f = duration <= 0 ? 1 : std::clamp((core::RunLoop::main().now() - t0) / duration, 0.0, 1.0);
            double e = easeOut(f);
            v->setContentOffset({start.x + (target.x - start.x) * e, start.y + (target.y - start.y) * e});
            if (f < 1) return;
            timer.invalidate();
            // The state is cleared before the delegate hears of the end, so that it sees a view at
            // rest and can start a new scroll.
            v->stepTimer_.reset();
            v->decelerating_ = false;
            if (auto d = v->scrollDelegate()) {
                if (deceleration) d->scrollViewDidEndDecelerating(*v);
                else d->scrollViewDidEndScrollingAnimation(*v);
            }
        });
}

std::string ScrollView::describe() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "offset={%g, %g} content={%g, %g}", contentOffset().x, contentOffset().y,
                  contentSize_.width, contentSize_.height);
    return buf;
}

}  // namespace ui
