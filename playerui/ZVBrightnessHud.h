#pragma once
// The brightness overlay: a title, an icon and a bar of 16 units.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVBrightnessHud : public ui::View {
public:
    static constexpr int kUnits = 16;
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVBrightnessHud"; }
    // 0 … 16; more fills the bar as 16, less than 0 empties it.
    void setBrightnessValue(long units);
    long getCurrentBrightnessUnits() const;
    double unitTileWidth() const { return tileWidth_; }
    double unitWhiteWidth() const { return whiteWidth_; }

    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::ImageView> iconView;
    std::shared_ptr<ui::View> progressBackGroundView, progressCurrentView;
    std::shared_ptr<ui::Image> progressUnits;

private:
    double tileWidth_ = 0, whiteWidth_ = 0;
};
