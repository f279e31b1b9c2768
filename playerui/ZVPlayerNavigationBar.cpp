/*
 * Builds the player's top bar once, in init, with separate layouts for pad and phone. The pad
 * layout fits its controls to the frame the bar was given and returns early; the phone layout
 * first sets its own frame and then measures from it. Positions are computed only there, and
 * afterwards only the title text changes, through refreshNavBarWithName.
 */
#include "playerui/ZVPlayerNavigationBar.h"

#include "platform/core/DeviceFacts.h"
#include "platform/ui/Font.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {
// A missing image counts as zero by zero, so its button gets an empty frame instead of the layout
// failing.
ui::Size sizeOf(const ui::ImagePtr& image) { return image ? image->size() : ui::Size{0, 0}; }
}  // namespace

void ZVPlayerNavigationBar::init() {
    ui::View::init();
    if (core::isPad()) {
        double w = bounds().size.width, h = bounds().size.height;
        headerBg = ui::create<ui::ImageView>(bounds());
        headerBg->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_header_bg.png"));
        addSubview(headerBg);

        auto back = UIImage_ZVThemeManager::ZVimageNamed("common_header_back.png");
        auto bs = sizeOf(back);
        backButton = ui::Button::withType(ui::Button::Type::Custom);
        backButton->setImage(back);
        // Centred by the image's height: in a bar 44 high, a 30-high image starts at 22 - 15 = 7.
        backButton->setFrame({20, h / 2 - bs.height / 2, bs.width, bs.height});
        addSubview(backButton);

        auto lock = UIImage_ZVThemeManager::ZVimageNamed("player_lock_1.png");
        auto ls = sizeOf(lock);
        btLockScreen = ui::Button::withType(ui::Button::Type::Custom);
        btLockScreen->setImage(lock);
        // The second image shows while the button is selected, so toggling the selected state is
        // enough to swap the icon.
        btLockScreen->setImage(UIImage_ZVThemeManager::ZVimageNamed("player_lock_2.png"), ui::StateSelected);
        btLockScreen->setFrame({w - 20 - ls.width, h / 2 - ls.height / 2, ls.width, ls.height});
        addSubview(btLockScreen);

        titleName = ui::create<ui::Label>(ui::Rect{0, 0, w / 2, h});
        // Centring moves the half-width label to the middle: in a bar 1024 wide it spans 256 to
        // 768.
        titleName->setCenter({w / 2, h / 2});
        titleName->setTextAlignment(ui::TextAlignment::Center);
        titleName->setBackgroundColor(ui::Color::clear());
        titleName->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_txt_2"));
        titleName->setFont(ui::Font::systemFont(18));
        addSubview(titleName);

        btnRemoteCtl = ui::Button::withType(ui::Button::Type::Custom);
        // A fixed 44-point square, since no image is set here to take a size from; its right edge
        // is 20 from the bar's.
        btnRemoteCtl->setFrame({w - 20 - 44, h / 2 - 22, 44, 44});
        addSubview(btnRemoteCtl);
        return;
    }
    // The landscape width is the portrait screen's height, whatever frame was given.
    auto facts = core::device();
    setFrame({0, 0, facts.screenHeight, 44});
    // Read only after setFrame, because everything below is placed from the new size.
    double w = bounds().size.width, h = bounds().size.height;
    setBackgroundColor(ui::Color::patternImage(UIImage_ZVThemeManager::ZVimageNamed("play_bg_bottombar.png")));

    backButton = ui::Button::withType(ui::Button::Type::Custom);
    backButton->setFrame({0, 0, 69, h});
    backButton->setImage(UIImage_ZVThemeManager::ZVimageNamed("commen_button_back.png"));
    addSubview(backButton);

    btLockScreen = ui::Button::withType(ui::Button::Type::Custom);
    // Leaves 11 points at the right edge: in a bar 480 wide the button spans 417 to 469.
    btLockScreen->setFrame({w - 52 - 11, h / 2 - 15.5, 52, 31});
    btLockScreen->setBackgroundImage(UIImage_ZVThemeManager::ZVimageNamed("play_button_lockscreen.png"));
    btLockScreen->setTitle(ui::localized("锁屏"));
    btLockScreen->titleLabel()->setFont(ui::Font::systemFont(14));
    addSubview(btLockScreen);
    // Starts hidden on the phone, unlike on the pad, so it must be unhidden before it can be used.
    btLockScreen->setHidden(true);

    titleName = ui::create<ui::Label>(ui::Rect{0, 0, w - 100, h / 2});
    titleName->setTextColor(ui::Color::white(1));
    titleName->setTextAlignment(ui::TextAlignment::Center);
    titleName->setBackgroundColor(ui::Color::clear());
    // The label is half the bar's height, so centring puts it at 11 to 33 of 44, with 50 points
    // free on each side.
    titleName->setCenter({w / 2, h / 2});
    addSubview(titleName);
}

void ZVPlayerNavigationBar::setButtonsFrameWithNavBarFrame(const ui::Rect& frame) {
    (void)frame;
    (void)core::isPad();
}

// Only the name is displayed. A call made before init has created the label does nothing, and that
// name is not kept for later.
void ZVPlayerNavigationBar::refreshNavBarWithName(const std::string& name, const std::string& program) {
    (void)program;
    if (titleName) titleName->setText(name);
}

void ZVPlayerNavigationBar::resetLayout4iPhone(bool iPhone, bool showSource) {
    (void)iPhone;
    (void)showSource;
}
