/*
 * Builds a square tile of fixed size, a picture over a one-line name, and fills the picture from a
 * server address. init() has to run before an image is requested, because it creates the picture
 * that the request and the delivery both dereference.
 */
#include "remoteui/ZVRemoteServiceAtomView.h"

#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

void ZVRemoteServiceAtomView::init() {
    ui::Control::init();
    // Sends the constructor's frame through the override, which keeps the origin and forces the
    // size to 77 by 77.
    setFrame(frame());
    setBackgroundColor(ui::Color::clear());
    // Centred across the tile: (77 - 48) / 2 puts the left edge at 14.5.
    picture_ = ui::create<ui::ImageView>(ui::Rect((kSize - kPicture) / 2, 5, kPicture, kPicture));
    picture_->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
    addSubview(picture_);
    // The name gets what the picture leaves: it starts at 53 and is 24 high.
    labServiceName_ = ui::create<ui::Label>(ui::Rect(0, 5 + kPicture, kSize, kSize - 5 - kPicture));
    labServiceName_->setTextAlignment(ui::TextAlignment::Center);
    labServiceName_->setFont(ui::Font::systemFont(14));
    labServiceName_->setNumberOfLines(1);
    labServiceName_->setAdjustsFontSizeToFitWidth(true);
    labServiceName_->setMinimumFontSize(10);
    labServiceName_->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_bg_txt_1"));
    labServiceName_->setBackgroundColor(ui::Color::clear());
    addSubview(labServiceName_);
}

void ZVRemoteServiceAtomView::setFrame(const ui::Rect& frame) {
    ui::Control::setFrame(ui::Rect(frame.x(), frame.y(), kSize, kSize));
}

void ZVRemoteServiceAtomView::setImageWithServerImageUrl(const std::string& url) {
    auto self = std::dynamic_pointer_cast<ZVRemoteServiceAtomView>(shared());
    awaited_.show(std::static_pointer_cast<ZVImageUtilDownloadDelegate>(self), *picture_, url,
                  UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
}

void ZVRemoteServiceAtomView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // The wait ends only when deliver() accepts the image; otherwise it goes on.
    if (awaited_.deliver(url, image, *picture_)) awaited_.stop();
}
