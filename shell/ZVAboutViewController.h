#pragma once
// The about page: the client's version.
#include "shell/ZVInfoPageViewController.h"

class ZVAboutViewController : public ZVInfoPageViewController {
public:
    using ZVInfoPageViewController::ZVInfoPageViewController;
    std::vector<std::string> lines() const override;
};
