#include "homeui/ZVWelcomeHeader.h"

#include "platform/ui/Font.h"
#include "shell/UIColor+ZVThemeManager.h"

void ZVWelcomeHeader::init() {
    ui::View::init();
    const double w = bounds().size.width, h = bounds().size.height;
    vScrollView_ = ui::create<ui::ScrollView>(ui::Rect(0, 0, w, h));
    vScrollView_->pagingEnabled = true;
    vScrollView_->setScrollEnabled(true);
    addSubview(vScrollView_);

    captionStrip_ = ui::create<ui::View>(ui::Rect(0, h - kCaptionHeight, w, kCaptionHeight));
    captionStrip_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
    addSubview(captionStrip_);

    vWelcomText_ = ui::create<ui::Label>(ui::Rect(11, 0, w, kCaptionHeight - 2));
    vWelcomText_->setTextAlignment(ui::TextAlignment::Left);
    vWelcomText_->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_3"));
    vWelcomText_->setFont(ui::Font::systemFont(14));
    vWelcomText_->setBackgroundColor(ui::Color::clear());
    captionStrip_->addSubview(vWelcomText_);

    vPageControl_ = ui::create<ZVPageControl>(ui::Rect(w - 100, 2, 100, kCaptionHeight));
    vPageControl_->setBackgroundColor(ui::Color::clear());
    vPageControl_->contentHorizontalAlignment = ui::HorizontalAlignment::Right;
    vPageControl_->contentVerticalAlignment = ui::VerticalAlignment::Bottom;
    captionStrip_->addSubview(vPageControl_);
}

void ZVWelcomeCell::init() {
    ui::Control::init();
    vImageView_ = ui::create<ui::ImageView>(bounds());
    addSubview(vImageView_);
}
