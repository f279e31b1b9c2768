#pragma once
// A slider whose track carries one small point button per programme; the
// points slide with the time window and drop off at its left end.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

class ZVSlider : public ui::Slider {
public:
    using ui::Slider::Slider;
    std::string className() const override { return "ZVSlider"; }

    // The tag is the point's place on the slider's axis, in the unit of the
    // begin value given to moveEpgPointBtn.
    std::shared_ptr<ui::Button> addEpgPointBtn(long tag, ui::Point center);
    void moveEpgPointBtn(long begin, double scale);
    void removeEpgPointBtn();
    void checkEpgPointToRemove(double x);

    const std::vector<std::shared_ptr<ui::Button>>& epgPoints() const { return _arrEpgPoint; }

private:
    std::vector<std::shared_ptr<ui::Button>> _arrEpgPoint;
};
