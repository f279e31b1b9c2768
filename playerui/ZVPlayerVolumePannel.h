#pragma once
// The player's pop-up volume control: a dark rounded panel holding the system
// volume view, whose slider it restyles with the player's images.
#include <memory>

#include "platform/media/VolumeView.h"
#include "platform/ui/View.h"

class ZVPlayerVolumePannel : public ui::View {
public:
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVPlayerVolumePannel"; }

    static constexpr int kVolumeViewTagPad = 20000;
};
