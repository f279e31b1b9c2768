// The remote screen's application-wide duties as the client starts them: from
// start-up, without the remote screen, and not again when the screen is made.
#include <gtest/gtest.h>

#include "app/ZVAppComposition.h"
#include "remoteui/ZVRemoteViewController.h"
#include "testing/RemoteDutiesTestSupport.h"

namespace {

using zvtest::alertTags;

class StartedDutiesTest : public zvtest::RemoteDutiesTest {
protected:
    void TearDown() override {
        ZVRemoteViewController::resetForTests();
        zvtest::RemoteDutiesTest::TearDown();
    }
};

TEST_F(StartedDutiesTest, TheyRunFromStartUpWithoutTheRemoteScreen) {
    ZVAppComposition::startRemoteDuties();
    driver.advance(0.5);
    EXPECT_FALSE(ZVRemoteViewController::exists());
    EXPECT_TRUE(ZVNetworkAlerts::shared()->isStarted());
    EXPECT_TRUE(ZVBoxLocationReport::shared()->isStarted());
    EXPECT_TRUE(ZVPlayRightPrompts::shared()->isStarted());
    EXPECT_EQ(alertTags(), std::vector<int>{ZVNetworkAlerts::kAlertWWAN});
    ui::DialogBase::dismissAllForTests();

    // The remote screen made later takes the running duties over as they are:
    // no second warning at its creation.
    auto remote = ZVRemoteViewController::sharedSingleton();
    driver.advance(0.5);
    EXPECT_TRUE(alertTags().empty());
    net::Reachability::shared().setStatusOverride(net::Reachability::NotReachable);
    driver.advance(0.5);
    EXPECT_EQ(alertTags(), std::vector<int>{ZVNetworkAlerts::kAlertNotReachable});
}

}  // namespace
