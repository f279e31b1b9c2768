/*
 * Gives the first screen of a presented stack a button that dismisses the stack, unless that
 * screen already has a left item.
 */
#include "shell/ZVUINavigationController.h"

#include "foundation/ZVBackButton.h"

void ZVUINavigationController::viewWillAppear(bool animated) {
    ui::NavigationController::viewWillAppear(animated);
    auto& stack = viewControllers();
    if (!presentingViewController() || stack.empty()) return;
    auto root = stack.front();
    if (!root->navigationItem().leftBarButtonItems().empty()) return;
    // The presented stack's own back button closes the whole stack.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    // Held weakly, since the stack owns this screen and a strong reference would form a cycle.
    installBackButton(*root, [weak] {
        if (auto self = weak.lock(); self && self->presentingViewController())
            self->dismissViewControllerAnimated(true);
    });
}
