#pragma once
// A phone for the switch-screen tests: the XMPP client's fixture (virtual
// clock, fake portal, fresh preferences), one key window with a navigation
// controller, the fake box on loopback paired or not, the neighbour screens
// and the picker recorded, and every stanza the XMPP client hands over kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVProgressHud.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Settings.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TestDriver.h"
#include "shell/ZVThemeManager.h"
#include "testing/BoxLinkTestSupport.h"
#include "testing/FakeBox.h"
#include "testing/ScreensRecorder.h"
#include "testing/XmppTestPeer.h"
#include "xmpp/testing/XmppTestFixture.h"
#include "xmppui/ZVXmppSingletonMessageHandler.h"

namespace zvtest {

// Pictures go to ZV_PNG_DIR, else to a fresh temporary folder.
inline std::string pngPath(const std::string& name) {
    static std::string dir = [] {
        if (const char* d = std::getenv("ZV_PNG_DIR"); d && *d) return std::string(d);
        auto tmp = std::filesystem::temp_directory_path() / ("zv-xmppui-png-" + std::to_string(::getpid()));
        std::filesystem::create_directories(tmp);
        return tmp.string();
    }();
    return dir + "/" + name;
}

// Keeps what the coordinator told it.
class RecordingPicker : public ui::View, public ZVSwitchScreenPicker {
public:
    using ui::View::View;
    std::shared_ptr<ui::View> pickerView() override { return shared(); }
    void setCommandType(int64_t type, bool showBox) override {
        commandType = type;
        isNeedShowBox = showBox;
        ++commandTypeCalls;
    }
    void setViewController(const std::shared_ptr<ui::ViewController>& vc) override { owner = vc; }
    int64_t commandType = 0;
    bool isNeedShowBox = false;
    int commandTypeCalls = 0;
    std::shared_ptr<ui::ViewController> owner;
};

class SwitchScreenTest : public XmppTestFixture {
protected:
    void SetUp() override {
        XmppTestFixture::SetUp();
        ui::Application::reset();
        ui::theme::reset();
        // The default skin, so every colour and image name these screens use resolves.
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        ZVBlurModalView::resetForTests();
        ZVProgressHud::resetSharedSingleton();
        ZVHudNotify::resetSharedSingleton();
        ASSERT_TRUE(box.start("127.0.0.1", 0));
        zvtest::pointTheLinkAt(box);
        ZVBoxInUse::resetForTests();
        home = ui::create<ui::ViewController>();
        nav = ui::create<ui::NavigationController>(home);
        window = ui::create<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        client().setSendObserver([this](const net::XmppElement& e) { sent.push_back(e); });
        screens.screens.switchScreenPicker = [this] {
            pickers.push_back(ui::create<RecordingPicker>(ui::Rect(0, 0, 320, 120)));
            return pickers.back();
        };
        // No remote screen unless a test gives one.
        screens.screens.remote = nullptr;
        screens.install();
        ZVXmppSingletonMessageHandler::resetForTests();
    }
    void TearDown() override {
        ZVXmppSingletonMessageHandler::resetForTests();
        core::dispatch::runHeldGlobalWork();
        core::dispatch::setHoldGlobalWork(false);
        core::RunLoop::main().runFor(0);
        ZVUdpUtil::resetSharedSingleton();
        ZVBoxInUse::resetForTests();
        box.stop();
        ZVProgressHud::resetSharedSingleton();
        ZVHudNotify::resetSharedSingleton();
        ZVBlurModalView::resetForTests();
        window.reset();
        ui::Application::reset();
        ZVThemeManager::resetForTests();
        ui::theme::reset();
        XmppTestFixture::TearDown();
    }

    ZVXmppSingletonMessageHandler& coordinator() { return ZVXmppSingletonMessageHandler::sharedSingleton(); }
    void pairBox() { ZVUdpUtil::sharedSingleton().setDeviceConnectIP(std::string("127.0.0.1")); }
    void post(const std::string& name, core::UserInfo info = {}) {
        core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
    }
    void setOnline(const core::Json& list) { ZVPreferenceUtil::setGlobalArrayKey(zvpref::kXmppFriendList, list); }
    // The packets of the IQs handed to the XMPP client, in order.
    struct SentPacket {
        std::string to, type;
        uint8_t packetType = 0;
        core::Json body;
    };
    std::vector<SentPacket> sentPackets() const {
        std::vector<SentPacket> out;
        for (const auto& e : sent) {
            if (e.name() != "iq") continue;
            SentPacket p;
            p.to = e.attr("to");
            p.type = e.attr("type");
            if (XmppTestPeer::readPacket(e, p.packetType, p.body)) out.push_back(p);
        }
        return out;
    }
    std::string hudStatus() const { return ZVProgressHud::sharedSingleton()->status(); }
    ZVProgressHud::Kind hudKind() const { return ZVProgressHud::sharedSingleton()->kind(); }
    // Datagrams of one packet type that reached the box.
    size_t boxDatagrams(int type) const {
        size_t n = 0;
        for (const auto& d : box.received()) n += d.type() == type;
        return n;
    }
    // Runs the loop until the box has `count` datagrams of `type` (loopback is real).
    bool waitForBox(int type, size_t count = 1) {
        return core::RunLoop::main().runUntil([&] { return boxDatagrams(type) >= count; }, 5.0);
    }

    testing_peers::FakeBox box;
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    ui::TestDriver driver;
    ScreensRecorder screens;
    std::vector<std::shared_ptr<RecordingPicker>> pickers;
    std::vector<net::XmppElement> sent;
};

}  // namespace zvtest
