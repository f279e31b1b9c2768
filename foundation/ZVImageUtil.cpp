/*
 * Serves pictures by address from memory, then from files in the caches folder, then from the
 * network. getImageByUrl answers at once with what is stored locally; otherwise it may queue a
 * download and return null, and the picture reaches the registered delegates later through
 * didDownLoadImage. Memory entries, their order and the set of running downloads are guarded by
 * mutex_, which is not held during file reads, requests or delegate calls. The shared instance has
 * a separate mutex.
 */
#include "foundation/ZVImageUtil.h"

#include <algorithm>

#include "foundation/ZVDigest.h"
#include "foundation/ZVLog.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"

namespace {

// Images stay decoded in memory; past this many the oldest is dropped so a
// long browse through posters cannot grow without bound.
constexpr size_t kMemoryCacheLimit = 256;

// Never destroyed: views that outlive main() (a tile still waiting for its
// picture in the application's window) leave the listener list from their
// destructors during the process's exit.
std::mutex& instanceMutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::shared_ptr<ZVImageUtil>& instance() {
    static auto* util = new std::shared_ptr<ZVImageUtil>();
    return *util;
}

bool isWebUrl(const std::string& url) {
    const std::string lower = core::text::toLowerAscii(url.substr(0, 8));
    return core::text::startsWith(lower, "http://") || core::text::startsWith(lower, "https://");
}

}  // namespace

std::shared_ptr<ZVImageUtil> ZVImageUtil::sharedSingleton() {
    std::lock_guard lock(instanceMutex());
    if (!instance()) instance() = std::shared_ptr<ZVImageUtil>(new ZVImageUtil());
    return instance();
}

void ZVImageUtil::resetForTests() {
    std::lock_guard lock(instanceMutex());
    // A running download holds its own pointer to this object and can finish after the reset;
    // emptying the list first keeps it from notifying listeners of the old instance.
    if (instance()) instance()->delegates_.removeAllDelegates();
    instance().reset();
}

std::string ZVImageUtil::cacheFolder() { return core::files::join(core::files::caches(), "image"); }

std::string ZVImageUtil::cachePathForUrl(const std::string& url) {
    // The MD5 digest turns an address of any length, slashes included, into a flat file name of 32
    // hex digits.
    return core::files::join(cacheFolder(), core::text::hex(ZVDigest::md5(url)));
}

std::shared_ptr<ui::Image> ZVImageUtil::getImageByUrl(const std::string& url, bool downloadIfNil) {
    return zvGuard("ZVImageUtil::getImageByUrl", [&]() -> std::shared_ptr<ui::Image> {
        if (url.empty()) return nullptr;
        if (auto image = fromMemory(url)) return image;

        if (auto bytes = core::files::readFile(cachePathForUrl(url))) {
            // A file that does not decode is not returned: the code goes on to the download, whose
            // result replaces it.
            if (auto image = ui::Image::fromData(*bytes, 1, ui::Image::Use::View)) {
                remember(url, image);
                return image;
            }
        }
        if (!downloadIfNil || !isWebUrl(url)) return nullptr;
        {
            std::lock_guard lock(mutex_);
            // insert reports false when this address is already being fetched. Such a caller gets
            // null and starts no second request; the delegates hear of the one in progress.
            if (!downloading_.insert(url).second) return nullptr;
        }
        // Keeps the object alive until the queued job is done, even if the shared instance is
        // reset meanwhile.
        auto self = shared_from_this();
        core::dispatch::global(core::dispatch::Priority::Default).async([self, url] { self->download(url); });
        return nullptr;
    });
}

void ZVImageUtil::download(const std::string& url) {
    auto image = zvGuard("ZVImageUtil::download", [&]() -> std::shared_ptr<ui::Image> {
        net::HttpRequest request;
        request.url = url;
        request.maxBodyBytes = ui::Image::maxDataBytes();
        const net::HttpResponse response = net::HttpClient::perform(request);
        if (!response.ok()) return nullptr;
        // Decoded before it is written, so an error page or a broken picture sent with a good
        // status does not enter the file cache.
        auto decoded = ui::Image::fromData(response.body, 1, ui::Image::Use::View);
        if (!decoded) return nullptr;
        // Written beside and renamed into place: a reader never sees half a file.
        core::files::writeFileAtomic(cachePathForUrl(url), response.body);
        return decoded;
    });
    // Stored before the address leaves downloading_, so a request arriving in between finds the
    // picture in memory.
    if (image) remember(url, image);
    {
        std::lock_guard lock(mutex_);
        // Done after a failed response as well; otherwise the address would count as running and
        // could not be tried again.
        downloading_.erase(url);
    }
    if (image) {
        // Called with mutex_ released, so a listener can ask for another picture without waiting
        // on this thread's lock.
        delegates_.invoke(
            [url, image](ZVImageUtilDownloadDelegate& listener) { listener.didDownLoadImage(url, image); });
    }
}

std::shared_ptr<ui::Image> ZVImageUtil::fromMemory(const std::string& url) {
    std::lock_guard lock(mutex_);
    auto it = memory_.find(url);
    return it == memory_.end() ? nullptr : it->second;
}

void ZVImageUtil::remember(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    std::lock_guard lock(mutex_);
    // Only a new address joins the queue, so each appears there once and a replaced picture keeps
    // its place. Eviction goes by first arrival, not by last use: the 257th address pushes out the
    // first.
    if (memory_.insert_or_assign(url, image).second) memoryOrder_.push_back(url);
    while (memoryOrder_.size() > kMemoryCacheLimit) {
        memory_.erase(memoryOrder_.front());
        memoryOrder_.pop_front();
    }
}

void ZVImageUtil::addDelegate(const std::shared_ptr<ZVImageUtilDownloadDelegate>& listener,
                              core::dispatch::Queue& queue) {
    delegates_.addDelegate(listener, queue);
}

void ZVImageUtil::removeDelegate(const ZVImageUtilDownloadDelegate* listener) { delegates_.removeDelegate(listener); }

std::optional<std::string> ZVImageUtil::getImageLocalUrl(const std::string& url) const {
    if (url.empty()) return std::nullopt;
    std::string path = cachePathForUrl(url);
    if (!core::files::exists(path) || core::files::isDirectory(path)) return std::nullopt;
    return path;
}

bool ZVImageUtil::deleteLocalImage(const std::string& path) {
    const std::string folder = cacheFolder();
    const std::string normal = core::files::normalize(path);
    // The path is compared in normalised form, and the cache folder itself is refused along with
    // anything outside it.
    if (!core::files::isInside(normal, folder) || normal == core::files::normalize(folder)) return false;
    if (!core::files::exists(normal) || core::files::isDirectory(normal)) return false;
    if (!core::files::removeFile(normal)) return false;
    // The picture was removed to be fetched afresh: a copy kept in memory
    // would answer the next request instead of the download.
    std::lock_guard lock(mutex_);
    for (auto it = memory_.begin(); it != memory_.end();) {
        // A digest cannot be turned back into its address, so each remembered address is hashed
        // again to find the one that owns this file.
        if (core::files::normalize(cachePathForUrl(it->first)) == normal) {
            memoryOrder_.erase(std::remove(memoryOrder_.begin(), memoryOrder_.end(), it->first), memoryOrder_.end());
            it = memory_.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

std::shared_ptr<ui::Image> ZVImageUtil::imageRotatedByDegrees(const std::shared_ptr<ui::Image>& image, double degrees) {
    return image ? image->rotated(degrees) : nullptr;
}
