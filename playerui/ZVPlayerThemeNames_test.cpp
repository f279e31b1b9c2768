// Every image and colour the player screen's views name resolves in the default skin.
#include <gtest/gtest.h>

#include "playerui/testing/PlayerUiTestFixture.h"

using namespace zvplayeruitest;

// The names are looked up straight from ui::theme, not through the views, so no screen has to be
// built. The two lists are kept by hand: a name newly used in a view is checked only once it is
// added here.
TEST_F(PlayerUiTest, EveryThemeNameOfTheViewsResolvesInTheDefaultSkin) {
    // Each string must match the view's spelling letter for letter; ZVPraiseView, for one, asks
    // for "pad_icon_praise" without an extension. Names of both the pad and the phone layouts are
    // listed, because a view built on one idiom would ask only for its own half.
    const std::vector<std::string> images{
        "brightness.png", "commen_button_back.png", "commen_button_backview.png",
        "commen_button_backview_2.png", "common_default_vod_poster.png", "common_split_line_deep_vertical.png",
        "common_split_line_light_vertical.png", "large_window.png", "pad_icon_praise", "pad_icon_refuse",
        "phone_icon_praise", "phone_icon_refuse", "play__button_voice_1.png", "play__button_voice_2.png",
        "play_arrow.png", "play_bg_bottombar.png", "play_button_epg_1.png", "play_button_epg_2.png",
        "play_button_pause_2.png", "play_button_play_2.png", "play_circlespiny_plannedspeed_ios_before.png",
        "play_circlespiny_plannedspeed_ios_over.png", "play_planned_speed_metal.png",
        "play_sidebar_cutscreen_1.png", "play_sidebar_cutscreen_2.png", "play_sidebar_help_1.png",
        "play_sidebar_help_2.png", "play_sidebar_pullscreen_1.png", "play_sidebar_pullscreen_2.png",
        "play_sidebar_selection_1.png", "play_sidebar_selection_2.png", "play_smallButton_pause_2.png",
        "play_smallButton_play_2.png", "play_voice_metal.png", "player_bar_bg.png", "player_btn_group_1.png",
        "player_epg_btn.png", "player_fullscreen_1.png", "player_fullscreen_2.png", "player_help_1.png",
        "player_help_2.png", "player_next_btn_1.png", "player_next_btn_2.png", "player_pause_2.png",
        "player_play_btn_1.png", "player_play_btn_2.png", "player_point.png", "player_previous_btn_1.png",
        "player_previous_btn_2.png", "player_progress_bg.png", "player_progress_current.png",
        "player_pullscreen_1.png", "player_pullscreen_2.png", "player_pushscreen_1.png",
        "player_pushscreen_2.png", "player_rate_arrow.png", "player_selection_1.png", "player_selection_2.png",
        "player_touch_point.png", "player_volume_1.png", "player_volume_2.png", "small_window.png",
        "web_back1@2x.png", "web_back@2x.png", "web_forward1@2x.png", "web_forward@2x.png",
        "web_refresh@2x.png", "web_stop@2x.png",
    };
    // A missing image is easy to overlook on screen, since imageSize() then gives 0 by 0 and
    // stretchable() gives null instead of failing. EXPECT lets the loop go on, so one run reports
    // every missing name.
    for (const auto& name : images) EXPECT_TRUE(ui::theme::image(name)) << name;
    const std::vector<std::string> colours{
        "bgcolor_1", "bgcolor_2", "bgcolor_4", "bgcolor_7", "color_bg_1", "color_bg_4", "color_txt_1",
        "color_txt_12", "color_txt_2", "color_txt_3", "color_txt_6", "color_txt_8", "textcolor_1",
        "textcolor_3", "textcolor_8",
    };
    // findColor() is used because its result can be tested; color() hands back a plain ui::Color,
    // which does not tell whether the name was found.
    for (const auto& name : colours) EXPECT_TRUE(ui::theme::findColor(name)) << name;
}
