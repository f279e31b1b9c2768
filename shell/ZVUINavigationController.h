#pragma once
// The navigation controller of every tab and of modally presented screens:
// portrait only, whatever the screen on top would allow. Its bar is opaque, so
// the screens' views start below it.
#include <memory>

#include "platform/ui/ViewController.h"

class ZVUINavigationController : public ui::NavigationController {
public:
    explicit ZVUINavigationController(std::shared_ptr<ui::ViewController> root = nullptr)
        : ui::NavigationController(std::move(root)) {}
    void init() override {
        ui::NavigationController::init();
        navigationBar()->setTranslucent(false);
    }
    unsigned supportedInterfaceOrientations() const override { return ui::MaskPortrait; }
    bool shouldAutorotate() const override { return false; }
    // Presented, its first screen always has a way back: the back button of
    // every screen, closing the presentation, where the screen shows no left item.
    void viewWillAppear(bool animated) override;
};
