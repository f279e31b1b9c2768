#pragma once
#include <memory>
#include <string>

#include "platform/ui/Image.h"

// Told of every finished image download, on the queue it registered with;
// each listener compares the URL with the one it waits for.
class ZVImageUtilDownloadDelegate {
public:
    virtual ~ZVImageUtilDownloadDelegate() = default;
    virtual void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
        (void)url;
        (void)image;
    }
};
