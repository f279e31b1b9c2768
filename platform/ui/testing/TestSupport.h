#pragma once
// The fixture every view-layer test starts from: a virtual clock, a fresh
// application with one key window on a 320×568 phone screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/DeviceFacts.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TestDriver.h"

namespace ui::testing {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = core::RunLoop::main().resetWithVirtualClock();
        core::DeviceFacts facts;
        facts.vendorIdentifier = "TEST-DEVICE";
        core::setDevice(facts);
        Application::reset();
        theme::reset();
        window = create<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        DialogBase::dismissAllForTests();
        window.reset();
        Application::reset();
        core::RunLoop::main().resetWithVirtualClock();
    }

    std::shared_ptr<core::VirtualClock> clock;
    std::shared_ptr<Window> window;
    TestDriver driver;
};

// Records calls in order, so tests compare whole sequences.
struct CallLog {
    std::vector<std::string> calls;
    void operator()(std::string s) { calls.push_back(std::move(s)); }
    void clear() { calls.clear(); }
};

}  // namespace ui::testing
