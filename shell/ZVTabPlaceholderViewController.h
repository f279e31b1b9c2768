#pragma once
// A stand-in root for a tab the application's services give no screen: it carries
// the name of the screen it stands for and an empty table, so the tab bar and
// the side panel stand with empty pages.
#include <string>

#include "shell/ZVUIViewController.h"

class ZVTabPlaceholderViewController : public ZVUIViewController {
public:
    ZVTabPlaceholderViewController(std::string screenName, std::string title)
        : screenName_(std::move(screenName)), titleText_(std::move(title)) {}
    void init() override;
    const std::string& screenName() const { return screenName_; }

private:
    std::string screenName_, titleText_;
};
