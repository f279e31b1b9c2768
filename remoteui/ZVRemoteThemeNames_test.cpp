/*
 * Builds a list of picture names, some written out and some put together in loops, and asks the
 * theme manager for each one, then does the same for a list of colours. The names repeat the
 * strings and numbering patterns that the remote's views use, so the lists have to follow when a
 * view starts to use another name. A missing picture shows as a null image and a missing colour as
 * an empty optional, and each is reported under its own name.
 */
#include <gtest/gtest.h>

#include "remoteui/testing/RemoteTestFixture.h"
#include "shell/ZVThemeManager.h"

namespace {

// Every colour and picture name the remote's pages look up is in the default skin.
using RemoteThemeTest = zvremotetest::RemoteTest;

TEST_F(RemoteThemeTest, EveryThemeNameOfTheRemoteResolvesInTheDefaultSkin) {
    // Names that fit none of the numbered patterns below. The four colour keys have a single
    // picture each, and the pad's arrows are listed only with the suffix 2, since the button page
    // gives them no normal picture.
    std::vector<std::string> images = {"commen_remote_control.png",
                                       "commen_remote_nocontrol.png",
                                       "commen_button_back.png",
                                       "remote_icon_bg.png",
                                       "remote_icon_bg_arrow_down.png",
                                       "common_split_line_deep_vertical.png",
                                       "common_split_line_deep_horizontal.png",
                                       "remote_button_normal.png",
                                       "remote_button_line.png",
                                       "remote_button_send.png",
                                       "remote_button_colorred.png",
                                       "remote_button_colorgreen.png",
                                       "remote_button_coloryellow.png",
                                       "remote_button_colorblue.png",
                                       "remote_button_arrowup_2.png",
                                       "remote_button_arrowdown_2.png",
                                       "remote_button_arrowleft_2.png",
                                       "remote_button_arrowright_2.png",
                                       "remote_gesture_arrow_normal.png",
                                       "remote_gesture_arrow_up.png",
                                       "remote_gesture_arrow_down.png",
                                       "remote_gesture_arrow_left.png",
                                       "remote_gesture_arrow_right.png",
                                       "remote_touch_word.png",
                                       "remote_touch_btn.png",
                                       "remote_touch_up.png",
                                       "remote_touch_down.png",
                                       "commen_Classification_bg.png",
                                       "game_button_direction.png",
                                       "game_button_direction_arrow.png",
                                       "game_button_direction_arrow_2.png",
                                       "game_button_start_1.png",
                                       "game_button_start_2.png",
                                       "common_default_channel_logo.png",
                                       "live_bg_classification_b.png",
                                       "remote_voice_word.png",
                                       "remote_voice_btn_1.png",
                                       "remote_voice_btn_2.png"};
    // Six modes with two pictures each give 12 names, from remote_icon_button_1.png to
    // remote_icon_game_2.png.
    for (const char* mode : {"button", "station", "gesture", "voice", "touch", "game"})
        for (int s = 1; s <= 2; ++s)
            images.push_back("remote_icon_" + std::string(mode) + "_" + std::to_string(s) + ".png");
    // For the keys of the button page, suffix 1 is the normal picture and 2 the highlighted one,
    // so these 16 keys add 32 names.
    for (const char* key : {"mute", "volumedecrease", "volumeincrease", "home", "menu", "return", "exit", "channelnext",
                            "channelprevious", "ok", "numberj", "numberx", "tv", "information", "email", "favourite"})
        for (int s = 1; s <= 2; ++s)
            images.push_back("remote_button_" + std::string(key) + "_" + std::to_string(s) + ".png");
    for (int n = 0; n <= 9; ++n)
        for (int s = 1; s <= 2; ++s)
            images.push_back("remote_button_number" + std::to_string(n) + "_" + std::to_string(s) + ".png");
    // The ripple frames of the gesture page count from 1 to 5, as the loop that loads them does.
    for (int i = 1; i <= 5; ++i) images.push_back("remote_gesture_tap_" + std::to_string(i) + ".png");
    for (const char* g : {"triangle", "circle", "cross", "square"})
        for (int s = 1; s <= 2; ++s)
            images.push_back("game_button_" + std::string(g) + "_" + std::to_string(s) + ".png");
    auto& theme = ZVThemeManager::sharedSingleton();
    // EXPECT rather than ASSERT lets the loop go on after a failure, so one run lists every
    // missing picture. The streamed name tells which one failed, as the check itself would only
    // show a null pointer.
    for (const auto& name : images) EXPECT_NE(theme.imageNamed(name), nullptr) << name;
    for (const char* colour : {"remote_bgcolor_1", "remote_bgcolor_2", "remote_bgcolor_5", "remote_bgcolor_6",
                               "remote_textcolor_1", "remote_textcolor_2", "remote_textcolor_3", "remote_textcolor_4",
                               "remote_textcolor_5", "color_bg_txt_1", "color_bg_txt_5", "bgcolor_7", "textcolor_8"})
        EXPECT_TRUE(theme.colorNamed(colour).has_value()) << colour;
}

}  // namespace
