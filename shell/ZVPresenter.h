#pragma once
// The one presenter walk: the controller an alert, a dialog or a sheet raised
// from anywhere (a background push included) is presented on.
//
// The window is the application's own window (a ZVUIWindow at the normal
// level): the key window when it is that, else the first such visible window;
// an alert, status-bar or other foreign window is skipped. In it, the
// controller of the first subview (the backmost) that has one, skipping the
// side reveal container (it only holds the screens); if the reveal container
// is all there is, its controller; else the window's root controller. Nothing
// when the application has no window of its own. The four walks the screens
// name (getCurrentRootViewController) are this one.
#include <memory>

#include "platform/ui/ViewController.h"

class ZVPresenter {
public:
    static std::shared_ptr<ui::ViewController> currentRootViewController();
};
