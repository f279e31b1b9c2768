// The notice strip and the section title bar, on the virtual clock.
#include "homeui/ZVscroNoticeView.h"

#include <gtest/gtest.h>

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Font.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/TestSupport.h"
#include "shell/ZVRecommandColumnTitleView.h"
#include "shell/ZVThemeManager.h"

namespace {

using namespace ui;

// Theme and image state sit behind static calls and outlive a single test, so both are reset
// before each one. The tests move time by hand through driver.advance, which makes the 15 s passes
// exact and instant.
class NoticeViewsTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the resets run while its
        // environment exists.
        UiTest::SetUp();
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        ZVImageUtil::resetForTests();
    }
    void TearDown() override {
        ZVImageUtil::resetForTests();
        UiTest::TearDown();
    }
    static ZVNoticeInfomationPtr notice(const std::string& text, long long shows) {
        auto n = std::make_shared<ZVNoticeInfomation>();
        n->noticeContent = text;
        n->showNum = shows;
        return n;
    }
    // Puts the strip in the window before it gets its notices, because the tests read superview()
    // to see whether it is still shown. It does not start the run; a test calls setAntimate
    // itself.
    std::shared_ptr<ZVscroNoticeView> strip(std::vector<ZVNoticeInfomationPtr> notices) {
        auto view = create<ZVscroNoticeView>(Rect(0, 0, 320, 30));
        window->addSubview(view);
        view->setArrNotice(std::move(notices));
        return view;
    }
};

TEST_F(NoticeViewsTest, StripLayout) {
    auto view = strip({});
    // The icon is centred in the 30 high strip: 8 above, 14 of icon, 8 below.
    EXPECT_EQ(view->noticeImgv()->frame(), Rect(10, 8, 15, 14));
    EXPECT_EQ(view->noticeLabel()->font().pointSize, 16);
    // Idle with no notices: no text, still shown.
    view->setAntimate();
    // 60 s is the length of four passes, long enough for a strip that wrongly started running to
    // have left.
    driver.advance(60);
    EXPECT_TRUE(view->superview());
    EXPECT_EQ(view->noticeLabel()->text(), "");
}

TEST_F(NoticeViewsTest, NoticesRunTheirPassesThenTheStripLeaves) {
    // Two passes and then one make three passes of 15 s, so the strip's whole life is 45 s.
    auto view = strip({notice("停机检修通知", 2), notice("新片上线", 1)});
    view->setAntimate();
    // The box is far wider than the text, so it is measured on a single line, in the size 16 font
    // of the label.
    const double tw = ui::measureText("停机检修通知", ui::Font::systemFont(16), Size{10000, 200}).width;
    EXPECT_EQ(view->noticeLabel()->text(), "停机检修通知");
    EXPECT_EQ(view->noticeLabel()->frame().size.width, tw);
    // The frame takes its end position as soon as the animation starts; only the drawn position
    // moves over the 15 s.
    EXPECT_EQ(view->noticeLabel()->frame().x(), -tw) << "a pass ends with the last character past the left edge";
    EXPECT_TRUE(view->noticeLabel()->isAnimating());
    // The pass now running is already taken off: 2 - 1 = 1.
    EXPECT_EQ(view->passesLeft(), 1);
    driver.advance(14.99);
    EXPECT_EQ(view->passesLeft(), 1);
    driver.advance(0.01);
    EXPECT_EQ(view->passesLeft(), 0) << "the second pass starts at 15 s";
    EXPECT_EQ(view->noticeLabel()->text(), "停机检修通知");
    driver.advance(15);
    EXPECT_EQ(view->noticeLabel()->text(), "新片上线");
    // The index is one past the notice on show, so it equals the list size while the last notice
    // runs.
    EXPECT_EQ(view->index(), 2);
    driver.advance(14.99);
    EXPECT_TRUE(view->superview());
    driver.advance(0.01);
    EXPECT_FALSE(view->superview()) << "after the last notice the strip removes itself";
}

// The strip's colour may be translucent (it is in the default skin): text
// that reaches the left end is cut at the icon's square, not seen through it.
TEST_F(NoticeViewsTest, TextReachingTheLeftEndIsCutAtTheIconsSquare) {
    const std::string text = "停机检修通知停机检修通知";
    auto view = strip({notice(text, 1)});
    view->setAntimate();
    // The wait below follows from the speed. With a tw of 190, for example, the text travels 500
    // in 15 s, and 305 of that takes 305 * 15 / 500 = 9.15 s.
    const double tw = ui::measureText(text, ui::Font::systemFont(16), Size{10000, 200}).width;
    // One pass moves the text's start from 310 to -tw in 15 s; let it reach 5.
    driver.advance((310 - 5) * 15 / (310 + tw));
    RenderOptions inFlight;
    // The label's frame already holds the end of the pass, with the text wholly outside, so the
    // picture has to be taken at the in-flight position.
    inFlight.animationsInFlight = true;
    auto picture = Renderer::render(*view, 1, inFlight);
    ASSERT_TRUE(picture);
    // The corner pixel gives the background colour that both counts compare with.
    const Pixel plain = picture->pixel(1, 1);
    int cut = 0, shown = 0;
    for (int y = 0; y < 30; ++y) {
        // The square's own background, left and right of the speaker icon (x 10 to 25).
        for (int x : {2, 4, 6, 8, 26, 28}) cut += picture->pixel(x, y) == plain ? 0 : 1;
        // Guards the other check: with no text drawn at all, cut would be 0 as well.
        for (int x = 40; x < 300; ++x) shown += picture->pixel(x, y) == plain ? 0 : 1;
    }
    EXPECT_EQ(cut, 0) << "text drawn over the icon's square";
    EXPECT_GT(shown, 0) << "the text itself is drawn right of the square";
}

TEST_F(NoticeViewsTest, NoticesWithoutPassesAreSkippedAtOnce) {
    for (long long shows : {0LL, -3LL}) {
        auto view = strip({notice("一", shows), notice("二", 1)});
        view->setAntimate();
        EXPECT_EQ(view->noticeLabel()->text(), "一");
        // Moves no time but lets work that is due run. The skip happens there and not inside
        // setAntimate, which is why the first text could still be read above.
        driver.advance(0);
        EXPECT_EQ(view->noticeLabel()->text(), "二") << shows;
        driver.advance(15);
        EXPECT_FALSE(view->superview());
    }
}

TEST_F(NoticeViewsTest, WideTextLeavesCompletely) {
    // Text wider than the strip shows that the end position depends on the text's width and not on
    // the strip's 320.
    const std::string text(200, 'W');
    auto view = strip({notice(text, 1)});
    view->setAntimate();
    const double tw = view->noticeLabel()->frame().size.width;
    EXPECT_GT(tw, 320);
    EXPECT_EQ(view->noticeLabel()->frame().x(), -tw);
}

TEST_F(NoticeViewsTest, ANewListContinuesFromTheIndex) {
    auto view = strip({notice("一", 1), notice("二", 1)});
    view->setAntimate();
    driver.advance(15);
    // After 15 s the second notice is running and the index is 2. The new list neither restarts
    // nor cuts that pass; when it ends, entry 2 of the new list comes next.
    view->setArrNotice({notice("甲", 1), notice("乙", 1), notice("丙", 1)});
    driver.advance(15);
    EXPECT_EQ(view->noticeLabel()->text(), "丙");
}

TEST_F(NoticeViewsTest, DisappearStopsTheTimer) {
    auto view = strip({notice("一", 1), notice("二", 1)});
    view->setAntimate();
    view->disAppear();
    EXPECT_FALSE(view->superview());
    // Both notices would have run in 30 s. A timer still alive would have changed the text at 15
    // s.
    driver.advance(30);
    EXPECT_EQ(view->noticeLabel()->text(), "一");
}

TEST_F(NoticeViewsTest, ColumnTitleLayoutAndPicture) {
    auto title = create<ZVRecommandColumnTitleView>(Rect(0, 0, 320, 28));
    window->addSubview(title);
    EXPECT_EQ(title->imgvTitleBg()->frame(), Rect(0, 0, 75, 28));
    EXPECT_EQ(title->labColumnName()->frame(), Rect(10, 0, 75, 28));
    // The button sits at the right end: 320 - 32 = 288.
    EXPECT_EQ(title->btInTitleView()->frame(), Rect(288, 0, 32, 28));
    EXPECT_TRUE(title->imgvColumn()->isHidden());

    // Holding the global queue keeps background work from interfering while the test delivers the
    // pictures by hand.
    core::dispatch::setHoldGlobalWork(true);
    title->setImageWithColumnImageUrl("http://127.0.0.1:1/column.png");
    auto placeholder = title->imgvColumn()->image();
    // A picture of another address changes nothing; its own address shows.
    auto other = Image::solid(2, 2, Pixel{1, 2, 3, 255});
    // The address is compared on arrival, so a late answer to an earlier request cannot replace
    // the picture now wanted.
    title->didDownLoadImage("http://127.0.0.1:1/other.png", other);
    EXPECT_EQ(title->imgvColumn()->image(), placeholder);
    title->didDownLoadImage("http://127.0.0.1:1/column.png", other);
    EXPECT_EQ(title->imgvColumn()->image(), other);
    // The held work is released and run here, so that none is left over for a later test.
    core::dispatch::setHoldGlobalWork(false);
    core::dispatch::runHeldGlobalWork();
}

}  // namespace
