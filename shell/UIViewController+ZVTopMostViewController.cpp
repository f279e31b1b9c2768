#include "shell/UIViewController+ZVTopMostViewController.h"

std::shared_ptr<ui::ViewController> UIViewController_ZVTopMostViewController::topMostViewController(
    const std::shared_ptr<ui::ViewController>& root) {
    std::shared_ptr<ui::ViewController> top = root;
    // A presentation chain is finite, but a bound keeps a broken one from hanging us.
    for (int i = 0; top && top->presentedViewController() && i < 64; ++i) top = top->presentedViewController();
    return top;
}
