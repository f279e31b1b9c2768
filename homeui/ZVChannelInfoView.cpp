/*
 * Builds a channel tile as nested views and sends its logo through logo_, which gets the address
 * with a default picture first and each finished download later. init must run before either image
 * method, because both draw into the image view it creates.
 */
#include "homeui/ZVChannelInfoView.h"

#include "shell/UIImage+ZVThemeManager.h"
#include "vod/ZVTileParts.h"

void ZVChannelInfoView::init() {
    ui::Control::init();
    viewWhiteBack_ = ui::create<ui::ImageView>(
        ui::Rect((widthViewVodInfo - viewWhiteBackWidth) / 2, whiteViewBetTop, viewWhiteBackWidth, viewWhiteBackWidth));
    viewWhiteBack_->setBackgroundColor(ui::Color::clear());
    addSubview(viewWhiteBack_);
    const double logo = viewWhiteBackWidth - 2 * whiteLineWidth;
    imavChannelImage_ = ui::create<ui::ImageView>(ui::Rect(whiteLineWidth, whiteLineWidth, logo, logo));
    viewWhiteBack_->addSubview(imavChannelImage_);
    labChannelName_ = zvtile::nameBand(ui::Rect(0, logo - labHeight, logo, labHeight));
    imavChannelImage_->addSubview(labChannelName_);
    labPlayer_ = zvtile::caption(ui::Rect(0, whiteViewBetTop + viewWhiteBackWidth, widthViewVodInfo, 2 * labHeight));
    addSubview(labPlayer_);
    setBackgroundColor(ui::Color::clear());
    // The caller's origin is kept but its size is replaced by 92 by 5 + 64 + 2 + 2 * 20 = 111, so
    // a row may create the tile with an empty rect and read the size back.
    setFrame(ui::Rect(frame().x(), frame().y(), widthViewVodInfo,
                      whiteViewBetTop + viewWhiteBackWidth + whiteLineWidth + 2 * labHeight));
}

void ZVChannelInfoView::setImageWithChannelImageUrl(const std::string& url) {
    logo_.show(std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()), *imavChannelImage_, url,
               UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
}

void ZVChannelInfoView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    logo_.deliver(url, image, *imavChannelImage_);
}
