/*
 * A square tile with a channel logo above a name, which lights up while touched. The logo starts
 * as the default picture; a request for a web image goes through awaited_, and the download
 * callback passes the result back to it.
 */
#include "remoteui/ZVRemoteIconModeAtomView.h"

#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

void ZVRemoteIconModeAtomView::init() {
    ui::Control::init();
    // Sends the creation frame through the override below, so the tile has its fixed size before
    // the subviews are placed.
    setFrame(frame());
    setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("remote_bgcolor_1"));
    logo_ = ui::create<ui::ImageView>(ui::Rect((kSize - 51) / 2, 5, 51, 51));
    logo_->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
    addSubview(logo_);
    labChannelName_ = ui::create<ui::Label>(ui::Rect(5, kSize - 5 - 17, kSize - 10, 17));
    labChannelName_->setTextAlignment(ui::TextAlignment::Center);
    labChannelName_->setFont(ui::Font::systemFont(14));
    labChannelName_->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_bg_txt_1"));
    addSubview(labChannelName_);
}

// Only the origin is taken; any width or height asked for gives way to kSize, on which the
// subviews' places rest.
void ZVRemoteIconModeAtomView::setFrame(const ui::Rect& frame) {
    ui::Control::setFrame(ui::Rect(frame.x(), frame.y(), kSize, kSize));
}

void ZVRemoteIconModeAtomView::setImageWithLiveImageUrl(const std::string& url) {
    auto self = std::dynamic_pointer_cast<ZVRemoteIconModeAtomView>(shared());
    awaited_.show(std::static_pointer_cast<ZVImageUtilDownloadDelegate>(self), *logo_, url,
                  UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
}

void ZVRemoteIconModeAtomView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // Waiting ends only when deliver accepts the image; otherwise awaited_ is left as it is.
    if (awaited_.deliver(url, image, *logo_)) awaited_.stop();
}

void ZVRemoteIconModeAtomView::touchesBegan(const ui::TouchSet& t, const ui::Event& e) {
    setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("color_bg_txt_5"));
    ui::Control::touchesBegan(t, e);
}

void ZVRemoteIconModeAtomView::touchesMoved(const ui::TouchSet& t, const ui::Event& e) {
    // Any movement drops the highlight, even inside the tile; the base class still gets the touch
    // for its own tracking.
    setBackgroundColor(ui::Color::clear());
    ui::Control::touchesMoved(t, e);
}

void ZVRemoteIconModeAtomView::touchesEnded(const ui::TouchSet& t, const ui::Event& e) {
    setBackgroundColor(ui::Color::clear());
    ui::Control::touchesEnded(t, e);
}

void ZVRemoteIconModeAtomView::touchesCancelled(const ui::TouchSet& t, const ui::Event& e) {
    setBackgroundColor(ui::Color::clear());
    ui::Control::touchesCancelled(t, e);
}
