/*
 * Drives the notices on a test clock and checks their geometry, lifetime and replacement rules.
 * Tests build a HUD directly or go through the ZVHudNotify and ZVProgressHud singletons, then step
 * the driver just short of a deadline and just past it. Hiding has two stages, the delay and then
 * a fade of kAnimationDuration, so checks that a view is gone wait for both. TearDown resets the
 * singletons because they outlive a single test.
 */
#include <gmock/gmock.h>

#include "foundation/ZVHudNotify.h"
#include "foundation/ZVHudView.h"
#include "foundation/ZVProgressHud.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;

namespace {

class HudTest : public ui::testing::UiTest {
protected:
    void TearDown() override {
        // Without these resets a notice still held at the end of one test would be the current one
        // at the start of the next.
        ZVHudNotify::resetSharedSingleton();
        ZVProgressHud::resetSharedSingleton();
        UiTest::TearDown();
    }
    std::vector<std::shared_ptr<ZVHudView>> hudsIn(const View& host) const {
        std::vector<std::shared_ptr<ZVHudView>> out;
        // Looks at direct subviews only, so a HUD on the window is not counted for a host placed
        // inside that window.
        for (auto& v : host.subviews())
            if (auto h = std::dynamic_pointer_cast<ZVHudView>(v)) out.push_back(h);
        return out;
    }
    std::shared_ptr<View> host() {
        // The bounds centre is (150, 100). The frame's own y of 100 plays no part, because the box
        // is placed in the host's bounds.
        auto h = create<View>(Rect(0, 100, 300, 200));
        window->addSubview(h);
        return h;
    }
};

// The expected centre is y = 100 - 60 = 40. With no spinner and no detail text the label is the
// sole content, so it starts at the margin and the box is 2 * 10 larger than it on each axis.
TEST_F(HudTest, BoxSitsAtTheHostCentreMovedByTheOffsetWithTheMarginAroundItsContent) {
    auto h = host();
    auto hud = ZVHudView::showHUDAddedTo(h, false);
    hud->setMode(ZVHudView::Mode::Text);
    hud->setLabelText("装载中");
    hud->setMargin(10);
    hud->setYOffset(-60);
    hud->layoutIfNeeded();
    Rect box = hud->bezelView()->frame();
    Rect label = hud->label()->frame();
    EXPECT_DOUBLE_EQ(box.midX(), 150);
    EXPECT_DOUBLE_EQ(box.midY(), 100 - 60);
    EXPECT_DOUBLE_EQ(label.x(), 10);
    EXPECT_DOUBLE_EQ(label.y(), 10);
    EXPECT_DOUBLE_EQ(box.width(), label.width() + 20);
    EXPECT_DOUBLE_EQ(box.height(), label.height() + 20);
    EXPECT_TRUE(hud->indicator()->isHidden()) << "no spinner in text mode";
}

// The column runs margin 10, title, gap 4, detail, margin 10. A title 20 high would put the detail
// at y = 34. The font is changed after the text to show that the layout pass measures with the
// latest font.
TEST_F(HudTest, TitleAndDetailStackInsideTheMargin) {
    auto hud = ZVHudView::showHUDAddedTo(window, false);
    hud->setMode(ZVHudView::Mode::Text);
    hud->setMargin(10);
    hud->setLabelText("提示");
    hud->setDetailsLabelText("该好友不在线");
    hud->setDetailsLabelFont(Font::systemFont(14));
    hud->layoutIfNeeded();
    Rect title = hud->label()->frame(), detail = hud->detailsLabel()->frame();
    EXPECT_DOUBLE_EQ(title.y(), 10);
    EXPECT_DOUBLE_EQ(detail.y(), title.maxY() + ZVHudView::kLabelGap);
    EXPECT_DOUBLE_EQ(hud->bezelView()->frame().height(), detail.maxY() + 10);
    EXPECT_EQ(hud->detailsLabel()->font(), Font::systemFont(14));
}

TEST_F(HudTest, DelayedHideFadesOutAndRemovesTheViewWhenAsked) {
    auto h = host();
    auto hud = ZVHudView::showHUDAddedTo(h, true);
    hud->removeFromSuperViewOnHide = true;
    int completions = 0;
    hud->completionBlock = [&] { ++completions; };
    hud->hide(true, 2.0);
    driver.advance(1.99);
    EXPECT_TRUE(hud->isShowing());
    driver.advance(0.02);
    EXPECT_FALSE(hud->isShowing()) << "the fade has started";
    EXPECT_EQ(hud->superview(), h);
    driver.advance(ZVHudView::kAnimationDuration);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(completions, 1);
}

// show cancels the timer that was due at 1 s, so the view is still up at 2 s.
TEST_F(HudTest, ShowingAgainCancelsAPendingHide) {
    auto hud = ZVHudView::showHUDAddedTo(host(), false);
    hud->hide(false, 1.0);
    hud->show(false);
    driver.advance(2);
    EXPECT_TRUE(hud->isShowing());
}

TEST_F(HudTest, SpinnerInAViewReplacesTheHeldOneAndStaysUntilHidden) {
    auto h = host();
    auto notify = ZVHudNotify::sharedSingleton();
    notify->showStrMesgWithJuHuaInView("装载中...", h, 20);
    auto first = notify->currentHud();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mode(), ZVHudView::Mode::Indeterminate);
    EXPECT_DOUBLE_EQ(first->margin(), 10);
    EXPECT_DOUBLE_EQ(first->yOffset(), 20);
    EXPECT_EQ(first->labelText(), "装载中...");

    // An empty text still gives a spinner. The count is taken without moving the clock, because
    // the old view is hidden unanimated and leaves its host during this call.
    notify->showStrMesgWithJuHuaInView("", h, 0);
    EXPECT_NE(notify->currentHud(), first);
    EXPECT_EQ(hudsIn(*h).size(), 1u) << "the replaced spinner must not linger where nothing can hide it";

    driver.advance(60);
    EXPECT_TRUE(notify->currentHud()->isShowing()) << "a spinner has no time limit";
    // This hide is animated, so the view stays in the host until the clock has run for the length
    // of the fade.
    notify->hideHudNotify();
    driver.advance(ZVHudView::kAnimationDuration);
    EXPECT_TRUE(hudsIn(*h).empty());
    EXPECT_EQ(notify->currentHud(), nullptr);
    notify->hideHudNotify();  // nothing up: nothing happens
}

TEST_F(HudTest, KeyWindowToastIsCentredAndGoesAfterItsTime) {
    auto notify = ZVHudNotify::sharedSingleton();
    notify->showStrMesgInTimes("网络不给力", 1.5);
    auto toast = notify->currentHud();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->superview(), window);
    EXPECT_EQ(toast->mode(), ZVHudView::Mode::Text);
    toast->layoutIfNeeded();
    EXPECT_EQ(toast->bezelView()->frame().center(), window->bounds().center());
    driver.advance(1.4);
    EXPECT_TRUE(toast->isShowing());
    driver.advance(0.1 + ZVHudView::kAnimationDuration + 0.01);
    EXPECT_EQ(toast->superview(), nullptr);
    // Nobody called hideHudNotify here: the completion block set by hold emptied the pointer when
    // the fade ended.
    EXPECT_EQ(notify->currentHud(), nullptr);
}

// The first notice is due at 1.0 s and the second, shown at 0.5 s, at 1.5 s. At 1.31 s the first
// has finished its fade and the second is still up; at 2.31 s both are gone.
TEST_F(HudTest, OffsetNoticesEachKeepTheirOwnTime) {
    auto h = host();
    auto notify = ZVHudNotify::sharedSingleton();
    notify->showStrMesgWithJuHua("请稍候");
    auto spinner = notify->currentHud();
    notify->showStrMesgInTimesWithOffsetYWithView("一", 1.0, -40.f, h);
    driver.advance(0.5);
    notify->showStrMesgInTimesWithOffsetYWithView("二", 1.0, 0.f, h);
    auto notices = hudsIn(*h);
    ASSERT_EQ(notices.size(), 2u);
    notices[0]->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(notices[0]->bezelView()->frame().midY(), 100 - 40) << "negative offsets move up";
    driver.advance(0.5 + ZVHudView::kAnimationDuration + 0.01);
    notices = hudsIn(*h);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->labelText(), "二");
    EXPECT_EQ(notify->currentHud(), spinner) << "offset notices leave the held spinner alone";
    driver.advance(1);
    EXPECT_TRUE(hudsIn(*h).empty());
}

// Both calls return on a null host before they build or hold anything, so there is still no
// current HUD.
TEST_F(HudTest, NoHostMeansNothingHappens) {
    auto notify = ZVHudNotify::sharedSingleton();
    notify->showStrMesgWithJuHuaInView("x", nullptr, 0);
    notify->showStrMesgInTimesWithOffsetYWithView("x", 1, 0, nullptr);
    EXPECT_EQ(notify->currentHud(), nullptr);
}

// ---- the progress HUD --------------------------------------------------------------

TEST_F(HudTest, ProgressNoticesHideAfterTheirTime) {
    struct Case {
        const char* name;
        bool success;
        // An empty duration checks the fallback to kDefaultDuration.
        std::optional<double> duration;
        double expected;
    };
    const Case cases[] = {
        {"error 1.0", false, 1.0, 1.0},
        {"success 1.5", true, 1.5, 1.5},
        {"error 2.0", false, 2.0, 2.0},
        {"default", false, std::nullopt, ZVProgressHud::kDefaultDuration},
    };
    // All cases share one singleton without a reset between them, so each pass also shows that a
    // finished notice leaves it ready for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hud = ZVProgressHud::sharedSingleton();
        if (c.success) hud->showSuccessWithStatus("请选择所在地区", c.duration);
        else hud->showErrorWithStatus("用户名不存在", c.duration);
        EXPECT_EQ(hud->kind(), c.success ? ZVProgressHud::Kind::Success : ZVProgressHud::Kind::Error);
        EXPECT_EQ(hud->hudView()->superview(), window);
        driver.advance(c.expected - 0.01);
        EXPECT_TRUE(hud->isVisible());
        // This ends 0.31 s after the expected time, enough for the 0.3 s fade. With a duration of
        // 1.0 the two steps stop at 0.99 s and 1.31 s.
        driver.advance(0.02 + ZVHudView::kAnimationDuration);
        EXPECT_FALSE(hud->isVisible());
        EXPECT_EQ(hud->kind(), ZVProgressHud::Kind::None);
        EXPECT_TRUE(driver.findAll([](const View& v) { return v.className() == "ZVHudView"; }).empty());
    }
}

TEST_F(HudTest, StatusSpinnerStaysUntilDismissAndDismissTakesDownAnyKind) {
    auto hud = ZVProgressHud::sharedSingleton();
    hud->showWithStatus("正在请求短信");
    EXPECT_EQ(hud->status(), "正在请求短信");
    EXPECT_EQ(hud->hudView()->mode(), ZVHudView::Mode::Indeterminate);
    driver.advance(30);
    EXPECT_EQ(hud->kind(), ZVProgressHud::Kind::Progress);
    hud->dismiss();
    driver.advance(ZVHudView::kAnimationDuration);
    EXPECT_FALSE(hud->isVisible());

    hud->showErrorWithStatus("失败", 5.0);
    // The error had 5 s to run, yet one fade length after dismiss it must be gone, so dismiss may
    // not wait for the notice's own timer.
    hud->dismiss();
    driver.advance(ZVHudView::kAnimationDuration);
    EXPECT_FALSE(hud->isVisible());
    hud->dismiss();  // nothing up
}

// The error's timer was due at 1.0 s and the spinner replaces it at 0.5 s. The clock then runs to
// 2.5 s, well past the old deadline, and the spinner must still be there.
TEST_F(HudTest, ANewNoticeReplacesTheSpinnerAndAnOldTimerLeavesItAlone) {
    auto hud = ZVProgressHud::sharedSingleton();
    hud->showErrorWithStatus("第一", 1.0);
    driver.advance(0.5);
    hud->showWithStatus("第二");
    // Counted before the clock moves, so the old view has to go at once rather than fade out
    // beside the new one.
    EXPECT_EQ(driver.findAll([](const View& v) { return v.className() == "ZVHudView"; }).size(), 1u);
    driver.advance(2);
    EXPECT_EQ(hud->kind(), ZVProgressHud::Kind::Progress) << "the first notice's time must not end the spinner";
    EXPECT_EQ(hud->status(), "第二");
}

}  // namespace
