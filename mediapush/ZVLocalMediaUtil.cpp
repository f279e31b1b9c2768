/*
 * Lists the device's pictures and videos, prepares chosen ones as files in a temporary folder, and
 * serves that folder over HTTP so that a box can fetch them by address. A list load comes first,
 * since all later calls take an index into its lists. A picture must then be written by one of the
 * getOriginalPicture methods before pushPicture sends its address, while pushVideo makes its own
 * copy. mutex_ guards the lists, the loading flag, the server and the delegate; delegates and
 * blocks are called without it.
 */
#include "mediapush/ZVLocalMediaUtil.h"

#include "mediapush/ZVMediaBoxLink.h"
#include "mediapush/ZVMediaFiles.h"
#include "mediapush/ZVPushImageUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

// A function-local static is built on first use, so the singleton works even when it is asked for
// during start-up. The slot below is read and written only with this mutex held.
std::mutex& singletonMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ZVLocalMediaUtil>& instanceSlot() {
    static std::shared_ptr<ZVLocalMediaUtil> instance;
    return instance;
}

// What a load puts into the thumbnail lists. With AssetItself the entry is the asset, which
// getOriginalPictureWithAsset depends on; the other two kinds store a finished image.
enum ThumbKind { AssetItself, AspectRatioThumb, SquareThumb };

ZVLocalMediaUtil::Entry entryFor(const sdk::PhotoAsset& a, int kind) {
    switch (kind) {
    case AspectRatioThumb: return sdk::PhotoLibrary::aspectRatioThumbnail(a);
    case SquareThumb: return sdk::PhotoLibrary::thumbnail(a);
    default: return a;
    }
}

// An entry that is not an image becomes null and is not skipped, so positions still match the URL
// lists.
std::vector<ui::ImagePtr> imagesOf(const std::vector<ZVLocalMediaUtil::Entry>& entries) {
    std::vector<ui::ImagePtr> out;
    for (const auto& e : entries) {
        const auto* image = std::get_if<ui::ImagePtr>(&e);
        out.push_back(image ? *image : nullptr);
    }
    return out;
}

// "host[:port]" of an address of the form http://host[:port]/…; "" otherwise.
std::string portalAuthority(const std::string& address) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
        size_t next = address.find('/', pos);
        parts.push_back(address.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    if (parts.size() < 3 || (parts[0] != "http:" && parts[0] != "https:") || !parts[1].empty()) return {};
    const std::string& authority = parts[2];
    // User details, a query or a fragment directly in the host part would end up in the middle of
    // the address built from it, so such input counts as unusable.
    if (authority.empty() || authority.find_first_of("@?#") != std::string::npos) return {};
    return authority;
}

}  // namespace

// The server is set up and started while the singleton lock is still held, so a second thread
// waits and doesn't get an instance without a server. Holding the object in a shared_ptr is also
// what makes weak_from_this() work in the loads.
std::shared_ptr<ZVLocalMediaUtil> ZVLocalMediaUtil::sharedSingleton() {
    std::lock_guard lock(singletonMutex());
    auto& slot = instanceSlot();
    if (!slot) {
        slot.reset(new ZVLocalMediaUtil());
        slot->initHttpServer();
        slot->startHttpServer();
    }
    return slot;
}

bool ZVLocalMediaUtil::hasSharedInstance() {
    std::lock_guard lock(singletonMutex());
    return instanceSlot() != nullptr;
}

// The instance is taken out of the slot under the lock and shut down outside it. From then on
// sharedSingleton() would build a new one, and without an instance there is nothing to do. The
// media folder is deleted too, so prepared pictures don't outlast the test.
void ZVLocalMediaUtil::resetForTests() {
    std::shared_ptr<ZVLocalMediaUtil> old;
    {
        std::lock_guard lock(singletonMutex());
        old = std::move(instanceSlot());
    }
    if (!old) return;
    core::NotificationCenter::defaultCenter().removeObserver(old.get());
    old->stopHttpServer();
    old->removeLocalMediaDirectory();
}

// The handler registered by addObserver() holds a plain `this`, so it must not stay registered
// after the object is gone.
ZVLocalMediaUtil::~ZVLocalMediaUtil() { core::NotificationCenter::defaultCenter().removeObserver(this); }

// This folder is also the server's document root, so a file's name in it is its path in the
// address.
std::string ZVLocalMediaUtil::mediaDir() { return core::files::join(core::files::tmp(), kFolderName); }

// The writer and pushPicture both build the name here and have to agree, or the push finds no
// file. Index 3 with "a.jpg" gives "3_a.jpg_" followed by kImageName, provided safeFileName leaves
// the name unchanged. The index keeps equally named pictures apart.
std::string ZVLocalMediaUtil::preparedPictureName(long index, const std::string& assetFileName) {
    return std::to_string(index) + "_" + ZVMediaFiles::safeFileName(assetFileName) + "_" + kImageName;
}

// ---- server -------------------------------------------------------------------------------------

int ZVLocalMediaUtil::configuredPort() { return static_cast<int>(core::settings::integer(kPortSetting, kDefaultPort)); }

// Builds and configures a new server object, dropping any earlier one, but doesn't start it. Port
// and device address are read at this moment, so a later change takes effect only after another
// call. The folder is created before it is named as document root.
void ZVLocalMediaUtil::initHttpServer() {
    std::lock_guard lock(mutex_);
    httpServer_ = std::make_unique<ZVMediaHttpServer>();
    httpServer_->setType(ZVPushImageUtil::kServiceType);
    httpServer_->setPort(configuredPort());
    httpServer_->setInterface(ZVMediaBoxLink::currentDeviceIPAddress());
    createLocalMediaDirectory();
    httpServer_->setDocumentRoot(mediaDir());
    core::log::infof("Setting httpServer path: %s", mediaDir().c_str());
}

void ZVLocalMediaUtil::startHttpServer() {
    std::lock_guard lock(mutex_);
    if (httpServer_) httpServer_->start();
}

// Leaves the stopped object in place. ensureServerRunning() looks at isRunning() and builds a new
// server when one is needed again.
void ZVLocalMediaUtil::stopHttpServer() {
    std::lock_guard lock(mutex_);
    if (httpServer_ && httpServer_->isRunning()) {
        httpServer_->stop();
        core::log::info("HTTP Server stop");
    }
}

void ZVLocalMediaUtil::restartHttpServer() {
    // Held across all three steps, so no other thread meets a half-built server. The calls below
    // lock mutex_ again on the same thread, which is why it has to be a recursive mutex.
    std::lock_guard lock(mutex_);
    if (httpServer_) httpServer_->stop();
    initHttpServer();
    startHttpServer();
    core::log::info("HTTP Server restart");
}

void ZVLocalMediaUtil::createLocalMediaDirectory() {
    std::string dir = mediaDir();
    if (!core::files::isDirectory(dir)) {
        // A plain file with the folder's name would stand in the way of creating the folder, so it
        // is removed first.
        if (core::files::exists(dir)) core::files::removeFile(dir);
        core::files::makeDirs(dir);
    }
}

void ZVLocalMediaUtil::removeLocalMediaDirectory() { core::files::removeFile(mediaDir()); }

bool ZVLocalMediaUtil::isServerRunning() const {
    std::lock_guard lock(mutex_);
    return httpServer_ && httpServer_->isRunning();
}

int ZVLocalMediaUtil::serverPort() const {
    std::lock_guard lock(mutex_);
    return httpServer_ ? httpServer_->listeningPort() : 0;
}

std::string ZVLocalMediaUtil::serverAddress() const {
    // The box fetches from the port actually bound: the configured one may be
    // 0 (any free port).
    int port = serverPort();
    // Reached when no port is bound, for instance before a server exists. Callers that send the
    // address to a box start the server first, so that they get the bound port.
    if (port == 0) port = configuredPort();
    return "http://" + ZVMediaBoxLink::currentDeviceIPAddress() + ":" + std::to_string(port) + "/";
}

// A stopped server is rebuilt and not merely started, so it picks up the current port setting and
// device address. A running one is left alone, with its port and any transfers.
void ZVLocalMediaUtil::ensureServerRunning() {
    std::lock_guard lock(mutex_);
    if (!httpServer_ || !httpServer_->isRunning()) {
        initHttpServer();
        startHttpServer();
    }
}

void ZVLocalMediaUtil::addObserver() {
    core::NotificationCenter::defaultCenter().addObserver(this, kMemoryWarningNotification,
                                                          [this](const core::Notification&) { handleMemoryWaring(); });
}

void ZVLocalMediaUtil::handleMemoryWaring() { core::log::info("handleMemoryWaring"); }

// ---- list loads ---------------------------------------------------------------------------------

void ZVLocalMediaUtil::finishListLoad(const std::vector<sdk::PhotoAsset>& assets, int thumbKind) {
    // URL and thumbnail are added together, so one index names the same item in both lists.
    // Anything that is not a photo counts as a video. For photo, video, photo the second photo has
    // index 1 in the picture lists but 2 in arrAsset_, so the two kinds of index must not be
    // mixed.
    std::lock_guard lock(mutex_);
    arrAsset_ = assets;
    arrPictureUrl_.clear();
    arrPictureThumbnails_.clear();
    arrVideoUrl_.clear();
    arrVideoThumbnails_.clear();
    for (const auto& a : assets) {
        if (a.type == sdk::PhotoAssetType::Photo) {
            arrPictureThumbnails_.push_back(entryFor(a, thumbKind));
            arrPictureUrl_.push_back(a.url());
        } else {
            arrVideoThumbnails_.push_back(entryFor(a, thumbKind));
            arrVideoUrl_.push_back(a.url());
        }
    }
}

// The flag is cleared before the delegate is told, so the delegate may start another load from
// inside the call. Only the delegate hears of a failure; completion and reload blocks are not
// called.
void ZVLocalMediaUtil::failListLoad() {
    core::log::info("Failure");
    {
        std::lock_guard lock(mutex_);
        isLoadingMedia_ = false;
    }
    if (auto d = delegateLocalMediaUtil()) d->failToLoadLocalMedia();
}

// Both list loads read the saved photos group the same way; they differ in
// the thumbnails they keep and in whom they tell.
void ZVLocalMediaUtil::loadSavedPhotos(int thumbKind, std::function<void(ZVLocalMediaUtil&)> finished) {
    core::log::info("reloadLocalMedia begin");
    {
        // Testing and setting the flag under one lock lets a single load through. A call made
        // during a load returns at once, and its `finished` is dropped without being called.
        std::lock_guard lock(mutex_);
        if (isLoadingMedia_) return;
        isLoadingMedia_ = true;
        // Empties the lists straight away, so old indices find nothing while the load runs and the
        // lists stay empty if it fails. finishListLoad locks again with mutex_ already held here.
        finishListLoad({}, AssetItself);
    }
    // From system version 8.0 on only the saved photos group is read; below that, all groups are.
    unsigned groups = core::compareSystemVersion("8.0") >= 0 ? static_cast<unsigned>(sdk::PhotoGroupType::SavedPhotos)
                                                             : sdk::kPhotoGroupAll;
    auto collected = std::make_shared<std::vector<sdk::PhotoAsset>>();
    std::weak_ptr<ZVLocalMediaUtil> weak = weak_from_this();
    sdk::PhotoLibrary::shared().enumerateGroups(
        groups,
        [weak, collected, thumbKind, finished = std::move(finished)](const sdk::PhotoGroup* group) {
            auto self = weak.lock();
            if (!self) return;
            // Assets pile up in the shared vector group by group, and the null group at the end
            // publishes them in one go.
            if (group) {
                collected->insert(collected->end(), group->assets.begin(), group->assets.end());
                return;
            }
            // Ends at the last callback even for an empty library, so the flag never sticks.
            self->finishListLoad(*collected, thumbKind);
            core::log::info("reloadLocalMedia end");
            // Called without the lock, so it may use the accessors. The loading flag is still set
            // at this point, so another reload started from inside it is ignored.
            finished(*self);
            std::lock_guard lock(self->mutex_);
            self->isLoadingMedia_ = false;
        },
        [weak](const core::ErrorPtr&) {
            if (auto self = weak.lock()) self->failListLoad();
        });
}

// Keeps the assets themselves in the lists, so this is the load to use before
// getOriginalPictureWithAsset. A media type that is neither Pictures nor Videos still calls the
// block, with no entries and with urls unset, which differs from an empty list.
void ZVLocalMediaUtil::reloadLocalMediaWithMediaType(unsigned long mediaType, CompleteReload completeReloadBlock) {
    loadSavedPhotos(AssetItself, [mediaType, completeReloadBlock](ZVLocalMediaUtil& self) {
        std::vector<Entry> entries;
        std::optional<std::vector<std::string>> urls;
        if (mediaType == Pictures) {
            entries = self.arrPictureThumbnails();
            urls = self.arrPictureUrl();
        } else if (mediaType == Videos) {
            entries = self.arrVideoThumbnails();
            urls = self.arrVideoUrl();
        }
        if (completeReloadBlock) completeReloadBlock(mediaType, entries, urls);
    });
}

// Stores ready thumbnails in place of assets, so getOriginalPictureWithAsset does nothing after
// this load, while getOriginalPicture works through the URLs. The outcome goes to the block stored
// by setReloadMediaBlock.
void ZVLocalMediaUtil::reloadLocalMediaWithMediaType(unsigned long mediaType) {
    loadSavedPhotos(AspectRatioThumb, [mediaType](ZVLocalMediaUtil& self) {
        std::vector<Entry> entries;
        if (mediaType == Pictures) entries = self.arrPictureThumbnails();
        else if (mediaType == Videos) entries = self.arrVideoThumbnails();
        ReloadMediaBlock block;
        {
            // The block is copied under the lock and called outside it, so it may call back into
            // this object or replace itself.
            std::lock_guard lock(self.mutex_);
            block = self.reloadMediaBlock_;
        }
        if (block) block(mediaType, entries);
    });
}

// Reads all groups on a worker queue and tells the delegate, not a block. Unlike the other two
// loads it leaves the old lists in place until the new ones are complete, so after a failure the
// previous content is still there.
void ZVLocalMediaUtil::reloadLocalMedia() {
    {
        std::lock_guard lock(mutex_);
        if (isLoadingMedia_) return;
        isLoadingMedia_ = true;
    }
    std::weak_ptr<ZVLocalMediaUtil> weak = weak_from_this();
    core::dispatch::global().async([weak] {
        core::ErrorPtr error;
        auto groups = sdk::PhotoLibrary::shared().groups(sdk::kPhotoGroupAll, &error);
        if (error) {
            core::dispatch::main().async([weak] {
                if (auto self = weak.lock()) self->failListLoad();
            });
            return;
        }
        // The thumbnails are made here, off the main thread; only the hand-over happens there.
        auto assets = std::make_shared<std::vector<sdk::PhotoAsset>>();
        for (const auto& g : groups) assets->insert(assets->end(), g.assets.begin(), g.assets.end());
        auto pictures = std::make_shared<std::vector<Entry>>(), videos = std::make_shared<std::vector<Entry>>();
        auto pictureUrls = std::make_shared<std::vector<std::string>>(),
             videoUrls = std::make_shared<std::vector<std::string>>();
        // Both choices use the same `photo` value, so each URL lands at the same position as its
        // thumbnail.
        for (const auto& a : *assets) {
            bool photo = a.type == sdk::PhotoAssetType::Photo;
            (photo ? pictures : videos)->push_back(sdk::PhotoLibrary::thumbnail(a));
            (photo ? pictureUrls : videoUrls)->push_back(a.url());
        }
        core::dispatch::main().async([weak, assets, pictures, videos, pictureUrls, videoUrls] {
            auto self = weak.lock();
            if (!self) return;
            {
                // All five lists change under one lock. It is released before the delegate is
                // called, so the delegate may read the new lists.
                std::lock_guard lock(self->mutex_);
                self->arrAsset_ = *assets;
                self->arrPictureThumbnails_ = *pictures;
                self->arrPictureUrl_ = *pictureUrls;
                self->arrVideoThumbnails_ = *videos;
                self->arrVideoUrl_ = *videoUrls;
            }
            if (auto d = self->delegateLocalMediaUtil()) {
                d->didPictureThumbsLoaded(imagesOf(*pictures));
                d->didVideoThumbsLoaded(imagesOf(*videos));
            }
            // The flag falls only after both delegate calls, so a reload requested from within
            // them is ignored.
            std::lock_guard lock(self->mutex_);
            self->isLoadingMedia_ = false;
        });
    });
}

bool ZVLocalMediaUtil::isLoadingMedia() const {
    std::lock_guard lock(mutex_);
    return isLoadingMedia_;
}

// ---- pictures -----------------------------------------------------------------------------------

ui::ImagePtr ZVLocalMediaUtil::fullSizeImageForAssetRepresentation(const sdk::PhotoAsset& asset) {
    // An asset without data has no picture to decode. The null result is passed on to the
    // delegate, and writePreparedPicture then only logs it.
    if (asset.size == 0) return nullptr;
    return sdk::PhotoLibrary::fullResolutionImage(asset);
}

void ZVLocalMediaUtil::writePreparedPicture(const ui::ImagePtr& image, long index, const std::string& fileName) {
    std::string path = core::files::join(mediaDir(), preparedPictureName(index, fileName));
    // A null image or a failed write is only logged. The effect shows later, when pushPicture
    // finds no new file under this name.
    if (!image || !ZVMediaFiles::writeJpegAtomically(*image, 1.0, path))
        core::log::infof("****************** originalImage:%s witeToFile:%s failed ****************",
                         image ? "<image>" : "(null)", path.c_str());
}

// Works only while the list holds assets, that is after the load with a completion block. If the
// entry is an image or the index is out of range, it returns without telling anyone. The delegate
// gets the thumbnail at once and the full picture later, from the main queue.
void ZVLocalMediaUtil::getOriginalPictureWithAsset(long index) {
    std::optional<sdk::PhotoAsset> asset;
    {
        std::lock_guard lock(mutex_);
        if (index >= 0 && static_cast<size_t>(index) < arrPictureThumbnails_.size())
            if (const auto* a = std::get_if<sdk::PhotoAsset>(&arrPictureThumbnails_[static_cast<size_t>(index)]))
                asset = *a;
    }
    if (!asset) return;
    core::log::infof("getOriginalPictureWithAsset begin %ld", index);
    if (auto d = delegateLocalMediaUtil())
        d->didThumbPictureLoaded(sdk::PhotoLibrary::aspectRatioThumbnail(*asset), index);
    std::weak_ptr<ZVLocalMediaUtil> weak = weak_from_this();
    // The asset is copied into the task because a reload may replace the list while the picture is
    // being decoded.
    core::dispatch::global().async([weak, asset = *asset, index] {
        auto image = fullSizeImageForAssetRepresentation(asset);
        core::dispatch::main().async([weak, asset, index, image] {
            auto self = weak.lock();
            if (!self) return;
            core::log::infof("getOriginalPictureWithAsset end %ld", index);
            // The delegate is told before the file is written, so a push made from inside this
            // call may not find the file yet.
            if (auto d = self->delegateLocalMediaUtil()) d->didOriginalPictureLoaded(image, index);
            self->writePreparedPicture(image, index, asset.fileName);
        });
    });
}

// Goes through the URL list, so it works whichever kind of thumbnail the last load stored.
// Thumbnail and full picture are reported one after the other once the asset is found. If it isn't
// found, the error is logged and the delegate hears nothing.
void ZVLocalMediaUtil::getOriginalPicture(long index) {
    std::string url;
    {
        std::lock_guard lock(mutex_);
        if (index >= 0 && static_cast<size_t>(index) < arrPictureUrl_.size())
            url = arrPictureUrl_[static_cast<size_t>(index)];
    }
    if (url.empty()) return;
    std::weak_ptr<ZVLocalMediaUtil> weak = weak_from_this();
    sdk::PhotoLibrary::shared().assetForURL(
        url,
        [weak, index](const sdk::PhotoAsset& asset) {
            auto self = weak.lock();
            if (!self) return;
            auto image = fullSizeImageForAssetRepresentation(asset);
            if (auto d = self->delegateLocalMediaUtil()) {
                d->didThumbPictureLoaded(sdk::PhotoLibrary::aspectRatioThumbnail(asset), index);
                d->didOriginalPictureLoaded(image, index);
            }
            self->writePreparedPicture(image, index, asset.fileName);
        },
        [](const core::ErrorPtr& error) {
            core::log::infof("error = %s", error ? error->localizedDescription.c_str() : "");
        });
}

// Sends only the address of a picture that has already been prepared under the same index; it
// doesn't write the file itself. An index outside the list is ignored.
void ZVLocalMediaUtil::pushPicture(long index, const std::string& hostIP) {
    std::string url;
    {
        std::lock_guard lock(mutex_);
        if (index >= 0 && static_cast<size_t>(index) < arrPictureUrl_.size())
            url = arrPictureUrl_[static_cast<size_t>(index)];
    }
    if (url.empty()) return;
    // Must come before serverAddress() is read in the callback, because the address contains the
    // port that was really bound.
    ensureServerRunning();
    sdk::PhotoLibrary::shared().assetForURL(
        url,
        [index, hostIP, weak = weak_from_this()](const sdk::PhotoAsset& asset) {
            auto self = weak.lock();
            if (!self) return;
            std::string name = preparedPictureName(index, asset.fileName);
            // A "#" or "?" in the file name would otherwise end the path part of the address, and
            // the box would ask for a different file.
            std::string pictureUrl = self->serverAddress() + core::text::percentEscape(name, "?#&=+;/");
            // No prepared file means no push, and nothing is reported. Sending the address anyway
            // would lead the box to a file that isn't there.
            if (!core::files::exists(core::files::join(mediaDir(), name))) return;
            std::string appUrl;
            // If the configuration or its entry "3" is absent, appUrl stays empty and the push is
            // still sent.
            if (auto config = ZVPreferenceUtil::getGlobalDictKey("config"))
                if (const core::Json* entry = core::json::find(*config, "3")) appUrl = core::json::stringValue(*entry);
            ZVMediaBoxLink::sendPushPicture(pictureUrl, appUrl, hostIP);
        },
        [](const core::ErrorPtr& error) {
            core::log::infof("pushPicture_error = %s", error ? error->localizedDescription.c_str() : "");
        });
}

// ---- videos -------------------------------------------------------------------------------------

std::optional<std::string> ZVLocalMediaUtil::getVideoUrl(long index) const {
    std::lock_guard lock(mutex_);
    // The cast is made only after the test for negative values, since -1 would turn into a huge
    // index. An empty list gives nullopt for every index.
    if (index < 0 || static_cast<size_t>(index) >= arrVideoUrl_.size()) return std::nullopt;
    return arrVideoUrl_[static_cast<size_t>(index)];
}

// Copying takes place inside the lookup callback, and the server is started only afterwards, in
// sendPushVideoCommand. A failed lookup or copy ends in a log line, and the box is told nothing.
void ZVLocalMediaUtil::pushVideo(long index, const std::string& hostIP) {
    auto url = getVideoUrl(index);
    if (!url) return;
    std::weak_ptr<ZVLocalMediaUtil> weak = weak_from_this();
    sdk::PhotoLibrary::shared().assetForURL(
        *url,
        [weak, hostIP](const sdk::PhotoAsset& asset) {
            auto self = weak.lock();
            if (!self) return;
            // Only a complete copy is announced to the box.
            if (self->copyVideoToDirImage(asset)) self->sendPushVideoCommand(hostIP);
        },
        [](const core::ErrorPtr& error) {
            core::log::infof("error=%s", error ? error->localizedDescription.c_str() : "");
        });
}

bool ZVLocalMediaUtil::copyVideoToDirImage(const sdk::PhotoAsset& video) {
    // The target name is the same for every video, so the next push overwrites the file and the
    // address serves the latest copy.
    bool ok = ZVMediaFiles::copyInPieces(video.filePath, video.size, core::files::join(mediaDir(), kVideoName));
    if (!ok) core::log::infof("video copy failed: %s", video.fileName.c_str());
    return ok;
}

void ZVLocalMediaUtil::sendPushVideoCommand(const std::string& hostIP) {
    // As with pictures, the server has to be up before its address is put together.
    ensureServerRunning();
    std::string url = serverAddress() + kVideoName;
    std::string authority = portalAuthority(ZVNetworkHostUtil::networkHost());
    std::string appUrl = authority.empty() ? std::string() : "http://" + authority + "/video_play.html";
    ZVMediaBoxLink::sendPushVideo(url, appUrl, hostIP);
}

// ---- accessors ----------------------------------------------------------------------------------

std::vector<sdk::PhotoAsset> ZVLocalMediaUtil::arrAsset() const {
    // The accessors return copies made under the lock, so a caller can go through the list while a
    // load replaces it. Two separate calls may fall on either side of a reload, so compare sizes
    // before using one index in both results.
    std::lock_guard lock(mutex_);
    return arrAsset_;
}

std::vector<std::string> ZVLocalMediaUtil::arrPictureUrl() const {
    std::lock_guard lock(mutex_);
    return arrPictureUrl_;
}

std::vector<ZVLocalMediaUtil::Entry> ZVLocalMediaUtil::arrPictureThumbnails() const {
    std::lock_guard lock(mutex_);
    return arrPictureThumbnails_;
}

std::vector<std::string> ZVLocalMediaUtil::arrVideoUrl() const {
    std::lock_guard lock(mutex_);
    return arrVideoUrl_;
}

std::vector<ZVLocalMediaUtil::Entry> ZVLocalMediaUtil::arrVideoThumbnails() const {
    std::lock_guard lock(mutex_);
    return arrVideoThumbnails_;
}

// The block is read when a load finishes, not when it starts, so one set during a load still
// receives that load's result.
void ZVLocalMediaUtil::setReloadMediaBlock(ReloadMediaBlock block) {
    std::lock_guard lock(mutex_);
    reloadMediaBlock_ = std::move(block);
}

std::shared_ptr<ZVLocalMediaUtilDelegate> ZVLocalMediaUtil::delegateLocalMediaUtil() const {
    std::lock_guard lock(mutex_);
    // Gives a strong pointer, which keeps the delegate alive for the length of the call, or null
    // once it is gone. Callers test for null each time.
    return delegate_.lock();
}

void ZVLocalMediaUtil::setDelegateLocalMediaUtil(const std::shared_ptr<ZVLocalMediaUtilDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    // Stored as a weak pointer: the caller has to keep the delegate alive, and passing null clears
    // it.
    delegate_ = delegate;
}
