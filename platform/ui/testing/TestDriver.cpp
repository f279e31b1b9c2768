/*
 * Simulates touches, typing and rotation against the view tree, and finds and prints views for
 * tests. Searches gather matches with collect and reverse them, so the frontmost match is the one
 * returned. A gesture is touchDown, then touchMove calls, then touchUp or touchCancel; active_ and
 * activeWindow_ carry its touches and target window between those calls and are emptied at its
 * end. The larger gestures are built from these steps, with advance running the main loop between
 * moves so that timestamps and timers see the intervals. Lifting, cancelling, keyboard input and
 * rotation finish with settle, so the caller looks at the screen after pending work has run.
 */
#include "platform/ui/testing/TestDriver.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/core/RunLoop.h"
#include "platform/ui/Renderer.h"

namespace ui {

namespace {
// Walks depth first, adding a parent before its children. A hidden or fully faded view ends the
// walk for its whole subtree, since nothing below it can be seen.
void collect(const std::shared_ptr<View>& v, const std::function<bool(const View&)>& pred,
             std::vector<std::shared_ptr<View>>& out, bool stopAtMatch) {
    if (v->isHidden() || v->alpha() <= 0.001) return;
    if (pred(*v)) {
        out.push_back(v);
        // A button's title label says the same as the button: the button is what is meant.
        if (stopAtMatch) return;
    }
    for (auto& s : v->subviews()) collect(s, pred, out, stopAtMatch);
}

double loopNow() { return core::RunLoop::main().now(); }
}  // namespace

// A window given to the constructor wins even when it is not the key window; otherwise a key
// window that is not visible gives way to the front one.
std::shared_ptr<Window> TestDriver::window() const {
    if (fixed_) return fixed_;
    auto& app = Application::shared();
    if (auto k = app.keyWindow(); k && k->isVisibleWindow()) return k;
    return app.frontWindow();
}

bool TestDriver::isVisible(const View& v) {
    const View* cur = &v;
    while (cur) {
        if (cur->isHidden() || cur->alpha() <= 0.001) return false;
        auto s = cur->superview();
        if (!s) break;
        cur = s.get();
    }
    // The walk ends at the topmost ancestor. A tree that is not attached to a window ends at a
    // plain view, so the cast gives null and the view counts as not visible.
    auto w = dynamic_cast<const Window*>(cur);
    return w && w->isVisibleWindow();
}

std::vector<std::shared_ptr<View>> TestDriver::findAll(const std::function<bool(const View&)>& pred) const {
    return findAll(pred, false);
}

std::vector<std::shared_ptr<View>> TestDriver::findAll(const std::function<bool(const View&)>& pred,
                                                       bool stopAtMatch) const {
    std::vector<std::shared_ptr<View>> out;
    std::vector<std::shared_ptr<Window>> ws;
    if (fixed_) ws.push_back(fixed_);
    else ws = Application::shared().windows();
    // Front first: windows from the top level down, views in reverse drawing order.
    for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
        std::vector<std::shared_ptr<View>> inWindow;
        collect(*it, pred, inWindow, stopAtMatch);
        // Reversing each window's list separately keeps the window order. A root holding A (with
        // child A1) and B is collected as root, A, A1, B and comes out as B, A1, A, root, so
        // children precede their parent.
        out.insert(out.end(), inWindow.rbegin(), inWindow.rend());
    }
    return out;
}

std::shared_ptr<View> TestDriver::find(int tag) const {
    auto all = findAll([tag](const View& v) { return v.tag() == tag; });
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> TestDriver::findText(const std::string& text) const {
    // Empty text matches nothing; otherwise each view without a label would match. Stopping at a
    // match returns the outer view when a child carries the same text.
    auto all = findAll([&](const View& v) { return !text.empty() && v.accessibilityText() == text; }, true);
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> TestDriver::findClass(const std::string& name) const {
    auto all = findAll([&](const View& v) { return v.className() == name; });
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> TestDriver::findIdentifier(const std::string& id) const {
    auto all = findAll([&](const View& v) { return v.identifier() == id; });
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> TestDriver::findPath(const std::string& path) const {
    std::shared_ptr<View> v = window();
    std::stringstream ss(path);
    std::string part;
    while (v && std::getline(ss, part, '/')) {
        // Empty parts are skipped, so "/2//0" means the same as "2/0", and an empty path gives the
        // window itself.
        if (part.empty()) continue;
        char* end = nullptr;
        long i = std::strtol(part.c_str(), &end, 10);
        // Rejects a part with trailing characters, such as "1a", as well as a negative index or
        // one past the last subview.
        if (*end != '\0' || i < 0 || static_cast<size_t>(i) >= v->subviews().size()) return nullptr;
        v = v->subviews()[static_cast<size_t>(i)];
    }
    return v;
}

Point TestDriver::centerInWindow(const View& v) {
    Rect b = v.bounds();
    return v.convertPointToView(b.center(), nullptr);
}

Event TestDriver::makeEvent() const {
    Event e;
    e.timestamp = loopNow();
    e.allTouches = active_;
    return e;
}

// Gives all active touches the same phase and sends them together. The same Touch objects serve
// the whole gesture, so receivers can follow a finger by identity. Does nothing when touchDown
// found no window.
void TestDriver::send(TouchPhase phase) {
    if (!activeWindow_) return;
    for (auto& t : active_) {
        t->phase = phase;
        t->timestamp = loopNow();
    }
    activeWindow_->sendTouches(active_, makeEvent());
}

void TestDriver::touchDown(const std::vector<Point>& pts) {
    // Layout comes first so that hit testing sees current frames. The window is then kept for the
    // whole gesture, even if another becomes key before the finger lifts.
    Application::shared().layoutAll();
    activeWindow_ = window();
    active_.clear();
    if (!activeWindow_) return;
    Point first = pts.empty() ? Point{} : pts.front();
    double t = loopNow();
    // A touch continues a multiple tap when it starts less than 0.35 s after the last lift and
    // less than 20 points from it. Lifting at 1.0 s and touching again at 1.2 s on the same spot
    // gives tapCount 2; at 1.4 s the count restarts at 1.
    bool repeat = t - lastTapTime_ < 0.35 && std::hypot(first.x - lastTapPoint_.x, first.y - lastTapPoint_.y) < 20;
    tapCount_ = repeat ? tapCount_ + 1 : 1;
    for (auto& p : pts) {
        auto touch = std::make_shared<Touch>();
        touch->locationInWindow = touch->previousLocationInWindow = p;
        touch->tapCount = tapCount_;
        active_.push_back(touch);
    }
    send(TouchPhase::Began);
}

void TestDriver::touchMove(const std::vector<Point>& pts) {
    // Spare points are ignored. Touches without a new point stay where they are but are still sent
    // as Moved.
    for (size_t i = 0; i < active_.size() && i < pts.size(); ++i) {
        active_[i]->previousLocationInWindow = active_[i]->locationInWindow;
        active_[i]->locationInWindow = pts[i];
    }
    send(TouchPhase::Moved);
}

void TestDriver::touchUp() {
    if (!active_.empty()) {
        // Recorded before sending and settling, because touchDown measures the next tap's gap from
        // the moment of this lift.
        lastTapPoint_ = active_.front()->locationInWindow;
        lastTapTime_ = loopNow();
    }
    send(TouchPhase::Ended);
    active_.clear();
    activeWindow_.reset();
    settle();
}

// Leaves lastTapTime_ and lastTapPoint_ alone, so a cancelled touch is not the lift that a later
// tap is measured against.
void TestDriver::touchCancel() {
    send(TouchPhase::Cancelled);
    active_.clear();
    activeWindow_.reset();
    settle();
}

void TestDriver::tapAt(Point p, int taps, int fingers) {
    std::vector<Point> pts;
    // The first finger lands on p and the others follow to its right, 20 points apart: x = 100
    // with three fingers gives 100, 120 and 140.
    for (int f = 0; f < fingers; ++f) pts.push_back({p.x + f * 20.0, p.y});
    for (int i = 0; i < taps; ++i) {
        touchDown(pts);
        touchUp();
    }
}

bool TestDriver::tap(const std::shared_ptr<View>& v, int taps, int fingers) {
    if (!v) return false;
    Application::shared().layoutAll();
    auto w = window();
    if (!w || !isVisible(*v) || v->window() != w) return false;
    Point p = centerInWindow(*v);
    auto hit = w->hitTest(w->convertPointFromView(p, nullptr), nullptr);
    // Accepts a hit on the view, on something inside it, or on an ancestor, as when a label leaves
    // the touch to the button around it. A hit on an unrelated view means this one is covered.
    if (!hit || !(hit == v || hit->isDescendantOf(v.get()) || v->isDescendantOf(hit.get()))) return false;
    tapAt(p, taps, fingers);
    return true;
}

void TestDriver::drag(const std::shared_ptr<View>& v, Point d, double duration, int steps) {
    if (!v) return;
    Point start = centerInWindow(*v);
    steps = std::max(1, steps);
    touchDown({start});
    for (int i = 1; i <= steps; ++i) {
        // Time passes before each move, so each carries a later timestamp. With the defaults and
        // d.x = 100, the finger moves 10 points every 0.05 s.
        advance(duration / steps);
        double f = static_cast<double>(i) / steps;
        touchMove({{start.x + d.x * f, start.y + d.y * f}});
    }
    // Resting before lifting: the content stays where it was put.
    advance(0.15);
    // Repeats the final point, so the last move has equal previous and current locations and shows
    // no speed.
    touchMove({{start.x + d.x, start.y + d.y}});
    touchUp();
}

// Like drag but without the rest, so the last move before the lift still has speed: d.x = 100 over
// 0.1 s is 1000 points a second.
void TestDriver::fling(const std::shared_ptr<View>& v, Point d, double duration, int steps) {
    if (!v) return;
    Point start = centerInWindow(*v);
    steps = std::max(1, steps);
    touchDown({start});
    for (int i = 1; i <= steps; ++i) {
        advance(duration / steps);
        double f = static_cast<double>(i) / steps;
        touchMove({{start.x + d.x * f, start.y + d.y * f}});
    }
    touchUp();
}

void TestDriver::swipe(const std::shared_ptr<View>& v, unsigned direction, int fingers) {
    if (!v) return;
    Point c = centerInWindow(*v);
    Point d{0, 0};
    if (direction & SwipeRight) d.x = 100;
    if (direction & SwipeLeft) d.x = -100;
    if (direction & SwipeDown) d.y = 100;
    if (direction & SwipeUp) d.y = -100;
    std::vector<Point> start;
    for (int f = 0; f < fingers; ++f)
        start.push_back({c.x - d.x / 2 + (d.x == 0 ? f * 20.0 : 0), c.y - d.y / 2 + (d.y == 0 ? f * 20.0 : 0)});
    touchDown(start);
    for (int i = 1; i <= 5; ++i) {
        advance(0.02);
        std::vector<Point> pts;
        for (auto& s : start) pts.push_back({s.x + d.x * i / 5, s.y + d.y * i / 5});
        touchMove(pts);
    }
    touchUp();
}

void TestDriver::longPress(const std::shared_ptr<View>& v, double seconds) {
    if (!v) return;
    touchDown({centerInWindow(*v)});
    advance(seconds);
    touchUp();
}

bool TestDriver::type(const std::string& text) {
    auto fr = Application::shared().firstResponder();
    if (!fr || !fr->isTextInput()) return false;
    // One character (code point) at a time, as a keyboard sends them.
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence: 0xE2 >> 4 is 14, so three bytes. A
        // stray continuation byte counts as one, and the next line keeps a cut-off sequence within
        // the string.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        len = std::min(len, text.size() - i);
        // Looked up again for each character, because inserting one may move the focus. Typing
        // stops once no text input has it, and the result is still true.
        auto cur = Application::shared().firstResponder();
        if (!cur || !cur->isTextInput()) break;
        cur->insertText(text.substr(i, len));
        i += len;
    }
    settle();
    return true;
}

bool TestDriver::pressReturn() {
    auto fr = Application::shared().firstResponder();
    if (!fr || !fr->isTextInput()) return false;
    fr->pressReturn();
    settle();
    return true;
}

bool TestDriver::deleteBackward(int times) {
    auto fr = Application::shared().firstResponder();
    if (!fr || !fr->isTextInput()) return false;
    for (int i = 0; i < times; ++i) fr->deleteBackward();
    settle();
    return true;
}

void TestDriver::rotate(Orientation o) {
    Application::shared().setOrientation(o);
    settle();
}

void TestDriver::advance(double seconds) { core::RunLoop::main().runFor(seconds); }

void TestDriver::settle() { core::RunLoop::main().runUntilIdle(); }

namespace {
// Unlike the finders, this also descends into hidden and transparent views and marks them, so a
// dump can show why a search found nothing.
void dumpInto(const View& v, int depth, std::string& out) {
    Rect f = v.frame();
    char geo[128];
    std::snprintf(geo, sizeof geo, " frame=(%g,%g,%g,%g)", f.x(), f.y(), f.width(), f.height());
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += v.className();
    out += geo;
    if (v.tag() != 0) out += " tag=" + std::to_string(v.tag());
    if (!v.identifier().empty()) out += " id=" + v.identifier();
    if (v.isHidden()) out += " hidden";
    if (v.alpha() < 1) {
        char a[32];
        std::snprintf(a, sizeof a, " alpha=%g", v.alpha());
        out += a;
    }
    std::string d = v.describe();
    if (!d.empty()) out += " " + d;
    out += "\n";
    for (auto& s : v.subviews()) dumpInto(*s, depth + 1, out);
}
}  // namespace

std::string TestDriver::dump(const View& root) {
    std::string out;
    dumpInto(root, 0, out);
    return out;
}

std::string TestDriver::dump() const {
    auto w = window();
    return w ? dump(*w) : std::string();
}

// Writes the whole screen; a window given to the constructor does not narrow the picture.
bool TestDriver::writePng(const std::string& path, double scale) const { return Renderer::writeScreenPng(path, scale); }

}  // namespace ui
