#pragma once
// The set-top box fetches the phone's media through this singleton: an
// embedded HTTP server whose document root is "dirImage" in the app's tmp
// folder, the picture files the photo gallery prepares there, the copy of a
// pushed video, and the push commands naming their URLs.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mediapush/ZVMediaHttpServer.h"
#include "platform/core/Error.h"
#include "platform/core/RunLoop.h"
#include "platform/sdk/PhotoLibrary.h"
#include "platform/ui/Image.h"

class ZVPushImageDelegate {
public:
    virtual ~ZVPushImageDelegate() = default;
    virtual void imageAlreadyInSingleFileButNotInSelfFile(long index) { (void)index; }
    virtual void getImageFullScreenShow(const ui::ImagePtr& image) { (void)image; }
    virtual void getImageIconList(const std::vector<ui::ImagePtr>& icons) { (void)icons; }
    virtual void getImageOriginalWithIndex(const ui::ImagePtr& image, long index) {
        (void)image;
        (void)index;
    }
};

class ZVPushImageUtil : public std::enable_shared_from_this<ZVPushImageUtil> {
public:
    static constexpr const char* kPortSetting = "mediapush.port";
    static constexpr long long kDefaultPort = 12345;
    static constexpr const char* kServiceType = "_http._tcp.";
    static constexpr const char* kFolderName = "dirImage";
    static constexpr const char* kImageName = "imagePush.jpg";
    static constexpr const char* kVideoName = "videoPush.mov";
    static constexpr const char* kImageCutAppurlKey = "image_cut_appurl";
    static constexpr const char* kErrorDomain = "mediaHome";
    static constexpr long kErrorIndexOutOfRange = 10001;
    static constexpr double kPushButtonPause = 2.0;

    // Made on first use (from any thread), which sets up and starts the server.
    static std::shared_ptr<ZVPushImageUtil> sharedSingleton();
    // Tears the instance down (server stopped, folder removed, cut-app URL
    // cleared); the next sharedSingleton() makes a new one.
    static void resetForTests();

    // "<tmp>/dirImage" of the current app home.
    static std::string imageDir();
    // The port the server is given: the setting, 12345 by default.
    static int configuredPort();

    void initHttpServer();
    void startHttpServer();
    void stopHttpServer();
    // The box link calls this when it loses the box: stop, set up afresh on
    // the current address, start.
    void restartHttpServer();
    void createImageDir();
    void removeImageDir();

    bool isServerRunning() const;
    int serverPort() const;  // listening port, 0 when not listening
    std::string serverInterface() const;

    // "<index>_imagePush.jpg" in the folder, JPEG at quality 1.0.
    void cpoyImageToDirImageWithImageIndex(const ui::ImagePtr& image, long index);
    void removeImageWithImageIndex(long index);
    void cpoyImageToDirImage(const ui::ImagePtr& image);
    static std::string pageFileName(long index);

    void sendPushImageCommendWithHostIpWihtImageIndex(const std::string& hostIp, long index);
    void sendPushImageCommendWithHostIp(const std::string& hostIp);
    void setPushImageButtonCanUse();
    bool isPushImageCommendSending() const;

    void pushVideoForIphone(const sdk::PhotoAsset& video, const std::string& hostIP);
    void copyVideoToDirImage(const sdk::PhotoAsset& video, const std::string& hostIp);
    void sendPushVideoCommand(const std::string& hostIp);

    void reloadPhotoAlbumImages();
    bool isLoadingImage() const;
    void getImageAsset(long index,
                       std::function<void(std::optional<sdk::PhotoAsset>, const core::ErrorPtr&)> completeBlock);
    void onHitImageIconWillPushIndex(long index);
    void getImageCutAppurl();

    std::vector<sdk::PhotoAsset> arrAsset() const;
    std::vector<std::string> arrImageUrl() const;
    std::vector<ui::ImagePtr> arrImageIcon() const;

    std::shared_ptr<ZVPushImageDelegate> delegatePushImageUtil() const;
    void setDelegatePushImageUtil(const std::shared_ptr<ZVPushImageDelegate>& delegate);

    ~ZVPushImageUtil();

private:
    ZVPushImageUtil() = default;
    void teardown();
    void ensureServerRunning();
    std::string pushUrl(const std::string& fileName, bool randomQuery) const;

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<ZVMediaHttpServer> httpServer_;
    std::vector<sdk::PhotoAsset> arrAsset_;
    std::vector<std::string> arrImageUrl_;
    std::vector<ui::ImagePtr> arrImageIcon_;
    bool isLoadingImage_ = false;
    bool isPushImageCommendSending_ = false;
    core::TimerPtr pushButtonTimer_;
    std::weak_ptr<ZVPushImageDelegate> delegate_;
};
