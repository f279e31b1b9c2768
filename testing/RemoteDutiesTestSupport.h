/*
 * A fixture and two helpers for tests of the remote duties. SetUp() puts the clock, settings,
 * reachability and the shared singletons into a known state before it creates the window, and
 * TearDown() clears the duties and dialogs before it lets the window go and resets the singletons.
 */
#pragma once
// The remote screen's application-wide duties on the virtual clock, without
// the screen: the phone on mobile data, no location fix, the box link on
// loopback, a window to show alerts in, the duties fresh.
#include <memory>
#include <vector>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Alert.h"
#include "remote/ZVRemoteDuties.h"
#include "shell/testing/ShellTestFixture.h"

namespace zvtest {

// Tags follow the order of visibleDialogs(); dialogs that are not alert views are left out.
inline std::vector<int> alertTags() {
    std::vector<int> out;
    for (const auto& d : ui::DialogBase::visibleDialogs())
        if (auto a = std::dynamic_pointer_cast<ui::AlertView>(d)) out.push_back(a->tag());
    return out;
}

inline void resetRemoteDuties() {
    ZVBoxLocationReport::resetForTests();
    ZVNetworkAlerts::resetForTests();
    ZVPlayRightPrompts::resetForTests();
}

class RemoteDutiesTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        // The clock is switched before the base set-up, so that whatever the base schedules
        // already runs on virtual time.
        core::RunLoop::main().resetWithVirtualClock();
        ShellTest::SetUp();
        core::settings::set("location.authorization", "denied");
        core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, "127.0.0.1");
        core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
        net::Reachability::shared().setStatusOverride(net::Reachability::ReachableViaWWAN);
        ZVReachabilityUtil::resetForTests();
        ZVGpsLocationUtil::resetForTests();
        ZVUdpUtil::resetSharedSingleton();
        ZVBoxInUse::resetForTests();
        resetRemoteDuties();
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(ui::create<ui::ViewController>());
        driver.advance(0);
    }
    // The window is released before pump(), so work still queued on the loop runs before the
    // singletons are reset. The base goes last, mirroring SetUp().
    void TearDown() override {
        resetRemoteDuties();
        ui::DialogBase::dismissAllForTests();
        window.reset();
        pump();
        ZVUdpUtil::resetSharedSingleton();
        ZVBoxInUse::resetForTests();
        ZVGpsLocationUtil::resetForTests();
        ZVReachabilityUtil::resetForTests();
        net::Reachability::shared().resetForTests();
        ShellTest::TearDown();
    }

    std::shared_ptr<ui::Window> window;
};

}  // namespace zvtest
