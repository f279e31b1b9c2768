#pragma once
// Drives the screens as a person would: taps, typing, drags and flings,
// swipes, long presses and rotation, all through the real touch routing and on
// the main loop's (virtual) clock. Also finds views, dumps trees and writes PNGs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Gesture.h"
#include "platform/ui/Window.h"

namespace ui {

class TestDriver {
public:
    // Acts on the key window (or the frontmost visible one).
    TestDriver() = default;
    explicit TestDriver(std::shared_ptr<Window> window) : fixed_(std::move(window)) {}

    std::shared_ptr<Window> window() const;

    // ---- finding --------------------------------------------------------------
    // Visible views only, frontmost first (the last drawn wins).
    std::shared_ptr<View> find(int tag) const;
    std::shared_ptr<View> findText(const std::string& text) const;
    std::shared_ptr<View> findClass(const std::string& className) const;
    std::shared_ptr<View> findIdentifier(const std::string& id) const;
    // "2/0/1": subview indices from the window down.
    std::shared_ptr<View> findPath(const std::string& path) const;
    std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& pred) const;
    // Whether the view and all its ancestors are shown, in a visible window.
    static bool isVisible(const View& v);

    // ---- touching -------------------------------------------------------------------
    // Taps the view's centre; false when the touch would land elsewhere (covered or hidden).
    bool tap(const std::shared_ptr<View>& v, int taps = 1, int fingers = 1);
    bool tapTag(int tag) { return tap(find(tag)); }
    bool tapText(const std::string& text) { return tap(findText(text)); }
    bool tapPath(const std::string& path) { return tap(findPath(path)); }
    void tapAt(Point windowPoint, int taps = 1, int fingers = 1);

    // Raw touch sequences, for custom controls and unusual gestures.
    void touchDown(const std::vector<Point>& windowPoints);
    void touchMove(const std::vector<Point>& windowPoints);
    void touchUp();
    void touchCancel();

    // A drag from the view's centre by `translation` (window points) over
    // `duration` seconds of virtual time in `steps` moves, resting a moment
    // before lifting so no fling follows.
    void drag(const std::shared_ptr<View>& v, Point translation, double duration = 0.5, int steps = 10);
    // A quick throw: the finger lifts while still moving.
    void fling(const std::shared_ptr<View>& v, Point translation, double duration = 0.1, int steps = 5);
    void swipe(const std::shared_ptr<View>& v, unsigned direction, int fingers = 1);
    void longPress(const std::shared_ptr<View>& v, double seconds = 0.6);

    // ---- keyboard ---------------------------------------------------------------------
    // Types into the first responder one character at a time; false when none takes text.
    bool type(const std::string& text);
    bool pressReturn();
    bool deleteBackward(int times = 1);

    void rotate(Orientation o);

    // ---- time ---------------------------------------------------------------------------
    void advance(double seconds);
    void settle();

    // ---- looking ----------------------------------------------------------------------------
    // One line a view: class, frame, tag, flags and what it shows, indented by depth.
    static std::string dump(const View& root);
    std::string dump() const;
    bool writePng(const std::string& path, double scale = 2) const;
    static Point centerInWindow(const View& v);

private:
    std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& pred, bool stopAtMatch) const;
    Event makeEvent() const;
    void send(TouchPhase phase);
    std::shared_ptr<Window> fixed_;
    std::vector<TouchPtr> active_;
    std::shared_ptr<Window> activeWindow_;
    Point lastTapPoint_{-1000, -1000};
    double lastTapTime_ = -1000;
    int tapCount_ = 0;
};

}  // namespace ui
