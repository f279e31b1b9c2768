#pragma once
// What the tests of the sheet's pages and the order screens start from: the
// view-layer fixture on the virtual clock, the fake portal behind the real
// pay services, a fresh HUD, guard and notification centre, and helpers to
// read the HUD and record notifications.
#include <map>
#include <string>
#include <vector>

#include "foundation/ZVProgressHud.h"
#include "pay/ZVPayUtil.h"
#include "pay/ZVPaymentGuard.h"
#include "payui/ZVPayServices.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/testing/TestSupport.h"
#include "testing/PortalTestEnvironment.h"

namespace paytest {

class PayPageTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        core::NotificationCenter::defaultCenter().reset();
        ZVProgressHud::resetSharedSingleton();
        ZVPaymentGuard::shared().resetForTests();
        ZVPayUtil::resetForTests();
        ZVPayServices::install(std::make_shared<ZVPortalPayServices>());
    }
    void TearDown() override {
        core::dispatch::setHoldGlobalWork(false);
        core::dispatch::runHeldGlobalWork();
        core::dispatch::waitForGlobalWork(30);
        core::RunLoop::main().runUntilIdle();
        ZVPayServices::install(nullptr);
        ZVPayUtil::resetForTests();
        ZVProgressHud::resetSharedSingleton();
        ZVPaymentGuard::shared().resetForTests();
        core::NotificationCenter::defaultCenter().reset();
        UiTest::TearDown();
    }
    // The HUD's text while it shows, else "".
    std::string hud() {
        auto h = ZVProgressHud::sharedSingleton();
        return h->kind() == ZVProgressHud::Kind::None ? "" : h->status();
    }
    // A notice covers the page until it goes; a person waits for it.
    void waitForNotice() { core::RunLoop::main().runFor(2.5); }
    // Runs the global work a page started and the main-queue replies.
    void settleWork() {
        core::dispatch::waitForGlobalWork(30);
        core::RunLoop::main().runUntilIdle();
    }
    // Counts every posting of `name` and keeps its user information.
    void record(const std::string& name) {
        core::NotificationCenter::defaultCenter().addObserver(
            this, name, [this, name](const core::Notification& n) { posted[name].push_back(n.userInfo); });
    }
    std::map<std::string, std::vector<core::UserInfo>> posted;

    zvtest::PortalTestEnvironment env;
    zvtest::FakePortal& portal = env.portal();
};

inline std::string infoText(const core::UserInfo& info, const char* key) {
    auto v = core::infoGet<std::string>(info, key);
    return v ? *v : std::string("(none)");
}

}  // namespace paytest
