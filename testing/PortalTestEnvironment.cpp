#include "testing/PortalTestEnvironment.h"

#include <cstdio>
#include <stdexcept>

#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Keychain.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "portal/PortalPreferences.h"
#include "portal/ZVNetworkHostUtil.h"

namespace zvtest {

PortalTestEnvironment::PortalTestEnvironment() {
    // The test's thread becomes the main thread, on a virtual clock.
    core::RunLoop::main().resetWithVirtualClock();
    home_ = core::files::makeTempDir("zv-portal");
    core::files::setHome(home_);
    core::settings::reset();
    core::Preferences::shared().resetForTests();
    core::Keychain::shared().resetForTests();
    core::DeviceFacts facts;
    facts.vendorIdentifier = kVendorIdentifier;
    core::setDevice(facts);
    ZVNetworkHostUtil::resetForTests();
    portal_ = std::make_unique<FakePortal>();
    if (!portal_->start()) throw std::runtime_error("the fake portal cannot bind loopback");
    portal_->installAsPortal();
}

PortalTestEnvironment::~PortalTestEnvironment() {
    portal_->stop();
    // Work the test started on other threads ends before the state it uses
    // is reset for the next test; the portal is gone, so none of it waits long.
    if (!core::dispatch::waitForGlobalWork(60))
        std::fprintf(stderr, "PortalTestEnvironment: background work still running after the test\n");
    ZVNetworkHostUtil::resetForTests();
    core::settings::reset();
    core::resetDevice();
    core::files::removeFile(home_);
}

void PortalTestEnvironment::logIn(const std::string& user, const std::string& token) {
    core::Preferences::shared().setString(portal::prefs::kUserCurrent, user);
    portal::prefs::setUserToken(user, token);
}

}  // namespace zvtest
