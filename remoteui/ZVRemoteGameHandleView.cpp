/*
 * Builds the game-pad page once, in init: a diamond of four action buttons, a cross of four
 * arrows, and the START and SELECT keys with their labels. Pictures come from the theme and are
 * turned in code where a quarter turn is needed. All places are offsets from the middle of the
 * bounds at creation, and no actions are attached to the buttons here.
 */
#include "remoteui/ZVRemoteGameHandleView.h"

#include <numbers>

#include "foundation/ZVImageUtil.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

ui::ImagePtr themeImage(const char* name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }

// A missing picture stays null, and 0 degrees returns the theme image itself without making a
// turned copy.
ui::ImagePtr rotated(const char* name, double degrees) {
    auto img = themeImage(name);
    return img && degrees != 0 ? ZVImageUtil::imageRotatedByDegrees(img, degrees) : img;
}

std::shared_ptr<ui::Button> pictureButton(const ui::Rect& frame, ui::ImagePtr normal, ui::ImagePtr highlighted) {
    auto b = ui::create<ui::Button>(frame);
    b->setBackgroundImage(std::move(normal), ui::StateNormal);
    b->setBackgroundImage(std::move(highlighted), ui::StateHighlighted);
    return b;
}

}  // namespace

void ZVRemoteGameHandleView::init() {
    ui::View::init();
    // Read once, so the view needs its final size at creation. Keys reach W / 2 + 143 and the
    // turned action pad about H / 2 - 222, so roughly 286 by 445 points show everything.
    const double W = bounds().width(), H = bounds().height();
    setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("remote_bgcolor_1"));

    actionPad = ui::create<ui::ImageView>(ui::Rect(0, 0, 145, 145));
    // The buttons are subviews of the pad, so it must accept touches for them to get any.
    actionPad->setUserInteractionEnabled(true);
    actionPad->setCenter({W / 2 - 40, H / 2 - 120});
    // The buttons sit in the corners of the square; turning it by 135 degrees brings the corners
    // to the sides and makes a diamond.
    actionPad->setTransform(ui::AffineTransform::rotation(-3 * std::numbers::pi / 4));
    btTriangle = pictureButton({145 - 72, 0, 72, 72}, themeImage("game_button_triangle_1.png"),
                               themeImage("game_button_triangle_2.png"));
    btCircle = pictureButton({145 - 72, 145 - 72, 72, 72}, themeImage("game_button_circle_1.png"),
                             themeImage("game_button_circle_2.png"));
    btCross =
        pictureButton({0, 0, 72, 72}, themeImage("game_button_cross_1.png"), themeImage("game_button_cross_2.png"));
    btSquare = pictureButton({0, 145 - 72, 72, 72}, themeImage("game_button_square_1.png"),
                             themeImage("game_button_square_2.png"));
    for (const auto& b : {btTriangle, btCircle, btCross, btSquare}) actionPad->addSubview(b);
    addSubview(actionPad);

    directionPad = ui::create<ui::ImageView>(ui::Rect(0, 0, 176, 176));
    directionPad->setUserInteractionEnabled(true);
    directionPad->setImage(themeImage("game_button_direction.png"));
    directionPad->setCenter({W / 2 - 40, H / 2 + 120});
    // One picture pair serves all four arrows. In the 176-point pad a 72-point button is centred
    // at (176 - 72) / 2 = 52 and touches the far edge at 104.
    auto arrow = [](const ui::Rect& frame, double degrees) {
        return pictureButton(frame, rotated("game_button_direction_arrow.png", degrees),
                             rotated("game_button_direction_arrow_2.png", degrees));
    };
    // The page is laid out for reading sideways: up is at the left edge, right at the top.
    btUp = arrow({0, 52, 72, 72}, 270);
    btRight = arrow({52, 0, 72, 72}, 0);
    btDown = arrow({104, 52, 72, 72}, 90);
    btLeft = arrow({52, 104, 72, 72}, 180);
    for (const auto& b : {btUp, btRight, btDown, btLeft}) directionPad->addSubview(b);
    addSubview(directionPad);

    // Returns the button and hands the label back through the reference. The label is a sibling,
    // not a child, of the button: turned a quarter, its 94 by 46 box stands upright beside the
    // key, 30 points to the left.
    auto startKey = [&](ui::Point centre, const char* text, std::shared_ptr<ui::Label>& label) {
        auto b = pictureButton({0, 0, 46, 94}, rotated("game_button_start_1.png", 90),
                               rotated("game_button_start_2.png", 90));
        b->setCenter(centre);
        addSubview(b);
        label = ui::create<ui::Label>(ui::Rect(0, 0, 94, 46));
        label->setText(text);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("remote_textcolor_2"));
        label->setCenter({centre.x - 30, centre.y});
        label->setTransform(ui::AffineTransform::rotation(-std::numbers::pi / 2));
        addSubview(label);
        return b;
    };
    btStart = startKey({W / 2 + 120, H / 2 - 60}, "START", labStart);
    btSelect = startKey({W / 2 + 120, H / 2 + 60}, "SELECT", labSelect);
}
