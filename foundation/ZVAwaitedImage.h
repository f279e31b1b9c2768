#pragma once
// One picture a view waits for: shown at once from the image cache, else a
// placeholder until the download of that very URL arrives. Tiles and cells
// keep one per picture and forward their download callback to it.
#include <memory>
#include <string>

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/ImageView.h"

class ZVAwaitedImage {
public:
    ZVAwaitedImage() = default;
    ZVAwaitedImage(const ZVAwaitedImage&) = delete;
    ZVAwaitedImage& operator=(const ZVAwaitedImage&) = delete;
    ~ZVAwaitedImage() { stop(); }

    // `listener` is the view whose `didDownLoadImage` forwards to `deliver`.
    void show(const std::shared_ptr<ZVImageUtilDownloadDelegate>& listener, ui::ImageView& view, const std::string& url,
              std::shared_ptr<ui::Image> placeholder) {
        url_ = url;
        auto images = ZVImageUtil::sharedSingleton();
        if (!listener_) {
            images->addDelegate(listener, core::dispatch::main());
            listener_ = listener.get();
        }
        if (auto image = images->getImageByUrl(url, true)) {
            view.setImage(image);
            stop();
        } else {
            view.setImage(std::move(placeholder));
        }
    }

    // Shows a finished download when it is the awaited picture.
    bool deliver(const std::string& url, const std::shared_ptr<ui::Image>& image, ui::ImageView& view) const {
        if (!image || url != url_) return false;
        view.setImage(image);
        return true;
    }

    const std::string& url() const { return url_; }
    bool listening() const { return listener_ != nullptr; }

    void stop() {
        if (!listener_) return;
        ZVImageUtil::sharedSingleton()->removeDelegate(listener_);
        listener_ = nullptr;
    }

private:
    std::string url_;
    const ZVImageUtilDownloadDelegate* listener_ = nullptr;
};
