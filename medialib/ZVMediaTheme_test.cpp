/*
 * Guards against a skin that lacks a colour or picture the media screens ask for by name, and
 * checks the choice of help picture. The names are listed by hand, so a screen that starts using a
 * new one needs it added here.
 */
#include "medialib/ZVMediaTheme.h"

#include <gtest/gtest.h>

#include "platform/core/Settings.h"
#include "shell/ZVThemeManager.h"

namespace {

// Every colour and image the media library's screens name resolves in the bundled default skin.
TEST(MediaLibTheme, EveryNameTheScreensUseResolvesInTheDefaultSkin) {
    // Both resets precede the first look-up, so settings left by an earlier test can't affect the
    // result.
    core::settings::reset();
    ZVThemeManager::resetForTests();
    const char* colours[] = {"bgcolor_1",         "bgcolor_7",          "textcolor_8",    "color_title_txt_1",
                             "color_title_txt_2", "color_remote_txt_5", "color_bg_txt_1", "textcolor_1",
                             "textcolor_2",       "color_bg_1"};
    // EXPECT carries on after a failure, and the streamed name tells which entry failed, so one
    // run reports all missing names.
    for (const char* name : colours) EXPECT_TRUE(ZVThemeManager::sharedSingleton().colorNamed(name)) << name;
    const char* images[] = {"commen_media_library_1.png",
                            "play_bg_sidebar.png",
                            "play_sidebar_help_1.png",
                            "play_sidebar_help_2.png",
                            "play_sidebar_throwpic_1.png",
                            "play_sidebar_throwpic_2.png",
                            "play_sidebar_hand_1.png",
                            "play_sidebar_auto_1.png",
                            "media_pic_help_1136.png",
                            "media_pic_help_960.png",
                            "commen_head_titlebg.png",
                            "commen_button_back.png",
                            "commen_button_lockscreen.png",
                            "commen_button_trash_1.png",
                            "commen_button_trash_2.png",
                            "live_line_leftright_1.png",
                            "ml_button_trash.png",
                            "overlay.png",
                            "video.png",
                            "common_default_vod_poster.png"};
    for (const char* name : images) {
        auto image = medialib::image(name);
        // The null test comes first to protect the size calls; a picture without area also fails.
        EXPECT_TRUE(image && image->width() > 0 && image->height() > 0) << name;
    }
    // 568 * 2 is exactly 1136; other products, such as 480 * 2 = 960, get the 960 picture.
    EXPECT_EQ(medialib::helpImageName(568, 2), "media_pic_help_1136.png");
    EXPECT_EQ(medialib::helpImageName(480, 2), "media_pic_help_960.png");
}

}  // namespace
