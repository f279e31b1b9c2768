#pragma once
// The labels every poster and icon tile shares: the name band over the
// bottom of the picture, the caption under it and the hidden third line.
#include <memory>

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "shell/UIColor+ZVThemeManager.h"

namespace zvtile {

inline std::shared_ptr<ui::Label> nameBand(const ui::Rect& frame) {
    auto label = ui::create<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));
    label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_bg_txt_3"));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::systemFont(15));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(11);
    label->setHidden(true);
    return label;
}

inline std::shared_ptr<ui::Label> caption(const ui::Rect& frame) {
    auto label = ui::create<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
    label->setFont(ui::Font::systemFont(14));
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    return label;
}

inline std::shared_ptr<ui::Label> description(const ui::Rect& frame) {
    auto label = ui::create<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_bg_txt_3"));
    label->setHidden(true);
    return label;
}

// The icon of a site or service tile: a clear 64-point frame centred in the
// 92-point tile 10 from the top, the 60-point icon inside it and the hidden
// name band along the icon's bottom. Adds the frame to `tile`.
struct IconParts {
    std::shared_ptr<ui::ImageView> frame, icon;
    std::shared_ptr<ui::Label> nameBand;
};

inline IconParts iconParts(ui::View& tile) {
    constexpr double kTileWidth = 92, kFrame = 64, kLine = 2, kTop = 10, kBand = 20;
    IconParts parts;
    parts.frame = ui::create<ui::ImageView>(ui::Rect((kTileWidth - kFrame) / 2, kTop, kFrame, kFrame));
    parts.frame->setBackgroundColor(ui::Color::clear());
    tile.addSubview(parts.frame);
    const double inner = kFrame - 2 * kLine;
    parts.icon = ui::create<ui::ImageView>(ui::Rect(kLine, kLine, inner, inner));
    parts.frame->addSubview(parts.icon);
    parts.nameBand = zvtile::nameBand(ui::Rect(0, inner - kBand, inner, kBand));
    parts.icon->addSubview(parts.nameBand);
    return parts;
}

// Under the icon frame: y 76, two lines.
inline ui::Rect iconCaptionFrame() { return ui::Rect(0, 10 + 64 + 2, 92, 40); }

}  // namespace zvtile
