/*
 * Builds the player's control bar and the subtitle panel it makes, then checks controls, frames,
 * selection and reported actions against fixed values. The device idiom has to be set before a bar
 * is created, because the bar picks its pad or phone layout once, at creation. Resolution names
 * have to be mapped to levels before a stream-variant list is built from a URL dictionary. Actions
 * travel from a tap, drag or direct handler call through the bar to a recording delegate, whose
 * calls are compared as text such as "level 3" or "touch". Each test holds its recorder in a local
 * shared pointer, since the bar keeps just a weak one.
 */
#include "playerui/ZVPlayerPlayBar.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/media/VolumeView.h"
#include "playerui/ZVPanelSubtitleAndAudioTrack.h"
#include "playerui/testing/PlayerUiTestFixture.h"

using namespace zvplayeruitest;

namespace {

// Two separate facts about a control: the bar may create one and leave it out of its view tree, so
// {true, false} is a valid expected result.
struct Made {
    bool made;
    bool placed;
};

// The null check comes first, so a control that was not made gives {false, false} instead of a
// dereference. Only a direct child counts as placed; a control nested in another view of the bar
// would not.
Made state(const ZVPlayerPlayBar& bar, const std::shared_ptr<ui::View>& v) {
    return {v != nullptr, v && v->superview().get() == &bar};
}

}  // namespace

// Which controls each layout makes and which it places in the bar.
TEST_F(PlayerUiTest, PlayBarLayoutsMakeAndPlaceTheirOwnControls) {
    for (const std::string idiom : {"phone", "pad"}) {
        SCOPED_TRACE(idiom);
        useDevice(idiom);
        const bool pad = idiom == "pad";
        // The same wide frame goes to both idioms on purpose: the pad layout must keep it and the
        // phone layout must ignore it.
        auto bar = ui::create<ZVPlayerPlayBar>(ui::Rect{0, 0, 1024, 180});
        struct Row {
            const char* name;
            std::shared_ptr<ui::View> view;
            Made pad, phone;
        };
        // The first pair in each row is the pad's and the second the phone's, each read as made,
        // then placed. For rateButton, {false, false} and {true, false} mean the pad has none and
        // the phone makes one without adding it.
        const std::vector<Row> rows{
            {"playButton", bar->playButton, {true, true}, {true, true}},
            {"epgButton", bar->epgButton, {true, true}, {true, true}},
            {"bitrateButton", bar->bitrateButton, {true, true}, {true, true}},
            {"scaleModeButton", bar->scaleModeButton, {true, false}, {false, false}},
            {"rateButton", bar->rateButton, {false, false}, {true, false}},
            {"backwardButton", bar->backwardButton, {true, false}, {false, false}},
            {"forwardButton", bar->forwardButton, {true, false}, {false, false}},
            {"airPlayView", bar->airPlayView, {true, false}, {false, false}},
            {"volumeButton", bar->volumeButton, {true, true}, {true, true}},
            {"fullScreenButton", bar->fullScreenButton, {true, true}, {false, false}},
            {"fullScreenBtn", bar->fullScreenBtn, {false, false}, {true, true}},
            {"progressView", bar->progressView, {true, true}, {true, true}},
            {"progressViewTimeMove", bar->progressViewTimeMove, {true, true}, {true, true}},
            {"progressLabel", bar->progressLabel, {false, false}, {false, false}},
            {"scrvEpgList", bar->scrvEpgList, {true, true}, {true, true}},
            {"panelSubtitleAndAudioTrack", bar->panelSubtitleAndAudioTrack, {true, false}, {true, false}},
            {"volumePannel", bar->volumePannel, {false, false}, {false, false}},
        };
        for (const auto& r : rows) {
            const Made want = pad ? r.pad : r.phone;
            const Made got = state(*bar, r.view);
            EXPECT_EQ(got.made, want.made) << r.name;
            EXPECT_EQ(got.placed, want.placed) << r.name;
        }
        // The starting state is the same in both layouts: play button selected, position slider at
        // 0, time-shift slider at 1.
        EXPECT_TRUE(bar->playButton->isSelected());
        EXPECT_DOUBLE_EQ(bar->progressView->value(), 0);
        EXPECT_DOUBLE_EQ(bar->progressViewTimeMove->value(), 1);
        EXPECT_DOUBLE_EQ(bar->panelSubtitleAndAudioTrack->frame().width(), 200);
        if (pad) {
            EXPECT_EQ(bar->frame(), (ui::Rect{0, 0, 1024, 180}));
            // The strip reaches past the bar's own frame: 122 + 160 = 282 against a bar height of
            // 180. On the phone it starts at 69, exactly at the bar's bottom edge.
            EXPECT_EQ(bar->scrvEpgList->frame(), (ui::Rect{0, 122, 1024, 160}));
        } else {
            // The phone bar is as wide as the screen's long side, whatever it was given.
            EXPECT_EQ(bar->frame(), (ui::Rect{0, 0, 568, 69}));
            EXPECT_EQ(bar->scrvEpgList->frame(), (ui::Rect{0, 69, 568, 88}));
            EXPECT_TRUE(bar->fullScreenBtn->isHidden());
            EXPECT_EQ(bar->rateButton->titleForState(ui::StateSelected), "满屏");
        }
    }
}

// The stream-variant list for the levels a URL dictionary offers.
TEST_F(PlayerUiTest, BitrateListByLevelsAndIdiom) {
    // Two names share level 3, and one level is a number while the rest are text. The cases below
    // rely on both: names of equal level must merge into one entry, and either form of level must
    // be accepted.
    setSupportedResolutions({{"480p", "1"}, {"sd", "2"}, {"720p", "3"}, {"hd", "3"}, {"1080p", 4}});
    // An empty chosen means that no entry is expected at all, so the title check is skipped;
    // height is that of the whole list.
    struct Case {
        const char* idiom;
        core::Json urls;
        std::vector<std::string> titles;  // top to bottom
        double height;
        std::string chosen;
        std::string autoReports;  // empty: no "自动"
    };
    // Height is 3 + 43 per entry: three entries give 132, five give 218, and a dictionary with
    // only unknown names still gives 3. "自动" appears on the phone once two different levels exist,
    // so 720p with hd yields a single plain entry, while the pad shows it even for one level.
    const std::vector<Case> cases{
        {"phone", {{"480p", "u1"}, {"720p", "u3"}}, {"流畅", "高清", "自动"}, 132, "自动", "3"},
        {"phone", {{"720p", "u3"}, {"hd", "u3b"}}, {"高清"}, 46, "高清", ""},
        {"pad", {{"720p", "u3"}}, {"高清", "自动"}, 89, "自动", "3"},
        {"phone", {{"unknown", "u"}}, {}, 3, "", ""},
        {"pad",
         {{"480p", "a"}, {"sd", "b"}, {"hd", "c"}, {"1080p", "d"}},
         {"流畅", "标清", "高清", "超清", "自动"},
         218,
         "自动",
         "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.idiom) + " " + c.urls.dump());
        useDevice(c.idiom);
        auto bar = ui::create<ZVPlayerPlayBar>(ui::Rect{0, 0, 1024, 180});
        auto rec = std::make_shared<PlayBarRecorder>();
        bar->setDelegatePlayerBar(rec);
        bar->initChangeUrlSizeButtonListView(c.urls);
        auto& list = *bar->viewChangeSizeButton;
        ASSERT_EQ(list.subviews().size(), c.titles.size());
        for (size_t i = 0; i < c.titles.size(); ++i) {
            auto b = std::static_pointer_cast<ui::Button>(list.subviews()[i]);
            EXPECT_EQ(b->currentTitle(), c.titles[i]);
            // A step of 43 is the 40 high entry plus a gap of 3, so the third entry starts at 3 +
            // 86 = 89.
            EXPECT_EQ(b->frame(), (ui::Rect{3, 3 + 43.0 * static_cast<double>(i), 65, 40}));
            EXPECT_EQ(b->isSelected(), b->currentTitle() == c.chosen) << c.titles[i];
        }
        EXPECT_EQ(list.frame(), (ui::Rect{0, 0, 71, c.height}));
        if (!c.chosen.empty()) {
            EXPECT_EQ(bar->bitrateButton->currentTitle(), c.chosen);
        }
        // The guard also protects the dereference of btAuto, which is used only where the case
        // expects that entry. Choosing it reports the highest level on offer, so 480p with 720p
        // gives "level 3", and the getter returns the same level as a number.
        if (!c.autoReports.empty()) {
            bar->onHitChangeSizeButton(*bar->btAuto);
            EXPECT_EQ(rec->calls.back(), "level " + c.autoReports);
            EXPECT_EQ(bar->getBitrateInUseInAutoButtonSelected(), std::stol(c.autoReports));
        }
    }
}

TEST_F(PlayerUiTest, BitrateEntryTapReportsItsLevelAndMovesTheArrow) {
    setSupportedResolutions({{"480p", "1"}, {"720p", "3"}});
    auto bar = ui::create<ZVPlayerPlayBar>();
    auto rec = std::make_shared<PlayBarRecorder>();
    bar->setDelegatePlayerBar(rec);
    bar->initChangeUrlSizeButtonListView({{"480p", "u1"}, {"720p", "u3"}});
    // The bar does not add the list to any view itself, so it has to be put in the window before
    // the driver can find an entry by its text.
    window->addSubview(bar->viewChangeSizeButton);
    ASSERT_TRUE(driver.tapText("流畅"));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"level 1"}));
    EXPECT_TRUE(bar->btMin->isSelected());
    EXPECT_FALSE(bar->btAuto->isSelected());
    // The left inset of 45 goes to the chosen entry and the former one falls back to 0, so a
    // change of selection has to update both.
    EXPECT_EQ(bar->btMin->imageEdgeInsets.left, 45);
    EXPECT_EQ(bar->btAuto->imageEdgeInsets.left, 0);
    EXPECT_EQ(bar->bitrateButton->currentTitle(), "流畅");
    // With a fixed level chosen the getter gives 0, even though the automatic entry was selected
    // right after the build.
    EXPECT_EQ(bar->getBitrateInUseInAutoButtonSelected(), 0);

    // A rebuild with fewer levels leaves only its own entries in the list.
    bar->initChangeUrlSizeButtonListView({{"720p", "u3"}});
    ASSERT_EQ(bar->viewChangeSizeButton->subviews().size(), 1u);
    EXPECT_EQ(bar->bitrateButton->currentTitle(), "高清");
    // An empty dictionary empties the list and keeps the button's title.
    bar->initChangeUrlSizeButtonListView(core::Json::object());
    EXPECT_TRUE(bar->viewChangeSizeButton->subviews().empty());
    // Empty input differs from unknown names: the frame collapses to zero in both directions, with
    // no 3 point margin left.
    EXPECT_EQ(bar->viewChangeSizeButton->frame(), (ui::Rect{0, 0, 0, 0}));
    EXPECT_EQ(bar->bitrateButton->currentTitle(), "高清");
}

TEST_F(PlayerUiTest, EveryDragStepAndLiftOnTheBarReportsATouch) {
    auto bar = ui::create<ZVPlayerPlayBar>();
    auto rec = std::make_shared<PlayBarRecorder>();
    bar->setDelegatePlayerBar(rec);
    // The bar now covers y 200 to 269, which puts the touch points at y 245 and 246 inside it.
    bar->setFrame({0, 200, 568, 69});
    window->addSubview(bar);
    // A spot of the bar's own surface, between the buttons.
    const ui::Point p{300, 245};
    driver.touchDown({p});
    driver.touchMove({{310, 245}});
    driver.touchMove({{320, 246}});
    driver.touchUp();
    // Two moves and one lift make three reports; the touch down adds none.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"touch", "touch", "touch"}));
}

TEST_F(PlayerUiTest, VolumeViewGoesIntoARotatedPanelWithItsSliderRestyled) {
    auto bar = ui::create<ZVPlayerPlayBar>();
    auto volume = ui::create<media::VolumeView>(ui::Rect{0, 0, 10, 10});
    std::shared_ptr<ui::Slider> slider;
    // The slider is found by class name before the volume view is handed over, and the pointer is
    // kept so that the restyling can be read from the same object afterwards.
    for (const auto& v : volume->subviews()) {
        if (v->className() == "MPVolumeSlider") slider = std::dynamic_pointer_cast<ui::Slider>(v);
    }
    ASSERT_TRUE(slider);
    bar->addVolumeView(volume);
    ASSERT_TRUE(bar->volumePannel);
    EXPECT_EQ(bar->volumePannel->superview(), bar);
    EXPECT_EQ(volume->superview(), bar->volumePannel);
    EXPECT_DOUBLE_EQ(bar->volumePannel->alpha(), 0.7);
    EXPECT_DOUBLE_EQ(slider->maximumValue(), 100);
    EXPECT_EQ(slider->frame(), (ui::Rect{0, 0, 125, 7}));
    // The volume view's initial 10 by 10 size is replaced. Only its size is compared, not its
    // position.
    EXPECT_EQ(volume->frame().size, (ui::Size{184, 20}));
}

// The three rows of the subtitle panel that the bar makes.
TEST_F(PlayerUiTest, SubtitlePanelRowsAndChoices) {
    auto bar = ui::create<ZVPlayerPlayBar>();
    auto& panel = *bar->panelSubtitleAndAudioTrack;
    // The rows lie 50 apart, in the order definition, audio, subtitle.
    EXPECT_EQ(panel._labBitrateName->frame(), (ui::Rect{20, -5, 60, 30}));
    EXPECT_EQ(panel._labAudioTarckName->frame(), (ui::Rect{20, 45, 60, 30}));
    EXPECT_EQ(panel._labSubtitleName->frame(), (ui::Rect{20, 95, 60, 30}));
    for (const auto& strip : {panel._scrvBitrate, panel._scrvAudioTrack, panel._scrvSubtitle}) {
        EXPECT_DOUBLE_EQ(strip->frame().x(), 80);
        EXPECT_EQ(strip->frame().size, (ui::Size{100, 30}));
    }

    // Missing and empty lists show "无"; a new fill replaces it.
    panel.setupScrvWithAudioTrackNameList(std::nullopt);
    panel.setupScrvWithSubtitleNameList(std::vector<std::string>{});
    panel.setupScrvWithBitrateButtonList(std::nullopt);
    for (const auto& strip : {panel._scrvBitrate, panel._scrvAudioTrack, panel._scrvSubtitle}) {
        ASSERT_EQ(strip->subviews().size(), 1u);
        EXPECT_EQ(std::static_pointer_cast<ui::Label>(strip->subviews()[0])->text(), "无");
    }

    const std::vector<std::string> names{"国语", "English", "粤语"};
    panel.setupScrvWithAudioTrackNameList(names);
    auto& strip = *panel._scrvAudioTrack;
    ASSERT_EQ(strip.subviews().size(), 3u);
    double x = 20;
    for (size_t i = 0; i < names.size(); ++i) {
        auto b = std::static_pointer_cast<ui::Button>(strip.subviews()[i]);
        // Each button is its measured text plus 40 wide and begins where the previous one ends,
        // the first at 20. The content width therefore equals the last button's right edge, with
        // no margin added after it.
        const double width = ui::measureText(names[i], ui::Font::systemFont(15)).width + 40;
        EXPECT_DOUBLE_EQ(b->frame().x(), x);
        EXPECT_DOUBLE_EQ(b->frame().width(), width);
        EXPECT_FALSE(b->isSelected());
        x += width;
    }
    EXPECT_DOUBLE_EQ(strip.contentSize().width, x);
    auto second = std::static_pointer_cast<ui::Button>(strip.subviews()[1]);
    // The second tap on the same button must leave it selected: a tap chooses and does not toggle.
    // The stored tag is the zero-based position, 1 for the middle name.
    second->sendActionsForControlEvents(ui::TouchUpInside);
    second->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(panel.AudioTrackSelectTag, 1);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::static_pointer_cast<ui::Button>(strip.subviews()[i])->isSelected(), i == 1);
    }

    // The definition row takes the bar's entries as they are, without their arrow.
    setSupportedResolutions({{"480p", "1"}, {"720p", "3"}});
    bar->initChangeUrlSizeButtonListView({{"480p", "u1"}, {"720p", "u3"}});
    panel.setupScrvWithBitrateButtonList(std::vector<std::shared_ptr<ui::Button>>{bar->btMin, bar->btMax});
    // The panel takes over the bar's own button objects rather than making copies, so an entry's
    // parent becomes the panel's strip. Its tag still carries the level, 3 for 720p.
    EXPECT_EQ(bar->btMin->superview(), panel._scrvBitrate);
    EXPECT_EQ(bar->btMax->imageForState(ui::StateSelected), nullptr);
    EXPECT_EQ(bar->btMax->tag(), 3);
}

// The panel holds the bar's delegate without keeping it and tells it nothing;
// both name rows keep their last tap, and each fill replaces the whole row.
TEST_F(PlayerUiTest, SubtitlePanelNameRowsReportNothingAndRefillsReplaceThem) {
    auto bar = ui::create<ZVPlayerPlayBar>();
    auto& panel = *bar->panelSubtitleAndAudioTrack;
    {
        // The recorder lives only in this inner scope, so that the check after it can show that
        // the panel's reference does not keep the delegate alive.
        auto rec = std::make_shared<PlayBarRecorder>();
        bar->setDelegatePlayerBar(rec);
        EXPECT_EQ(panel.pirvateDelegate(), rec);
        struct Row {
            const char* name;
            std::shared_ptr<ui::ScrollView> strip;
            std::function<void(const std::optional<std::vector<std::string>>&)> fill;
            // A reference, not a copy, so that each later check reads the panel's current value
            // after a tap or refill.
            const long& tag;
        };
        const Row rows[] = {
            {"audio", panel._scrvAudioTrack, [&](const auto& n) { panel.setupScrvWithAudioTrackNameList(n); },
             panel.AudioTrackSelectTag},
            {"subtitle", panel._scrvSubtitle, [&](const auto& n) { panel.setupScrvWithSubtitleNameList(n); },
             panel.SubtitleSelectBuTag},
        };
        // The cast drops anything that is not a button, such as the "无" label, so comparing this
        // count with the subview count reveals a leftover label.
        auto buttons = [](const ui::ScrollView& strip) {
            std::vector<std::shared_ptr<ui::Button>> out;
            for (const auto& v : strip.subviews())
                if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) out.push_back(b);
            return out;
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            row.fill(std::vector<std::string>{"中文", "English", "关闭"});
            // Holding these pointers keeps the old buttons alive across the refill, so their
            // detachment can be checked below.
            auto first = buttons(*row.strip);
            ASSERT_EQ(first.size(), 3u);
            first[2]->sendActionsForControlEvents(ui::TouchUpInside);
            EXPECT_EQ(row.tag, 2);
            for (size_t i = 0; i < 3; ++i) EXPECT_EQ(first[i]->isSelected(), i == 2) << i;

            row.fill(std::vector<std::string>{"English"});
            auto second = buttons(*row.strip);
            ASSERT_EQ(row.strip->subviews().size(), 1u);
            ASSERT_EQ(second.size(), 1u);
            EXPECT_EQ(second[0]->currentTitle(), "English");
            EXPECT_FALSE(second[0]->isSelected());
            // The tag is not reset by a fill, so it can lie beyond the new row: here it is 2 while
            // the only button has index 0. It records the last tap, not the present selection.
            EXPECT_EQ(row.tag, 2);  // the last tap stays until another
            for (const auto& b : first) EXPECT_FALSE(b->superview());

            row.fill(std::nullopt);
            ASSERT_EQ(row.strip->subviews().size(), 1u);
            EXPECT_EQ(std::static_pointer_cast<ui::Label>(row.strip->subviews()[0])->text(), "无");
            row.fill(std::vector<std::string>{"A", "B"});
            EXPECT_EQ(row.strip->subviews().size(), 2u);
            EXPECT_EQ(buttons(*row.strip).size(), 2u);
        }
        EXPECT_TRUE(rec->calls.empty());
    }
    EXPECT_FALSE(panel.pirvateDelegate());

    // Every frame change places the rows again.
    panel.setFrame({0, 0, 300, 200});
    // The audio row is centred in the height, 200 / 2 - 15 = 85, with the other rows 50 above and
    // below. Strips take the width less 100, here 200.
    EXPECT_EQ(panel._labAudioTarckName->frame(), (ui::Rect{20, 85, 60, 30}));
    EXPECT_EQ(panel._labBitrateName->frame(), (ui::Rect{20, 35, 60, 30}));
    EXPECT_EQ(panel._labSubtitleName->frame(), (ui::Rect{20, 135, 60, 30}));
    EXPECT_EQ(panel._scrvSubtitle->frame(), (ui::Rect{80, 135, 200, 30}));
}

TEST_F(PlayerUiTest, PhoneBarReLaysItselfSmallAndFull) {
    auto bar = ui::create<ZVPlayerPlayBar>();
    bar->resetLayout4iPhone(false);
    // The 40 high button is centred in the 69 high bar: (69 - 40) / 2 = 14.5.
    EXPECT_EQ(bar->playButton->frame(), (ui::Rect{0, 14.5, 45, 40}));
    ASSERT_TRUE(bar->progressLabel);
    EXPECT_EQ(bar->progressLabel->superview(), bar);
    EXPECT_EQ(bar->progressLabel->frame(), (ui::Rect{568 - 45 - 120, 0, 120, 40}));
    EXPECT_FALSE(bar->fullScreenBtn->isHidden());
    EXPECT_TRUE(bar->playTime->isHidden());
    EXPECT_TRUE(bar->scrvEpgList->isHidden());
    // The slider starts where the play button ends and is 353 wide, so it stops at 398, 5 before
    // the label that begins at 403.
    EXPECT_EQ(bar->progressView->frame(), (ui::Rect{45, 0, 568 - 170 - 45, 69}));
    // Switching the same bar from small to full checks that the second layout undoes the first:
    // the label made for the small one stays but is hidden, and the controls hidden there come
    // back.
    bar->resetLayout4iPhone(true);
    EXPECT_EQ(bar->playButton->frame(), (ui::Rect{264, 20, 40, 40}));
    EXPECT_TRUE(bar->progressLabel->isHidden());
    EXPECT_TRUE(bar->fullScreenBtn->isHidden());
    EXPECT_FALSE(bar->playTime->isHidden());
    EXPECT_FALSE(bar->scrvEpgList->isHidden());
    EXPECT_EQ(bar->progressView->frame().size, (ui::Size{568 - 129, 15}));
}
