// Draws sample dialogs and the title strip so a person can look at them.
// The pictures go to $ZV_PNG_DIR when set, else to a fresh temporary folder.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/ZVAlertView.h"
#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTopScrollSwitchView.h"
#include "platform/core/FileLocations.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;

namespace {

class WidgetRenderTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The modal view keeps state beyond a single test, so it is cleared before each test as
        // well as after it.
        ZVBlurModalView::resetForTests();
        const char* dir = std::getenv("ZV_PNG_DIR");
        // An empty variable counts as unset: the check of its first character sends the pictures
        // to a temporary folder.
        folder = dir && *dir ? std::string(dir) : core::files::makeTempDir("zv-widgets-png");
        std::filesystem::create_directories(folder);
        // Colours as the default skin names them.
        theme::setDefaultColor("bgcolor_8", Color::rgb255(0x2a, 0x2d, 0x34));
        theme::setDefaultColor("color_poptitle_txt", Color::rgb255(0xff, 0xc8, 0x3d));
        theme::setDefaultColor("color_popinput_txt", Color::rgb255(0xee, 0xee, 0xee));
        theme::setDefaultColor("color_bg_1", Color::rgb255(0x1d, 0x1f, 0x24));
        theme::setDefaultColor("color_bg_2", Color::rgb255(0x2b, 0x8c, 0xe0));
        theme::setDefaultColor("color_title_txt_1", Color::rgb255(0xcc, 0xcc, 0xcc));
        theme::setDefaultColor("color_title_txt_2", Color::rgb255(0x2b, 0x8c, 0xe0));

        screen = create<View>(window->bounds());
        screen->setBackgroundColor(Color::rgb255(0x12, 0x14, 0x18));
        window->addSubview(screen);
        strip = ZVTopScrollSwitchView::initTopSwithWithTitleList(
            std::vector<std::string>{"全部", "央视", "卫视", "地方台", "高清频道", "少儿", "体育"}, 320, 40, nullptr);
        strip->setFrame({0, 64, 320, 40});
        screen->addSubview(strip);
    }
    // The shared dialog and notice objects are reset while the fixture is still up, before the
    // base class takes it down, so that nothing they hold carries over into the next test.
    void TearDown() override {
        ZVBlurModalView::resetForTests();
        ZVProgressHud::resetSharedSingleton();
        ZVHudNotify::resetSharedSingleton();
        UiTest::TearDown();
    }
    // Written, and not a blank picture.
    void expectPicture(const std::string& path) {
        // An ASSERT that fails here leaves only this helper; the calling test goes on with its
        // next line.
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        auto img = Image::fromFile(path);
        ASSERT_TRUE(img) << path;
        EXPECT_GT(img->pixelWidth(), 0);
        std::cout << "wrote " << path << "\n";
    }
    std::string folder;
    std::shared_ptr<View> screen;
    std::shared_ptr<ZVTopScrollSwitchView> strip;
};

TEST_F(WidgetRenderTest, DrawsTheTitleStripTheAlertDialogAndTheNotices) {
    strip->setNameButtonSelectWithIndex(1);
    driver.advance(1);
    std::string stripPath = folder + "/title_strip.png";
    // The strip is drawn on its own at a scale of 2, so its 320 by 40 points make a picture of 640
    // by 80 pixels. The other two pictures are taken through the driver instead.
    ASSERT_TRUE(Renderer::writePng(*strip, stripPath, 2));
    expectPicture(stripPath);

    auto alert = create<ZVAlertView>();
    alert->showNotifyTitle("确认退出？", "您选择退出后，连接的网络将会中断，是否确认退出？");
    alert->setMessageFont(Font::systemFont(18));
    auto modal = ZVBlurModalView::initWithKeyWindow(alert);
    modal->show();
    driver.advance(0.3);
    std::string dialogPath = folder + "/alert_dialog.png";
    ASSERT_TRUE(driver.writePng(dialogPath));
    expectPicture(dialogPath);
    // The dialog's background is drawn where the dialog sits.
    auto shot = Image::fromFile(dialogPath);
    Point c = driver.centerInWindow(*alert->imgvBg);
    // The picture is read at two pixels per point, level with the background's middle and five
    // points below the dialog's top edge. The red part of bgcolor_8 is 0x2a, which is 42, so with
    // the margin of 12 a value from 30 to 54 passes.
    Pixel p = shot->pixel(int(c.x * 2), int((alert->frame().y() + 5) * 2));
    EXPECT_NEAR(p.r, 0x2a, 12);

    // The dialog is hidden, and the clock moved on, before the notices appear, so that the last
    // picture shows them without it.
    modal->hide();
    driver.advance(0.3);
    ZVProgressHud::sharedSingleton()->showErrorWithStatus("用户名应为4-32位字母或数字", 1.0);
    ZVHudNotify::sharedSingleton()->showStrMesgInTimesWithOffsetYWithView("拉屏成功", 2.0, 150.f, screen);
    driver.advance(0.4);
    std::string hudPath = folder + "/hud_notices.png";
    ASSERT_TRUE(driver.writePng(hudPath));
    expectPicture(hudPath);
}

}  // namespace
