/*
 * Builds a fixed-size panel of two stacked buttons in init, using one local helper for both. The
 * buttons sit on a rounded image view and differ in position, pictures, title and the state that
 * lights them.
 */
#include "playerui/ZVPlayActionPannelRight.h"

#include "foundation/UIView+RectCorner.h"
#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

void ZVPlayActionPannelRight::init() {
    ui::View::init();
    setFrame({0, 0, kWidth, kHeight});
    setBackgroundColor(ui::Color::clear());
    imgvBack = ui::create<ui::ImageView>(ui::Rect{0, 0, kWidth, kHeight});
    UIView_RectCorner::setCornerOnLeft(*imgvBack);
    imgvBack->setBackgroundColor(color("bgcolor_4"));
    // The buttons are children of this view, so it must accept touches for them to get any.
    imgvBack->setUserInteractionEnabled(true);
    addSubview(imgvBack);
    auto make = [&](double y, const char* normal, const char* second, unsigned secondState, const char* title) {
        auto b = ui::create<ZVHorButton>(ui::Rect{0, y, 48, 48});
        b->setImage(image(normal), ui::StateNormal);
        b->setImage(image(second), secondState);
        b->setTitle(ui::localized(title), ui::StateNormal);
        b->titleLabel()->setFont(ui::Font::systemFont(12));
        b->setTitleColor(color("textcolor_3"), ui::StateNormal);
        b->setTitleColor(color("textcolor_8"), secondState);
        imgvBack->addSubview(b);
        return b;
    };
    btSelectEpisodes =
        make(5, "play_sidebar_selection_1.png", "play_sidebar_selection_2.png", ui::StateSelected, "选集");
    // Half of 102 is 51, so with the 5-point margin this button starts at 56. It lights while
    // pressed, the one above while selected.
    btHelp = make(imgvBack->frame().height() / 2 + 5, "play_sidebar_help_1.png", "play_sidebar_help_2.png",
                  ui::StateHighlighted, "帮助");
}
