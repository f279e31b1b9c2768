#pragma once
// The base of the tab roots: the personal-centre button on the left of the
// navigation bar. Subclasses call this class's overrides first.
#include <memory>

#include "platform/ui/Controls.h"
#include "shell/ZVRefreshTableViewController.h"

class ZVUIViewController : public ZVRefreshTableViewController {
public:
    using ZVRefreshTableViewController::ZVRefreshTableViewController;
    static constexpr double kPersonalCenterButtonSize = 30;

    void viewDidLoad() override;
    void refreshThemeElement() override;
    // Slides the personal centre in from the left of the side-reveal container.
    virtual void onHitPersonalCenter();
    std::shared_ptr<ui::Button> personalCenterButton() const { return personalButton_; }

private:
    std::shared_ptr<ui::Button> personalButton_;
};
