#pragma once
// The one presenter walk: the controller an alert, a dialog or a sheet raised
// from anywhere (a background push included) is presented on.
//
// The window: the key window when it qualifies, else the first visible window
// that does; an alert, status-bar or other window above the normal level never
// does. In it, the controller of the first subview (the backmost) that has
// one, skipping the side reveal container (it only holds the screens); if the
// reveal container is all there is, its controller; else the window's root
// controller. Nothing when no window qualifies. The four walks the screens
// name (getCurrentRootViewController) are this one.
#include <memory>

#include "platform/ui/ViewController.h"

class ZVPresenter {
public:
    // Which windows qualify. The coordinator and the play-right prompt
    // handler answer pushes that arrive in the background: only the
    // application's own window (a ZVUIWindow) may take them. The dialog
    // presenter and the remote screen are raised from a screen on display and
    // take any window at the normal level.
    enum class Windows { Application, AnyNormal };

    static std::shared_ptr<ui::ViewController> currentRootViewController(Windows windows);
};
