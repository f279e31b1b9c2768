/*
 * Supplies fixed help lines to the text page base, which draws them.
 */
#pragma once
// The help page.
#include "shell/ZVInfoPageViewController.h"

class ZVHelpViewController : public ZVInfoPageViewController {
public:
    using ZVInfoPageViewController::ZVInfoPageViewController;
    std::vector<std::string> lines() const override;
};
