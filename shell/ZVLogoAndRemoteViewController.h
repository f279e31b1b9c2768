#pragma once
// The base of the screens with a navigation bar: the logo (or a titled icon)
// as title view, the themed bar and background on every appearance, and the
// skin-change hook that subclasses extend.
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

class ZVLogoAndRemoteViewController : public ui::ViewController {
public:
    // The plain form: its init() runs initWithNibName() (the logo title view).
    ZVLogoAndRemoteViewController() = default;
    // initWithTitleAndTitleImage:titleImageName: — a 25 × 25 theme image and
    // the title; a subclass's initWithNibName() is not run.
    ZVLogoAndRemoteViewController(std::string title, std::string titleImageName);
    ~ZVLogoAndRemoteViewController() override;

    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The nib initialiser: observes skin changes and shows the logo (101 × 32).
    // Subclasses extend it for set-up that only the plain form does.
    virtual void initWithNibName();
    // Re-applies the bar image and the background; subclasses extend it.
    virtual void refreshThemeElement();
    // Pushes the phone-as-remote screen (ZVScreens::remote) on this screen's navigation stack.
    virtual void onHitRemote();

    // The remote button, the right item of the navigation bar of a screen that
    // sets none of its own (nullptr until the screen first appears so).
    std::shared_ptr<ui::Button> remoteButton() const { return remoteButton_; }
    static constexpr double kRemoteButtonWidth = 55;
    static constexpr double kRemoteButtonHeight = 44;
    static constexpr const char* kRemoteButtonImage = "commen_remote_control.png";

    bool isTitled() const { return titled_; }
    const std::string& titleImageName() const { return titleImageName_; }

protected:
    void observeThemeChange();

private:
    void applyTheme();
    void installRemoteButton();
    std::shared_ptr<ui::Button> remoteButton_;
    bool titled_ = false;
    std::string titledText_;
    std::string titleImageName_;
    bool observing_ = false;
};
