#pragma once
// The phone's camera screen. Linux offers no camera, so the picker is a
// plain screen whose shot is handed in from outside (a test, a desktop
// build's file chooser): takePicture() delivers it as the camera would.
#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace sdk {

enum class PickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

class CameraPicker;

class CameraPickerDelegate {
public:
    virtual ~CameraPickerDelegate() = default;
    // The picture as taken, before any edit.
    virtual void didFinishPickingMedia(CameraPicker& picker, const ui::ImagePtr& originalImage) = 0;
    virtual void didCancel(CameraPicker& picker) = 0;
};

class CameraPicker : public ui::ViewController {
public:
    // Whether the device has a camera (false unless set).
    static constexpr const char* kCameraAvailableSetting = "sdk.camera.available";

    // The camera only where the setting says so; the library always.
    static bool isSourceTypeAvailable(PickerSourceType type);

    PickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(PickerSourceType type) { sourceType_ = type; }
    std::weak_ptr<CameraPickerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CameraPickerDelegate> d) { delegate_ = std::move(d); }

    void loadView() override;

    // ---- what the user does ----
    // A shot; nothing without an image or while the camera is missing.
    void takePicture(const ui::ImagePtr& image);
    void cancel();

private:
    PickerSourceType sourceType_ = PickerSourceType::PhotoLibrary;
    std::weak_ptr<CameraPickerDelegate> delegate_;
};

}  // namespace sdk
