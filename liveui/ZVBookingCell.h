#pragma once
// The booking row: the channel row with a booking (or play) button in place
// of its EPG button.
#include <memory>

#include "liveui/ZVLiveInfoCell.h"

class ZVBookingCell : public ZVLiveInfoCell {
public:
    using ZVLiveInfoCell::ZVLiveInfoCell;
    void init() override;
    std::string className() const override { return "ZVBookingCell"; }
    std::shared_ptr<ui::Button> btBooking;
};
