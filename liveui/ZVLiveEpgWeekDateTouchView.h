#pragma once
// A day tile of the week strip: the date above, the weekday below.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"

class ZVLiveEpgWeekDateTouchView : public ui::Control {
public:
    using Control::Control;
    void init() override;
    std::string className() const override { return "ZVLiveEpgWeekDateTouchView"; }
    void layoutSubviews() override;

    std::shared_ptr<ui::Label> labDate;
    std::shared_ptr<ui::Label> labWeek;
};
