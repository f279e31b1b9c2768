/*
 * Holds one process-wide output volume from 0 to 1 and a slider that shows and changes it. The
 * slider copies the volume in at init, layout and the start of a drag, and writes it back when its
 * value changes.
 */
#include "platform/media/VolumeView.h"

#include <algorithm>
#include <atomic>

#include "platform/media/AudioSink.h"

namespace media {

namespace {
// Read by the presenting threads at every buffer.
std::atomic<double>& volumeValue() {
    static std::atomic<double> v{1.0};
    return v;
}
}  // namespace

double outputVolume() { return volumeValue().load(); }
void setOutputVolume(double volume) { volumeValue().store(std::clamp(volume, 0.0, 1.0)); }

void VolumeSlider::init() {
    ui::Slider::init();
    syncFromVolume();
}

void VolumeSlider::syncFromVolume() {
    double span = maximumValue() - minimumValue();
    // With a range of 0 to 10, a volume of 0.25 puts the slider at 2.5.
    setValue(minimumValue() + span * outputVolume());
}

void VolumeSlider::layoutSubviews() {
    ui::Slider::layoutSubviews();
    syncFromVolume();
}

bool VolumeSlider::beginTracking(const ui::Touch& t, const ui::Event& e) {
    syncFromVolume();
    return ui::Slider::beginTracking(t, e);
}

// The volume is stored before the event goes on, so handlers that call outputVolume() get the new
// one. An empty range gives 0 instead of a division by zero.
void VolumeSlider::sendActionsForControlEvents(unsigned events) {
    if (events & ui::ValueChanged) {
        double span = maximumValue() - minimumValue();
        setOutputVolume(span > 0 ? (value() - minimumValue()) / span : 0.0);
    }
    ui::Slider::sendActionsForControlEvents(events);
}

void VolumeView::init() {
    ui::View::init();
    setBackgroundColor(ui::Color::clear());
    slider_ = ui::create<VolumeSlider>(bounds());
    slider_->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(slider_);
}

void VolumeView::layoutSubviews() {
    ui::View::layoutSubviews();
    // A slider created while the view had no width gets the full bounds here; one that already has
    // a width keeps its frame.
    if (slider_ && slider_->frame().size.width <= 0) slider_->setFrame(bounds());
}

void VolumeView::setShowsVolumeSlider(bool shows) {
    showsVolumeSlider_ = shows;
    if (slider_) slider_->setHidden(!shows);
}

}  // namespace media
