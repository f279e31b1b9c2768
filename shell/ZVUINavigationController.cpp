#include "shell/ZVUINavigationController.h"

#include "foundation/ZVBackButton.h"

void ZVUINavigationController::viewWillAppear(bool animated) {
    ui::NavigationController::viewWillAppear(animated);
    auto& stack = viewControllers();
    if (!presentingViewController() || stack.empty()) return;
    auto root = stack.front();
    if (!root->navigationItem().leftBarButtonItems().empty()) return;
    auto back = ui::create<ZVBackButton>();
    std::weak_ptr<ui::ViewController> weak = sharedController();
    back->addTarget(this, [weak](ui::Control&) {
        if (auto self = weak.lock(); self && self->presentingViewController()) self->dismissViewControllerAnimated(true);
    }, ui::TouchUpInside);
    root->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
}
