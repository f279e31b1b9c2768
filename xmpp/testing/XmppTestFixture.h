/*
 * Gives each test a clean process state: SetUp resets the shared singletons, starts a fake portal
 * and stores a configuration and user, then begins collecting log lines and notifications.
 * TearDown waits for background work first and resets the client, log sink and notification centre
 * afterwards, since these could otherwise call into a destroyed fixture.
 */
#pragma once
// A fresh client for XMPP tests: the virtual clock, empty preferences and
// settings, a fixed device, the XMPP domain and host in the stored
// configuration, and notifications recorded by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "testing/FakePortal.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace zvtest {

class XmppTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        core::NotificationCenter::defaultCenter().reset();
        // A new temporary home keeps files written by one test from being found by the next.
        core::files::setHome(core::files::makeTempDir("zvxmpp"));
        core::settings::reset();
        core::Preferences::shared().resetForTests();
        ZVSystemUtil::resetForTests();
        ZVNetworkHostUtil::resetForTests();
        ZVXMPPServerUtil::resetForTests();
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        core::DeviceFacts facts;
        facts.vendorIdentifier = "6F1A2B3C-0000-4000-8000-00000000ABCD";
        facts.deviceName = "phone1";
        core::setDevice(facts);
        // If the portal doesn't start, SetUp ends here and the test body is skipped; TearDown
        // still runs.
        ASSERT_TRUE(portal.start());
        portal.installAsPortal();
        ZVPreferenceUtil::setGlobalDictKey("config", core::Json{{"203", "example.test"}, {"202", "127.0.0.1"}});
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::string("alice"));
        // The sink captures this fixture, so TearDown must reset it before the object goes away.
        core::log::setSink([this](std::string_view line) { logLines.emplace_back(line); });
        core::NotificationCenter::defaultCenter().addObserver(this, "", [this](const core::Notification& n) {
            // Keeps names that begin with "noti"; a match further inside the name doesn't count.
            if (n.name.rfind("noti", 0) == 0) posted.push_back(n);
        });
    }
    void TearDown() override {
        // A member refresh may still be asking the portal: it ends before the
        // portal (and, for the last test, the process) does.
        EXPECT_TRUE(core::dispatch::waitForGlobalWork(30));
        ZVXMPPServerUtil::resetForTests();
        core::dispatch::setHoldGlobalWork(false);
        core::log::resetSink();
        core::NotificationCenter::defaultCenter().reset();
        core::resetDevice();
    }
    ZVXMPPServerUtil& client() { return ZVXMPPServerUtil::sharedSingleton(); }
    std::vector<core::Notification> named(const std::string& name) const {
        std::vector<core::Notification> out;
        for (const auto& n : posted)
            if (n.name == name) out.push_back(n);
        // Copies in posting order, so tests can check sequence as well as number.
        return out;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    size_t linesContaining(const std::string& text) const {
        size_t n = 0;
        for (const auto& l : logLines) n += l.find(text) != std::string::npos;
        return n;
    }

    FakePortal portal;
    std::vector<core::Notification> posted;
    std::vector<std::string> logLines;
};

}  // namespace zvtest
