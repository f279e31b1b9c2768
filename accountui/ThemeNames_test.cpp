// Every colour and image name the live, store and account screens ask the
// theme for resolves in the default skin.
#include <gtest/gtest.h>

#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

// Adds nothing to ShellTest; it only gives these checks a suite name of their own.
class ScreenThemeNamesTest : public zvshelltest::ShellTest {};

// Uses EXPECT rather than ASSERT, so one run reports all names that fail to resolve, and the
// streamed name tells which one it was.
TEST_F(ScreenThemeNamesTest, ResolveInTheDefaultSkin) {
    // The list is kept by hand: when a screen starts using another image, its name has to be added
    // here to be checked. Names are looked up with their extension, and the Chinese ones must
    // match the resource names exactly, so the source has to keep its encoding.
    for (const char* image : {
             "commen_bg_overposter.png",
             "commen_button_play_wordless.png",
             "commen_button_trash_1.png",
             "commen_button_trash_2.png",
             "common_default_channel_logo.png",
             "common_default_vod_poster.png",
             "common_split_line_deep_horizontal.png",
             "common_split_line_light_horizontal.png",
             "label_new.png",
             "live_button_epg.png",
             "live_button_epg2.png",
             "live_line_leftright_1.png",
             "live_titleicon_epg_1.png",
             "pc_button_nosingle.png",
             "pc_button_nosingle_yes.png",
             "pc_button_single.png",
             "pc_button_single_focus.png",
             "pc_colorbar.png",
             "pc_icon_checkmark.png",
             "pc_icon_order_1.png",
             "pc_inputbox.png",
             "分享1.png",
             "分享2.png",
             "按钮.png",
             "收藏1.png",
             "收藏2.png",
             "评论1.png",
             "评论2.png",
             "踩1.png",
             "踩2.png",
             "顶1.png",
             "顶2.png",
         })
        EXPECT_TRUE(UIImage_ZVThemeManager::ZVimageNamed(image)) << image;
    // Colours are looked up by bare name in the theme manager itself, while the images above go
    // through the image helper. A failure here therefore points to the skin's colour table rather
    // than to a picture.
    for (const char* colour : {
             "bgcolor_1",
             "color_bg_txt_5",
             "bgcolor_2",
             "bgcolor_4",
             "bgcolor_7",
             "color_bg_1",
             "color_bg_txt_3",
             "color_button_txt_1",
             "color_button_txt_2",
             "color_popinput_txt",
             "color_poptitle_txt",
             "color_txt_11",
             "othercolor_9",
             "textcolor_1",
             "textcolor_4",
             "textcolor_7",
             "textcolor_8",
         })
        EXPECT_TRUE(ZVThemeManager::sharedSingleton().colorNamed(colour)) << colour;
}

}  // namespace
