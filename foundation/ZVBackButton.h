#pragma once
// The back button of every screen: always 53 × 41 whatever frame it is given.
// The screen adds its own touch-up-inside action.
#include "platform/ui/Controls.h"

class ZVBackButton : public ui::Button {
public:
    static constexpr double kWidth = 53;
    static constexpr double kHeight = 41;
    using Button::Button;
    void init() override;
    std::string className() const override { return "ZVBackButton"; }
    void setFrame(const ui::Rect& frame) override;
};
