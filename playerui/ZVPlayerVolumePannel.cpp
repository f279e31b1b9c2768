/*
 * Builds the panel once in init(): it picks the slider images for the idiom, sizes and colours the
 * panel, centres the system volume view in it and then restyles the slider found among that view's
 * subviews. The volume itself is left to the system view.
 */
#include "playerui/ZVPlayerVolumePannel.h"

#include <cmath>

#include "platform/core/DeviceFacts.h"
#include "platform/ui/Controls.h"
#include "playerui/ZVPlayerUiSupport.h"

void ZVPlayerVolumePannel::init() {
    ui::View::init();
    bool pad = core::isPad();
    // The number is the left cap that stays unstretched. With a cap of 5, an image 20 wide keeps
    // 14 on the right and stretches the single column between.
    auto minTrack = pad ? zvplayerui::stretchable("player_progress_current.png", 5)
                        : zvplayerui::stretchable("play_circlespiny_plannedspeed_ios_before.png", 10);
    auto maxTrack = pad ? zvplayerui::stretchable("player_progress_bg.png", 2)
                        : zvplayerui::stretchable("play_circlespiny_plannedspeed_ios_over.png", 2);
    auto thumb = zvplayerui::image(pad ? "player_touch_point.png" : "play_voice_metal.png");

    auto f = frame();
    // The size passed in only places the panel: a 320 by 480 frame puts its origin at (160, 240),
    // while the panel itself is 175 by 40.
    setFrame({f.size.width / 2, f.size.height / 2, 175, 40});
    setBackgroundColor(ui::Color::black());
    setAlpha(0.7);
    setMasksToBounds(true);
    setCornerRadius(8);

    auto volume = ui::create<media::VolumeView>(ui::Rect{0, 0, 159, 20});
    // Uses the bounds set by setFrame() above, so the centre is (87.5, 20).
    volume->setCenter({bounds().size.width / 2, bounds().size.height / 2});
    volume->setShowsRouteButton(false);
    if (pad) volume->setTag(kVolumeViewTagPad);
    addSubview(volume);
    // The pad's panel is laid out lying down and then turned a quarter, so the sizes here stay
    // those of the horizontal form.
    if (pad) setTransform(ui::AffineTransform::rotation(-M_PI / 2));

    // The platform's slider by its class name; without one the system look stays.
    for (const auto& sub : volume->subviews()) {
        if (sub->className() != "MPVolumeSlider") continue;
        auto slider = std::dynamic_pointer_cast<ui::Slider>(sub);
        if (!slider) break;
        slider->setMinimumValue(0);
        slider->setMaximumValue(100);
        slider->setFrame({0, 0, 125, 7});
        slider->setMaximumTrackImage(maxTrack);
        slider->setMinimumTrackImage(minTrack);
        slider->setThumbImage(thumb);
        slider->setThumbImage(thumb, ui::StateHighlighted);
        break;
    }
}
