#pragma once
// The shell's text pages (about, help, portal address): a title from the menu
// row and lines of text.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "shell/ZVLogoAndRemoteViewController.h"

class ZVInfoPageViewController : public ZVLogoAndRemoteViewController {
public:
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    void viewDidLoad() override;
    // The lines the page shows; read when the view loads.
    virtual std::vector<std::string> lines() const = 0;
    const std::vector<std::shared_ptr<ui::Label>>& lineLabels() const { return labels_; }

private:
    std::vector<std::shared_ptr<ui::Label>> labels_;
};
