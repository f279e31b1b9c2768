/*
 * Drives the picker as a user would and records what its delegate hears. The fixture clears the
 * settings around each test, because camera availability is read from that shared store. The
 * recorder can dismiss the picker from inside a callback, so the tests also show that the picker
 * is released afterwards.
 */
#include "platform/sdk/CameraPicker.h"

#include "platform/core/Json.h"
#include "platform/core/Settings.h"
#include "platform/ui/testing/TestSupport.h"

namespace {

// With a presenter set, both callbacks dismiss at once and without animation, while takePicture()
// or cancel() is still on the stack.
struct Recorder : sdk::CameraPickerDelegate {
    std::vector<std::string> calls;
    ui::ImagePtr image;
    std::shared_ptr<ui::ViewController> presenter;
    void didFinishPickingMedia(sdk::CameraPicker&, const ui::ImagePtr& original) override {
        calls.push_back("picked");
        image = original;
        if (presenter) presenter->dismissViewControllerAnimated(false);
    }
    void didCancel(sdk::CameraPicker&) override {
        calls.push_back("cancelled");
        if (presenter) presenter->dismissViewControllerAnimated(false);
    }
};

class CameraPickerTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        core::settings::reset();
    }
    void TearDown() override {
        core::settings::reset();
        UiTest::TearDown();
    }
};

TEST_F(CameraPickerTest, TheCameraIsThereOnlyWhereTheSettingSaysSo) {
    struct Case {
        std::optional<bool> setting;
        sdk::PickerSourceType type;
        bool available;
    };
    // Unset counts as off for the camera, while the two library types stay available with the
    // setting unset or off.
    const std::vector<Case> cases = {
        {std::nullopt, sdk::PickerSourceType::Camera, false},
        {false, sdk::PickerSourceType::Camera, false},
        {true, sdk::PickerSourceType::Camera, true},
        {std::nullopt, sdk::PickerSourceType::PhotoLibrary, true},
        {false, sdk::PickerSourceType::SavedPhotosAlbum, true},
    };
    for (const auto& c : cases) {
        // Without this the true of the third row would still be stored when the unset fourth row
        // runs.
        core::settings::reset();
        if (c.setting) core::settings::set(sdk::CameraPicker::kCameraAvailableSetting, *c.setting);
        EXPECT_EQ(sdk::CameraPicker::isSourceTypeAvailable(c.type), c.available)
            << (c.setting ? (*c.setting ? "on" : "off") : "unset") << " " << static_cast<int>(c.type);
    }
}

TEST_F(CameraPickerTest, AShotOrACancelReachesTheDelegateWhichMayCloseThePicker) {
    core::settings::set(sdk::CameraPicker::kCameraAvailableSetting, true);
    auto root = ui::create<ui::ViewController>();
    window->setRootViewController(root);
    auto recorder = std::make_shared<Recorder>();
    recorder->presenter = root;
    const auto shot = ui::Image::solid(64, 48, {200, 10, 10, 255});

    struct Case {
        const char* name;
        bool shoot;
        const char* call;
    };
    for (const Case& c : {Case{"shot", true, "picked"}, Case{"cancel", false, "cancelled"}}) {
        SCOPED_TRACE(c.name);
        recorder->calls.clear();
        // The strong pointer ends with the block below, so the test itself no longer keeps the
        // picker alive and weak can show its release.
        std::weak_ptr<sdk::CameraPicker> weak;
        {
            auto picker = ui::create<sdk::CameraPicker>();
            picker->setSourceType(sdk::PickerSourceType::Camera);
            picker->setDelegate(recorder);
            root->presentViewController(picker, false);
            driver.settle();
            ASSERT_EQ(root->presentedViewController(), picker);
            weak = picker;
        }
        // The temporary from lock() owns the picker until the statement ends, so its release can
        // be checked only afterwards.
        if (c.shoot) weak.lock()->takePicture(shot);
        else weak.lock()->cancel();
        driver.settle();
        EXPECT_EQ(recorder->calls, std::vector<std::string>{c.call});
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_TRUE(weak.expired());
    }
    // The cancel round leaves the image alone, so the one from the first round is still there.
    EXPECT_EQ(recorder->image, shot);
}

TEST_F(CameraPickerTest, NoShotWithoutACameraOrAnImageAndNoDelegateIsNoFault) {
    auto recorder = std::make_shared<Recorder>();
    auto picker = ui::create<sdk::CameraPicker>();
    picker->setSourceType(sdk::PickerSourceType::Camera);
    picker->setDelegate(recorder);
    picker->takePicture(ui::Image::solid(4, 4, {0, 0, 0, 255}));  // no camera
    core::settings::set(sdk::CameraPicker::kCameraAvailableSetting, true);
    picker->takePicture(nullptr);
    EXPECT_TRUE(recorder->calls.empty());

    // The picker holds its delegate weakly; with the last owner gone, both calls must return
    // quietly.
    recorder.reset();
    picker->takePicture(ui::Image::solid(4, 4, {0, 0, 0, 255}));
    picker->cancel();
}

}  // namespace
