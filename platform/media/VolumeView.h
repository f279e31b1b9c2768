#pragma once
// The system volume control: a view holding one slider ("MPVolumeSlider")
// whose position, relative to its own minimum and maximum, is the output
// volume of the process, the gain every AudioSink applies. Screens may
// restyle the slider (range, frame, images); the volume stays where it was.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace media {

// The process-wide output volume, 0 to 1 (1 at start).
double outputVolume();
void setOutputVolume(double volume);

class VolumeSlider : public ui::Slider {
public:
    using ui::Slider::Slider;
    void init() override;
    std::string className() const override { return "MPVolumeSlider"; }
    void layoutSubviews() override;
    bool beginTracking(const ui::Touch& t, const ui::Event& e) override;
    void sendActionsForControlEvents(unsigned events) override;

private:
    // Puts the thumb where the output volume is within the current range.
    void syncFromVolume();
};

class VolumeView : public ui::View {
public:
    using ui::View::View;
    void init() override;
    std::string className() const override { return "MPVolumeView"; }
    void layoutSubviews() override;

    // Kept; the route button itself is not drawn on this platform.
    void setShowsRouteButton(bool shows) { showsRouteButton_ = shows; }
    bool showsRouteButton() const { return showsRouteButton_; }
    void setShowsVolumeSlider(bool shows);
    bool showsVolumeSlider() const { return showsVolumeSlider_; }
    std::shared_ptr<VolumeSlider> volumeSlider() const { return slider_; }

private:
    std::shared_ptr<VolumeSlider> slider_;
    bool showsRouteButton_ = true;
    bool showsVolumeSlider_ = true;
};

}  // namespace media
