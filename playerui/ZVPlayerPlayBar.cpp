/*
 * Builds the player's bottom bar in a pad or a phone layout and runs its list of stream variants.
 * init picks the layout once, and later calls rely on that choice, since each layout makes some
 * controls the other lacks. The variant list comes from the stream addresses joined with a stored
 * preference; choosing an entry updates the button titles first and then tells the delegate.
 * Touches on the bar are passed on to the same delegate. The rest re-lays the controls for a new
 * size.
 */
#include "playerui/ZVPlayerPlayBar.h"

#include <algorithm>
#include <array>

#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "platform/media/VolumeView.h"
#include "playerui/ZVPlayerEpgView.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "playerui/ZVPlayerVodInfoView.h"

using namespace zvplayerui;

namespace {

// One stream quality. The tag serves as the button's tag, as the value looked for in the
// preference and, turned into text, as what the delegate receives.
struct Level {
    const char* text;
    int tag;
    const char* title;
};
// Must stay in rising order: the list builder takes the last level it finds as the best one.
constexpr std::array<Level, 4> kLevels{{{"1", 1, "流畅"}, {"2", 2, "标清"}, {"3", 3, "高清"}, {"4", 4, "超清"}}};
constexpr const char* kAutoTitle = "自动";

// Places the button at the origin; the callers that show it centre it afterwards.
std::shared_ptr<ui::Button> button(ui::Size size) {
    auto b = ui::create<ui::Button>(ui::Rect{0, 0, size.width, size.height});
    return b;
}

std::shared_ptr<ui::Label> timeLabel(const ui::Rect& frame, double fontSize, const ui::Color& colour,
                                     ui::TextAlignment alignment) {
    auto l = ui::create<ui::Label>(frame);
    l->setBackgroundColor(ui::Color::clear());
    l->setTextColor(colour);
    l->setFont(ui::Font::systemFont(fontSize));
    l->setTextAlignment(alignment);
    return l;
}

// The height a programme row takes once made.
double epgRowHeight() { return ui::create<ZVPlayerEpgView>()->frame().height(); }

}  // namespace

// The idiom has to be settled first, because the builders and styleSlider read pad_. The pad
// layout fits the frame the view was given; the phone layout sets its own.
void ZVPlayerPlayBar::init() {
    ui::View::init();
    pad_ = padIdiom();
    quareBtWidth = pad_ ? 47 : 60;
    // Also the height that the stacked variants must pass before the automatic entry is offered.
    quareBtHeight = pad_ ? 26 : 60;
    if (pad_) {
        buildPad(frame());
    } else {
        buildPhone();
    }
    panelSubtitleAndAudioTrack = ui::create<ZVPanelSubtitleAndAudioTrack>(ui::Rect{0, 0, 200, 120});
}

// Gives a slider the look of the idiom. Callers pass 0 for the ordinary slider, which starts at
// the left, and 1 for the time-shift one, whose right end is the present moment.
void ZVPlayerPlayBar::styleSlider(ui::Slider& slider, double value) const {
    slider.setBackgroundColor(ui::Color::clear());
    slider.setValue(value);
    if (pad_) {
        slider.setMinimumTrackImage(stretchable("player_progress_current.png", 5));
        slider.setMaximumTrackImage(stretchable("player_progress_bg.png", 2));
        slider.setThumbImage(image("player_touch_point.png"), ui::StateNormal);
        slider.setThumbImage(image("player_touch_point.png"), ui::StateHighlighted);
    } else {
        slider.setMinimumTrackImage(stretchable("play_circlespiny_plannedspeed_ios_before.png", 10));
        slider.setMaximumTrackImage(stretchable("play_circlespiny_plannedspeed_ios_over.png", 2));
        slider.setThumbImage(image("play_planned_speed_metal.png"), ui::StateNormal);
        slider.setThumbImage(image("play_planned_speed_metal.png"), ui::StateHighlighted);
    }
}

// Places the row of buttons at 32nds of the width. At a width of 1024 the left three are centred
// on 96, 192 and 288 and the volume button on 896 - 20 = 876. The same fractions recur in
// resizePlayerBarWithFrame, so a change here usually needs one there.
void ZVPlayerPlayBar::buildPad(const ui::Rect& given) {
    const double W = given.width(), H = given.height();
    setBackgroundColor(ui::Color::patternImage(image("player_bar_bg.png")));
    // Ten below the middle, to leave room for the sliders along the top edge.
    const double rowY = H / 2 + 10;

    playButton = button(imageSize("player_play_btn_1.png"));
    setCentre(*playButton, W * 3 / 32, rowY);
    playButton->setImage(image("player_play_btn_2.png"), ui::StateNormal);
    playButton->setImage(image("player_pause_2.png"), ui::StateSelected);
    // Selected shows the pause picture, so the bar starts out as if something is playing.
    playButton->setSelected(true);

    epgButton = button(imageSize("player_epg_btn.png"));
    setCentre(*epgButton, W * 6 / 32, rowY);
    epgButton->setImage(image("player_epg_btn.png"), ui::StateNormal);

    bitrateButton = button(imageSize("player_btn_group_1.png"));
    setCentre(*bitrateButton, W * 9 / 32, rowY);
    bitrateButton->titleLabel()->setFont(ui::Font::systemFont(18));
    bitrateButton->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    bitrateButton->setTitleColor(color("color_txt_6"), ui::StateNormal);
    bitrateButton->setTitleColor(color("color_txt_8"), ui::StateSelected);

    volumeButton = button(imageSize("player_volume_1.png"));
    setCentre(*volumeButton, W * 28 / 32 - 20, rowY);
    volumeButton->setImage(image("player_volume_1.png"), ui::StateNormal);
    volumeButton->setImage(image("player_volume_2.png"), ui::StateSelected);

    fullScreenButton = button(imageSize("player_fullscreen_1.png"));
    setCentre(*fullScreenButton, W - 2 * fullScreenButton->frame().width(), rowY);
    fullScreenButton->setImage(image("player_fullscreen_1.png"), ui::StateNormal);
    fullScreenButton->setImage(image("player_fullscreen_2.png"), ui::StateSelected);

    // The inset of 100 on each side holds a 90-wide time label and a gap of 10: at 1024 the slider
    // runs from 100 to 924 and the right label starts at 934.
    progressView = ui::create<ui::Slider>(ui::Rect{100, 0, W - 200, 30});
    styleSlider(*progressView, 0);
    playTime = timeLabel({0, 0, 90, 30}, 15, color("color_txt_6"), ui::TextAlignment::Right);
    totalTime = timeLabel({W - 90, 0, 90, 30}, 15, color("color_txt_6"), ui::TextAlignment::Left);
    // The time-shift slider and labels lie exactly over the ordinary ones. Nothing here hides
    // either set.
    progressViewTimeMove = ui::create<ui::Slider>(progressView->frame());
    styleSlider(*progressViewTimeMove, 1);
    playTimeTimeMove = timeLabel(playTime->frame(), 15, color("color_txt_6"), ui::TextAlignment::Right);
    totalTimeTimeMove = timeLabel(totalTime->frame(), 15, color("color_txt_6"), ui::TextAlignment::Left);

    // The strip's top is a fixed 122, whatever the bar's height. resizePlayerBarWithFrame repeats
    // the number, so change both together.
    scrvEpgList = ui::create<ui::ScrollView>(ui::Rect{0, 122, W, epgRowHeight()});
    scrvEpgList->setBackgroundColor(ui::Color::black());

    // The order is also the stacking order: later views lie on top.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{
             playButton, epgButton, bitrateButton, volumeButton, fullScreenButton, progressView, playTime, totalTime,
             progressViewTimeMove, playTimeTimeMove, totalTimeTimeMove, scrvEpgList}) {
        addSubview(v);
    }

    // Made for the screen's own use, not placed.
    scaleModeButton = button(imageSize("player_btn_group_1.png"));
    scaleModeButton->titleLabel()->setFont(ui::Font::systemFont(18));
    scaleModeButton->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    scaleModeButton->setTitleColor(color("color_txt_6"), ui::StateNormal);
    scaleModeButton->setTitle("原始", ui::StateNormal);
    scaleModeButton->setTitle("满屏", ui::StateSelected);
    backwardButton = button(imageSize("player_previous_btn_1.png"));
    backwardButton->setImage(image("player_previous_btn_1.png"), ui::StateNormal);
    backwardButton->setImage(image("player_previous_btn_2.png"), ui::StateHighlighted);
    forwardButton = button(imageSize("player_next_btn_1.png"));
    forwardButton->setImage(image("player_next_btn_1.png"), ui::StateNormal);
    forwardButton->setImage(image("player_next_btn_2.png"), ui::StateHighlighted);
    // The route button alone: this view shows no volume slider.
    auto route = ui::create<media::VolumeView>(ui::Rect{0, 0, 40, 40});
    route->setShowsVolumeSlider(false);
    airPlayView = route;
}

// Ignores the frame the view was made with and takes the longer side of the screen, so the bar has
// its landscape width even when it is made upright.
void ZVPlayerPlayBar::buildPhone() {
    const double W = screenLongSide();
    setFrame({0, 0, W, kPhoneHeight});
    setBackgroundColor(ui::Color::patternImage(image("play_bg_bottombar.png")));

    playButton = button({32, 32});
    setCentre(*playButton, 46, 40);
    playButton->setBackgroundImage(image("play_button_play_2.png"), ui::StateNormal);
    playButton->setBackgroundImage(image("play_button_pause_2.png"), ui::StateSelected);
    // As on the pad, the bar starts in the playing state with the pause picture.
    playButton->setSelected(true);

    epgButton = button({60, 90});
    setCentre(*epgButton, playButton->frame().maxX() + 50, 40);
    epgButton->setImage(image("play_button_epg_1.png"), ui::StateNormal);
    epgButton->setImage(image("play_button_epg_2.png"), ui::StateSelected);

    bitrateButton = button({60, 60});
    setCentre(*bitrateButton, 170, 40);
    bitrateButton->titleLabel()->setFont(ui::Font::systemFont(15));
    bitrateButton->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    bitrateButton->setTitleColor(color("textcolor_8"), ui::StateSelected);

    volumeButton = button({66, 64});
    setCentre(*volumeButton, W - 50, 40);
    volumeButton->setImage(image("play__button_voice_1.png"), ui::StateNormal);
    volumeButton->setImage(image("play__button_voice_2.png"), ui::StateSelected);

    // The 129 left over holds the time labels at both ends. At a width of 568 the slider is 439
    // wide and runs from 64.5 to 503.5.
    const double sliderWidth = W - 129;
    progressView = ui::create<ui::Slider>(ui::Rect{0, 0, sliderWidth, 15});
    setCentre(*progressView, W / 2, 9);
    styleSlider(*progressView, 0);
    // 36 is half of a 60-wide label plus a gap of 6 to the slider's end. At 568 the labels are
    // centred on 28.5 and 539.5.
    const double leftX = W / 2 - sliderWidth / 2 - 36, rightX = W / 2 + sliderWidth / 2 + 36;
    // Reads the slider's centre for its height, so progressView must be placed before the first
    // call.
    auto placeTime = [&](ui::TextAlignment a, double x) {
        auto l = timeLabel({0, 0, 60, 14}, 13, ui::Color::whiteColor(), a);
        setCentre(*l, x, progressView->center().y);
        return l;
    };
    playTime = placeTime(ui::TextAlignment::Right, leftX);
    totalTime = placeTime(ui::TextAlignment::Left, rightX);
    progressViewTimeMove = ui::create<ui::Slider>(progressView->frame());
    styleSlider(*progressViewTimeMove, 1);
    playTimeTimeMove = placeTime(ui::TextAlignment::Right, leftX);
    totalTimeTimeMove = placeTime(ui::TextAlignment::Left, rightX);

    fullScreenBtn = ui::create<ui::Button>(ui::Rect{W - 45, 0, 45, kPhoneHeight});
    fullScreenBtn->setImage(image("large_window.png"), ui::StateNormal);
    fullScreenBtn->setImage(image("small_window.png"), ui::StateSelected);
    // Starts hidden because it overlaps the volume button, which reaches from W - 83 to W - 17.
    // resetLayout4iPhone shows one and hides the other.
    fullScreenBtn->setHidden(true);

    // Starts where the bar's own height ends, so the strip hangs below the bar's frame.
    scrvEpgList = ui::create<ui::ScrollView>(ui::Rect{0, kPhoneHeight, W, epgRowHeight()});
    scrvEpgList->setBackgroundColor(ui::Color::black());

    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{
             playButton, epgButton, bitrateButton, volumeButton, progressView, playTime, totalTime,
             progressViewTimeMove, playTimeTimeMove, totalTimeTimeMove, fullScreenBtn, scrvEpgList}) {
        addSubview(v);
    }

    // Made but not added to the bar, so it stays out of sight unless a caller places it.
    rateButton = button({60, 60});
    rateButton->titleLabel()->setFont(ui::Font::systemFont(15));
    rateButton->setTitle("原始", ui::StateNormal);
    rateButton->setTitle("满屏", ui::StateSelected);
}

// The subtitle and audio panel shares the delegate. It is made at the end of init, so a delegate
// set earlier reaches the bar but not the panel.
void ZVPlayerPlayBar::setDelegatePlayerBar(const std::shared_ptr<ZVPlayerPlayBarDelegate>& delegate) {
    delegate_ = delegate;
    if (panelSubtitleAndAudioTrack) panelSubtitleAndAudioTrack->setPirvateDelegate(delegate);
}

// ---- the stream-variant list ----------------------------------------------------------

void ZVPlayerPlayBar::initChangeUrlSizeButtonListView(const core::Json& urls) {
    // Builds one entry for each level that the stream offers. `urls` is keyed by variant
    // identifier, and the stored preference gives the level number of each identifier. With {"a":
    // 2, "b": 3} stored and only "b" in `urls`, the list has the single entry for level 3.
    // Identifiers the preference doesn't know get no entry.
    _widthBtBitrite = kEntryWidth;
    _heightBtBitrite = kEntryHeight;
    if (!viewChangeSizeButton) {
        viewChangeSizeButton = ui::create<ui::View>(ui::Rect{0, 0, 65, 65});
        viewChangeSizeButton->setBackgroundColor(ui::Color::black());
        viewChangeSizeButton->setAlpha(0.7);
        viewChangeSizeButton->setMasksToBounds(true);
        viewChangeSizeButton->setCornerRadius(8);
    } else {
        // The container is reused and only its entries are replaced, so wherever a screen has put
        // it, it stays there.
        auto old = viewChangeSizeButton->subviews();
        for (const auto& v : old) v->removeFromSuperview();
    }
    const core::Json levels =
        core::Preferences::shared().dictionaryForKey(kSupportedResolutionKey).value_or(core::Json::object());
    // With no addresses the list shrinks to nothing, and as it clips its content nothing shows.
    // The title of bitrateButton is left as it was.
    if (!urls.is_object() || urls.empty()) {
        viewChangeSizeButton->setFrame({0, 0, 0, 0});
        return;
    }

    // Makes an entry inset by 3 in the list. Its action holds the bar weakly, since the bar owns
    // the list and a strong hold would keep both alive for good.
    auto makeEntry = [&](double y, const std::string& title, int tag) {
        auto b = ui::create<ui::Button>(ui::Rect{3, y + 3, _widthBtBitrite, _heightBtBitrite});
        b->setTitle(ui::localized(title), ui::StateNormal);
        b->setImage(image(pad_ ? "player_rate_arrow.png" : "play_arrow.png"), ui::StateSelected);
        b->setTitleColor(color(pad_ ? "color_txt_8" : "textcolor_8"), ui::StateSelected);
        b->titleLabel()->setFont(ui::Font::systemFont(15));
        std::weak_ptr<ZVPlayerPlayBar> weak = std::static_pointer_cast<ZVPlayerPlayBar>(shared());
        b->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto self = weak.lock()) self->onHitChangeSizeButton(static_cast<ui::Button&>(sender));
            },
            ui::TouchUpInside);
        b->setTag(tag);
        return b;
    };

    double y = 0;
    for (const Level& level : kLevels) {
        bool present = false;
        // The identifiers of this level, in the order the preference lists them.
        if (levels.is_object()) {
            for (auto it = levels.begin(); it != levels.end(); ++it) {
                if (core::json::integerValue(&it.value()) != level.tag) continue;
                // One match is enough: several identifiers may share a level, and the level still
                // gets a single entry.
                if (urls.contains(it.key())) {
                    present = true;
                    break;
                }
            }
        }
        if (!present) continue;
        auto entry = makeEntry(y, level.title, level.tag);
        // Keeps a field for each level so that setChangeSizeButtonSelect can clear the others
        // later.
        switch (level.tag) {
        case 1: btMin = entry; break;
        case 2: btNom = entry; break;
        case 3: btMax = entry; break;
        default: btSuper = entry; break;
        }
        // Each entry found takes the selection from the one before. After the loop the highest
        // level present is selected and its name stands on bitrateButton.
        setChangeSizeButtonSelect(entry);
        btBitriteMaxInUrlDic = entry;
        y += kEntryStep;
        viewChangeSizeButton->addSubview(entry);
    }
    // The automatic entry appears only if the stacked entries are taller than quareBtHeight, 26 on
    // the pad and 60 on the phone. How many entries that takes depends on the idiom and on
    // kEntryStep.
    if (y > quareBtHeight) {
        btAuto = makeEntry(y, kAutoTitle, 0);
        setChangeSizeButtonSelect(btAuto);
        // Automatic stands for the best level offered: with levels 2 and 3 present it is 3. The
        // entry's own tag stays 0.
        bitriteAutoInUse = btBitriteMaxInUrlDic ? btBitriteMaxInUrlDic->tag() : 0;
        y += kEntryStep;
        viewChangeSizeButton->addSubview(btAuto);
    }
    // The extra 3 gives the last entry the same margin below as the first has above.
    viewChangeSizeButton->setFrame({0, 0, kListWidth, y + 3});
}

// Keeps at most one entry selected and copies its title to bitrateButton. Passing null only clears
// the selection. The delegate is not told, so the list can be built without starting a change of
// stream.
void ZVPlayerPlayBar::setChangeSizeButtonSelect(const std::shared_ptr<ui::Button>& entry) {
    for (const auto& b : {btMin, btNom, btMax, btSuper, btAuto}) {
        if (!b) continue;
        b->setSelected(false);
        b->setImageEdgeInsets({});
        b->setTitleEdgeInsets({});
    }
    if (!entry) return;
    entry->setSelected(true);
    // Moves the arrow to the right of the text. From system 8 on the insets are fixed; before that
    // they follow the width of the title.
    if (compareSystemVersion("8") >= 0) {
        entry->setImageEdgeInsets({0, 45, 0, 0});
        entry->setTitleEdgeInsets({0, -25, 0, 0});
    } else {
        entry->setImageEdgeInsets({0, entry->titleLabel()->frame().width() + 20, 0, 0});
        entry->setTitleEdgeInsets({0, -10, 0, 0});
    }
    if (bitrateButton) bitrateButton->setTitle(entry->currentTitle(), ui::StateNormal);
}

void ZVPlayerPlayBar::onHitChangeSizeButton(ui::Button& entry) {
    auto self = std::static_pointer_cast<ui::Button>(entry.shared());
    // The selection is changed before the delegate is called, so a delegate that asks
    // getBitrateInUseInAutoButtonSelected during the call gets the new answer.
    setChangeSizeButtonSelect(self);
    auto d = delegatePlayerBar();
    if (btAuto && self == btAuto) {
        // Sends the level that automatic stands for, such as "3", not the entry's tag of 0. From
        // the argument alone the delegate can't tell this from a tap on that level.
        bitriteAutoInUse = btBitriteMaxInUrlDic ? btBitriteMaxInUrlDic->tag() : 0;
        if (d) d->onHitChangeUrlSizeButton(std::to_string(bitriteAutoInUse));
        return;
    }
    if (d) d->onHitChangeUrlSizeButton(std::to_string(entry.tag()));
}

// 0 means that automatic is not selected, or that it has no level to stand for.
long ZVPlayerPlayBar::getBitrateInUseInAutoButtonSelected() const {
    return btAuto && btAuto->isSelected() ? bitriteAutoInUse : 0;
}

// ---- touches ---------------------------------------------------------------------------------

void ZVPlayerPlayBar::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    // The base class handles the touch first; the report to the delegate is extra and stops
    // nothing.
    ui::View::touchesMoved(touches, event);
    onTouchPlayBarControlPannel();
}

// Two fingers lifted together give two reports, and an empty set still gives one. A delegate that
// counts them must allow for that.
void ZVPlayerPlayBar::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    ui::View::touchesEnded(touches, event);
    // One report for each touch lifted.
    for (size_t i = 0; i < std::max<size_t>(touches.size(), 1); ++i) onTouchPlayBarControlPannel();
}

void ZVPlayerPlayBar::onTouchPlayBarControlPannel() {
    if (auto d = delegatePlayerBar()) d->touchOnPlayBar();
}

// ---- layouts no screen uses at present ------------------------------------------------------------

void ZVPlayerPlayBar::resetLayout4iPhone(bool full) {
    // Switches the phone bar between its full and small forms; it can be called in either
    // direction. The pad keeps its layout, as it has no fullScreenBtn to arrange.
    if (pad_) return;
    const double W = frame().width(), barH = frame().height();
    // Accepts null, which matters here: the phone layout makes no forward, backward or route
    // button, and the volume panel and variant list may not exist yet.
    auto show = [](const std::shared_ptr<ui::View>& v, bool shown) {
        if (v) v->setHidden(!shown);
    };
    const std::vector<std::shared_ptr<ui::View>> fullOnly{
        volumeButton,  forwardButton, backwardButton,       airPlayView, epgButton,
        bitrateButton, volumePannel,  viewChangeSizeButton, btAuto,      scrvEpgList};
    if (full) {
        playButton->setFrame({0, 0, 40, 40});
        setCentre(*playButton, W / 2, 40);
        playButton->setImage(image("play_button_play_2.png"), ui::StateNormal);
        playButton->setImage(image("play_button_pause_2.png"), ui::StateSelected);
        const auto b = screenBounds();
        const double L = std::max(b.width(), b.height());
        // Repeats the numbers of buildPhone, so the full form gets back the slider and label
        // places it started with. Keep the two in step.
        for (const auto& s : {progressView, progressViewTimeMove}) {
            s->setFrame({0, 0, L - 129, 15});
            setCentre(*s, L / 2, 9);
        }
        const double sw = L - 129;
        for (const auto& [l, x] :
             std::vector<std::pair<std::shared_ptr<ui::Label>, double>>{{playTime, L / 2 - sw / 2 - 36},
                                                                        {playTimeTimeMove, L / 2 - sw / 2 - 36},
                                                                        {totalTime, L / 2 + sw / 2 + 36},
                                                                        {totalTimeTimeMove, L / 2 + sw / 2 + 36}}) {
            l->setFrame({0, 0, 60, 14});
            setCentre(*l, x, 9);
            // The small form hides these labels, so they have to be shown again here.
            l->setHidden(false);
        }
        show(progressLabel, false);
        show(fullScreenBtn, false);
        for (const auto& v : fullOnly) show(v, true);
        return;
    }
    playButton->setFrame({0, 0, 45, 40});
    setCentre(*playButton, 22.5, barH / 2);
    playButton->setImage(image("play_smallButton_play_2.png"), ui::StateNormal);
    playButton->setImage(image("play_smallButton_pause_2.png"), ui::StateSelected);
    fullScreenBtn->setFrame({W - 45, 0, 45, 40});
    // Passes its own centre back for x, so only the height changes.
    setCentre(*fullScreenBtn, fullScreenBtn->center().x, barH / 2);
    fullScreenBtn->setHidden(false);
    // Placed although hidden: the left edge of playTime is where the slider ends, as computed
    // below.
    for (const auto& l : {playTime, playTimeTimeMove}) {
        l->setFrame({W - 170, 0, 60, barH});
        l->setHidden(true);
    }
    for (const auto& l : {totalTime, totalTimeTimeMove}) {
        l->setFrame({W - 105, 0, 60, barH});
        l->setHidden(true);
    }
    // Made the first time the small form is used and kept afterwards, so repeated switches don't
    // add more labels.
    if (!progressLabel) {
        progressLabel = timeLabel({W - 165, 0, 120, barH}, 13, ui::Color::whiteColor(), ui::TextAlignment::Center);
        addSubview(progressLabel);
    }
    // Sits directly left of the full-screen button: in a bar 320 wide that button starts at 275,
    // so the label runs from 155 to 275.
    progressLabel->setFrame({fullScreenBtn->frame().minX() - 120, 0, 120, 40});
    progressLabel->setHidden(false);
    const double left = playButton->frame().maxX();
    // From the play button to W - 170. In a bar 320 wide that is 45 to 150, which leaves 5 before
    // progressLabel.
    const ui::Rect sliderFrame{left, 0, playTime->frame().minX() - left, barH};
    progressViewTimeMove->setFrame(sliderFrame);
    progressView->setFrame(sliderFrame);
    for (const auto& v : fullOnly) show(v, false);
}

// Puts the given volume view on a dark panel and stands it upright near the volume button. A null
// view does nothing.
void ZVPlayerPlayBar::addVolumeView(const std::shared_ptr<ui::View>& volumeView) {
    if (!volumeView) return;
    volumePannel = ui::create<ui::View>(ui::Rect{0, 0, 200, 40});
    volumePannel->setBackgroundColor(ui::Color::black());
    volumePannel->setAlpha(0.7);
    // Centred on the top edge of the bar, so half of the upright panel rises above it.
    setCentre(*volumePannel, volumeButton ? volumeButton->center().x - 100 : -100, 0);
    addSubview(volumePannel);
    volumeView->setFrame({0, 0, 184, 20});
    setCentre(*volumeView, 100, 20);
    volumePannel->addSubview(volumeView);
    // A quarter turn makes the 200 by 40 panel 40 wide and 200 tall, with the loud end at the top.
    // The sizes above are those before the turn, and the turn keeps the centre.
    volumePannel->setTransform(ui::AffineTransform::rotation(-M_PI / 2));
    for (const auto& sub : volumeView->subviews()) {
        // The slider inside the system's volume view is found by its class name. If none has that
        // name, the view keeps its own look and range.
        if (sub->className() != "MPVolumeSlider") continue;
        auto slider = std::dynamic_pointer_cast<ui::Slider>(sub);
        if (!slider) break;
        // The slider then counts in percent, 0 to 100, not 0 to 1.
        slider->setMinimumValue(0);
        slider->setMaximumValue(100);
        slider->setFrame({0, 0, 125, 7});
        if (pad_) {
            slider->setMaximumTrackImage(stretchable("player_progress_bg.png", 2));
            slider->setMinimumTrackImage(stretchable("player_progress_current.png", 5));
            slider->setThumbImage(image("player_touch_point.png"), ui::StateNormal);
            slider->setThumbImage(image("player_touch_point.png"), ui::StateHighlighted);
        } else {
            slider->setMaximumTrackImage(stretchable("play_circlespiny_plannedspeed_ios_over.png", 2));
            slider->setMinimumTrackImage(stretchable("play_circlespiny_plannedspeed_ios_before.png", 10));
            slider->setThumbImage(image("play_voice_metal.png"), ui::StateNormal);
            slider->setThumbImage(image("play_voice_metal.png"), ui::StateHighlighted);
        }
        break;
    }
}

// On the phone only the frame changes. On the pad each control is placed again from the new width
// and height, so init must have run.
void ZVPlayerPlayBar::resizePlayerBarWithFrame(const ui::Rect& f) {
    setFrame(f);
    if (!pad_) return;
    const double W = f.width(), H = f.height();
    const double rowY = H / 2 + 10;
    setCentre(*playButton, W * 3 / 32, rowY);
    setCentre(*epgButton, W * 6 / 32, rowY);
    setCentre(*bitrateButton, W * 9 / 32, rowY);
    // This button, like backwardButton, forwardButton and airPlayView below, is not a subview of
    // the bar, but it is centred all the same. The pad layout has to make all four, or these calls
    // would use a null pointer.
    setCentre(*scaleModeButton, W * 12 / 32, rowY);
    setCentre(*backwardButton, W * 6 / 16, rowY);
    setCentre(*forwardButton, W * 10 / 16, rowY);
    // Before system 8 the route button sits 10 lower than the rest of the row.
    setCentre(*airPlayView, W * 25 / 32, rowY + (compareSystemVersion("8") < 0 ? 10 : 0));
    setCentre(*volumeButton, W * 28 / 32, rowY);
    setCentre(*fullScreenButton, W - 2 * fullScreenButton->frame().width(), rowY);
    progressView->setFrame({100, 0, W - 200, 30});
    progressViewTimeMove->setFrame({100, 0, W - 200, 30});
    playTime->setFrame({0, 0, 90, 30});
    playTimeTimeMove->setFrame({0, 0, 90, 30});
    totalTime->setFrame({W - 90, 0, 90, 30});
    totalTimeTimeMove->setFrame({W - 90, 0, 90, 30});
    // Only the width follows the bar; the height stays that of a programme row.
    scrvEpgList->setFrame({0, 122, W, scrvEpgList->frame().height()});
}
