/*
 * Builds a paged scroll view with a translucent caption strip over its lower edge, and the cells
 * that serve as its pages. The strip holds the text and the dots, and is added after the scroll
 * view so that it stays on top while pages move beneath it. Frames are computed once from the
 * bounds at init(), so the views need their size when they are created.
 */
#include "homeui/ZVWelcomeHeader.h"

#include <algorithm>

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

    vPageControl_ = ui::create<ZVPageControl>(ui::Rect(w - kPageControlWidth, 2, kPageControlWidth, kCaptionHeight));
    vPageControl_->setBackgroundColor(ui::Color::clear());
    vPageControl_->contentHorizontalAlignment = ui::HorizontalAlignment::Right;
    vPageControl_->contentVerticalAlignment = ui::VerticalAlignment::Bottom;
    captionStrip_->addSubview(vPageControl_);
}

void ZVWelcomeHeader::setNumberOfPages(int n) {
    vPageControl_->setNumberOfPages(n);
    // Half a dot's spacing to spare at the right end.
    const double wanted = vPageControl_->sizeForNumberOfPages(n).width + vPageControl_->dotSpacing / 2;
    // Never narrower than the default. If 130 points are wanted in a strip 320 wide, x becomes 190
    // and the right edge stays at 320.
    const double width = std::max(kPageControlWidth, wanted);
    ui::Rect frame = vPageControl_->frame();
    frame.origin.x = captionStrip_->bounds().size.width - width;
    frame.size.width = width;
    vPageControl_->setFrame(frame);
}

void ZVWelcomeCell::init() {
    ui::Control::init();
    vImageView_ = ui::create<ui::ImageView>(bounds());
    addSubview(vImageView_);
}
