#pragma once
// Windows, the application object (windows, key window, first responder,
// orientation, status bar) and the on-screen keyboard.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class ViewController;

constexpr double kWindowLevelNormal = 0;
constexpr double kWindowLevelStatusBar = 1000;
constexpr double kWindowLevelAlert = 2000;

enum class Orientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
enum OrientationMask : unsigned {
    MaskPortrait = 1 << 1,
    MaskPortraitUpsideDown = 1 << 2,
    MaskLandscapeRight = 1 << 3,
    MaskLandscapeLeft = 1 << 4,
    MaskLandscape = MaskLandscapeLeft | MaskLandscapeRight,
    MaskAllButUpsideDown = MaskPortrait | MaskLandscape,
    MaskAll = MaskPortrait | MaskPortraitUpsideDown | MaskLandscape,
};
unsigned maskFor(Orientation o);
bool isLandscape(Orientation o);

// Notification names posted on the default centre.
extern const char* const kWindowDidBecomeKeyNotification;
extern const char* const kWindowDidResignKeyNotification;
extern const char* const kKeyboardWillShowNotification;
extern const char* const kKeyboardDidShowNotification;
extern const char* const kKeyboardWillHideNotification;
extern const char* const kKeyboardDidHideNotification;
extern const char* const kKeyboardFrameBeginKey;         // Rect
extern const char* const kKeyboardFrameEndKey;           // Rect
extern const char* const kKeyboardAnimationDurationKey;  // double
extern const char* const kKeyboardAnimationCurveKey;     // int
extern const char* const kOrientationDidChangeNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kStatusBarOrientationDidChangeNotification;

class Window : public View {
public:
    using View::View;
    void init() override;
    std::string className() const override { return "Window"; }

    double windowLevel() const { return level_; }
    void setWindowLevel(double l);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(const std::shared_ptr<ViewController>& vc);

    std::shared_ptr<Window> window() const override;
    std::shared_ptr<Responder> nextResponder() const override { return nullptr; }

    // Delivers one touch event (the application's routing: hit test,
    // gesture recognisers, then the views).
    void sendTouches(const TouchSet& touches, const Event& event);

    // Window visibility as the application sees it.
    bool isVisibleWindow() const { return !isHidden() && registered_; }
    // Hiding a window takes it off the application's list (and the key role).
    void setHidden(bool hidden) override;

private:
    friend class Application;
    double level_ = kWindowLevelNormal;
    bool registered_ = false;
    std::shared_ptr<ViewController> root_;
};

class Application : public Responder {
public:
    static Application& shared();
    // Forgets windows, key window, first responder, keyboard and state; for tests.
    static void reset();

    std::shared_ptr<Window> keyWindow() const { return key_.lock(); }

    // Life cycle, driven by tests and the app's start-up; each step posts its notification.
    enum class State { Active, Inactive, Background };
    State applicationState() const { return state_; }
    void resignActive();     // Active → Inactive
    void enterBackground();  // → Background (resigning first when active)
    void enterForeground();  // Background → Inactive
    void becomeActive();     // → Active (coming to the foreground first when in the background)
    // Visible windows ordered by level, then by when they became visible (front last).
    std::vector<std::shared_ptr<Window>> windows() const;
    // The frontmost visible window, whatever its level.
    std::shared_ptr<Window> frontWindow() const;

    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }

    // Screen in points for the current orientation.
    Rect screenBounds() const;
    Orientation statusBarOrientation() const { return orientation_; }
    // Rotates the device: windows take the new size when the key window's
    // root controller supports it; notifications follow.
    void setOrientation(Orientation o);
    // Turns the interface without asking the controllers (a full-screen
    // presentation or its dismissal does, for what it supports).
    void turnInterfaceTo(Orientation o);
    // The orientation a controller supporting `mask` turns to: the current
    // one when supported, else portrait, landscape right, landscape left,
    // upside down, the first in the mask.
    Orientation orientationFitting(unsigned mask) const;
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool h, bool animated = false);
    int statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(int s, bool animated = false);
    double statusBarHeight() const { return statusBarHidden_ ? 0 : 20; }

    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() {
        if (ignoring_ > 0) --ignoring_;
    }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }

    // URLs handed to the system (recorded; schemes in the allow list can be opened).
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    void setOpenableSchemes(std::vector<std::string> schemes) { openableSchemes_ = std::move(schemes); }
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // Lays out every visible window now (the driver and renderer call it).
    void layoutAll();

    // Internal: used by windows and responders.
    void registerWindow(const std::shared_ptr<Window>& w);
    void unregisterWindow(Window* w);
    void makeKey(const std::shared_ptr<Window>& w);
    void setFirstResponder(const std::shared_ptr<Responder>& r);
    // True while the old first responder resigns because another takes over
    // (text inputs keep the keyboard up then).
    bool isTransferringFirstResponder() const { return transferring_; }
    void setTransferringFirstResponder(bool t) { transferring_ = t; }
    void scheduleLayout();

private:
    Application() = default;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> key_;
    std::weak_ptr<Responder> firstResponder_;
    Orientation orientation_ = Orientation::Portrait;
    State state_ = State::Active;
    bool statusBarHidden_ = false;
    int statusBarStyle_ = 0;
    int ignoring_ = 0;
    bool idleTimerDisabled_ = false;
    bool networkActivity_ = false;
    long badge_ = 0;
    std::shared_ptr<bool> layoutScheduled_ = std::make_shared<bool>(false);
    bool transferring_ = false;
    std::vector<std::string> openableSchemes_{"http", "https", "tel", "sms", "mailto"};
    std::vector<std::string> opened_;
};

// The software keyboard: a fixed 216-point panel along the bottom of the
// screen. A desktop window types on the computer's keyboard and has none on
// the screen: there the panel is no height, so nothing makes room for it.
class Keyboard {
public:
    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;
    static Keyboard& shared();
    bool isVisible() const { return visible_; }
    // Whether the keyboard covers part of the screen when shown (the phone's), or none of it.
    bool isOnScreen() const { return onScreen_; }
    void setOnScreen(bool on) { onScreen_ = on; }
    // How much of the screen's bottom the keyboard covers when shown.
    double height() const { return onScreen_ ? kHeight : 0; }
    Rect frame() const;  // where it is (or would be) on screen
    // Posts will-show now and did-show after the slide.
    void show();
    void hide();
    void reset();

private:
    bool visible_ = false;
    bool onScreen_ = true;
    uint64_t generation_ = 0;
};

}  // namespace ui
