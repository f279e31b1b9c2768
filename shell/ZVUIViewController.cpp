/*
 * Puts a button for the personal centre on the left of the navigation bar when the view loads, and
 * fetches its picture again when the theme changes.
 */
#include "shell/ZVUIViewController.h"

#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVAppDelegate.h"

void ZVUIViewController::viewDidLoad() {
    personalButton_ = ui::create<ui::Button>(ui::Rect(0, 0, kPersonalCenterButtonSize, kPersonalCenterButtonSize));
    personalButton_->setImage(UIImage_ZVThemeManager::ZVimageNamed("commen_button_personalcernter.png"));
    // The controller owns the button, so a strong capture would keep both alive.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    personalButton_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<ZVUIViewController>(weak.lock())) self->onHitPersonalCenter();
        },
        ui::TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(personalButton_));
    ZVRefreshTableViewController::viewDidLoad();
}

void ZVUIViewController::refreshThemeElement() {
    ZVRefreshTableViewController::refreshThemeElement();
    // Null until viewDidLoad has run; a refresh before that has no button to update.
    if (personalButton_)
        personalButton_->setImage(UIImage_ZVThemeManager::ZVimageNamed("commen_button_personalcernter.png"));
}

void ZVUIViewController::onHitPersonalCenter() { ZVAppDelegate::sharedSingleton()->showPersonalCenter(); }
