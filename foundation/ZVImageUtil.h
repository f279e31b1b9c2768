#pragma once
// The image loader: a memory cache, a disk cache of MD5-named files under
// "<Caches>/image", and at most one background download per URL whose result
// reaches every listener on the listener's own queue.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "foundation/ZVMulticastDelegate.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Image.h"

class ZVImageUtil : public std::enable_shared_from_this<ZVImageUtil> {
public:
    static std::shared_ptr<ZVImageUtil> sharedSingleton();
    // A fresh loader, as after a restart: the memory cache and the listeners
    // are gone, the disk cache stays. Downloads in flight finish into the
    // disk cache but tell no one.
    static void resetForTests();

    // From memory, then disk; else nullptr, and with `downloadIfNil` a
    // download starts unless one for the URL already runs. Only http and
    // https URLs are fetched. nullptr for an empty URL.
    std::shared_ptr<ui::Image> getImageByUrl(const std::string& url, bool downloadIfNil);
    // Only what is held in memory: no disk read, no download.
    std::shared_ptr<ui::Image> imageInMemory(const std::string& url) { return url.empty() ? nullptr : fromMemory(url); }

    void addDelegate(const std::shared_ptr<ZVImageUtilDownloadDelegate>& listener, core::dispatch::Queue& queue);
    void removeDelegate(const ZVImageUtilDownloadDelegate* listener);
    void removeDelegate(const std::shared_ptr<ZVImageUtilDownloadDelegate>& listener) {
        removeDelegate(listener.get());
    }

    // The cached file of the URL, when it is on disk.
    std::optional<std::string> getImageLocalUrl(const std::string& url) const;
    // Removes a file of the disk cache and the memory copy of its URL, so the
    // next request downloads it afresh. A path outside the cache folder is
    // refused (false), whatever it names.
    bool deleteLocalImage(const std::string& path);

    static std::shared_ptr<ui::Image> imageRotatedByDegrees(const std::shared_ptr<ui::Image>& image, double degrees);

    // "<Caches>/image" of the current app home.
    static std::string cacheFolder();
    static std::string cachePathForUrl(const std::string& url);

private:
    ZVImageUtil() = default;
    std::shared_ptr<ui::Image> fromMemory(const std::string& url);
    void remember(const std::string& url, const std::shared_ptr<ui::Image>& image);
    void download(const std::string& url);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ui::Image>> memory_;
    std::deque<std::string> memoryOrder_;  // oldest first
    std::set<std::string> downloading_;
    ZVMulticastDelegate<ZVImageUtilDownloadDelegate> delegates_{"ZVImageUtil::didDownLoadImage"};
};
