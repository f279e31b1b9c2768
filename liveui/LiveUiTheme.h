#pragma once
// Theme look-ups of the live screens, by skin name.
#include <string>

#include "platform/ui/Font.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace liveui {

inline ui::Color color(const std::string& name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
inline ui::ImagePtr image(const std::string& name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }

}  // namespace liveui

#include <memory>

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/ImageView.h"

namespace liveui {

// The channel logo of a row or panel: the cached image at once, else the
// default logo until the image of that URL arrives. `makeListener` gives the
// shared listener that hears of the arrival.
template <class MakeListener>
void loadChannelLogo(MakeListener&& makeListener, ui::ImageView& view, const std::string& url,
                     std::string& curImageUrl) {
    curImageUrl = url;
    auto loader = ZVImageUtil::sharedSingleton();
    // Rows refill continuously while a list scrolls; a logo already in memory needs no
    // listener. One still registered for an earlier URL ignores that URL's arrival.
    if (auto inMemory = loader->imageInMemory(url)) {
        view.setImage(std::move(inMemory));
        return;
    }
    std::shared_ptr<ZVImageUtilDownloadDelegate> listener = makeListener();
    loader->removeDelegate(listener.get());
    loader->addDelegate(listener, core::dispatch::main());
    if (auto cached = loader->getImageByUrl(url, true)) {
        view.setImage(cached);
        loader->removeDelegate(listener.get());
        return;
    }
    view.setImage(image("common_default_channel_logo.png"));
}

inline void showDownloadedLogo(ui::ImageView& view, const std::string& url, const ui::ImagePtr& img,
                               const std::string& curImageUrl) {
    if (img && !url.empty() && url == curImageUrl) view.setImage(img);
}

}  // namespace liveui
