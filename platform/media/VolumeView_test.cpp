/*
 * Checks that the volume slider follows the process-wide output volume when its range and frame
 * change, and that dragging it changes the gain of existing sinks. Both tests alter that shared
 * volume, so the fixture sets it back to full after each.
 */
#include <gtest/gtest.h>

#include "platform/media/AudioSink.h"
#include "platform/media/VolumeView.h"
#include "platform/ui/testing/TestSupport.h"

namespace media {
namespace {

class VolumeViewTest : public ui::testing::UiTest {
protected:
    void TearDown() override {
        setOutputVolume(1.0);
        UiTest::TearDown();
    }
};

TEST_F(VolumeViewTest, TheSliderIsFoundByItsClassNameAndKeepsTheVolumeThroughARestyle) {
    setOutputVolume(0.25);
    auto v = ui::create<VolumeView>(ui::Rect{0, 0, 159, 20});
    std::shared_ptr<ui::Slider> found;
    for (auto& s : v->subviews())
        if (s->className() == "MPVolumeSlider") found = std::dynamic_pointer_cast<ui::Slider>(s);
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(found->value(), 0.25);
    found->setMinimumValue(0);
    // With the range now 0 to 100, a volume of 0.25 must show as 25 after layout, while the volume
    // itself stays put.
    found->setMaximumValue(100);
    found->setFrame({0, 0, 125, 7});
    window->addSubview(v);
    v->layoutIfNeeded();
    found->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(found->value(), 25);
    EXPECT_DOUBLE_EQ(outputVolume(), 0.25);
}

TEST_F(VolumeViewTest, DraggingTheRestyledSliderToTheMiddleHalvesEverySinksGain) {
    auto v = ui::create<VolumeView>(ui::Rect{20, 100, 159, 20});
    v->setShowsRouteButton(false);
    EXPECT_FALSE(v->showsRouteButton());
    auto slider = v->volumeSlider();
    slider->setMinimumValue(0);
    slider->setMaximumValue(100);
    slider->setFrame({0, 0, 125, 7});
    window->addSubview(v);
    SilentAudioSink a, b;
    // The sink's own gain is multiplied by the volume: 0.5 times 0.5 gives the 0.25 expected
    // below.
    b.setGain(0.5);
    ui::Application::shared().layoutAll();
    // The thumb, at full volume, dragged to the middle of its way.
    auto thumb = slider->thumbRect();
    // The thumb's centre can travel the width less one thumb: were the thumb 25 wide in 125, way
    // is 100 and the middle lies at 62.5.
    double way = slider->bounds().size.width - thumb.size.width;
    auto start = slider->convertPointToView({thumb.midX(), thumb.midY()}, nullptr);
    auto middle = slider->convertPointToView({thumb.size.width / 2 + way / 2, thumb.midY()}, nullptr);
    driver.touchDown({start});
    driver.touchMove({middle});
    driver.touchUp();
    EXPECT_NEAR(slider->value(), 50, 1.0);
    EXPECT_NEAR(outputVolume(), 0.5, 0.01);
    EXPECT_NEAR(a.gain(), 0.5, 0.01);
    EXPECT_NEAR(b.gain(), 0.25, 0.01);
}

}  // namespace
}  // namespace media
