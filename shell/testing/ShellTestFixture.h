#pragma once
// The state every shell screen test starts from: a fresh client home with the
// fake portal, a fresh application and theme, and no delegate or caches left
// from another test.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/ZVHudNotify.h"
#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Theme.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TestDriver.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVAppUpdateChecker.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVThemeManager.h"
#include "testing/PortalTestEnvironment.h"

namespace zvshelltest {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        ui::Application::reset();
        ui::theme::reset();
        ZVThemeManager::resetForTests();
        ZVThemeManager::installUiThemeProvider();
        ZVSystemUtil::resetForTests();
        ZVImageUtil::resetForTests();
        ZVHudNotify::resetSharedSingleton();
        ZVAppDelegate::resetForTests();
        ZVAppUpdateChecker::resetForTests();
        // Global work runs when pump() says, on this thread: the order of a
        // start-up is then the same every run, and nothing outlives the test.
        core::dispatch::setHoldGlobalWork(true);
    }
    void TearDown() override {
        pump();
        ui::DialogBase::dismissAllForTests();
        ZVHudNotify::resetSharedSingleton();
        core::dispatch::setHoldGlobalWork(false);
        ZVAppDelegate::resetForTests();
        ZVAppUpdateChecker::resetForTests();
        ui::Application::reset();
        core::log::resetSink();
        env.reset();
        core::RunLoop::main().resetWithVirtualClock();
    }
    // Runs held global work and main-queue tasks until neither has any left.
    void pump() {
        auto& loop = core::RunLoop::main();
        loop.runUntilIdle();
        while (core::dispatch::runHeldGlobalWork() > 0) loop.runUntilIdle();
    }
    zvtest::FakePortal& portal() { return env->portal(); }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    ui::TestDriver driver;
};

}  // namespace zvshelltest
