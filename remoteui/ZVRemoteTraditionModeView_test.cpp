#include "remoteui/ZVRemoteTraditionModeView.h"

#include <gtest/gtest.h>

#include "foundation/ZVShapedButton.h"
#include "platform/core/DeviceFacts.h"
#include "remoteui/RemoteTestFixture.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"

namespace {

using namespace zvremotetest;

// Records the pad's reports in order.
class Recorder : public ZVRemoteTraditionModeDelegate {
public:
    std::vector<std::string> calls;
    void onHitConfirmInTraditionMode(ui::Button&) override { calls.push_back("ok"); }
    void onHitNum7InTraditionMode(ui::Button&) override { calls.push_back("7"); }
    void onHitSendInTraditionMode(ui::Button&, const std::string& m) override { calls.push_back("send:" + m); }
};

class KeyPadTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        recorder = std::make_shared<Recorder>();
        // Where the remote screen puts it on the 320 × 568 phone.
        pad = ui::create<ZVRemoteTraditionModeView>(ui::Rect(0, 24, 320, 480));
        pad->setDelegateTraditionMode(recorder);
        base->view()->addSubview(pad);
        driver.advance(0);
    }
    void beginTyping() {
        pad->pageControlDidStopAtIndex(2);
        driver.advance(0.5);
        ASSERT_TRUE(driver.tap(pad->tfMessage()));
        driver.advance(0.5);
    }
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<ZVRemoteTraditionModeView> pad;
};

TEST_F(KeyPadTest, FramesOnTheTallPhone) {
    EXPECT_EQ(pad->scrollView()->frame(), ui::Rect(0, 0, 320, 398));
    EXPECT_EQ(pad->scrollView()->contentSize(), ui::Size(960, 398));
    EXPECT_EQ(pad->pageControl()->frame(), ui::Rect(130, 378, 60, 20));
    EXPECT_EQ(pad->button("Mute")->superview()->frame(), ui::Rect(0, 400, 320, 80));
    EXPECT_EQ(pad->button("Mute")->frame(), ui::Rect(19, 4, 64, 64));
    EXPECT_EQ(pad->button("VolumeDecrease")->frame(), ui::Rect(108, 11, 95, 50));
    EXPECT_EQ(pad->button("VolumeIncrease")->frame(), ui::Rect(203, 11, 95, 50));
    EXPECT_EQ(pad->button("Confirm")->frame(), ui::Rect(112, 69, 96, 96));
    EXPECT_EQ(pad->button("Left")->frame(), ui::Rect(53, 41, 67, 152));
    EXPECT_EQ(pad->button("Down")->frame(), ui::Rect(84, 157, 152, 67));
    EXPECT_EQ(pad->button("Home")->frame(), ui::Rect(15.5, 20, 75, 72));
    EXPECT_EQ(pad->button("Exit")->frame(), ui::Rect(229.5, 142, 75, 72));
    EXPECT_EQ(pad->button("ChannelSub")->frame(), ui::Rect(72, 272.5, 88, 67));
    // Number rows 64 + 25 apart on a 640 × 1136 screen.
    EXPECT_EQ(pad->button("Num1")->frame(), ui::Rect(23, 10, 64, 64));
    EXPECT_EQ(pad->button("Num5")->frame(), ui::Rect(128, 99, 64, 64));
    EXPECT_EQ(pad->button("NumJ")->frame(), ui::Rect(233, 277, 64, 64));
    EXPECT_EQ(pad->imgvMessage()->frame(), ui::Rect(21, 122, 278, 89));
    EXPECT_EQ(pad->sendButton()->frame(), ui::Rect(244, 60, 24, 24));
    EXPECT_EQ(pad->button("Blue")->frame(), ui::Rect(242, 264.5, 64, 64));
    EXPECT_EQ(ZVRemoteTraditionModeView::typingRaise(), 30);
    EXPECT_EQ(pad->tfMessage()->traits.returnKeyType, ui::ReturnKeyType::Send);
    for (const char* shaped : {"Confirm", "Up", "Home", "Return", "Menu", "Exit", "ChannelAdd", "Mute", "VolumeIncrease"})
        EXPECT_EQ(pad->button(shaped)->className(), "ZVShapedButton") << shaped;
    EXPECT_EQ(pad->button("Num1")->className(), "Button");
}

TEST_F(KeyPadTest, OtherScreensGetTheShortPhonesGaps) {
    core::DeviceFacts facts = core::device();
    facts.screenHeight = 480;
    core::setDevice(facts);
    auto small = ui::create<ZVRemoteTraditionModeView>(ui::Rect(0, 24, 320, 392));
    EXPECT_EQ(small->button("Num4")->frame().y() - small->button("Num1")->frame().y(), 71);
    EXPECT_EQ(ZVRemoteTraditionModeView::typingRaise(), 65);
    EXPECT_EQ(small->imgvMessage()->frame().y(), 17 + 64 + 26);
}

TEST_F(KeyPadTest, TypingRaisesThePadOnceAndTheCoverLowersIt) {
    beginTyping();
    EXPECT_TRUE(pad->tfMessage()->isFirstResponder());
    EXPECT_EQ(pad->frame(), ui::Rect(0, -6, 320, 510));
    EXPECT_FALSE(pad->cover()->isHidden());
    // A second begin of editing while raised raises nothing.
    pad->textViewDidBeginEditing(*pad->tfMessage());
    EXPECT_EQ(pad->frame(), ui::Rect(0, -6, 320, 510));
    // Return types a line break; only Send sends.
    ASSERT_TRUE(driver.type("ab"));
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(pad->tfMessage()->text(), "ab\n");
    EXPECT_TRUE(recorder->calls.empty());
    // The dimmed cover ends typing.
    driver.tapAt({160, 64 + 60});
    driver.advance(0.5);
    EXPECT_EQ(pad->frame(), ui::Rect(0, 24, 320, 480));
    EXPECT_FALSE(pad->tfMessage()->isFirstResponder());
    EXPECT_TRUE(pad->cover()->isHidden());
    pad->hidekeyboardResumeFrame();
    EXPECT_EQ(pad->frame(), ui::Rect(0, 24, 320, 480));
    ASSERT_TRUE(driver.tap(pad->sendButton()));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"send:ab\n"}));
}

TEST_F(KeyPadTest, AShapedKeyTakesTouchesOnlyOnItsOpaquePixels) {
    // A picture whose top-left quarter is transparent.
    auto img = ui::Image::solid(96, 96, {255, 255, 255, 255});
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) img->setPixel(x, y, {0, 0, 0, 0});
    auto ok = pad->button("Confirm");
    ok->setImage(img, ui::StateNormal);
    ok->setImage(img, ui::StateHighlighted);
    const auto origin = ok->convertPointToView({0, 0}, nullptr);
    driver.tapAt({origin.x + 10, origin.y + 10});
    EXPECT_TRUE(recorder->calls.empty());
    driver.advance(1);
    driver.tapAt({origin.x + 80, origin.y + 80});
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"ok"}));
}

TEST_F(KeyPadTest, AHeldKeyReportsOnceAndADelegateWithoutTheKeyGetsNothing) {
    pad->pageControlDidStopAtIndex(1);
    driver.advance(0.5);
    driver.longPress(pad->button("Num7"), 2.0);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"7"}));
    // Menu is one this delegate does not answer.
    ASSERT_TRUE(driver.tap(pad->button("Num8")));
    EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST_F(KeyPadTest, ASkinChangeReskinsTheKeys) {
    pad->button("Home")->setImage(nullptr, ui::StateNormal);
    pad->setTraditionModeViewImageAndColor();
    ASSERT_NE(pad->button("Home")->currentImage(), nullptr);
    EXPECT_EQ(pad->button("Home")->currentImage()->name(), "remote_button_home_1.png");
    EXPECT_EQ(pad->backgroundColor(), UIColor_ZVThemeManager::colorwithZVDefine("remote_bgcolor_1"));
}

}  // namespace
