/*
 * Drives the controls through their public calls and through simulated touches, and checks what
 * they show and which events they send. The plain cases create a button with no window and read
 * its state or its laid-out frames. The `UiTest` cases first add views to `window`, then let
 * `driver` press, move and lift at window points while closures given to `addTarget` record into a
 * `CallLog` or a counter. Targets are attached before the touches, and a log is cleared before the
 * next round is compared.
 */
#include <gmock/gmock.h>

#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;
using ui::testing::CallLog;
using ui::testing::UiTest;

TEST(ButtonStateTest, LooksUpTheStateThenFallsBack) {
    auto b = create<Button>(Rect(0, 0, 100, 40));
    auto normal = Image::solid(10, 10, {255, 0, 0, 255});
    auto selected = Image::solid(12, 12, {0, 255, 0, 255});
    b->setTitle("播放");
    b->setTitle("暂停", StateSelected);
    b->setImage(normal);
    b->setImage(selected, StateSelected);
    b->setTitleColor(Color::red(), StateHighlighted);
    EXPECT_EQ(b->currentTitle(), "播放");
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "暂停");
    EXPECT_EQ(b->currentImage(), selected);
    // Highlighted while selected: the selected values, not normal's.
    b->setHighlighted(true);
    EXPECT_EQ(b->currentTitle(), "暂停");
    b->setSelected(false);
    // Still highlighted from above: red was set for that state, while its title was not and so
    // comes from normal.
    EXPECT_EQ(b->currentTitleColor(), Color::red());
    EXPECT_EQ(b->currentTitle(), "播放");
    b->setHighlighted(false);
    b->setEnabled(false);
    EXPECT_EQ(b->currentImage(), normal);
    // The per-state getter reports only what was set for that state; the fallback belongs to the
    // current values.
    EXPECT_EQ(b->titleForState(StateDisabled), std::nullopt);
    EXPECT_EQ(b->titleLabel()->text(), "播放");
}

TEST(ButtonLayoutTest, ImageAndTitleCentreAsAGroupAndInsetsShiftThem) {
    auto b = create<Button>(Rect(0, 0, 200, 40));
    b->setImage(Image::solid(20, 20, {0, 0, 0, 255}));
    b->setTitle("ABC");
    b->layoutIfNeeded();
    Rect img = b->imageView()->frame(), title = b->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(img.maxX(), title.x());
    EXPECT_NEAR((img.x() + title.maxX()) / 2, 100, 0.5);
    EXPECT_DOUBLE_EQ(img.y(), 10);
    // The order is top, left, bottom, right. A left inset of 10 moves the image by only 5, since
    // it is centred in the space that remains, and the title stays where it was.
    b->setImageEdgeInsets({0, 10, 0, 0});
    b->layoutIfNeeded();
    EXPECT_NEAR(b->imageView()->frame().x(), img.x() + 5, 1e-9);
    EXPECT_EQ(b->titleLabel()->frame(), title);
}

struct Target {
    CallLog* log;
    std::string name;
    void hit(Control&) { (*log)(name); }
};

TEST_F(UiTest, ButtonActionsPerEventWithRemovalPerTarget) {
    auto b = create<Button>(Rect(10, 10, 100, 40));
    b->setTitle("确定");
    window->addSubview(b);
    CallLog log;
    // The addresses of `a` and `c` are the keys for `removeTarget`, and the closures refer to the
    // objects, so both must outlive the taps.
    Target a{&log, "a"}, c{&log, "c"};
    b->addTarget(
        &a, [&](Control& s) { a.hit(s); }, TouchUpInside);
    b->addTarget(
        &c, [&](Control& s) { c.hit(s); }, TouchUpInside | TouchDown);
    b->addTarget(
        &a, [&](Control&) { log("a-down"); }, TouchDown);
    ASSERT_TRUE(driver.tapText("确定"));
    // Within one event targets run in the order they were added: the press gives c then a-down,
    // the lift gives a then c.
    EXPECT_THAT(log.calls, ElementsAre("c", "a-down", "a", "c"));
    log.clear();
    // Takes away only this target's lift action; its press action stays, hence a-down in the next
    // log.
    b->removeTarget(&a, TouchUpInside);
    driver.tap(b);
    EXPECT_THAT(log.calls, ElementsAre("c", "a-down", "c"));
    log.clear();
    b->removeTarget(&c);
    driver.tap(b);
    EXPECT_THAT(log.calls, ElementsAre("a-down"));
    EXPECT_EQ(b->allTargets().size(), 1u);
}

TEST_F(UiTest, DraggingOffAButtonEndsOutside) {
    auto b = create<Button>(Rect(10, 10, 100, 40));
    window->addSubview(b);
    CallLog log;
    b->addTarget(
        nullptr, [&](Control&) { log("inside"); }, TouchUpInside);
    b->addTarget(
        nullptr, [&](Control&) { log("outside"); }, TouchUpOutside);
    b->addTarget(
        nullptr, [&](Control&) { log("exit"); }, TouchDragExit);
    // The button covers x 10 to 110 and y 10 to 50 in the window, so the second point, at y 80, is
    // 30 points below its edge.
    driver.touchDown({{50, 30}});
    EXPECT_TRUE(b->isHighlighted());
    driver.touchMove({{100, 80}});  // within the slop around the button
    EXPECT_TRUE(b->isHighlighted());
    driver.touchMove({{300, 300}});
    EXPECT_FALSE(b->isHighlighted());
    driver.touchUp();
    EXPECT_THAT(log.calls, ElementsAre("exit", "outside"));
}

TEST_F(UiTest, DisabledButtonLetsTheTouchThrough) {
    struct Catcher : View {
        using View::View;
        int ended = 0;
        void touchesEnded(const TouchSet&, const Event&) override { ++ended; }
    };
    auto under = create<Catcher>(Rect(0, 0, 320, 200));
    auto b = create<Button>(Rect(10, 10, 100, 40));
    window->addSubview(under);
    under->addSubview(b);
    int fired = 0;
    b->addTarget(
        nullptr, [&](Control&) { ++fired; }, TouchUpInside);
    b->setEnabled(false);
    driver.tapAt({50, 30});
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(under->ended, 1);
}

TEST_F(UiTest, ShapedButtonHitsOnlyItsOpaquePixels) {
    // A custom control deciding hits from its image's alpha.
    struct Shaped : Button {
        using Button::Button;
        // `p` is in the button's own points and is multiplied by the image scale to reach a pixel.
        // The bounds test comes first to keep the indices in range: with a 40 point button and a
        // 40 pixel image at scale 1, x runs from 0 to 39.
        bool pointInside(Point p, const Event*) const override {
            auto img = currentImage();
            if (!img || !bounds().contains(p)) return false;
            return img->pixel(static_cast<int>(p.x * img->scale()), static_cast<int>(p.y * img->scale())).a > 0;
        }
    };
    auto img = Image::blank(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) img->setPixel(x, y, {0, 0, 255, 255});
    auto b = create<Shaped>(Rect(0, 0, 40, 40));
    b->setImage(img);
    window->addSubview(b);
    int fired = 0;
    b->addTarget(
        nullptr, [&](Control&) { ++fired; }, TouchUpInside);
    driver.tapAt({10, 20});
    driver.tapAt({30, 20});
    EXPECT_EQ(fired, 1);
}

TEST_F(UiTest, ControlTapsWinOverASingleTapRecogniserAbove) {
    auto container = create<View>(Rect(0, 0, 320, 300));
    auto b = create<Button>(Rect(10, 10, 100, 40));
    window->addSubview(container);
    container->addSubview(b);
    int taps = 0, fired = 0;
    container->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    b->addTarget(
        nullptr, [&](Control&) { ++fired; }, TouchUpInside);
    driver.tap(b);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(taps, 0);
    driver.tapAt({200, 200});
    EXPECT_EQ(taps, 1);
}

TEST_F(UiTest, SliderFollowsTheThumbAndReportsValues) {
    // The thumb travels 200 points in this width: moving it by 100 gives a value of 50 out of 100.
    auto s = create<Slider>(Rect(10, 100, 223, 30));
    s->setMinimumValue(0);
    s->setMaximumValue(100);
    window->addSubview(s);
    CallLog log;
    std::vector<double> values;
    s->addTarget(
        nullptr, [&](Control&) { log("down"); }, TouchDown);
    s->addTarget(
        nullptr, [&](Control& c) { values.push_back(static_cast<Slider&>(c).value()); }, ValueChanged);
    s->addTarget(
        nullptr, [&](Control&) { log("up"); }, TouchUpInside | TouchUpOutside);
    Point thumb = s->convertPointToView(s->thumbRect().center(), nullptr);
    driver.touchDown({thumb});
    driver.touchMove({{thumb.x + 100, thumb.y}});
    // Far beyond the end, so the value stops at 100, and the lift happens off the slider, which is
    // why `up` listens to both lift events.
    driver.touchMove({{thumb.x + 500, thumb.y}});
    driver.touchUp();
    EXPECT_THAT(log.calls, ElementsAre("down", "up"));
    ASSERT_FALSE(values.empty());
    // The first report comes from the first move; if the press itself reported, a 0 would be here.
    EXPECT_NEAR(values.front(), 50, 0.01);
    EXPECT_DOUBLE_EQ(s->value(), 100);
    // A touch on the bare track does not move the value.
    values.clear();
    driver.tapAt(s->convertPointToView({20, 15}, nullptr));
    EXPECT_DOUBLE_EQ(s->value(), 100);
    s->setValue(250);
    EXPECT_DOUBLE_EQ(s->value(), 100);
}

TEST_F(UiTest, SwitchPageAndSegmentedControlsReportChanges) {
    auto sw = create<Switch>(Rect(10, 10, 0, 0));
    auto pc = create<PageControl>(Rect(0, 100, 320, 36));
    auto seg = create<SegmentedControl>(std::vector<std::string>{"全部", "电影"});
    seg->setFrame(Rect(10, 200, 200, 30));
    pc->setNumberOfPages(3);
    for (auto v : std::vector<ViewPtr>{sw, pc, seg}) window->addSubview(v);
    int changes = 0;
    for (Control* c : std::vector<Control*>{sw.get(), pc.get(), seg.get()})
        c->addTarget(
            nullptr, [&](Control&) { ++changes; }, ValueChanged);
    EXPECT_EQ(sw->frame().size, (Size{51, 31}));
    driver.tap(sw);
    EXPECT_TRUE(sw->isOn());
    driver.tapAt({300, 118});
    EXPECT_EQ(pc->currentPage(), 1);
    // The two segments split x 10 to 210 at 110, so 150 is in the second.
    driver.tapAt({150, 215});
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    driver.tapAt({150, 215});  // the chosen segment again: no change
    EXPECT_EQ(changes, 3);
    // Three pages give indexes 0 to 2, so 7 is held at 2.
    pc->setCurrentPage(7);
    EXPECT_EQ(pc->currentPage(), 2);
}
