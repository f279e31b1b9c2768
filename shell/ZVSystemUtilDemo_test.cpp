// The start-up services against the demo portal's data set, as the client
// meets it when run by hand.
#include <gtest/gtest.h>

#include "platform/core/FileLocations.h"
#include "platform/core/Keychain.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "testing/DemoPortal.h"

namespace {

// Each test starts its own demo portal in an empty temporary home, so that regions, configuration
// and resolutions left by an earlier run cannot satisfy the checks.
class DemoStartUp : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        home_ = core::files::makeTempDir("zv-shell-demo");
        core::files::setHome(home_);
        core::settings::reset();
        core::Preferences::shared().resetForTests();
        core::Keychain::shared().resetForTests();
        ZVNetworkHostUtil::resetForTests();
        ZVSystemUtil::resetForTests();
        // A failed start ends SetUp() with a fatal failure: googletest then skips the test body
        // but still runs TearDown(), so the temporary home is removed either way.
        ASSERT_TRUE(demo_.start()) << demo_.lastError();
    }
    void TearDown() override {
        demo_.stop();
        ZVSystemUtil::resetForTests();
        ZVNetworkHostUtil::resetForTests();
        core::settings::reset();
        core::files::removeFile(home_);
    }
    std::string home_;
    zvtest::DemoPortal demo_;
};

TEST_F(DemoStartUp, AddressRegionConfigurationAndResolutions) {
    // The default address must be set before the failover check, which takes its candidates from
    // the settings. The later steps then talk to the address that check settled on.
    core::settings::set("portal.defaultAddress", demo_.address());
    ZVSystemUtil& util = ZVSystemUtil::sharedSingleton();

    EXPECT_EQ(util.checkPortalAddressWithFailover(), demo_.address());
    EXPECT_TRUE(util.ensureLocationStored());
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey("user_location_code").value_or("").empty());
    EXPECT_FALSE(util.getLocationListForShow().empty());

    core::ErrorPtr error;
    core::Json config = util.getConfigUseCache("4", &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(util.configEntry("4"), demo_.address() + "playright/check");
    EXPECT_EQ(ZVNetworkHostUtil::getXMPPServerHost(), "127.0.0.1");

    auto levels = util.getSupportedResolution();
    // The dereference below needs a present value, so a missing one stops the test here; the last
    // check then compares the stored copy with what was returned.
    ASSERT_TRUE(levels);
    EXPECT_FALSE(levels->empty());
    EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("supported_resolution"), levels);
}

}  // namespace
