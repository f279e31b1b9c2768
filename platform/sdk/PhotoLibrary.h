#pragma once
// The phone's photo library where the system runs without one: a folder of
// pictures and videos. Files directly in the folder form the saved-photos
// group; each sub-folder is an album of its own files.
// Hidden files, unknown kinds and links that lead out of the folder are not
// part of the library.
//
// Reads are safe from any thread. The asynchronous forms deliver on the main
// run loop, as the platform's library does.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ui/Image.h"

namespace sdk {

enum class PhotoAssetType { Photo, Video };

struct PhotoAsset {
    // The path below the library folder, "/"-separated; unique and stable.
    std::string id;
    PhotoAssetType type = PhotoAssetType::Photo;
    std::string filePath;     // absolute
    std::string fileName;     // base name with extension
    long long size = 0;       // bytes
    double creationDate = 0;  // Unix seconds (the file's modification time)
    double duration = 0;      // seconds; 0 for photos and unreadable videos

    // The address under which the library finds the asset again.
    std::string url() const;
};

enum class PhotoGroupType : unsigned { SavedPhotos = 1u << 0, Album = 1u << 1 };
inline constexpr unsigned kPhotoGroupAll = ~0u;

struct PhotoGroup {
    std::string name;  // the album folder's name; savedPhotosName() for the saved photos
    PhotoGroupType type = PhotoGroupType::Album;
    std::vector<PhotoAsset> assets;  // oldest first, then by name
};

enum class PhotoAuthorization { NotDetermined, Restricted, Denied, Authorized };

class PhotoLibrary {
public:
    static constexpr const char* kErrorDomain = "sdk.PhotoLibrary";
    static constexpr long kErrorAccessDenied = 1;
    static constexpr long kErrorAssetNotFound = 2;
    static constexpr int kThumbnailPixels = 150;

    static PhotoLibrary& shared();

    // Default: the setting "sdk.photoLibraryDir", else "<home>/PhotoLibrary".
    std::string root() const;
    void setRoot(const std::string& folder);

    // The saved-photos group's name in the device's language (setting
    // "device.language", "zh-Hans" unless set), as the phone names it.
    static std::string savedPhotosName();

    // Until set, NotDetermined; a request then gives the answer the user
    // would give (setRequestAnswer; Authorized unless set).
    PhotoAuthorization authorizationStatus() const;
    void setAuthorizationStatus(PhotoAuthorization status);
    void setRequestAnswer(PhotoAuthorization answer);
    // The completion runs on the main run loop with the resulting status.
    void requestAuthorization(std::function<void(PhotoAuthorization)> completion);

    // Synchronous reads; empty with an access error unless authorized. The
    // first read while NotDetermined asks the user (takes the request answer),
    // as the platform's library does on first use.
    std::vector<PhotoGroup> groups(unsigned typeMask = kPhotoGroupAll, core::ErrorPtr* error = nullptr);
    std::optional<PhotoAsset> assetForURL(const std::string& url, core::ErrorPtr* error = nullptr);

    // Asynchronous forms: one callback per group, then a last one with
    // nullptr; or the failure alone.
    void enumerateGroups(unsigned typeMask, std::function<void(const PhotoGroup*)> each,
                         std::function<void(const core::ErrorPtr&)> failure);
    void assetForURL(const std::string& url, std::function<void(const PhotoAsset&)> result,
                     std::function<void(const core::ErrorPtr&)> failure);

    // Images of an asset (of a video: its first picture); nullptr when it
    // cannot be decoded.
    static ui::ImagePtr fullResolutionImage(const PhotoAsset& asset);
    // Fitted inside the device's screen in pixels, never enlarged.
    static ui::ImagePtr fullScreenImage(const PhotoAsset& asset);
    // kThumbnailPixels square, cut from the middle.
    static ui::ImagePtr thumbnail(const PhotoAsset& asset);
    // Longest side kThumbnailPixels, the picture's proportions kept.
    static ui::ImagePtr aspectRatioThumbnail(const PhotoAsset& asset);

    // The area-averaged copy of a part of an image at the given pixel size.
    static ui::ImagePtr scaled(const ui::Image& image, int x, int y, int width, int height, int toWidth, int toHeight);

    void resetForTests();

private:
    PhotoLibrary() = default;
    bool mayRead(core::ErrorPtr* error);

    mutable std::mutex mutex_;
    std::string root_;
    PhotoAuthorization status_ = PhotoAuthorization::NotDetermined;
    PhotoAuthorization answer_ = PhotoAuthorization::Authorized;
};

}  // namespace sdk
