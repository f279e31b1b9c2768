/*
 * Lays out the overlay in tablet or phone sizes and shows the brightness as the width of a view
 * filled with a repeated tile. init derives the tile from the frame's width, so the frame must be
 * set by then, and makes it the pattern of progressCurrentView. setBrightnessValue gives that view
 * a width of whole tiles, and no separate count is stored.
 */
#include "playerui/ZVBrightnessHud.h"

#include <algorithm>
#include <cmath>

#include "platform/core/DeviceFacts.h"
#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

namespace {

// One unit of the filled bar: white, then black to the tile's end, drawn at
// the screen's scale.
std::shared_ptr<ui::Image> unitTile(double tileWidth, double whiteWidth, double height) {
    // A scale that is zero or negative counts as 1, so the pixel sizes below stay meaningful.
    const double scale = core::device().scale > 0 ? core::device().scale : 1;
    const int w = std::max(1, static_cast<int>(std::lround(tileWidth * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
    // White is limited to the tile's width, which keeps the loop inside the image even when the
    // tile is narrower than the white part asked for.
    const int white = std::clamp(static_cast<int>(std::lround(whiteWidth * scale)), 0, w);
    auto img = ui::Image::solid(w, h, ui::Pixel{0, 0, 0, 255}, scale);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < white; ++x) img->setPixel(x, y, ui::Pixel{255, 255, 255, 255});
    }
    return img;
}

}  // namespace

void ZVBrightnessHud::init() {
    ui::View::init();
    const bool pad = padIdiom();
    const double w = frame().width();
    setBackgroundColor(ui::Color::white(0, 0.7));
    setCornerRadius(5);
    setClipsToBounds(true);

    titleLabel = ui::create<ui::Label>(ui::Rect{0, 0, w, pad ? 30.0 : 25.0});
    titleLabel->setFont(ui::Font::systemFont(pad ? 15 : 14));
    titleLabel->setTextColor(ui::Color::whiteColor());
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setText(ui::localized("亮度"));
    addSubview(titleLabel);

    const double icon = pad ? 80 : 41;
    iconView =
        ui::create<ui::ImageView>(ui::Rect{(w - icon) / 2, titleLabel->frame().maxY() + (pad ? 10 : 7), icon, icon});
    iconView->setImage(image("brightness.png"));
    addSubview(iconView);

    const double barY = iconView->frame().maxY() + (pad ? 20 : 17);
    progressBackGroundView = ui::create<ui::View>(pad ? ui::Rect{8, barY, w - 18, 7} : ui::Rect{4, barY, w - 7, 4});
    progressBackGroundView->setBackgroundColor(ui::Color::black());
    addSubview(progressBackGroundView);
    const double barW = progressBackGroundView->frame().width(), barH = progressBackGroundView->frame().height();
    if (pad) {
        // Sixteen units have fifteen gaps of 2 between them, hence the 30. With a bar of 162 the
        // white part is 8.25 and the tile 10.25: the last white part starts at 153.75 and ends
        // exactly at 162, and its gap falls outside the bar.
        whiteWidth_ = (barW - 30) / kUnits;
        tileWidth_ = whiteWidth_ + 2;
    } else {
        // Here the tile is an exact sixteenth of the bar and the white part is fixed. A frame 119
        // wide gives a bar of 112 and tiles of 7, half white and half black.
        tileWidth_ = barW / kUnits;
        whiteWidth_ = 3.5;
    }
    progressUnits = unitTile(tileWidth_, whiteWidth_, barH);
    // Starts without width, so the bar is empty until the first setBrightnessValue.
    progressCurrentView = ui::create<ui::View>(ui::Rect{0, 0, 0, barH});
    progressCurrentView->setBackgroundColor(ui::Color::patternImage(progressUnits));
    progressBackGroundView->addSubview(progressCurrentView);
}

void ZVBrightnessHud::setBrightnessValue(long units) {
    // Below 0 shows an empty bar.
    const long n = std::clamp<long>(units, 0, kUnits);
    auto f = progressCurrentView->frame();
    // The width is a whole number of tiles, so no unit is cut: 5 units with tiles of 7 make 35.
    progressCurrentView->setFrame({0, f.y(), static_cast<double>(n) * tileWidth_, f.height()});
}

long ZVBrightnessHud::getCurrentBrightnessUnits() const {
    const double unit = progressBackGroundView->frame().width() / kUnits;
    // A bar without width has no units, and the division below needs a divisor above zero.
    if (unit <= 0) return 0;
    return static_cast<long>(std::trunc(std::trunc(progressCurrentView->frame().width()) / unit));
}
