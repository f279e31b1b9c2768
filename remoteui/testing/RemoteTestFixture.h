#pragma once
// The remote screen against a fake box on loopback and the fake portal, on
// the virtual clock: a fresh link, a fresh remote screen, a window with a
// navigation stack the screen is pushed on.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "boxlink/ZVUdpUtil.h"
#include "boxlink/ZVWifiCheckUtil.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/SpeechRecognizer.h"
#include "portal/ZVGpsLocationUtil.h"
#include "portal/ZVReachabilityUtil.h"
#include "remote/ZVVoiceXunFeiUtil.h"
#include "remoteui/ZVRemoteViewController.h"
#include "screens/ZVScreens.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/ShellTestFixture.h"
#include "testing/FakeBox.h"

namespace zvremotetest {

using testing_peers::FakeBox;

inline constexpr const char* kBoxHost = "127.0.0.1";

class RemoteTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        ShellTest::SetUp();
        core::log::setSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logLines.emplace_back(line);
        });
        ASSERT_TRUE(box.start(kBoxHost, 0));
        core::settings::set(ZVUdpUtil::kBoxPortSetting, box.port());
        core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, kBoxHost);
        core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
        // No fix unless a test allows it, so no card-number requests mix in.
        core::settings::set("location.authorization", "denied");
        ZVWifiCheckUtil::resetForTests();
        ZVWifiCheckUtil::sharedSingleton().setInfoSource([]() -> std::optional<core::Json> {
            return core::Json{{"SSID", "home"}};
        });
        net::Reachability::shared().setStatusOverride(net::Reachability::ReachableViaWiFi);
        ZVReachabilityUtil::resetForTests();
        ZVGpsLocationUtil::resetForTests();
        ZVUdpUtil::resetSharedSingleton();
        ZVRemoteViewController::resetForTests();
        ZVVoiceXunFeiUtil::resetForTests();
        sdk::SpeechSdk::resetForTests();
        ZVScreens::reset();
        id = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        base = ui::create<ui::ViewController>();
        nav = ui::create<ZVUINavigationController>(base);
        window->setRootViewController(nav);
        driver.advance(0);
    }
    void TearDown() override {
        ZVRemoteViewController::resetForTests();
        ZVScreens::reset();
        pump();
        ZVVoiceXunFeiUtil::resetForTests();
        sdk::SpeechSdk::resetForTests();
        ZVUdpUtil::resetSharedSingleton();
        ZVGpsLocationUtil::resetForTests();
        ZVReachabilityUtil::resetForTests();
        net::Reachability::shared().resetForTests();
        ZVWifiCheckUtil::resetForTests();
        box.stop();
        nav.reset();
        base.reset();
        window.reset();
        ShellTest::TearDown();
    }

    // Makes the remote screen (as its first user does) and shows it.
    std::shared_ptr<ZVRemoteViewController> openRemote() {
        remote = ZVRemoteViewController::sharedSingleton();
        nav->pushViewController(remote, false);
        driver.advance(0);
        return remote;
    }
    // Opens the screen and pairs with the fake box through its discovery answer.
    std::shared_ptr<ZVRemoteViewController> openPaired() {
        openRemote();
        EXPECT_TRUE(waitFor([&] { return remote->deviecConnectIP().has_value(); }));
        box.clear();
        return remote;
    }
    bool waitFor(const std::function<bool()>& pred) { return core::RunLoop::main().runUntil(pred, 5.0); }
    std::string packet(uint32_t tag, uint8_t type, const std::string& body) const {
        return FakeBox::frame(tag, type, body, id);
    }
    std::string keyPacket(int code) const { return packet(108, 2, FakeBox::numberBody(code)); }
    // Every datagram the box received, as raw bytes.
    std::vector<std::string> received() const {
        std::vector<std::string> out;
        for (const auto& d : box.received()) out.push_back(d.bytes);
        return out;
    }
    // Sends a marker key straight through the link and waits for it: what
    // the screen sent before has then arrived too.
    std::vector<std::string> receivedBeforeMarker(const std::string& host = kBoxHost) {
        ZVUdpUtil::sharedSingleton().pressKey(999, host);
        const auto before = box.received().size();
        EXPECT_TRUE(box.waitForDatagrams(before + 1));
        auto out = received();
        EXPECT_EQ(out.back(), keyPacket(999));
        out.pop_back();
        return out;
    }
    int countType(int type) const {
        int n = 0;
        for (const auto& d : box.received()) n += d.type() == type;
        return n;
    }
    int logged(const std::string& part) {
        std::lock_guard lock(logMutex);
        int n = 0;
        for (const auto& l : logLines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> logCopy() {
        std::lock_guard lock(logMutex);
        return logLines;
    }
    // Notices shown now (the HUD's texts).
    bool showsText(const std::string& text) const { return driver.findText(text) != nullptr; }

    FakeBox box;
    std::string id;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> base;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ZVRemoteViewController> remote;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

}  // namespace zvremotetest
