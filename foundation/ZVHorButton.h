#pragma once
// A button with its image and title side by side, a small gap between them.
// `myType` is free for the owner (a device's resource name, "TV", …).
#include <string>

#include "platform/ui/Controls.h"

class ZVHorButton : public ui::Button {
public:
    static constexpr double kGap = 5;
    using Button::Button;
    std::string className() const override { return "ZVHorButton"; }
    ui::Rect titleRectForContentRect(const ui::Rect& content) const override;
    ui::Rect imageRectForContentRect(const ui::Rect& content) const override;

    std::string myType;

private:
    bool hasBoth() const { return currentImage() && !currentTitle().empty(); }
};
