/*
 * Turns takePicture() and cancel() into delegate calls: a shot needs an image and, for the camera
 * source, the availability setting. Both calls lock the weak delegate and do nothing when it is
 * gone.
 */
#include "platform/sdk/CameraPicker.h"

#include "platform/core/Settings.h"
#include "platform/ui/View.h"

namespace sdk {

bool CameraPicker::isSourceTypeAvailable(PickerSourceType type) {
    if (type == PickerSourceType::Camera) return core::settings::boolean(kCameraAvailableSetting, false);
    return true;
}

void CameraPicker::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::black());
}

void CameraPicker::takePicture(const ui::ImagePtr& image) {
    if (!image) return;
    // The setting is read at the shot itself, so switching it off silences a camera picker that is
    // already open.
    if (sourceType_ == PickerSourceType::Camera && !isSourceTypeAvailable(PickerSourceType::Camera)) return;
    // The delegate may dismiss and release the picker from its answer.
    auto keep = sharedController();
    if (auto d = delegate_.lock()) d->didFinishPickingMedia(*this, image);
}

void CameraPicker::cancel() {
    auto keep = sharedController();
    if (auto d = delegate_.lock()) d->didCancel(*this);
}

}  // namespace sdk
