/*
 * Drives the key pad through simulated touches and checks its layout, its typing behaviour, its
 * reports and its service strip. Each test starts from a fresh pad at the place it has on a 320 ×
 * 568 screen, with a Recorder as its delegate, so a key press ends as a string in `calls`. Slides
 * and raises are animated, so the tests advance the driver's clock before they touch or measure
 * again. The service tests fill the strip directly or through a canned portal answer followed by
 * `pump()`.
 */
#include "remoteui/ZVRemoteTraditionModeView.h"

#include <gtest/gtest.h>

#include "foundation/ZVShapedButton.h"
#include "platform/core/DeviceFacts.h"
#include "remoteui/testing/RemoteTestFixture.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"

namespace {

using namespace zvremotetest;

// Records the pad's reports in order.
class Recorder : public ZVRemoteTraditionModeDelegate {
public:
    // Nothing clears this within a test, so a later expectation must list the earlier reports too.
    std::vector<std::string> calls;
    // Just four reports are overridden. The other keys reach the empty bodies of the base class,
    // which lets a test press a key that nobody answers.
    void onHitConfirmInTraditionMode(ui::Button&) override { calls.push_back("ok"); }
    void onHitNum7InTraditionMode(ui::Button&) override { calls.push_back("7"); }
    void onHitSendInTraditionMode(ui::Button&, const std::string& m) override { calls.push_back("send:" + m); }
    void onHitServiceAtomViewInTraditionMode(const std::string& url) override { calls.push_back("service:" + url); }
};

class KeyPadTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // The pad keeps a weak pointer to its delegate, so this member is what keeps the recorder
        // alive. A temporary would expire at once and no report would arrive.
        recorder = std::make_shared<Recorder>();
        // Where the remote screen puts it on the 320 × 568 phone.
        pad = ui::create<ZVRemoteTraditionModeView>(ui::Rect(0, 24, 320, 480));
        pad->setDelegateTraditionMode(recorder);
        base->view()->addSubview(pad);
        driver.advance(0);
    }
    // The text box is on the third page, index 2, so the pad has to finish sliding there before
    // the tap can hit it. A failed ASSERT here leaves this helper, not the test that called it.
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
    // Three pages of 320 side by side give 960.
    EXPECT_EQ(pad->scrollView()->contentSize(), ui::Size(960, 398));
    // Centred and on the bottom edge of the pages: (320 − 60) / 2 = 130 and 398 − 20 = 378.
    EXPECT_EQ(pad->pageControl()->frame(), ui::Rect(130, 378, 60, 20));
    EXPECT_EQ(pad->button("Mute")->superview()->frame(), ui::Rect(0, 400, 320, 80));
    EXPECT_EQ(pad->button("Mute")->frame(), ui::Rect(19, 4, 64, 64));
    EXPECT_EQ(pad->button("VolumeDecrease")->frame(), ui::Rect(108, 11, 95, 50));
    EXPECT_EQ(pad->button("VolumeIncrease")->frame(), ui::Rect(203, 11, 95, 50));
    EXPECT_EQ(pad->button("Confirm")->frame(), ui::Rect(112, 69, 96, 96));
    // The arrow rectangles overlap the centre key: Left ends at 53 + 67 = 120 while Confirm begins
    // at 112. Such keys therefore have to decide by their picture which of them was touched.
    EXPECT_EQ(pad->button("Left")->frame(), ui::Rect(53, 41, 67, 152));
    EXPECT_EQ(pad->button("Down")->frame(), ui::Rect(84, 157, 152, 67));
    EXPECT_EQ(pad->button("Home")->frame(), ui::Rect(15.5, 20, 75, 72));
    EXPECT_EQ(pad->button("Exit")->frame(), ui::Rect(229.5, 142, 75, 72));
    EXPECT_EQ(pad->button("ChannelSub")->frame(), ui::Rect(72, 272.5, 88, 67));
    // Number rows 64 + 25 apart on a 640 × 1136 screen.
    EXPECT_EQ(pad->button("Num1")->frame(), ui::Rect(23, 10, 64, 64));
    // One row down is 10 + 64 + 25 = 99. NumJ, three rows down, is at 10 + 3 × 89 = 277.
    EXPECT_EQ(pad->button("Num5")->frame(), ui::Rect(128, 99, 64, 64));
    EXPECT_EQ(pad->button("NumJ")->frame(), ui::Rect(233, 277, 64, 64));
    EXPECT_EQ(pad->imgvMessage()->frame(), ui::Rect(21, 122, 278, 89));
    EXPECT_EQ(pad->sendButton()->frame(), ui::Rect(244, 60, 24, 24));
    EXPECT_EQ(pad->button("Blue")->frame(), ui::Rect(242, 264.5, 64, 64));
    EXPECT_EQ(ZVRemoteTraditionModeView::typingRaise(), 30);
    EXPECT_EQ(pad->tfMessage()->traits.returnKeyType, ui::ReturnKeyType::Send);
    for (const char* shaped :
         {"Confirm", "Up", "Home", "Return", "Menu", "Exit", "ChannelAdd", "Mute", "VolumeIncrease"})
        EXPECT_EQ(pad->button(shaped)->className(), "ZVShapedButton") << shaped;
    EXPECT_EQ(pad->button("Num1")->className(), "Button");
}

TEST_F(KeyPadTest, OtherScreensGetTheShortPhonesGaps) {
    core::DeviceFacts facts = core::device();
    facts.screenHeight = 480;
    // The height has to change before the pad is created, because the row gaps are taken from the
    // device while the keys are laid out.
    core::setDevice(facts);
    auto small = ui::create<ZVRemoteTraditionModeView>(ui::Rect(0, 24, 320, 392));
    // A row step of 71 is the key's 64 plus a gap of 7, against 25 on the tall screen.
    EXPECT_EQ(small->button("Num4")->frame().y() - small->button("Num1")->frame().y(), 71);
    EXPECT_EQ(ZVRemoteTraditionModeView::typingRaise(), 65);
    EXPECT_EQ(small->imgvMessage()->frame().y(), 17 + 64 + 26);
}

TEST_F(KeyPadTest, TypingRaisesThePadOnceAndTheCoverLowersIt) {
    beginTyping();
    EXPECT_TRUE(pad->tfMessage()->isFirstResponder());
    // The top rises by 30, from 24 to −6, and the height grows by the same 30, so the bottom edge
    // stays at 504. Raising twice would give −36 and 540.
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
    // Ending typing when the pad is already down must leave the frame alone. Lowering it by
    // another 30 would put it at y = 54.
    pad->hidekeyboardResumeFrame();
    EXPECT_EQ(pad->frame(), ui::Rect(0, 24, 320, 480));
    // The text survives the end of typing and is sent as it stands, line break included.
    ASSERT_TRUE(driver.tap(pad->sendButton()));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"send:ab\n"}));
}

TEST_F(KeyPadTest, AShapedKeyTakesTouchesOnlyOnItsOpaquePixels) {
    // A picture whose top-left quarter is transparent.
    auto img = ui::Image::solid(96, 96, {255, 255, 255, 255});
    // The picture has the key's own size, 96 × 96, so pixels match points: (10, 10) falls in the
    // clear quarter and (80, 80) on the opaque part.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) img->setPixel(x, y, {0, 0, 0, 0});
    auto ok = pad->button("Confirm");
    ok->setImage(img, ui::StateNormal);
    // A pressed key shows its highlighted picture, so both states get the same one and the outcome
    // can't depend on which is consulted.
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
    // Two seconds of holding still give one report, so the pad has no auto-repeat.
    driver.longPress(pad->button("Num7"), 2.0);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"7"}));
    // Menu is one this delegate does not answer.
    ASSERT_TRUE(driver.tap(pad->button("Num8")));
    EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST_F(KeyPadTest, ASkinChangeReskinsTheKeys) {
    // Clearing the picture first means that the check below can pass only if the skin call put one
    // back.
    pad->button("Home")->setImage(nullptr, ui::StateNormal);
    pad->setTraditionModeViewImageAndColor();
    ASSERT_NE(pad->button("Home")->currentImage(), nullptr);
    EXPECT_EQ(pad->button("Home")->currentImage()->name(), "remote_button_home_1.png");
    EXPECT_EQ(pad->backgroundColor(), UIColor_ZVThemeManager::colorwithZVDefine("remote_bgcolor_1"));
}

TEST_F(KeyPadTest, TheServiceStripPutsFourTilesARowWithItsDividers) {
    auto service = [](const std::string& name, const std::string& url) {
        auto s = std::make_shared<ZVBusinessInfo>();
        s->name = name;
        s->url = url;
        return s;
    };
    struct Case {
        int services;
        // Rows of 77, rounded up to whole rows: 9 services need 3 rows, so 3 × 77 = 231.
        double content;
        // With 6 services the last row holds two tiles. The dividers at 77 and 154 run through
        // both rows, 154 high, and the one at 231 stops after the first, at 77.
        std::vector<double> dividerHeights;  // at x = 77, 154, 231: short where the last row ends before it
        // Lines lie between rows, so 3 rows have 2 and a single row has none.
        int rowLines;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0}, 0},        {3, 77, {77, 77, 77}, 0},     {4, 77, {77, 77, 77}, 0},
        {6, 154, {154, 154, 77}, 1}, {9, 231, {231, 154, 154}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.services);
        std::vector<ZVBusinessInfoPtr> list;
        for (int i = 0; i < c.services; ++i)
            list.push_back(service("业务" + std::to_string(i), "app://" + std::to_string(i)));
        pad->refreshServiceScrollView(list);
        // Fetched again after every refresh, since a refresh may put a new strip in place of the
        // old one.
        auto strip = pad->serviceScrollView();
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->contentSize().height, c.content);
        std::vector<std::shared_ptr<ZVRemoteServiceAtomView>> tiles;
        std::vector<double> heights;
        int rowLines = 0;
        for (const auto& v : strip->subviews()) {
            if (auto t = std::dynamic_pointer_cast<ZVRemoteServiceAtomView>(v)) tiles.push_back(t);
            else if (v->identifier() == "divider") heights.push_back(v->frame().size.height);
            else ++rowLines;
        }
        ASSERT_EQ(tiles.size(), static_cast<size_t>(c.services));
        EXPECT_EQ(heights, c.dividerHeights);
        EXPECT_EQ(rowLines, c.rowLines);
        if (c.services >= 6) {
            // Index 5 is the second tile of the second row: 5 % 4 = 1 and 5 / 4 = 1, each times
            // 77.
            EXPECT_EQ(tiles[5]->frame(), (ui::Rect{77, 77, 77, 77}));
            EXPECT_EQ(tiles[5]->labServiceName()->text(), "业务5");
        }
    }
    // A tile reports its service's address; one without an address reports nothing.
    pad->refreshServiceScrollView({service("缴费", "app://pay"), service("空", "")});
    std::vector<std::shared_ptr<ZVRemoteServiceAtomView>> tiles;
    for (const auto& v : pad->serviceScrollView()->subviews())
        if (auto t = std::dynamic_pointer_cast<ZVRemoteServiceAtomView>(v)) tiles.push_back(t);
    ASSERT_EQ(tiles.size(), 2u);
    // The pad does not place the strip on screen, so a simulated finger could not reach the tile.
    // The control event is sent to it directly.
    tiles[0]->sendActionsForControlEvents(ui::TouchUpInside);
    tiles[1]->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"service:app://pay"});
}

TEST_F(KeyPadTest, TheServiceListComesFromThePortalAndAnEmptyOneChangesNothing) {
    portal().answer(
        "getRemoteBusiness",
        zvtest::Answer::ok(
            {{"services", core::Json::array({{{"name", "缴费"}, {"url", "app://pay"}, {"imageUrl", ""}},
                                             {{"name", "教育"}, {"url", "app://edu"}, {"imageUrl", ""}}})}}));
    pad->getServiceList();
    pump();
    ASSERT_EQ(pad->arrServiceShow().size(), 2u);
    EXPECT_EQ(pad->arrServiceShow()[1]->name, "教育");
    portal().answer("getRemoteBusiness", zvtest::Answer::ok({{"services", core::Json::array()}}));
    pad->getServiceList();
    pump();
    // An empty answer is treated as no news, and the two services from the first answer stay.
    EXPECT_EQ(pad->arrServiceShow().size(), 2u);
    // A skin change rebuilds the strip from the list it holds.
    pad->setTraditionModeViewImageAndColor();
    int tiles = 0;
    for (const auto& v : pad->serviceScrollView()->subviews())
        tiles += std::dynamic_pointer_cast<ZVRemoteServiceAtomView>(v) != nullptr;
    EXPECT_EQ(tiles, 2);
}

}  // namespace
