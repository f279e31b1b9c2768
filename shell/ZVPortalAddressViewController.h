#pragma once
// The portal-address page: the addresses the client tries, the one in use first.
#include "shell/ZVInfoPageViewController.h"

class ZVPortalAddressViewController : public ZVInfoPageViewController {
public:
    using ZVInfoPageViewController::ZVInfoPageViewController;
    std::vector<std::string> lines() const override;
};
