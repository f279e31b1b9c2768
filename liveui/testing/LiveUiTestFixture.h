#pragma once
// The state the live screens' tests start from: the shell's test state (fake
// portal, held global work, fresh theme), a key window on the test phone, the
// device zone of the demo data, a wall clock the test sets, and the recording
// neighbour screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/Preferences.h"
#include "platform/sdk/LocalNotifications.h"
#include "shell/testing/ShellTestFixture.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil.h"
#include "testing/ScreensRecorder.h"

namespace zvliveuitest {

// 2026-01-07 (a Wednesday) 20:00 in Asia/Shanghai.
inline constexpr double kWednesday2000 = 1767787200.0;

class LiveUiTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ZVLiveUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        ZVProgramBookingUtil::resetSharedSingleton();
        sdk::LocalNotifications::shared().resetForTests();
        recorder = std::make_unique<zvtest::ScreensRecorder>();
        setNow(kWednesday2000);
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        recorder.reset();
        ShellTest::TearDown();
        ZVProgramBookingUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
        core::dates::resetDeviceTimeZone();
    }
    static void setNow(double unixSeconds) {
        auto clock = std::dynamic_pointer_cast<core::VirtualClock>(core::currentClock());
        ASSERT_TRUE(clock);
        clock->setWall(unixSeconds);
    }
    // Local time of the test's day as "yyyyMMddHHmmss".
    static std::string at(double unixSeconds) { return ZVTimeUtil::formatFullDateFromDate(unixSeconds); }
    static std::string pngPath(const std::string& name) {
        static std::string dir = [] {
            if (const char* d = std::getenv("ZV_PNG_DIR"); d && *d) return std::string(d);
            auto tmp = std::filesystem::temp_directory_path() / ("zv-liveui-png-" + std::to_string(::getpid()));
            std::filesystem::create_directories(tmp);
            return tmp.string();
        }();
        return dir + "/" + name;
    }

    std::unique_ptr<zvtest::ScreensRecorder> recorder;
    std::shared_ptr<ui::Window> window;
};

}  // namespace zvliveuitest
