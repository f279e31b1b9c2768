/*
 * Builds the side panel in one of two forms, chosen in init by padIdiom: two buttons on an image
 * view for the phone, or four on vActionPannel for the pad. Later layout calls move and hide the
 * buttons that exist and create none. Two of them choose their positions by whether the new height
 * exceeds that of the present background, so their result depends on the layout before. The slot
 * layouts instead divide the height evenly by the number of buttons asked for.
 */
#include "playerui/ZVPlayerActionPannel.h"

#include "foundation/UIView+RectCorner.h"
#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

namespace {

std::shared_ptr<ZVHorButton> sideButton(const ui::Rect& frame, const std::string& normal, const std::string& second,
                                        const std::string& title) {
    auto b = ui::create<ZVHorButton>(frame);
    b->setImage(image(normal), ui::StateNormal);
    b->setImage(image(second), ui::StateHighlighted);
    b->setTitle(ui::localized(title), ui::StateNormal);
    b->titleLabel()->setFont(ui::Font::systemFont(12));
    b->setTitleColor(color("textcolor_3"), ui::StateNormal);
    b->setTitleColor(color("textcolor_8"), ui::StateHighlighted);
    return b;
}

}  // namespace

// The flag goes in through the constructor, because init already reads it to choose the phone
// height.
std::shared_ptr<ZVPlayerActionPannel> ZVPlayerActionPannel::createWithLiveRecord(ui::Rect frame) {
    return ui::create<ZVPlayerActionPannel>(frame, true);
}

void ZVPlayerActionPannel::init() {
    ui::View::init();
    pad_ = padIdiom();
    if (pad_) {
        buildPad();
    } else {
        buildPhone();
    }
}

// Ignores the size it was given. The record flag adds the height of a third row but no button, and
// btHelp and btSelectEpisodes stay null in this form.
void ZVPlayerActionPannel::buildPhone() {
    numberOfButton = showLiveRecordButton ? 3 : 2;
    const double height = showLiveRecordButton ? 153 : 102;
    setFrame({0, 0, 48, height});
    setBackgroundColor(ui::Color::clear());
    imgvBack = ui::create<ui::ImageView>(ui::Rect{0, 0, 48, height});
    UIView_RectCorner::setCornerOnRight(*imgvBack);
    imgvBack->setBackgroundColor(color("bgcolor_4"));
    imgvBack->setUserInteractionEnabled(true);
    addSubview(imgvBack);
    // The pull button sits at 56 in both heights: 102 ÷ 2 and 153 ÷ 3 are 51.
    btPullScreen = sideButton({0, height / static_cast<double>(numberOfButton) + 5, 48, 48},
                              "play_sidebar_pullscreen_1.png", "play_sidebar_pullscreen_2.png", "拉屏");
    imgvBack->addSubview(btPullScreen);
    btPushScreen = sideButton({0, 5, 48, 48}, "play_sidebar_cutscreen_1.png", "play_sidebar_cutscreen_2.png", "切屏");
    imgvBack->addSubview(btPushScreen);
}

// Makes four buttons for two positions: help is hidden behind pull at a quarter of the height, and
// episodes behind push at three quarters. A later relayout spreads them out and shows them.
void ZVPlayerActionPannel::buildPad() {
    const ui::Rect f = frame();
    vActionPannel = ui::create<ui::View>(ui::Rect{0, 0, f.width(), f.height()});
    vActionPannel->setBackgroundColor(color("color_bg_4"));
    UIView_RectCorner::setCornerOnLeft(*vActionPannel);
    addSubview(vActionPannel);
    struct Spec {
        std::shared_ptr<ui::Button>* button;
        const char* normal;
        const char* second;
        unsigned secondState;
        const char* title;
        double shareY;
        bool hidden;
    };
    const Spec specs[] = {
        {&btPushScreen, "player_pushscreen_1.png", "player_pushscreen_2.png", ui::StateHighlighted, "切屏", 0.75,
         false},
        {&btPullScreen, "player_pullscreen_1.png", "player_pullscreen_2.png", ui::StateHighlighted, "拉屏", 0.25,
         false},
        {&btHelp, "player_help_1.png", "player_help_2.png", ui::StateHighlighted, "帮助", 0.25, true},
        {&btSelectEpisodes, "player_selection_1.png", "player_selection_2.png", ui::StateSelected, "选集", 0.75, true},
    };
    // A negative result means a system older than 8, so 7.1 gets titles and 8.0 does not.
    const bool titled = compareSystemVersion("8") < 0;
    for (const Spec& s : specs) {
        auto b = ui::create<ui::Button>(ui::Rect{ui::Point{0, 0}, imageSize(s.normal)});
        b->setImage(image(s.normal), ui::StateNormal);
        b->setImage(image(s.second), s.secondState);
        // From system 8 on the pad buttons show their images only.
        b->setTitle(titled ? ui::localized(s.title) : std::string(), ui::StateNormal);
        b->setTitleColor(color("color_txt_3"), ui::StateNormal);
        const unsigned lit = s.secondState == ui::StateSelected ? (ui::StateHighlighted | ui::StateSelected)
                                                                : static_cast<unsigned>(ui::StateHighlighted);
        b->setTitleColor(color("color_txt_8"), lit);
        b->setCenter({f.width() / 2, f.height() * s.shareY});
        b->setHidden(s.hidden);
        vActionPannel->addSubview(b);
        *s.button = b;
    }
}

// Overwrites the background height that the relayouts compare with, so they must make that
// comparison before calling this.
void ZVPlayerActionPannel::resetPadBackground(const ui::Rect& f) {
    vActionPannel->setFrame({0, 0, f.width(), f.height()});
    vActionPannel->setBackgroundColor(color("color_bg_4"));
    UIView_RectCorner::setCornerOnLeft(*vActionPannel);
}

namespace {

// Leaving out shown keeps the button's present visibility, which is different from passing false.
// A null button is skipped, so layouts may name buttons that were never made.
void place(const std::shared_ptr<ui::Button>& b, double x, double y, std::optional<bool> shown = std::nullopt) {
    if (!b) return;
    b->setCenter({x, y});
    if (shown) b->setHidden(!*shown);
}

}  // namespace

// A grown panel shows help, and episodes unless told to hide it. For H = 480 four buttons are
// centred at 60, 180, 300 and 420; with episodes hidden the other three are at 80, 240 and 400. A
// panel that has not grown returns to the two positions of buildPad. The panel's own frame is left
// alone.
void ZVPlayerActionPannel::setButtonsFrameWithActionPannelFrame(const ui::Rect& f, bool hideEpisodes) {
    if (!pad_) return;
    // Read before resetPadBackground replaces the old height. An equal height counts as not grown.
    const bool grown = f.height() > vActionPannel->frame().height();
    resetPadBackground(f);
    const double x = f.width() / 2, H = f.height();
    if (grown) {
        if (hideEpisodes) {
            place(btHelp, x, H / 6, true);
            place(btSelectEpisodes, x, H * 3 / 6, false);
            place(btPullScreen, x, H / 2);
            place(btPushScreen, x, H * 5 / 6);
        } else {
            place(btHelp, x, H / 8, true);
            place(btSelectEpisodes, x, H * 3 / 8, true);
            place(btPullScreen, x, H * 5 / 8);
            place(btPushScreen, x, H * 7 / 8);
        }
        // Runs after the placements above and replaces their centres but not their visibility. For
        // H = 480 the record button lands at 420.
        if (showLiveRecordButton) {
            place(btHelp, x, H / 8);
            place(btPullScreen, x, H * 3 / 8);
            place(btPushScreen, x, H * 5 / 8);
            place(liveRecordButton, x, H * 7 / 8);
        }
    } else {
        place(btHelp, x, H / 4, false);
        place(btSelectEpisodes, x, H * 3 / 4, false);
        place(btPullScreen, x, H / 4);
        place(btPushScreen, x, H * 3 / 4);
        if (showLiveRecordButton) {
            place(btPullScreen, x, H / 6);
            place(btPushScreen, x, H * 3 / 6);
            place(liveRecordButton, x, H * 5 / 6);
        }
    }
}

// The same choice by growth, but btHelp is never touched. For H = 480 a grown panel puts episodes,
// pull and push at 80, 240 and 400, or pull and push at 120 and 360 when episodes is hidden.
void ZVPlayerActionPannel::setButtonsFrameWithActionPannelFrameWithoutHelpButton(const ui::Rect& f, bool hideEpisodes) {
    if (!pad_) return;
    const bool grown = f.height() > vActionPannel->frame().height();
    resetPadBackground(f);
    const double x = f.width() / 2, H = f.height();
    if (grown && !hideEpisodes) {
        place(btSelectEpisodes, x, H / 6, true);
        place(btPullScreen, x, H / 2);
        place(btPushScreen, x, H * 5 / 6);
    } else if (grown) {
        place(btSelectEpisodes, x, H * 3 / 6, false);
        place(btPullScreen, x, H / 4);
        place(btPushScreen, x, H * 3 / 4);
    } else {
        place(btSelectEpisodes, x, H * 3 / 4, false);
        place(btPullScreen, x, H / 4);
        place(btPushScreen, x, H * 3 / 4);
    }
}

// Gives each button 64 points of height around the centre c. With both flags n is 4, so a centre
// of (200, 300) gives a frame at (162, 172), 76 wide and 256 high. Fullscreen decides whether help
// is shown.
void ZVPlayerActionPannel::resetFrameWithFullscreen(bool fullscreen, bool showRecordButton, ui::Point c) {
    const double n = 2 + (showRecordButton ? 1 : 0) + (fullscreen ? 1 : 0);
    resetFrameWithFrame({c.x - 38, c.y - 32 * n, 76, 64 * n}, showRecordButton, fullscreen);
}

void ZVPlayerActionPannel::resetFrameWithFrame(const ui::Rect& f, bool showRecordButton, bool showHelpButton) {
    // Kept because setButtonsFrameWithActionPannelFrame reads this flag on later relayouts.
    showLiveRecordButton = showRecordButton;
    numberOfButton = 2 + (showRecordButton ? 1 : 0) + (showHelpButton ? 1 : 0);
    if (liveRecordButton) liveRecordButton->setHidden(!showRecordButton);
    if (btSelectEpisodes) btSelectEpisodes->setHidden(true);
    setFrame(f);
    if (vActionPannel) resetPadBackground(f);
    // s is half a slot, so the centres fall at its odd multiples: a height of 200 with two buttons
    // gives s = 50 and centres at 50 and 150.
    const double s = f.height() / static_cast<double>(numberOfButton) / 2, x = f.width() / 2;
    if (showHelpButton) {
        place(btHelp, x, s, true);
        place(btPullScreen, x, 3 * s);
        place(btPushScreen, x, 5 * s);
        // Placed even when no record button is wanted. The position then lies below the panel, but
        // the button has already been hidden above.
        place(liveRecordButton, x, 7 * s);
    } else {
        if (btHelp) btHelp->setHidden(true);
        place(btPullScreen, x, s);
        place(btPushScreen, x, 3 * s);
        place(liveRecordButton, x, 5 * s);
    }
}
