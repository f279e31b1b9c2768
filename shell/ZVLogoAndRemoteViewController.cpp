/*
 * Gives a screen its title view, themed bar and background, and a button that pushes the remote
 * control screen. init() picks one of two title views and subscribes to skin changes;
 * viewWillAppear() then applies the theme and adds the button. A skin change goes through the
 * virtual refreshThemeElement(), so subclasses can restyle their own parts. The constructors build
 * nothing, so init() must run before the screen is shown.
 */
#include "shell/ZVLogoAndRemoteViewController.h"

#include "platform/core/DeviceFacts.h"
#include "platform/core/Log.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"

ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController(std::string title, std::string titleImageName)
    : titled_(true), titledText_(std::move(title)), titleImageName_(std::move(titleImageName)) {}

ZVLogoAndRemoteViewController::~ZVLogoAndRemoteViewController() {
    // The subscription is keyed by this object's address, so it has to end with the object.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVLogoAndRemoteViewController::init() {
    ui::ViewController::init();
    if (!titled_) {
        initWithNibName();
        return;
    }
    setTitle(titledText_);
    auto titleView = ui::create<ui::View>(ui::Rect(0, 0, 160, 32));
    titleView->setBackgroundColor(ui::Color::clear());
    // Centred in the title view, which is 32 high: (32 - 25) / 2 = 3.5. The label then runs from
    // 30 to 160, the view's right edge.
    auto icon = ui::create<ui::ImageView>(ui::Rect(0, 3.5, 25, 25));
    icon->setImage(UIImage_ZVThemeManager::ZVimageNamed(titleImageName_));
    titleView->addSubview(icon);
    auto label = ui::create<ui::Label>(ui::Rect(30, 0, 130, 32));
    label->setText(titledText_);
    label->setFont(ui::Font::withName("Helvetica-Bold", 17));
    label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_title_txt_2"));
    titleView->addSubview(label);
    navigationItem().setTitleView(titleView);
    observeThemeChange();
}

void ZVLogoAndRemoteViewController::initWithNibName() {
    observeThemeChange();
    auto logo = ui::create<ui::ImageView>(ui::Rect(0, 0, 101, 32));
    logo->setImage(UIImage_ZVThemeManager::ZVimageNamed("commen_logo.png"));
    navigationItem().setTitleView(logo);
}

void ZVLogoAndRemoteViewController::observeThemeChange() {
    // Both initialisers may reach here; one subscription keeps one refresh per change.
    if (observing_) return;
    observing_ = true;
    // A weak pointer, so the notification centre does not keep a closed screen alive.
    std::weak_ptr<ViewController> weak = sharedController();
    core::NotificationCenter::defaultCenter().addObserver(this, kNotiThemeChange, [weak](const core::Notification&) {
        if (auto self = std::dynamic_pointer_cast<ZVLogoAndRemoteViewController>(weak.lock()))
            self->refreshThemeElement();
    });
}

void ZVLogoAndRemoteViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (core::compareSystemVersion("7.0") >= 0) setNeedsStatusBarAppearanceUpdate();
}

void ZVLogoAndRemoteViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Calls applyTheme() directly, not refreshThemeElement(), so a subclass's restyling does not
    // run from here.
    applyTheme();
    installRemoteButton();
}

// Adds the button once: on later appearances the item set here makes the list non-empty and the
// method returns early. A screen shown without a navigation controller gets its button on a later
// appearance that has one.
void ZVLogoAndRemoteViewController::installRemoteButton() {
    // A screen that puts its own item on the right keeps it.
    if (!navigationController() || !navigationItem().rightBarButtonItems().empty()) return;
    auto button = ui::create<ui::Button>(ui::Rect(0, 0, kRemoteButtonWidth, kRemoteButtonHeight));
    button->setImage(UIImage_ZVThemeManager::ZVimageNamed(kRemoteButtonImage));
    button->setAccessibilityLabel("遥控器");
    // The screen owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    button->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<ZVLogoAndRemoteViewController>(weak.lock())) self->onHitRemote();
        },
        ui::TouchUpInside);
    remoteButton_ = button;
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

void ZVLogoAndRemoteViewController::refreshThemeElement() { applyTheme(); }

// A skin change can come at any time after init(), before the view loads or outside a navigation
// stack, so each part that does not exist yet is skipped.
void ZVLogoAndRemoteViewController::applyTheme() {
    if (remoteButton_) remoteButton_->setImage(UIImage_ZVThemeManager::ZVimageNamed(kRemoteButtonImage));
    if (auto nav = navigationController())
        nav->navigationBar()->setBackgroundImage(UIImage_ZVThemeManager::ZVimageNamed("commen_head_titlebg.png"));
    if (isViewLoaded()) view()->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
}

void ZVLogoAndRemoteViewController::onHitRemote() {
    auto nav = navigationController();
    if (!nav) {
        core::log::info("remote control screen: no navigation stack to push it on");
        return;
    }
    // An unwired remote member has said so in the log already.
    if (auto remote = ZVScreens::open().remote()) nav->pushViewController(remote, true);
}
