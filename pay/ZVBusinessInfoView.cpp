/*
 * Lays out the tile of one service, with icon, name band, caption and description, and fills in
 * its picture. setImageWithServiceImageUrl starts the load with this view as the delegate, and
 * didDownLoadImage hands the result to the same image_ helper.
 */
#include "pay/ZVBusinessInfoView.h"

#include "shell/UIImage+ZVThemeManager.h"
#include "vod/ZVTileParts.h"

void ZVBusinessInfoView::init() {
    ui::Control::init();
    auto parts = zvtile::iconParts(*this);
    viewWhiteBack_ = parts.frame;
    imavServiceImage_ = parts.icon;
    labServiceName_ = parts.nameBand;
    labPlayer_ = zvtile::caption(zvtile::iconCaptionFrame());
    addSubview(labPlayer_);
    labDescription_ = zvtile::description(ui::Rect(0, 98, widthViewVodInfo, labHeight));
    addSubview(labDescription_);
    setBackgroundColor(ui::Color::clear());
    // The origin set by the owner is kept; only the size is fixed here.
    setFrame(ui::Rect(frame().x(), frame().y(), widthViewVodInfo, 116));
}

void ZVBusinessInfoView::setImageWithServiceImageUrl(const std::string& url) {
    // shared_from_this needs a shared_ptr that already owns the view, so this must not run during
    // construction.
    image_.show(std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()), *imavServiceImage_, url,
                UIImage_ZVThemeManager::ZVimageNamed("common_default_vod_poster.png"));
}

void ZVBusinessInfoView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    image_.deliver(url, image, *imavServiceImage_);
}
