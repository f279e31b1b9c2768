/*
 * Serves pictures and videos from a temporary folder over HTTP and tells the box which URL to
 * fetch. A push goes through in a fixed order: the media is written into the folder, the server is
 * brought up if needed, the URL is built from the bound port, and the command leaves through the
 * box link. Album loading fills parallel lists whose indexes later select the asset to show or
 * push. One mutex guards the server, the lists and the busy flags, while callbacks from timers,
 * queues and the photo library hold the object weakly.
 */
#include "mediapush/ZVPushImageUtil.h"

#include <random>

#include "foundation/ZVLog.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "mediapush/ZVMediaFiles.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

namespace {

std::mutex& singletonMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ZVPushImageUtil>& instanceSlot() {
    static std::shared_ptr<ZVPushImageUtil> instance;
    return instance;
}

// Only there to make each picture URL differ, so the box does not show a cached copy.
unsigned randomBelow10000() {
    static std::mutex m;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard lock(m);
    return std::uniform_int_distribution<unsigned>(0, 9999)(engine);
}

}  // namespace

std::shared_ptr<ZVPushImageUtil> ZVPushImageUtil::sharedSingleton() {
    // Held through creation and server start, so concurrent first callers wait and get the same
    // object. A failed start is only logged here; ensureServerRunning tries again at the next
    // push.
    std::lock_guard lock(singletonMutex());
    auto& slot = instanceSlot();
    if (!slot) {
        slot.reset(new ZVPushImageUtil());
        slot->initHttpServer();
        slot->startHttpServer();
    }
    return slot;
}

void ZVPushImageUtil::resetForTests() {
    std::shared_ptr<ZVPushImageUtil> old;
    {
        std::lock_guard lock(singletonMutex());
        // Emptying the slot under the lock lets the next sharedSingleton build a fresh instance,
        // while the slower teardown runs without blocking it. Anyone still holding the old pointer
        // keeps a stopped object.
        old = std::move(instanceSlot());
    }
    if (old) old->teardown();
}

ZVPushImageUtil::~ZVPushImageUtil() {
    std::lock_guard lock(mutex_);
    if (pushButtonTimer_) pushButtonTimer_->invalidate();
}

void ZVPushImageUtil::teardown() {
    {
        // The timer is dropped first so it cannot fire into a half-dismantled object. The server
        // then stops before its document root is deleted.
        std::lock_guard lock(mutex_);
        if (pushButtonTimer_) pushButtonTimer_->invalidate();
        pushButtonTimer_.reset();
    }
    stopHttpServer();
    removeImageDir();
    ZVPreferenceUtil::setGlobalKey(kImageCutAppurlKey, std::nullopt);
}

std::string ZVPushImageUtil::imageDir() { return core::files::join(core::files::tmp(), kFolderName); }

// Read from the settings on each call, so a changed port is picked up at the next server set-up
// without a new instance.
int ZVPushImageUtil::configuredPort() { return static_cast<int>(core::settings::integer(kPortSetting, kDefaultPort)); }

// The index goes in front: page 3 is stored as "3_" followed by kImageName, so pages do not
// overwrite each other or the unnumbered picture.
std::string ZVPushImageUtil::pageFileName(long index) { return std::to_string(index) + "_" + kImageName; }

// ---- server -------------------------------------------------------------------------------------

void ZVPushImageUtil::initHttpServer() {
    std::lock_guard lock(mutex_);
    // Replacing the pointer destroys any previous server, whose destructor stops it, so the old
    // port is released before the new server starts.
    httpServer_ = std::make_unique<ZVMediaHttpServer>();
    httpServer_->setType(kServiceType);
    httpServer_->setPort(configuredPort());
    httpServer_->setConnectionClass(ZVMediaHttpServer::ConnectionClass::ZVHTTPConnection);
    // The box reaches the phone on its own network address, so that is all the server listens on.
    httpServer_->setInterface(ZVMediaBoxLink::currentDeviceIPAddress());
    // The folder must exist before the start, which refuses a document root that is no folder.
    createImageDir();
    httpServer_->setDocumentRoot(imageDir());
    core::log::infof("Setting httpServer path: %s", imageDir().c_str());
}

void ZVPushImageUtil::startHttpServer() {
    std::lock_guard lock(mutex_);
    if (!httpServer_) return;
    core::ErrorPtr error;
    if (httpServer_->start(&error))
        core::log::infof("Started HTTP Server on port %hu", static_cast<unsigned short>(httpServer_->listeningPort()));
    else core::log::infof("Error starting HTTP Server: %s", error ? error->localizedDescription.c_str() : "");
}

void ZVPushImageUtil::stopHttpServer() {
    std::lock_guard lock(mutex_);
    // Stops the server but keeps the object, so startHttpServer can bring it back with the same
    // configuration.
    if (httpServer_ && httpServer_->isRunning()) {
        httpServer_->stop();
        core::log::info("HTTP Server stop");
    }
}

void ZVPushImageUtil::restartHttpServer() {
    // Stays locked across the whole restart, so no other thread sees the gap between the old and
    // the new server. The calls below lock mutex_ again on the same thread, which relies on it
    // being recursive.
    std::lock_guard lock(mutex_);
    if (httpServer_) httpServer_->stop();
    // Builds a new server instead of starting the old one again, so the phone's current address
    // and the port setting are read afresh.
    initHttpServer();
    startHttpServer();
    core::log::info("HTTP Server restart");
}

void ZVPushImageUtil::createImageDir() {
    std::string dir = imageDir();
    if (!core::files::isDirectory(dir)) {
        // A plain file with the folder's name would stand in the way of creating it. An existing
        // folder is left alone, so pictures already written survive a restart.
        if (core::files::exists(dir)) core::files::removeFile(dir);
        core::files::makeDirs(dir);
    }
}

void ZVPushImageUtil::removeImageDir() { core::files::removeFile(imageDir()); }

bool ZVPushImageUtil::isServerRunning() const {
    std::lock_guard lock(mutex_);
    return httpServer_ && httpServer_->isRunning();
}

int ZVPushImageUtil::serverPort() const {
    std::lock_guard lock(mutex_);
    return httpServer_ ? httpServer_->listeningPort() : 0;
}

std::string ZVPushImageUtil::serverInterface() const {
    std::lock_guard lock(mutex_);
    return httpServer_ ? httpServer_->interfaceAddress() : std::string();
}

void ZVPushImageUtil::ensureServerRunning() {
    // The check and the rebuild share one lock, so two pushes at the same moment cannot both
    // replace the server.
    std::lock_guard lock(mutex_);
    if (!httpServer_ || !httpServer_->isRunning()) {
        initHttpServer();
        startHttpServer();
    }
}

std::string ZVPushImageUtil::pushUrl(const std::string& fileName, bool randomQuery) const {
    // The box fetches from the port actually bound: the configured one may be
    // 0 (any free port).
    int port = serverPort();
    // Reached when the server is not listening. With 0 configured and 50123 bound the URL names
    // 50123; without a bound port the configured one is the best left.
    if (port == 0) port = configuredPort();
    std::string url =
        "http://" + ZVMediaBoxLink::currentDeviceIPAddress() + ":" + std::to_string(port) + "/" + fileName;
    if (randomQuery) url += "?" + std::to_string(randomBelow10000());
    return url;
}

// ---- files --------------------------------------------------------------------------------------

void ZVPushImageUtil::cpoyImageToDirImageWithImageIndex(const ui::ImagePtr& image, long index) {
    std::string path = core::files::join(imageDir(), pageFileName(index));
    // Has to be checked before the write, which would create the file and hide that it was absent.
    // The delegate is told even when image is null and nothing gets written.
    if (!core::files::exists(path))
        if (auto d = delegatePushImageUtil()) d->imageAlreadyInSingleFileButNotInSelfFile(index);
    if (image) ZVMediaFiles::writeJpegAtomically(*image, 1.0, path);
}

void ZVPushImageUtil::removeImageWithImageIndex(long index) {
    std::string path = core::files::join(imageDir(), pageFileName(index));
    core::files::removeFile(path);
    // Success is judged by whether the file is gone, so removing a page that was never written
    // logs no failure.
    if (core::files::exists(path)) core::log::infof("%s is delete fail", path.c_str());
}

void ZVPushImageUtil::cpoyImageToDirImage(const ui::ImagePtr& image) {
    if (image) ZVMediaFiles::writeJpegAtomically(*image, 1.0, core::files::join(imageDir(), kImageName));
}

// ---- pushes -------------------------------------------------------------------------------------

void ZVPushImageUtil::sendPushImageCommendWithHostIpWihtImageIndex(const std::string& hostIp, long index) {
    zvGuard("sendPushImageCommendWithHostIpWihtImageIndex", [&] {
        // Comes before the URL is built, because a restart may change the bound port. Unlike the
        // push without an index, this one sets no busy flag, so pages can follow each other
        // quickly.
        ensureServerRunning();
        std::string url = pushUrl(pageFileName(index), true);
        core::log::infof("imageAddr for push commend:%s", url.c_str());
        ZVMediaBoxLink::sendPushPicture(url, "", hostIp);
    });
}

void ZVPushImageUtil::sendPushImageCommendWithHostIp(const std::string& hostIp) {
    zvGuard("sendPushImageCommendWithHostIp", [&] {
        {
            // Testing and setting the flag under one lock means that of two simultaneous taps only
            // one pushes; the other returns silently.
            std::lock_guard lock(mutex_);
            if (isPushImageCommendSending_) return;
            isPushImageCommendSending_ = true;
        }
        ensureServerRunning();
        ZVMediaBoxLink::sendPushPicture(pushUrl(kImageName, true), "", hostIp);
        std::weak_ptr<ZVPushImageUtil> weak = weak_from_this();
        // The flag is cleared by time, not by an answer from the box: pushes are refused until
        // kPushButtonPause has passed. The weak pointer keeps a pending timer from prolonging the
        // object's life.
        auto timer = core::RunLoop::main().schedule(kPushButtonPause, false, [weak](core::Timer&) {
            if (auto self = weak.lock()) self->setPushImageButtonCanUse();
        });
        std::lock_guard lock(mutex_);
        // Kept so that teardown and the destructor can cancel it.
        pushButtonTimer_ = timer;
    });
}

void ZVPushImageUtil::setPushImageButtonCanUse() {
    std::lock_guard lock(mutex_);
    isPushImageCommendSending_ = false;
}

bool ZVPushImageUtil::isPushImageCommendSending() const {
    std::lock_guard lock(mutex_);
    return isPushImageCommendSending_;
}

void ZVPushImageUtil::pushVideoForIphone(const sdk::PhotoAsset& video, const std::string& hostIP) {
    copyVideoToDirImage(video, hostIP);
}

void ZVPushImageUtil::copyVideoToDirImage(const sdk::PhotoAsset& video, const std::string& hostIp) {
    std::weak_ptr<ZVPushImageUtil> weak = weak_from_this();
    // The copy may be long, so it runs off the main thread. It does not need the object: if that
    // is gone by the end, the file is still written but no push is sent.
    core::dispatch::global().async([weak, video, hostIp] {
        std::string dest = core::files::join(imageDir(), kVideoName);
        // A cut-short copy would be served to the box as if whole; only a full copy is pushed.
        if (!ZVMediaFiles::copyInPieces(video.filePath, video.size, dest)) {
            core::log::infof("video copy failed: %s", video.fileName.c_str());
            return;
        }
        // Back on the main queue, so the push command follows the finished copy and does not run
        // on the worker.
        core::dispatch::main().async([weak, hostIp] {
            if (auto self = weak.lock()) self->sendPushVideoCommand(hostIp);
        });
    });
}

void ZVPushImageUtil::sendPushVideoCommand(const std::string& hostIp) {
    ensureServerRunning();
    // The video URL carries no random query, so repeated pushes name the same address as long as
    // the port and the phone's address stay the same.
    ZVMediaBoxLink::sendPushVideo(pushUrl(kVideoName, false), "", hostIp);
}

// ---- album --------------------------------------------------------------------------------------

void ZVPushImageUtil::reloadPhotoAlbumImages() {
    zvGuard("reloadPhotoAlbumImages", [&] {
        {
            // A load already under way makes this call a no-op. The asset list is cleared in the
            // same step as the flag is set, so groups from two loads cannot mix.
            std::lock_guard lock(mutex_);
            if (isLoadingImage_) return;
            isLoadingImage_ = true;
            arrAsset_.clear();
        }
        std::weak_ptr<ZVPushImageUtil> weak = weak_from_this();
        sdk::PhotoLibrary::shared().enumerateGroups(
            sdk::kPhotoGroupAll,
            [weak](const sdk::PhotoGroup* group) {
                auto self = weak.lock();
                if (!self) return;
                // Called with a group for each batch of assets, then with null to mark the end.
                // Groups only collect assets; URLs and icons are built at the end.
                if (group) {
                    std::lock_guard lock(self->mutex_);
                    for (const auto& a : group->assets) {
                        core::log::infof("See Asset: %s", a.url().c_str());
                        self->arrAsset_.push_back(a);
                    }
                    return;
                }
                // The last callback ends the load even for an empty library, so a
                // later load is not refused for ever.
                std::vector<ui::ImagePtr> icons;
                {
                    std::lock_guard lock(self->mutex_);
                    // Rebuilt together from arrAsset_ in one pass, so index i means the same asset
                    // in all three lists.
                    self->arrImageUrl_.clear();
                    self->arrImageIcon_.clear();
                    for (const auto& a : self->arrAsset_) {
                        self->arrImageUrl_.push_back(a.url());
                        self->arrImageIcon_.push_back(core::isPad() ? sdk::PhotoLibrary::aspectRatioThumbnail(a)
                                                                    : sdk::PhotoLibrary::thumbnail(a));
                    }
                    icons = self->arrImageIcon_;
                }
                // Runs on a copy and without the lock, so a slow delegate does not block other
                // threads. The loading flag is still set here, so a reload requested from inside
                // the callback is refused.
                if (auto d = self->delegatePushImageUtil()) d->getImageIconList(icons);
                std::lock_guard lock(self->mutex_);
                self->isLoadingImage_ = false;
            },
            [weak](const core::ErrorPtr&) {
                // Only the flag is released on failure. The URLs and icons of the previous load
                // stay, although arrAsset_ was cleared when this one began.
                core::log::info("Failure");
                if (auto self = weak.lock()) {
                    std::lock_guard lock(self->mutex_);
                    self->isLoadingImage_ = false;
                }
            });
    });
}

bool ZVPushImageUtil::isLoadingImage() const {
    std::lock_guard lock(mutex_);
    return isLoadingImage_;
}

void ZVPushImageUtil::getImageAsset(
    long index, std::function<void(std::optional<sdk::PhotoAsset>, const core::ErrorPtr&)> completeBlock) {
    std::string url;
    {
        std::lock_guard lock(mutex_);
        // With three URLs, 0 to 2 are accepted, while -1 and 3 leave url empty and take the error
        // path below. Before the first finished load every index does.
        if (index >= 0 && static_cast<size_t>(index) < arrImageUrl_.size())
            url = arrImageUrl_[static_cast<size_t>(index)];
    }
    if (url.empty()) {
        core::UserInfo info{{"errorReason", std::string("数组越界")}};
        // The index error is delivered before this method returns. The block receives either an
        // asset with a null error or no asset with the reported error.
        if (completeBlock)
            completeBlock(std::nullopt, std::make_shared<core::Error>(kErrorDomain, kErrorIndexOutOfRange, "", info));
        return;
    }
    sdk::PhotoLibrary::shared().assetForURL(
        url,
        [completeBlock](const sdk::PhotoAsset& a) {
            if (completeBlock) completeBlock(a, nullptr);
        },
        [completeBlock](const core::ErrorPtr& error) {
            core::log::infof("error=%s", error ? error->localizedDescription.c_str() : "");
            if (completeBlock) completeBlock(std::nullopt, error);
        });
}

// Takes an index into the last finished album load and silently ignores one outside it.
void ZVPushImageUtil::onHitImageIconWillPushIndex(long index) {
    std::string url;
    {
        std::lock_guard lock(mutex_);
        if (index >= 0 && static_cast<size_t>(index) < arrImageUrl_.size())
            url = arrImageUrl_[static_cast<size_t>(index)];
    }
    if (url.empty()) return;
    std::weak_ptr<ZVPushImageUtil> weak = weak_from_this();
    sdk::PhotoLibrary::shared().assetForURL(
        url,
        [weak, index](const sdk::PhotoAsset& a) {
            auto self = weak.lock();
            if (!self) return;
            auto image = sdk::PhotoLibrary::fullScreenImage(a);
            // Stored under the common name and under the page name, so either picture push finds
            // it. The delegate hears of the image only after both writes have been attempted.
            self->cpoyImageToDirImage(image);
            self->cpoyImageToDirImageWithImageIndex(image, index);
            if (auto d = self->delegatePushImageUtil()) d->getImageFullScreenShow(image);
            if (auto d = self->delegatePushImageUtil()) d->getImageOriginalWithIndex(image, index);
        },
        [](const core::ErrorPtr& error) {
            core::log::infof("error=%s", error ? error->localizedDescription.c_str() : "");
        });
}

void ZVPushImageUtil::getImageCutAppurl() {
    core::dispatch::global().async([] {
        // The lookup runs on a worker because it may be slow; the preference is then set on the
        // main queue. A missing entry stores an empty string, where teardown passes no value.
        core::Json config = ZVSystemUtil::sharedSingleton().getConfigUseCache("3");
        const core::Json* entry = core::json::find(config, "3");
        std::string value = entry ? core::json::stringValue(*entry) : std::string();
        core::dispatch::main().async([value] { ZVPreferenceUtil::setGlobalKey(kImageCutAppurlKey, value); });
    });
}

std::vector<sdk::PhotoAsset> ZVPushImageUtil::arrAsset() const {
    // This getter and the two after it return copies made under the lock, so a caller can iterate
    // while a reload rewrites the lists.
    std::lock_guard lock(mutex_);
    return arrAsset_;
}

std::vector<std::string> ZVPushImageUtil::arrImageUrl() const {
    std::lock_guard lock(mutex_);
    return arrImageUrl_;
}

std::vector<ui::ImagePtr> ZVPushImageUtil::arrImageIcon() const {
    std::lock_guard lock(mutex_);
    return arrImageIcon_;
}

std::shared_ptr<ZVPushImageDelegate> ZVPushImageUtil::delegatePushImageUtil() const {
    std::lock_guard lock(mutex_);
    // The delegate is not owned. The returned pointer keeps it alive for the duration of a call
    // and is null once its owner has let go, which is why callers test it.
    return delegate_.lock();
}

void ZVPushImageUtil::setDelegatePushImageUtil(const std::shared_ptr<ZVPushImageDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}
