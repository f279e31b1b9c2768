/*
 * Implements the responder chain, block and keyed animations, and the view tree with its geometry,
 * layout, coordinate conversion and hit testing. A setter stores its final value at once; inside
 * an animation block, noteAnimatable() first records what is on show, and presentationAt() then
 * blends from there to the end value. A new animatable setter must therefore call noteAnimatable()
 * before it writes, or the starting value is lost. Animation state lives in one shared AnimState,
 * and timers on the main run loop end the animations that do not repeat endlessly.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "platform/core/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

// ---- touches -----------------------------------------------------------------

Point Touch::locationInView(const View* v) const {
    // A null source stands for the root of `v`'s tree, so the point is carried from the window
    // down to `v`.
    return v ? v->convertPointFromView(locationInWindow, nullptr) : locationInWindow;
}

Point Touch::previousLocationInView(const View* v) const {
    return v ? v->convertPointFromView(previousLocationInWindow, nullptr) : previousLocationInWindow;
}

// ---- responder ---------------------------------------------------------------

bool Responder::isFirstResponder() const {
    auto fr = Application::shared().firstResponder();
    return fr.get() == this;
}

// The present responder has to give way first; if it refuses, nothing changes and the answer is
// false. Already holding the role counts as success and leaves the keyboard as it is.
bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto& app = Application::shared();
    auto current = app.firstResponder();
    if (current.get() == this) return true;
    if (current) {
        // The flag is up just while the old responder resigns, so code that consults it during
        // that call can tell a hand-over from a plain resignation.
        app.setTransferringFirstResponder(true);
        bool resigned = current->resignFirstResponder();
        app.setTransferringFirstResponder(false);
        if (!resigned) return false;
    }
    app.setFirstResponder(shared_from_this());
    if (!isTextInput()) Keyboard::shared().hide();
    return true;
}

// Also true when this responder did not hold the role: the check below keeps it from clearing
// somebody else's.
bool Responder::resignFirstResponder() {
    if (!canResignFirstResponder()) return false;
    auto& app = Application::shared();
    if (app.firstResponder().get() == this) app.setFirstResponder(nullptr);
    return true;
}

// The default handler passes the touch up the responder chain until a class overrides it; at the
// end of the chain the touch is dropped. The other three phases work alike.
void Responder::touchesBegan(const TouchSet& t, const Event& e) {
    if (auto n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, const Event& e) {
    if (auto n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, const Event& e) {
    if (auto n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const TouchSet& t, const Event& e) {
    if (auto n = nextResponder()) n->touchesCancelled(t, e);
}

// ---- animation bookkeeping ---------------------------------------------------------

namespace {

// A view's values before and after a block animation changed them.
struct Change {
    // Weak, so an animation does not keep a discarded view alive; readers skip expired entries.
    std::weak_ptr<View> view;
    const View* raw = nullptr;  // for lookups, valid while `view` is
    // `from` is taken by noteAnimatable() before the first write, `to` by View::animate() once the
    // whole block has run.
    PresentationValues from, to;
};

// One call of View::animate(). `views` holds each view touched in the block, while `changes` keeps
// just those whose centre, size or alpha end up different, so a block can be running with nothing
// to blend.
struct BlockAnimation {
    uint64_t id = 0;
    std::function<void(bool)> completion;
    std::vector<std::weak_ptr<View>> views;
    std::vector<Change> changes;
    double start = 0, delay = 0, duration = 0;
    unsigned options = 0;
    core::TimerPtr timer;
    bool repeating = false;
    // Both the timer and removeAllAnimations() can end a block; this keeps the completion from
    // being called twice.
    bool done = false;
};

// y of the cubic timing curve through (0,0), (x1,y1), (x2,y2), (1,1) at x = `t`.
double bezierAt(double t, double x1, double y1, double x2, double y2) {
    // One coordinate of the curve at parameter s. The end points 0 and 1 are folded in: the first
    // term vanishes and the last one is s³.
    auto coord = [](double s, double a, double b) {
        double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // x grows with s on these curves, so halving finds the s of `t`.
    double lo = 0, hi = 1;
    // Forty halvings narrow s to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        double mid = (lo + hi) / 2;
        (coord(mid, x1, x2) < t ? lo : hi) = mid;
    }
    return coord((lo + hi) / 2, y1, y2);
}

double eased(double p, unsigned options) {
    // The curve sits in the two bits from bit 16 up, so other option flags are masked off. A value
    // not listed here eases both in and out.
    switch (options & (3u << 16)) {
    case AnimationCurveLinear: return p;
    case AnimationCurveEaseIn: return bezierAt(p, 0.42, 0, 1, 1);
    case AnimationCurveEaseOut: return bezierAt(p, 0, 0, 0.58, 1);
    default: return bezierAt(p, 0.42, 0, 0.58, 1);
    }
}

// How far along `a` is at `time`: 0 before and during its delay, 1 at its end.
double progressOf(const BlockAnimation& a, double time) {
    double elapsed = time - a.start - a.delay;
    if (elapsed < 0) return 0;
    // An instant animation is at its end as soon as its delay is over; this also avoids dividing
    // by zero.
    if (a.duration <= 0) return 1;
    double p = elapsed / a.duration;
    if (!a.repeating) return eased(std::min(1.0, p), a.options);
    // The whole part counts finished rounds, and odd rounds run backwards under autoreverse. With
    // a duration of 2, 2.5 seconds in gives p = 1.25: round 1, fraction 0.25, turned round to 0.75
    // before easing.
    double cycle = std::floor(p);
    p -= cycle;
    if ((a.options & AnimationAutoreverse) && static_cast<long long>(cycle) % 2 == 1) p = 1 - p;
    return eased(p, a.options);
}

PresentationValues mix(const PresentationValues& from, const PresentationValues& to, double p) {
    auto lerp = [p](double a, double b) { return a + (b - a) * p; };
    return {{lerp(from.center.x, to.center.x), lerp(from.center.y, to.center.y)},
            {lerp(from.size.width, to.size.width), lerp(from.size.height, to.size.height)},
            std::clamp(lerp(from.alpha, to.alpha), 0.0, 1.0)};
}

PresentationValues modelValues(const View& v) { return {v.center(), v.bounds().size, v.alpha()}; }

// The bookkeeping shared by all views. `zero` and `enabled` both decide whether a new block is
// instant, and `nextId` numbers block and keyed animations alike.
struct AnimState {
    bool zero = false;
    bool enabled = true;
    // A depth rather than a flag, so leaving an inner performWithoutAnimation() does not switch
    // recording back on for the outer one.
    int suppress = 0;
    uint64_t nextId = 1;
    std::vector<std::shared_ptr<BlockAnimation>> open;  // being configured (nested blocks)
    // Kept in the order in which the blocks finished configuring; presentationAt() relies on it to
    // let later ones win.
    std::vector<std::shared_ptr<BlockAnimation>> running;
    std::vector<Animator::Record> history;
    // The end timers of keyed animations, by animation id; endless ones have no entry.
    std::map<uint64_t, core::TimerPtr> layerTimers;
};

AnimState& anim() {
    static AnimState s;
    return s;
}

// Ends a block once. It leaves `running` before its completion is called, so a completion that
// starts another animation finds the list up to date. `a` must not refer to an element of
// `running` itself, since the erase would change it under the reference.
void finishBlock(const std::shared_ptr<BlockAnimation>& a, bool finished, bool deferred) {
    if (a->done) return;
    a->done = true;
    if (a->timer) a->timer->invalidate();
    auto& r = anim().running;
    r.erase(std::remove(r.begin(), r.end(), a), r.end());
    // What was drawn on its way now shows its end value.
    if (!a->changes.empty()) noteDisplayChange();
    if (!a->completion) return;
    // Copied out so that a posted call does not depend on the block, which may be gone by then.
    auto cb = a->completion;
    if (deferred) core::RunLoop::main().post([cb, finished] { cb(finished); });
    else cb(finished);
}

}  // namespace

namespace {
// Created on first use, so it does not depend on the order in which static objects are
// initialised.
std::function<void()>& displayChangeHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void setDisplayChangeHook(std::function<void()> hook) { displayChangeHook() = std::move(hook); }

void noteDisplayChange() {
    if (auto& hook = displayChangeHook()) hook();
}

// Called by setters before they write. It enters the view once into the innermost open block, so a
// second setter in the same block cannot replace the starting values with half-changed ones.
void View::noteAnimatable() {
    noteDisplayChange();
    auto& s = anim();
    // The display has already been told by now, so an unanimated change is still noticed.
    if (s.open.empty() || s.suppress > 0) return;
    // A view still under construction has no shared owner yet and is not animated.
    auto self = std::static_pointer_cast<View>(weak_from_this().lock());
    if (!self) return;
    auto& views = s.open.back()->views;
    for (auto& w : views)
        if (w.lock().get() == this) return;
    views.push_back(self);
    // Seen mid-way through an earlier animation, the view goes on from there.
    s.open.back()->changes.push_back({self, this, presentationAt(core::RunLoop::main().now()), {}});
}

// Runs `changes` right away with the block on the `open` stack, then reads the end values and
// hands the block to `running`. When it returns, the properties already hold their final values;
// presentationAt() alone still lags behind.
void View::animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    auto& s = anim();
    auto a = std::make_shared<BlockAnimation>();
    a->id = s.nextId++;
    a->completion = std::move(completion);
    a->repeating = (options & AnimationRepeat) != 0;
    // Made instant rather than skipped: the block is still recorded and its completion still comes
    // through the timer. Repeating is turned off, as a repeating block gets no timer.
    if (s.zero || !s.enabled) {
        duration = 0;
        delay = 0;
        a->repeating = false;
    }
    a->start = core::RunLoop::main().now();
    a->delay = delay;
    a->duration = duration;
    a->options = options;
    s.open.push_back(a);
    if (changes) changes();
    s.open.pop_back();
    auto& recorded = a->changes;
    // Read after the block has run, so several writes to one view make a single change: alpha
    // going 1, 0.5, 0 is blended from 1 to 0.
    for (auto& c : recorded)
        if (auto v = c.view.lock()) c.to = modelValues(*v);
    // Views that ended where they began are dropped here but stay in `views`, where isAnimating()
    // and removeAllAnimations() still find them.
    recorded.erase(std::remove_if(recorded.begin(), recorded.end(),
                                  [](const Change& c) { return c.view.expired() || c.from == c.to; }),
                   recorded.end());
    // Holds the latest 256 calls. Duration and delay are the values in effect, so 0 when
    // animations are off, while the options are as passed.
    s.history.push_back({duration, delay, options, a->views});
    if (s.history.size() > 256) s.history.erase(s.history.begin());
    s.running.push_back(a);
    if (a->repeating) return;  // runs until its views' animations are removed
    // The block owns the timer, so a strong capture here would be a cycle that keeps both alive.
    std::weak_ptr<BlockAnimation> weak = a;
    a->timer = core::RunLoop::main().schedule(std::max(0.0, delay + duration), false, [weak](core::Timer&) {
        if (auto p = weak.lock()) finishBlock(p, true, false);
    });
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    animate(duration, 0, AnimationNone, changes, std::move(completion));
}

// Stops the recording of changes, not the starting of blocks: an animate() call made inside still
// runs and completes, with nothing to blend.
void View::performWithoutAnimation(const std::function<void()>& changes) {
    auto& s = anim();
    ++s.suppress;
    if (changes) changes();
    --s.suppress;
}

// True also during a delay, or when the block changed nothing that is blended. A keyed animation
// that stays on after its end counts until it is removed.
bool View::isAnimating() const {
    for (auto& a : anim().running)
        for (auto& w : a->views)
            if (w.lock().get() == this) return true;
    return !layerAnimations_.empty();
}

PresentationValues View::presentationAt(double time) const {
    std::optional<PresentationValues> shown;
    // Oldest first: a later animation that has begun overrides an earlier one.
    for (auto& a : anim().running)
        for (auto& c : a->changes) {
            // The address alone is not enough: once the old view is gone, a new one may be created
            // at the same place.
            if (c.raw != this || c.view.expired()) continue;
            // An animation still in its delay holds the view at its starting value, unless an
            // earlier entry already supplies one.
            bool begun = time >= a->start + a->delay;
            if (begun) shown = mix(c.from, c.to, progressOf(*a, time));
            else if (!shown) shown = c.from;
        }
    return shown ? *shown : modelValues(*this);
}

// A block waiting out its delay counts as in flight. One past its end does not, even if its timer
// has yet to fire.
bool Animator::inFlight(double time) {
    for (auto& a : anim().running) {
        if (!a->repeating && time >= a->start + a->delay + a->duration) continue;
        for (auto& c : a->changes)
            if (!c.view.expired()) return true;
    }
    return false;
}

namespace {

// Empty rectangles are left out rather than joined, so an empty one at the origin does not stretch
// the result.
Rect unionOf(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// Where `v` and what it holds draw at `time`, in its own bounds coordinates
// (scrolled by its bounds origin); nullopt below a turned or scaled subview.
std::optional<Rect> drawnExtent(const View& v, double time) {
    const PresentationValues shown = v.presentationAt(time);
    Rect own(v.bounds().origin, shown.size);
    Rect e = own;
    // The shadow is counted as the view's own rectangle moved by the shadow offset.
    if (v.shadowOpacity > 0) e = unionOf(e, own.offsetBy(v.shadowOffset.width, v.shadowOffset.height));
    // Subviews of a clipping view cannot draw beyond its bounds, so they need no visit.
    if (v.clipsToBounds()) return e;
    for (const auto& sv : v.subviews()) {
        if (!sv->transform().isIdentity()) return std::nullopt;
        auto inner = drawnExtent(*sv, time);
        if (!inner) return std::nullopt;
        const PresentationValues at = sv->presentationAt(time);
        // Moves the subview's extent into this view's coordinates. With centre y 50, height 20 and
        // bounds y 30, the shift is 50 - 10 - 30 = 10, and the top edge at 30 lands on 40, the
        // frame's top.
        e = unionOf(e, inner->offsetBy(at.center.x - at.size.width / 2 - sv->bounds().x(),
                                       at.center.y - at.size.height / 2 - sv->bounds().y()));
    }
    return e;
}

// `v`'s drawing at `time` on the screen, clipped by the views around it;
// empty when it is in no window; nullopt under a turned or scaled view.
std::optional<Rect> drawnOnScreen(const View& v, double time) {
    if (!v.transform().isIdentity()) return std::nullopt;
    auto extent = drawnExtent(v, time);
    if (!extent) return std::nullopt;
    Rect r = *extent;
    const View* p = &v;
    while (true) {
        const PresentationValues at = p->presentationAt(time);
        // The view's own clipping was dealt with in drawnExtent(), so just the views around it cut
        // here. That has to happen before the shift, while the rectangle is still in the clipping
        // view's coordinates.
        if (p != &v && p->clipsToBounds()) r = r.intersection(Rect(p->bounds().origin, at.size));
        r = r.offsetBy(at.center.x - at.size.width / 2 - p->bounds().x(),
                       at.center.y - at.size.height / 2 - p->bounds().y());
        auto up = p->superview();
        if (!up) break;
        if (!up->transform().isIdentity()) return std::nullopt;
        p = up.get();
    }
    // `p` is now the top of the tree. Unless that is a window nothing is on screen, and an empty
    // rectangle adds nothing in unionOf().
    if (!dynamic_cast<const Window*>(p)) return Rect();
    return r;
}

}  // namespace

// Joins the places of each moving view at both times, so the area it leaves is covered as well as
// the one it enters. The result is empty when nothing moved, and nullopt when a turned or scaled
// view prevents a plain rectangle.
std::optional<Rect> Animator::movingArea(double earlier, double later) {
    Rect area;
    for (auto& a : anim().running)
        for (auto& c : a->changes) {
            auto v = c.view.lock();
            if (!v || v->presentationAt(earlier) == v->presentationAt(later)) continue;
            for (double t : {earlier, later}) {
                auto r = drawnOnScreen(*v, t);
                if (!r) return std::nullopt;
                area = unionOf(area, *r);
            }
        }
    return area;
}

bool Animator::movesAPixel(double earlier, double later, double scale) {
    // Half pixels: drawing may snap an edge (text above all) at a whole pixel
    // or at a half one, so either crossing counts as a move.
    auto pixels = [scale](const PresentationValues& p) {
        // At scale 2 the steps are a quarter point: 10.2 gives 40 and 10.3 gives 41, a move, while
        // 10.2 to 10.24 stays at 40.
        auto px = [scale](double points) { return std::lround(std::floor(points * scale * 2)); };
        return std::array<long, 5>{px(p.center.x - p.size.width / 2), px(p.center.y - p.size.height / 2),
                                   px(p.size.width), px(p.size.height), std::lround(p.alpha * 255)};
    };
    for (auto& a : anim().running)
        for (auto& c : a->changes)
            if (auto v = c.view.lock(); v && pixels(v->presentationAt(earlier)) != pixels(v->presentationAt(later)))
                return true;
    return false;
}

// Ends whole blocks, so other views changed in the same block also jump to their end values.
void View::removeAllAnimations() {
    // Collected first because finishBlock() takes entries out of `running`, which would upset a
    // loop over it.
    std::vector<std::shared_ptr<BlockAnimation>> hit;
    for (auto& a : anim().running)
        for (auto& w : a->views)
            if (w.lock().get() == this) {
                hit.push_back(a);
                break;
            }
    // Each completion hears it did not finish, on the next pass as the platform does.
    for (auto& a : hit) finishBlock(a, false, true);
    // The keys are copied since removeAnimation() erases from the map. Its onStop is called at
    // once, unlike the deferred block completions.
    auto keys = animationKeys();
    for (auto& k : keys) removeAnimation(k);
}

// Replaces an animation under the same key; the old one's onStop hears false before the new one is
// stored.
void View::addAnimation(const std::string& key, LayerAnimation a) {
    noteDisplayChange();
    removeAnimation(key);
    auto& s = anim();
    uint64_t id = s.nextId++;
    // A duration of 0.5 repeated 3 times with autoreverse lasts 0.5 × 3 × 2 = 3 seconds. A count
    // of zero or less, or an infinite one, means endless. Both are worked out before `a` is moved
    // into the map.
    double total = a.duration * (a.repeatCount > 0 ? a.repeatCount : 0) * (a.autoreverses ? 2 : 1);
    bool forever = a.repeatCount <= 0 || std::isinf(a.repeatCount);
    if (s.zero && !forever) total = 0;
    layerAnimations_[key] = std::move(a);
    layerAnimationIds_[key] = id;
    if (forever) return;
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    s.layerTimers[id] = core::RunLoop::main().schedule(total, false, [weak, key, id](core::Timer&) {
        anim().layerTimers.erase(id);
        auto v = weak.lock();
        if (!v) return;
        auto idIt = v->layerAnimationIds_.find(key);
        // The key may have been given to another animation meanwhile; the id shows whether this
        // timer's own animation is still there.
        if (idIt == v->layerAnimationIds_.end() || idIt->second != id) return;
        auto it = v->layerAnimations_.find(key);
        // Copied before the entry is erased and called last, so the callback may itself add or
        // remove animations under this key.
        auto cb = it->second.onStop;
        if (it->second.removedOnCompletion) {
            v->layerAnimations_.erase(it);
            v->layerAnimationIds_.erase(idIt);
        }
        if (cb) cb(true);
    });
}

void View::removeAnimation(const std::string& key) {
    noteDisplayChange();
    auto it = layerAnimations_.find(key);
    if (it == layerAnimations_.end()) return;
    // The callback and the id are taken before their entries go, and the callback runs once the
    // timer is stopped.
    auto cb = it->second.onStop;
    uint64_t id = layerAnimationIds_[key];
    layerAnimations_.erase(it);
    layerAnimationIds_.erase(key);
    auto& timers = anim().layerTimers;
    if (auto t = timers.find(id); t != timers.end()) {
        t->second->invalidate();
        timers.erase(t);
    }
    if (cb) cb(false);
}

// The pointer leads into the view's map and lasts until that key is removed or replaced.
const LayerAnimation* View::animationForKey(const std::string& key) const {
    auto it = layerAnimations_.find(key);
    return it == layerAnimations_.end() ? nullptr : &it->second;
}

std::vector<std::string> View::animationKeys() const {
    std::vector<std::string> out;
    for (auto& [k, v] : layerAnimations_) out.push_back(k);
    return out;
}

void Animator::setZeroDurations(bool z) { anim().zero = z; }
bool Animator::zeroDurations() { return anim().zero; }
void Animator::setAnimationsEnabled(bool e) { anim().enabled = e; }
bool Animator::animationsEnabled() { return anim().enabled; }
size_t Animator::runningCount() { return anim().running.size(); }
const std::vector<Animator::Record>& Animator::history() { return anim().history; }
void Animator::clearHistory() { anim().history.clear(); }
// Stops the timers and starts afresh, without calling completions. The zero and enabled switches
// return to their defaults too. Do not call it from inside an animation block, whose entry in
// `open` would vanish before animate() pops it.
void Animator::reset() {
    auto& s = anim();
    for (auto& a : s.running)
        if (a->timer) a->timer->invalidate();
    for (auto& [id, t] : s.layerTimers) t->invalidate();
    s = AnimState{};
}

// ---- view ----------------------------------------------------------------------

View::View(Rect frame) {
    bounds_ = Rect(0, 0, frame.width(), frame.height());
    center_ = frame.center();
}

// Recognisers are shared and may outlive the view, so they are told to let go of it.
View::~View() {
    for (auto& g : gestures_) g->detach();
}

// Worked out from bounds, centre and transform, not stored. A 100×50 view centred on (100, 100)
// and turned by a quarter has the frame (75, 50, 50, 100).
Rect View::frame() const {
    double w = bounds_.width(), h = bounds_.height();
    if (transform_.isIdentity()) return Rect(center_.x - w / 2, center_.y - h / 2, w, h);
    // The bounding box of the transformed bounds, about the centre.
    Point corners[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto c : corners) {
        Point p = transform_.apply(c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return Rect(center_.x + x0, center_.y + y0, x1 - x0, y1 - y0);
}

// Moves the centre, then leaves the size to setBounds(), which does the resizing and layout work.
// The bounds origin is kept, so scrolled content stays in place. Under a transform the size is
// ignored, because the frame is then just a bounding box.
void View::setFrame(const Rect& f) {
    noteAnimatable();
    Rect r(f.minX(), f.minY(), std::fabs(f.width()), std::fabs(f.height()));
    center_ = r.center();
    if (transform_.isIdentity()) {
        Rect b = bounds_;
        b.size = r.size;
        setBounds(b);
    }
}

void View::setBounds(const Rect& b) {
    noteAnimatable();
    Size old = bounds_.size;
    bounds_ = b;
    // A change of origin alone is a scroll and needs no new layout. On a new size, subviews are
    // resized from the old size before layout is requested.
    if (!(old == b.size)) {
        boundsSizeChanged(old);
        if (autoresizesSubviews_) resizeSubviews(old);
        setNeedsLayout();
    }
}

void View::setCenter(Point c) {
    noteAnimatable();
    center_ = c;
}

// Neither the transform nor the background colour is among the blended values, so inside an
// animation block they switch at once.
void View::setTransform(const AffineTransform& t) {
    noteAnimatable();
    transform_ = t;
}

void View::setAlpha(double a) {
    noteAnimatable();
    alpha_ = std::clamp(a, 0.0, 1.0);
}

void View::setBackgroundColor(const Color& c) {
    noteAnimatable();
    background_ = c;
}

// The nearest view up the tree with a tint of its own decides. The result refers to that view's
// value, so copy it if it has to last.
const Color& View::tintColor() const {
    static const Color systemTint = Color::rgba(0, 122 / 255.0, 1);
    for (const View* v = this; v; v = v->superview().get())
        if (v->tint_) return *v->tint_;
    return systemTint;
}

namespace {
// Shares the size change among the flexible parts in proportion to their
// current size, or evenly when they are all zero.
void distribute(double delta, bool flexA, double& a, bool flexB, double& b, bool flexC, double& c) {
    int n = int(flexA) + int(flexB) + int(flexC);
    if (n == 0) return;
    // With delta 30, a flexible left margin of 10 and a flexible width of 20, the sum is 30 and
    // they grow by 10 and 20.
    double sum = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
    auto share = [&](bool f, double v) { return !f ? 0.0 : (sum > 0 ? delta * v / sum : delta / n); };
    double da = share(flexA, a), db = share(flexB, b), dc = share(flexC, c);
    a += da;
    b += db;
    c += dc;
}
}  // namespace

// Runs after bounds_ has changed, so the right and bottom margins are measured against the old
// size passed in. If the width goes from 100 to 140, a subview at x 20 and 60 wide with just a
// flexible width becomes 100 wide.
void View::resizeSubviews(Size old) {
    Size now = bounds_.size;
    double dw = now.width - old.width, dh = now.height - old.height;
    for (auto& sv : subviews_) {
        unsigned m = sv->autoresizing_;
        if (m == AutoresizingNone) continue;
        Rect f = sv->frame();
        double left = f.x(), width = f.width(), right = old.width - f.maxX();
        double top = f.y(), height = f.height(), bottom = old.height - f.maxY();
        if (dw != 0)
            distribute(dw, m & FlexibleLeftMargin, left, m & FlexibleWidth, width, m & FlexibleRightMargin, right);
        if (dh != 0)
            distribute(dh, m & FlexibleTopMargin, top, m & FlexibleHeight, height, m & FlexibleBottomMargin, bottom);
        sv->setFrame(Rect(left, top, width, height));
    }
}

// Searches this view first, then depth first from back to front; with duplicate tags the first one
// met wins.
std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return shared();
    for (auto& sv : subviews_)
        if (auto v = sv->viewWithTag(tag)) return v;
    return nullptr;
}

// Asks up the tree; a plain view without a superview answers nullptr.
std::shared_ptr<Window> View::window() const {
    auto s = superview();
    return s ? s->window() : nullptr;
}

// The "will" hook runs on the way down and the "did" hook on the way back up, so subviews finish
// before their parent. The list is copied because a hook may change it.
void View::notifyWindowChange(Window* oldWindow, Window* newWindow) {
    if (oldWindow == newWindow) return;
    willMoveToWindow(newWindow);
    for (auto& sv : std::vector<ViewPtr>(subviews_)) sv->notifyWindowChange(oldWindow, newWindow);
    didMoveToWindow();
}

// Finishes an insertion: `v` must already be in subviews_ when this is called.
void View::attach(const std::shared_ptr<View>& v) {
    noteDisplayChange();
    // detachQuietly() leaves superview_ as it was, so the old window can still be found here,
    // before the link is changed below.
    auto oldWindow = v->window();
    auto newWindow = window();
    v->willMoveToSuperview(this);
    v->superview_ = shared();
    if (oldWindow != newWindow) v->notifyWindowChange(oldWindow.get(), newWindow.get());
    v->didMoveToSuperview();
    didAddSubview(v.get());
    setNeedsLayout();
}

namespace {
// Takes `v` off its superview without the hooks, when it moves within or between parents.
std::shared_ptr<Window> detachQuietly(const std::shared_ptr<View>& v, View* keepParent) {
    auto sup = v->superview();
    if (!sup) return nullptr;
    auto w = v->window();
    if (sup.get() != keepParent) sup->willRemoveSubview(v.get());
    // subviews() gives read access, so this free function needs the cast to edit the list.
    auto& list = const_cast<std::vector<ViewPtr>&>(sup->subviews());
    list.erase(std::remove(list.begin(), list.end(), v), list.end());
    return w;
}
}  // namespace

void View::addSubview(const std::shared_ptr<View>& v) { insertSubview(v, subviews_.size()); }

// Null and the view itself are ignored, and an index past the end means on top.
void View::insertSubview(const std::shared_ptr<View>& v, size_t index) {
    if (!v || v.get() == this) return;
    // A subview of ours only changes place: it cannot be our ancestor, and its window stays.
    bool sameParent = v->superview_.lock().get() == this;
    if (sameParent) {
        subviews_.erase(std::remove(subviews_.begin(), subviews_.end(), v), subviews_.end());
        // Clamped after the removal, when the list is one shorter; the index counts places without
        // `v`.
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<long>(index), v);
        noteDisplayChange();
        return;
    }
    // Taking in a view that contains this one would close the tree into a loop.
    if (isDescendantOf(v.get())) return;
    detachQuietly(v, this);
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<long>(index), v);
    attach(v);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling) {
    if (v == sibling) return;
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // With an unknown sibling the view simply goes on top.
    if (it == subviews_.end()) return addSubview(v);
    size_t idx = static_cast<size_t>(it - subviews_.begin());
    auto cur = std::find(subviews_.begin(), subviews_.end(), v);
    // insertSubview() removes `v` first, which moves later places down by one. In [A, B, C],
    // putting A below C turns index 2 into 1 and gives [B, A, C].
    if (cur != subviews_.end() && static_cast<size_t>(cur - subviews_.begin()) < idx) --idx;
    insertSubview(v, idx);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling) {
    if (v == sibling) return;
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) return addSubview(v);
    size_t idx = static_cast<size_t>(it - subviews_.begin()) + 1;
    auto cur = std::find(subviews_.begin(), subviews_.end(), v);
    // The same correction as below a sibling: in [A, B, C], A above C turns index 3 into 2 and
    // gives [B, C, A].
    if (cur != subviews_.end() && static_cast<size_t>(cur - subviews_.begin()) < idx) --idx;
    insertSubview(v, idx);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& v) {
    noteDisplayChange();
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& v) {
    noteDisplayChange();
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

// If either index is out of range, the order stays as it is.
void View::exchangeSubviews(size_t a, size_t b) {
    noteDisplayChange();
    if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

void View::removeFromSuperview() {
    noteDisplayChange();
    auto sup = superview();
    if (!sup) return;
    // The superview's list may hold the last reference, so this one keeps the view alive to the
    // end of the method.
    auto self = shared();
    auto oldWindow = window();
    willMoveToSuperview(nullptr);
    sup->willRemoveSubview(this);
    auto& list = sup->subviews_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superview_.reset();
    if (oldWindow) notifyWindowChange(oldWindow.get(), nullptr);
    // A first responder leaving the window gives up its role.
    if (oldWindow) {
        auto fr = Application::shared().firstResponder();
        if (auto frv = std::dynamic_pointer_cast<View>(fr); frv && (frv == self || frv->isDescendantOf(this)))
            frv->resignFirstResponder();
    }
    didMoveToSuperview();
}

// A view counts as its own descendant; nothing descends from null.
bool View::isDescendantOf(const View* other) const {
    for (const View* v = this; v;) {
        if (v == other) return true;
        auto s = v->superview_.lock();
        v = s.get();
    }
    return false;
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    // Stops at the first ancestor already marked, on the rule that those above it are marked too.
    for (auto p = superview_.lock(); p && !p->subtreeNeedsLayout_; p = p->superview_.lock())
        p->subtreeNeedsLayout_ = true;
    noteDisplayChange();
    Application::shared().scheduleLayout();
}

void View::layoutIfNeeded() {
    bool laidOut = needsLayout_;
    if (needsLayout_) {
        // Cleared before the layout runs, so a request made during layoutSubviews() stands for the
        // next pass.
        needsLayout_ = false;
        auto vc = controller_.lock();
        if (vc) vc->viewWillLayoutSubviews();
        layoutSubviews();
        if (vc) vc->viewDidLayoutSubviews();
    }
    // Subviews attached since the last pass may still carry their initial mark, which
    // reached only this view; after our own layout they are all looked at.
    if (!laidOut && !subtreeNeedsLayout_) return;
    subtreeNeedsLayout_ = false;
    // Works on a copy, as a subview's layout may add or remove views here.
    for (auto& sv : std::vector<ViewPtr>(subviews_)) sv->layoutIfNeeded();
}

// Keeps the top left corner of the frame and changes the size.
void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame(Rect(f.x(), f.y(), s.width, s.height));
}

// ---- coordinates ---------------------------------------------------------------------

namespace {
// This view's point in its superview's coordinates.
Point toSuper(const View& v, Point p) {
    Rect b = v.bounds();
    // Transforms act about the view's middle, so the point is first taken relative to it. For a
    // 100×100 view centred on (50, 50) with bounds y 30, the point (10, 40) becomes (-40, -40) and
    // ends at (10, 10).
    Point local{p.x - b.x() - b.width() / 2, p.y - b.y() - b.height() / 2};
    Point t = v.transform().apply(local);
    return {v.center().x + t.x, v.center().y + t.y};
}
// Undoes toSuper() in reverse order: centre, transform, then bounds.
Point fromSuper(const View& v, Point p) {
    Rect b = v.bounds();
    Point local{p.x - v.center().x, p.y - v.center().y};
    Point t = v.transform().inverted().apply(local);
    return {t.x + b.x() + b.width() / 2, t.y + b.y() + b.height() / 2};
}
}  // namespace

// Returns early when the target is met on the way up. A null target asks for the root's
// coordinates.
Point View::convertPointToView(Point p, const View* target) const {
    // Up to the root (a window or a detached top view), then down to the target.
    const View* v = this;
    while (true) {
        if (v == target) return p;
        auto s = v->superview();
        if (!s) break;
        p = toSuper(*v, p);
        v = s.get();
    }
    if (!target) return p;
    // `v` is the root here, so the two conversion methods do not call each other endlessly: the
    // root hands its point straight back.
    return target->convertPointFromView(p, v);
}

Point View::convertPointFromView(Point p, const View* source) const {
    Point rootPoint = source ? source->convertPointToView(p, nullptr) : p;
    // Runs from this view to its root and has at least one entry, so leaving out the root below is
    // in range. For a top view the point comes back unchanged.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview().get()) chain.push_back(v);
    // chain.back() is our root; apply each step down.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) rootPoint = fromSuper(**it, rootPoint);
    return rootPoint;
}

// Two opposite corners are enough while the transforms between the views move, scale, flip or turn
// by quarters; taking minimum and absolute difference puts the corners back in order.
Rect View::convertRectToView(const Rect& r, const View* target) const {
    Point a = convertPointToView(r.origin, target);
    Point b = convertPointToView({r.maxX(), r.maxY()}, target);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

Rect View::convertRectFromView(const Rect& r, const View* source) const {
    Point a = convertPointFromView(r.origin, source);
    Point b = convertPointFromView({r.maxX(), r.maxY()}, source);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// ---- hit testing and responders ---------------------------------------------------------

bool View::pointInside(Point p, const Event*) const { return bounds_.contains(p); }

// `p` is in this view's own coordinates. Subviews are asked after pointInside(), so by default a
// part of them that sticks out of the bounds gets no touches.
std::shared_ptr<View> View::hitTest(Point p, const Event* e) {
    if (hidden_ || !userInteraction_ || alpha_ < 0.01) return nullptr;
    if (!pointInside(p, e)) return nullptr;
    // The last subview lies in front, so walking backwards gives it the first say.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& sv = *it;
        if (auto hit = sv->hitTest(fromSuper(*sv, p), e)) return hit;
    }
    return shared();
}

std::shared_ptr<Responder> View::nextResponder() const {
    // A controller's root view passes events to its controller before the superview.
    // isViewLoaded() is checked first, so view() is not asked for before it exists.
    if (auto vc = controller_.lock(); vc && vc->isViewLoaded() && vc->view().get() == this) return vc;
    return superview();
}

// Follows the responder chain, so the nearest controller above is found.
std::shared_ptr<ViewController> View::owningController() const {
    for (auto r = nextResponder(); r; r = r->nextResponder())
        if (auto vc = std::dynamic_pointer_cast<ViewController>(r)) return vc;
    return nullptr;
}

// A recogniser belongs to one view at a time and leaves its old one first. Adding it again to the
// same view moves it to the end of the list.
void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    if (!g) return;
    if (auto old = g->view()) old->removeGestureRecognizer(g);
    gestures_.push_back(g);
    g->attach(shared());
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    auto it = std::find(gestures_.begin(), gestures_.end(), g);
    // A recogniser that is not in this view's list is left attached wherever it is.
    if (it == gestures_.end()) return;
    g->detach();
    gestures_.erase(it);
}

}  // namespace ui
