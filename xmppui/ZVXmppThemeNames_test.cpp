// Every colour and image name the switch-screen and family screens use
// resolves in the default skin.
#include <gtest/gtest.h>

#include "xmppui/testing/SwitchScreenTestFixture.h"

namespace {

using ThemeNames = zvtest::SwitchScreenTest;

// The body sets up no skin of its own. The fixture's SetUp resets ui::theme and then installs the
// ZVThemeManager provider, so that order decides what the lookups below see. EXPECT_TRUE does not
// stop the test, so one run reports each name that fails, and the streamed name tells which loop
// pass it was.
TEST_F(ThemeNames, ResolveInTheDefaultSkin) {
    // Only the truth of the result is checked, so a colour whose value changes still passes.
    for (const char* name : {"color_bg_1", "color_bg_11", "color_bg_7", "color_other_7", "color_popinput_txt",
                             "color_txt_1", "color_txt_11", "textcolor_4", "textcolor_8"})
        EXPECT_TRUE(ui::theme::findColor(name)) << name;
    // Names go to the lookup exactly as written, with the extension and, where present, the @2x
    // suffix. A renamed picture therefore needs its entry here changed too.
    for (const char* name : {"commen_icon_tv.png",
                             "commen_icon_tv_2.png",
                             "commen_icon_pad.png",
                             "commen_icon_pad_2.png",
                             "commen_icon_phone.png",
                             "commen_icon_phone_2.png",
                             "common_split_line_deep_horizontal.png",
                             "common_split_line_light_horizontal.png",
                             "pc_button_black.png",
                             "pc_button_login.png",
                             "pc_family_bg_house@2x.png",
                             "pc_family_button_quit@2x.png",
                             "pc_family_icon_house_1.png",
                             "pc_family_icon_house_2.png",
                             "pc_icon_checkmark.png",
                             "pc_icon_plus.png",
                             "pc_inputbox_another.png",
                             "personal_family_pullscreen_selected.png",
                             "play_sidebar_pullscreen_1@2x.png",
                             "play_sidebar_pullscreen_2@2x.png"})
        EXPECT_TRUE(ui::theme::image(name)) << name;
}

}  // namespace
