#pragma once
// The state the account screens' tests start from: the shell's test state
// (fake portal, held global work, fresh theme and HUDs), a fresh account
// service and keychain, a key window on the test phone, the recording
// neighbour screens, and the probe's redirect chain on the fake portal.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "account/ZVAccountUtil.h"
#include "foundation/ZVProgressHud.h"
#include "platform/core/Keychain.h"
#include "shell/ZVSystemUtil.h"
#include "shell/testing/ShellTestFixture.h"
#include "testing/ScreensRecorder.h"

namespace zvaccountuitest {

using zvtest::Answer;

class AccountUiTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::Keychain::shared().resetForTests();
        ZVAccountUtil::resetForTests();
        ZVAccountUtil::sharedSingleton()->setDeviceIPAddressProvider([] { return std::string("10.0.0.9"); });
        ZVProgressHud::resetSharedSingleton();
        recorder = std::make_unique<zvtest::ScreensRecorder>();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        recorder.reset();
        ShellTest::TearDown();
        ZVProgressHud::resetSharedSingleton();
        ZVAccountUtil::resetForTests();
    }
    // The configuration the dialogs read: the probe ("204") and agreement ("206") pages.
    void configure(const std::string& probeQuery, bool withProbe = true) {
        core::Json config = {{"206", portal().address() + "agreement"}};
        if (withProbe) {
            config["204"] = portal().address() + "probe";
            portal().redirectChain({"/probe", "/ap?" + probeQuery}, Answer::http(200, "ok"));
        }
        portal().answer("getConfig", Answer::ok(config));
    }
    std::string hudText() const {
        auto hud = ZVProgressHud::sharedSingleton();
        return hud->isVisible() ? hud->status() : std::string();
    }
    static std::string pngPath(const std::string& name) {
        static std::string dir = [] {
            if (const char* d = std::getenv("ZV_PNG_DIR"); d && *d) return std::string(d);
            auto tmp = std::filesystem::temp_directory_path() / ("zv-accountui-png-" + std::to_string(::getpid()));
            std::filesystem::create_directories(tmp);
            return tmp.string();
        }();
        return dir + "/" + name;
    }

    std::unique_ptr<zvtest::ScreensRecorder> recorder;
    std::shared_ptr<ui::Window> window;
};

}  // namespace zvaccountuitest
