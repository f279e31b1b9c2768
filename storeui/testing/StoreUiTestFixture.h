#pragma once
// The state the store screens' tests start from: the shell's test state (fake
// portal, held global work), a fresh database and cloud sync with a logged-in
// user and the cloud switch on, a key window and the recording neighbour
// screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/ZVShakeAndDelateAnimaUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil.h"
#include "testing/ScreensRecorder.h"

namespace zvstoreuitest {

inline std::string pngPath(const std::string& name) {
    static std::string dir = [] {
        if (const char* d = std::getenv("ZV_PNG_DIR"); d && *d) return std::string(d);
        auto tmp = std::filesystem::temp_directory_path() / ("zv-storeui-png-" + std::to_string(::getpid()));
        std::filesystem::create_directories(tmp);
        return tmp.string();
    }();
    return dir + "/" + name;
}

class StoreUiTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ZVDBUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        ZVShakeAndDelateAnimaUtil::resetSharedSingleton();
        recorder = std::make_unique<zvtest::ScreensRecorder>();
        env->logIn("alice01", "T-1");
        ZVPreferenceUtil::setGlobalBoolKey(zvpref::kAutoCloudOn, true);
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        recorder.reset();
        ShellTest::TearDown();
        ZVShakeAndDelateAnimaUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
    }
    // Presents `screen` in its own navigation controller, as the account centre does.
    void present(const std::shared_ptr<ui::ViewController>& screen) {
        auto nav = ui::create<ZVUINavigationController>(screen);
        auto root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        driver.settle();
        root->presentViewController(nav, false);
        driver.settle();
        pump();
    }
    std::unique_ptr<zvtest::ScreensRecorder> recorder;
    std::shared_ptr<ui::Window> window;
};

}  // namespace zvstoreuitest
