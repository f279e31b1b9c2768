#pragma once
#include <memory>

#include "platform/ui/ViewController.h"

class UIViewController_ZVTopMostViewController {
public:
    // The controller on top when starting at `root` and following presented
    // controllers; `root` itself when it presents nothing.
    static std::shared_ptr<ui::ViewController> topMostViewController(const std::shared_ptr<ui::ViewController>& root);
};
