/*
 * Puts the process-wide services into a known state, starts the fake box, points the link's
 * settings at it and opens a link. What the link causes is caught by callbacks that append to the
 * fixture's fields, which tests read through the helpers. A test can call freshLink() to go on
 * with a new link and empty records. The callbacks hold the fixture's address, so teardown has to
 * detach them.
 */
#pragma once
// The box link against a fake box on loopback: a fresh link per test, the
// notifications it posts, its log lines, and the count of media-server
// restarts its resets ask for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "boxlink/ZVUdpUtil.h"
#include "boxlink/ZVWifiCheckUtil.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/ui/Window.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/FakeBox.h"

namespace boxlink_testing {

using core::Json;
using testing_peers::FakeBox;

// Lets the link's data helper be built with nothing to offer: lists come back empty and a lookup
// of an item gives null.
class NoContent : public ZVBoxContentSource {
public:
    std::vector<ZVLiveInfoPtr> channels() override { return {}; }
    std::vector<ZVCurrentEpgPtr> currentEpgs() override { return {}; }
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>&, double, double) override { return {}; }
    ZVVodItemPtr vodItem(const std::string&, const std::string&) override { return nullptr; }
};

inline std::string hexOf(std::string_view s) { return core::text::hex(s); }

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        core::NotificationCenter::defaultCenter().reset();
        core::files::setHome(core::files::makeTempDir("boxlink"));
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        core::DeviceFacts facts;
        facts.vendorIdentifier = "6F1A2B3C-0000-4000-8000-00000000ABCD";
        facts.deviceName = "phone1";
        core::setDevice(facts);
        // Read only after the facts above are installed; expectFrame() puts this id into the
        // frames it builds.
        id = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
        core::log::setSink([this](std::string_view line) {
            // Lines may be logged from other threads, hence the lock. The view is copied because
            // its text need not outlive the call.
            std::lock_guard lock(logMutex);
            logLines.emplace_back(line);
        });
        // Port 0 lets the system choose a free port, so tests can run in parallel. The real number
        // is known only after the start, which is why the setting follows.
        ASSERT_TRUE(box.start("127.0.0.1", 0));
        core::settings::set(ZVUdpUtil::kBoxPortSetting, box.port());
        core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, "127.0.0.1");
        core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
        ZVWifiCheckUtil::resetForTests();
        ZVWifiCheckUtil::sharedSingleton().setInfoSource([this]() -> std::optional<Json> {
            // Clearing ssid in a test takes the phone off Wi-Fi.
            if (ssid.empty()) return std::nullopt;
            return Json{{"SSID", ssid}};
        });
        ZVUdpUtil::setMediaServerRestart([this] {
            ++restarts;
            // Being virtual, this reaches a derived fixture's override; the count goes up either
            // way.
            restartMediaServer();
        });
        core::NotificationCenter::defaultCenter().addObserver(this, "", [this](const core::Notification& n) {
            // rfind from position 0 is a prefix test: "noti_x" is kept, "my_noti_x" is not.
            if (n.name.rfind("noti_", 0) == 0) posted.push_back(n);
        });
        // Comes last because opening the socket needs the settings and callbacks above.
        freshLink();
    }
    void TearDown() override {
        // The link goes first, while the box, the log sink and the observers it may still use are
        // in place.
        link.reset();
        box.stop();
        ZVUdpUtil::setMediaServerRestart(nullptr);
        ZVWifiCheckUtil::resetForTests();
        core::settings::reset();
        core::log::resetSink();
        core::resetDevice();
        core::NotificationCenter::defaultCenter().reset();
    }
    void freshLink() {
        // Assignment alone would build the new link while the old one still lived; the reset makes
        // sure the old one is gone first.
        link.reset();
        link = std::make_unique<ZVUdpUtil>();
        link->setDataUtil(std::make_shared<ZVInteractDataUtil>(std::make_shared<NoContent>()));
        link->openUdpSocket();
        // Cleared after opening, so that tests don't count what the opening itself posted, logged
        // or sent.
        posted.clear();
        restarts = 0;
        box.clear();
        // Locked only now: the sink takes this same non-recursive mutex, so holding it while the
        // link opens could deadlock on a log line.
        std::lock_guard lock(logMutex);
        logLines.clear();
    }
    // Counts lines, not occurrences: a line containing the text twice adds one.
    int logged(const std::string& part) {
        std::lock_guard lock(logMutex);
        int n = 0;
        for (const auto& l : logLines) n += l.find(part) != std::string::npos;
        return n;
    }
    // Runs the main loop while waiting, so timers and queued work go on. The limit of 5 seconds is
    // on the loop's clock, which SetUp() made virtual.
    bool waitFor(const std::function<bool()>& pred) { return core::RunLoop::main().runUntil(pred, 5.0); }
    // Names of the notifications posted so far, with "result" when there is one.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& n : posted) {
            auto* r = core::infoGet<std::string>(n.userInfo, "result");
            // A notification "noti_x" with the result "ok" is listed as "noti_x:ok", without one
            // as "noti_x".
            out.push_back(n.name + (r ? ":" + *r : ""));
        }
        return out;
    }
    std::string expectFrame(uint32_t tag, uint8_t type, const std::string& body) const {
        return hexOf(FakeBox::frame(tag, type, body, id));
    }
    // What a reset restarts besides being counted (the real media server where a test wires it).
    virtual void restartMediaServer() {}

    FakeBox box;
    std::unique_ptr<ZVUdpUtil> link;
    std::vector<core::Notification> posted;
    std::string ssid = "home";
    std::string id;
    int restarts = 0;
    // Guards logLines, the one record here that is filled under a lock.
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

}  // namespace boxlink_testing
