#pragma once
// A button that takes a touch only where its current image is not
// transparent, so keys drawn side by side on one pad keep their own touches.
#include "platform/ui/Controls.h"

class ZVShapedButton : public ui::Button {
public:
    using Button::Button;
    std::string className() const override { return "ZVShapedButton"; }
    bool pointInside(ui::Point p, const ui::Event* event) const override;
};
