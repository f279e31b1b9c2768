#pragma once
// The second way of serving the phone's own media to the box: its own
// embedded server on the same port, with the document root "dirMedia" in the
// app's tmp folder and the default connection; it lists the photo library's
// pictures and videos, prepares a full-size picture there as JPEG, copies a
// video there, and pushes either through the box link.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mediapush/ZVMediaHttpServer.h"
#include "platform/sdk/PhotoLibrary.h"
#include "platform/ui/Image.h"

class ZVLocalMediaUtilDelegate {
public:
    virtual ~ZVLocalMediaUtilDelegate() = default;
    virtual void failToLoadLocalMedia() {}
    virtual void didThumbPictureLoaded(const ui::ImagePtr& image, long index) {
        (void)image;
        (void)index;
    }
    virtual void didOriginalPictureLoaded(const ui::ImagePtr& image, long index) {
        (void)image;
        (void)index;
    }
    virtual void didPictureThumbsLoaded(const std::vector<ui::ImagePtr>& thumbs) { (void)thumbs; }
    virtual void didVideoThumbsLoaded(const std::vector<ui::ImagePtr>& thumbs) { (void)thumbs; }
};

class ZVLocalMediaUtil : public std::enable_shared_from_this<ZVLocalMediaUtil> {
public:
    static constexpr const char* kFolderName = "dirMedia";
    static constexpr const char* kImageName = "imagePush.jpg";
    static constexpr const char* kVideoName = "videoPush.mov";
    static constexpr const char* kMemoryWarningNotification = "ApplicationDidReceiveMemoryWarning";
    // Its own port, beside the push server's: a box-lost reset starts this server while
    // the push server may be listening, and one port cannot serve both folders.
    static constexpr const char* kPortSetting = "mediapush.localMediaPort";
    static constexpr long long kDefaultPort = 12346;
    static int configuredPort();
    enum MediaType : unsigned long { Pictures = 0, Videos = 1 };

    // An entry of the thumbnail lists: the asset itself after
    // reloadLocalMediaWithMediaType(type, completion), a thumbnail after the other loads.
    using Entry = std::variant<sdk::PhotoAsset, ui::ImagePtr>;
    using CompleteReload = std::function<void(unsigned long type, const std::vector<Entry>& entries,
                                              const std::optional<std::vector<std::string>>& urls)>;
    using ReloadMediaBlock = std::function<void(unsigned long type, const std::vector<Entry>& entries)>;

    // Made on first use, which sets up and starts the server.
    static std::shared_ptr<ZVLocalMediaUtil> sharedSingleton();
    // Tears the instance down (server stopped, folder removed).
    static void resetForTests();
    // Whether the instance was made yet (it is made by its first use).
    static bool hasSharedInstance();

    // "<tmp>/dirMedia" of the current app home.
    static std::string mediaDir();
    // "<index>_<file name>_imagePush.jpg"
    static std::string preparedPictureName(long index, const std::string& assetFileName);

    void initHttpServer();
    void startHttpServer();
    void stopHttpServer();
    // The box link's box-lost reset calls this: the server object is
    // replaced and started again on the phone's current address.
    void restartHttpServer();
    void createLocalMediaDirectory();
    void removeLocalMediaDirectory();
    bool isServerRunning() const;
    int serverPort() const;  // 0 when not listening

    void addObserver();
    void handleMemoryWaring();

    void reloadLocalMediaWithMediaType(unsigned long mediaType, CompleteReload completeReloadBlock);
    void reloadLocalMediaWithMediaType(unsigned long mediaType);
    void reloadLocalMedia();
    bool isLoadingMedia() const;

    static ui::ImagePtr fullSizeImageForAssetRepresentation(const sdk::PhotoAsset& asset);
    void getOriginalPictureWithAsset(long index);
    void getOriginalPicture(long index);
    void pushPicture(long index, const std::string& hostIP);
    std::optional<std::string> getVideoUrl(long index) const;
    void pushVideo(long index, const std::string& hostIP);
    // True when the copy is complete.
    bool copyVideoToDirImage(const sdk::PhotoAsset& video);
    void sendPushVideoCommand(const std::string& hostIP);

    std::vector<sdk::PhotoAsset> arrAsset() const;
    std::vector<std::string> arrPictureUrl() const;
    std::vector<Entry> arrPictureThumbnails() const;
    std::vector<std::string> arrVideoUrl() const;
    std::vector<Entry> arrVideoThumbnails() const;

    void setReloadMediaBlock(ReloadMediaBlock block);
    std::shared_ptr<ZVLocalMediaUtilDelegate> delegateLocalMediaUtil() const;
    void setDelegateLocalMediaUtil(const std::shared_ptr<ZVLocalMediaUtilDelegate>& delegate);

    ~ZVLocalMediaUtil();

private:
    // "http://<device address>:<bound port>/"; the configured port while not listening.
    std::string serverAddress() const;
    ZVLocalMediaUtil() = default;
    void ensureServerRunning();
    void finishListLoad(const std::vector<sdk::PhotoAsset>& assets, int thumbKind);
    void loadSavedPhotos(int thumbKind, std::function<void(ZVLocalMediaUtil&)> finished);
    void failListLoad();
    void writePreparedPicture(const ui::ImagePtr& image, long index, const std::string& fileName);

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<ZVMediaHttpServer> httpServer_;
    std::vector<sdk::PhotoAsset> arrAsset_;
    std::vector<std::string> arrPictureUrl_;
    std::vector<Entry> arrPictureThumbnails_;
    std::vector<std::string> arrVideoUrl_;
    std::vector<Entry> arrVideoThumbnails_;
    bool isLoadingMedia_ = false;
    ReloadMediaBlock reloadMediaBlock_;
    std::weak_ptr<ZVLocalMediaUtilDelegate> delegate_;
};
