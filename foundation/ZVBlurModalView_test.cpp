/*
 * Checks the blur modal, the dialog base view and the alert view on a simulated window. Time moves
 * when a test calls driver.advance(), so a fade can be examined just before and just after its
 * end, and the animator's history shows which animations were started. Taps go through the driver
 * to views or points, and spies or log lines record what came of them. The one-at-a-time mark is
 * static state shared between the tests, so the fixture resets it around every one.
 */
#include <gmock/gmock.h>

#include "foundation/ZVAlertView.h"
#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVDialogBaseImageView.h"
#include "platform/core/Log.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;

namespace {

class ModalTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The mark is static and outlives a test; a modal left showing by one test would make the
        // key-window initialisers answer nullptr in the next.
        ZVBlurModalView::resetForTests();
    }
    void TearDown() override {
        ZVBlurModalView::resetForTests();
        // A test below installs a sink that writes to its own local vector, so the sink must not
        // outlast that test.
        core::log::resetSink();
        UiTest::TearDown();
    }
    static std::shared_ptr<View> content() {
        auto v = create<View>(Rect(0, 0, 200, 100));
        v->setBackgroundColor(Color::whiteColor());
        return v;
    }
};

TEST_F(ModalTest, KeyWindowModalCentresItsContentThirtyPointsLowAndFadesIn) {
    auto c = content();
    auto modal = ZVBlurModalView::initWithKeyWindow(c);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->frame(), window->bounds());
    // The window's centre is (160, 284); the key-window drop of 30 puts the content at y 314.
    EXPECT_EQ(c->center(), (Point{160, 284 + 30}));
    EXPECT_EQ(modal->blurView()->frame(), modal->bounds());
    modal->show();
    EXPECT_EQ(modal->superview(), window);
    ASSERT_FALSE(Animator::history().empty());
    EXPECT_DOUBLE_EQ(Animator::history().back().duration, 0.2);
    EXPECT_TRUE(modal->isVisible());
}

TEST_F(ModalTest, SecondKeyWindowModalIsRefusedUntilTheFirstHasFinishedHiding) {
    auto first = ZVBlurModalView::initWithKeyWindowwithOutTapToDisappear(content());
    first->show();
    EXPECT_EQ(ZVBlurModalView::initWithKeyWindow(content()), nullptr);
    EXPECT_EQ(ZVBlurModalView::initWithKeyWindowwithOutTapToDisappear(content()), nullptr);
    EXPECT_TRUE(ZVBlurModalView::initWithParentView(window, content())) << "parent modals are not limited";

    first->hide();
    // The default fade lasts 0.2: at 0.19 the mark is still held, and the next step to 0.21 passes
    // the end, where the completion removes the modal and clears the mark.
    driver.advance(0.19);
    EXPECT_EQ(ZVBlurModalView::initWithKeyWindow(content()), nullptr) << "still hiding";
    driver.advance(0.02);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_TRUE(ZVBlurModalView::initWithKeyWindow(content()));
}

TEST_F(ModalTest, TwoMadeBeforeEitherShowsStillGiveOneOnScreen) {
    auto a = ZVBlurModalView::initWithKeyWindow(content());
    // The second creation succeeds because the mark is claimed in show(), so the refusal has to
    // come from b's own show().
    auto b = ZVBlurModalView::initWithKeyWindow(content());
    ASSERT_TRUE(a && b);
    a->show();
    b->show();
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(b->superview(), nullptr);
}

TEST_F(ModalTest, ShowingAgainDuringTheHideKeepsItUp) {
    auto a = ZVBlurModalView::initWithKeyWindow(content());
    a->show();
    a->hide();
    driver.advance(0.1);
    // The hide's completion is still pending here. This show raises the generation from 2 to 3, so
    // when the completion runs with its stored 2 it leaves the modal attached and the mark set.
    a->show();
    driver.advance(0.5);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->superview(), window);
    EXPECT_TRUE(ZVBlurModalView::isKeyWindowModalShown());
}

TEST_F(ModalTest, AnyModalFinishingItsHideClearsTheMark) {
    auto key = ZVBlurModalView::initWithKeyWindow(content());
    key->show();
    auto parent = ZVBlurModalView::initWithParentViewWithOutTapToDisappear(window, content());
    parent->show();
    parent->hide();
    driver.advance(0.21);
    EXPECT_FALSE(ZVBlurModalView::isKeyWindowModalShown());
}

TEST_F(ModalTest, ADroppedModalDoesNotKeepLaterOnesOut) {
    {
        auto key = ZVBlurModalView::initWithKeyWindow(content());
        key->show();
        // Leaves the window without hide(), so no completion will clear the mark. The closing
        // brace drops the last reference, and the destructor has to release it.
        key->removeFromSuperview();
    }
    EXPECT_TRUE(ZVBlurModalView::initWithKeyWindow(content()));
}

TEST_F(ModalTest, TapOutsideTheContentClosesOnlyTheTapToDisappearKinds) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ZVBlurModalView>(std::shared_ptr<View>)> make;
        bool closes;
    };
    auto parent = create<View>(Rect(0, 0, 320, 568));
    window->addSubview(parent);
    // One row for each initialiser, with whether a tap on the backdrop should close the modal it
    // makes.
    const Case cases[] = {
        {"key window", [](auto c) { return ZVBlurModalView::initWithKeyWindow(c); }, true},
        {"key window, no tap", [](auto c) { return ZVBlurModalView::initWithKeyWindowwithOutTapToDisappear(c); },
         false},
        {"parent", [&](auto c) { return ZVBlurModalView::initWithParentView(parent, c); }, true},
        {"parent, no tap", [&](auto c) { return ZVBlurModalView::initWithParentViewWithOutTapToDisappear(parent, c); },
         false},
        {"portrait",
         [&](auto c) { return ZVBlurModalView::initWithPortraitParentViewWithOutTapToDisappear(parent, c); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inner = content();
        auto modal = c.make(inner);
        ASSERT_TRUE(modal);
        modal->show();
        // Lets the 0.2 fade-in finish before the first tap.
        driver.advance(0.2);
        driver.tap(inner);
        driver.advance(0.5);
        EXPECT_TRUE(modal->isVisible()) << "a tap on the content never closes";
        // The content is 200 × 100 about the centre, so it spans x 60 to 260 and starts at y 234
        // or lower; (10, 30) therefore lands on the blur.
        driver.tapAt({10, 30});
        driver.advance(0.5);
        EXPECT_EQ(modal->isVisible(), !c.closes);
        // A modal that ignored the tap must go before the next row, or it would stay in the window
        // and could take the taps meant for the next one.
        if (modal->isVisible()) modal->hide();
        driver.advance(0.5);
    }
}

TEST_F(ModalTest, PortraitModalOnAPhoneSwapsAWideParentAndClips) {
    auto parent = create<View>(Rect(0, 0, 568, 320));
    window->addSubview(parent);
    auto inner = content();
    auto modal = ZVBlurModalView::initWithPortraitParentViewWithOutTapToDisappear(parent, inner);
    // Width and height are swapped, and the content's centre follows the swapped bounds: (160,
    // 284), without the 30 point drop that belongs to key-window modals.
    EXPECT_EQ(modal->frame(), Rect(0, 0, 320, 568));
    EXPECT_TRUE(modal->clipsToBounds());
    EXPECT_EQ(inner->center(), (Point{160, 284}));

    auto facts = core::device();
    facts.idiom = "pad";
    core::setDevice(facts);
    // The same wide parent on a pad keeps its 568 × 320 shape.
    auto onPad = ZVBlurModalView::initWithPortraitParentViewWithOutTapToDisappear(parent, content());
    EXPECT_EQ(onPad->frame(), Rect(0, 0, 568, 320));
}

TEST_F(ModalTest, ShowTwiceIsOneShowAndHideWithTimingRunsTheCompletionAfterRemoval) {
    auto modal = ZVBlurModalView::initWithKeyWindow(content());
    modal->show();
    // Clearing the history first means that an entry found afterwards can only come from the
    // second show(), which should return early and start no animation.
    Animator::clearHistory();
    modal->show();
    EXPECT_TRUE(Animator::history().empty());

    std::vector<std::string> log;
    // The log entry depends on whether the modal still has a superview when the completion runs,
    // so it proves the order and not just the call.
    modal->hideWithDuration(0.2, 0.1, AnimationCurveEaseOut, [&] {
        log.push_back(modal->superview() ? "completion while attached" : "completion after removal");
    });
    ASSERT_EQ(Animator::history().size(), 1u);
    EXPECT_DOUBLE_EQ(Animator::history()[0].delay, 0.1);
    EXPECT_EQ(Animator::history()[0].options, unsigned(AnimationCurveEaseOut));
    modal->hide();  // already hiding: nothing more
    // Delay 0.1 plus duration 0.2 ends at 0.3: nothing may have run at 0.29, and the completion
    // must have run by 0.31.
    driver.advance(0.29);
    EXPECT_TRUE(log.empty());
    driver.advance(0.02);
    EXPECT_THAT(log, ElementsAre("completion after removal"));
}

// ---- dialog base and alert --------------------------------------------------------

struct DialogSpy : ZVDialogBaseImageViewDelegate, ZVAlertViewDelegate {
    // One spy serves both delegate interfaces; the prefix in each entry tells which of them was
    // called.
    ui::testing::CallLog log;
    void dialogBaseImageView_onHitConfirmButton(ZVDialogBaseImageView&, Control*) override { log("dialog confirm"); }
    void onHitConfirmBtn() override { log("alert confirm"); }
    // The cancel forwards are left unimplemented.
};

TEST_F(ModalTest, DialogBaseLaysOutItsAreasAndFollowsANewHeight) {
    theme::setDefaultColor("bgcolor_8", Color::rgb255(40, 40, 40));
    theme::setDefaultColor("color_poptitle_txt", Color::rgb255(250, 200, 0));
    auto d = create<ZVDialogBaseImageView>(Rect(50, 50, 10, 10));
    // The frame asked for was 10 × 10 at (50, 50); the dialog takes its own 305 × 100 at the
    // origin instead.
    EXPECT_EQ(d->frame(), Rect(0, 0, 305, 100));
    EXPECT_TRUE(d->isUserInteractionEnabled());
    EXPECT_EQ(d->imgvBg->frame(), Rect(0, 0, 305, 100));
    EXPECT_DOUBLE_EQ(d->imgvBg->cornerRadius(), 3);
    EXPECT_TRUE(d->imgvBg->clipsToBounds());
    EXPECT_EQ(d->imgvBg->backgroundColor(), Color::rgb255(40, 40, 40));
    EXPECT_EQ(d->labTitle->frame(), Rect(0, 10, 305, 30));
    EXPECT_EQ(d->labTitle->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(d->labTitle->textColor(), Color::rgb255(250, 200, 0));
    EXPECT_EQ(d->imgvConfirmCancel->frame(), Rect(0, 48, 305, 52));
    EXPECT_EQ(d->imgvConfirmCancel->btConfirm->currentTitle(), "确定");
    EXPECT_EQ(d->imgvConfirmCancel->btCancel->currentTitle(), "取消");
    // The button bar is 52 high and starts at 100 - 52 = 48, above the content's top at 50, so the
    // content height is expected to be 0 and not -2.
    EXPECT_EQ(d->imgvContentBase->frame(), Rect(0, 50, 305, 0));

    d->setFrame({0, 0, 305, 250});
    EXPECT_EQ(d->imgvBg->frame(), Rect(0, 0, 305, 250));
    // At height 250 the bar moves to 250 - 52 = 198, which leaves 198 - 50 = 148 for the content.
    EXPECT_EQ(d->imgvConfirmCancel->frame(), Rect(0, 198, 305, 52));
    EXPECT_EQ(d->imgvContentBase->frame(), Rect(0, 50, 305, 148));
}

TEST_F(ModalTest, DialogBaseLogsEachTapAndForwardsOnlyWhatTheDelegateImplements) {
    std::vector<std::string> lines;
    core::log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    auto spy = std::make_shared<DialogSpy>();
    auto d = create<ZVDialogBaseImageView>();
    d->delegateDialogBase = spy;
    window->addSubview(d);
    ASSERT_TRUE(driver.tapText("确定"));
    ASSERT_TRUE(driver.tapText("取消"));
    // Both taps are logged, but just the confirm reaches the spy, which does not override the
    // cancel callback.
    EXPECT_THAT(spy->log.calls, ElementsAre("dialog confirm"));
    EXPECT_THAT(lines, ElementsAre("onHitConfirmButton_inDialogBase", "onHitCancelButton_inDialogBase"));

    spy.reset();  // a gone delegate is no delegate
    EXPECT_TRUE(driver.tapText("确定"));
}

TEST_F(ModalTest, AlertSetsItsTextsWhileShownAndSendsTapsToItsDelegate) {
    auto spy = std::make_shared<DialogSpy>();
    auto alert = create<ZVAlertView>();
    alert->setAlertViewDelegate(spy);
    alert->labTitle->setFont(Font::systemFont(18));
    // The first texts are set before the alert is in a modal; the second call below replaces them
    // while it is on screen.
    alert->showNotifyTitle("确认退出？", "您选择退出后，连接的网络将会中断，是否确认退出？");
    alert->setMessageAlignment(TextAlignment::Center);
    alert->setMessageFont(Font::systemFont(18));
    auto modal = ZVBlurModalView::initWithKeyWindow(alert);
    modal->show();
    driver.advance(0.2);
    // Taken after the modal has placed the alert, so the later comparison shows that growing
    // leaves the centre where it was.
    Point before = alert->center();
    alert->showNotifyTitle(
        "提示", "节目已播放完毕，是否继续播放？这一段说明写得很长很长，需要折成好几行才能放得下，对话框因此变高。");
    EXPECT_EQ(alert->labTitle->text(), "提示");
    // The second message is long enough to wrap over several lines, which pushes the alert above
    // its minimum height.
    EXPECT_GT(alert->frame().height(), ZVAlertView::kMinimumHeight);
    EXPECT_EQ(alert->center(), before) << "grows about its centre";
    // The button bar must move down with the new height and still end at the alert's bottom edge.
    EXPECT_EQ(alert->imgvConfirmCancel->frame().maxY(), alert->bounds().height());

    alert->imgvConfirmCancel->btConfirm->setTitle("是");
    // The driver finds buttons by their text, so this tap also shows that the new title is in
    // place.
    ASSERT_TRUE(driver.tapText("是"));
    ASSERT_TRUE(driver.tapText("取消"));
    EXPECT_THAT(spy->log.calls, ElementsAre("alert confirm")) << "cancel is not implemented by this delegate";
}

}  // namespace
