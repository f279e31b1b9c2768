/*
 * Builds the tile from the shared icon parts plus a caption, and passes its pictures through
 * image_. Showing a URL registers the tile as the download's delegate together with a placeholder;
 * the finished picture comes back with its URL and is handed to image_ again.
 */
#include "vod/ZVVodServicesInfoView.h"

#include "shell/UIImage+ZVThemeManager.h"
#include "vod/ZVTileParts.h"

void ZVVodServicesInfoView::init() {
    ui::Control::init();
    auto parts = zvtile::iconParts(*this);
    viewWhiteBack_ = parts.frame;
    imavServiceImage_ = parts.icon;
    labServiceName_ = parts.nameBand;
    labPlayer_ = zvtile::caption(zvtile::iconCaptionFrame());
    addSubview(labPlayer_);
    setBackgroundColor(ui::Color::clear());
    // The position given at creation is kept; only the size is fixed here.
    setFrame(ui::Rect(frame().x(), frame().y(), widthViewVodInfo, 116));
}

void ZVVodServicesInfoView::setImageWithServiceImageUrl(const std::string& url) {
    image_.show(std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()), *imavServiceImage_, url,
                UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
}

void ZVVodServicesInfoView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    image_.deliver(url, image, *imavServiceImage_);
}
