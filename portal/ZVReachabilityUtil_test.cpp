/*
 * Drives a status override through a fixed sequence and checks what the singleton's delegates and
 * an observer of the reachability notification each receive. The fixture resets the shared state
 * around the test.
 */
#include "portal/ZVReachabilityUtil.h"

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/net/Reachability.h"

namespace {

struct Spy : ZVReachabilityUtilDelegate {
    std::vector<std::pair<int, int>> calls;
    void networkChanged(int newStatus, int oldStatus) override { calls.emplace_back(newStatus, oldStatus); }
};

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        net::Reachability::shared().setStatusOverride(2);
        ZVReachabilityUtil::resetForTests();
    }
    void TearDown() override {
        ZVReachabilityUtil::resetForTests();
        net::Reachability::shared().resetForTests();
    }
};

TEST_F(ReachabilityTest, ListenersHearEveryChangeOnceWithTheOldStatus) {
    auto& util = ZVReachabilityUtil::sharedSingleton();
    EXPECT_EQ(util.networkStatus(), 2);
    auto spy = std::make_shared<Spy>();
    auto gone = std::make_shared<Spy>();
    util.addDelegate(spy, &core::dispatch::global());
    util.addDelegate(gone);
    // Gives up the test's own reference, so the changes below run with this delegate registered
    // but no longer held here.
    gone.reset();

    int notified = 0;
    int objectStatus = -1;
    auto token = core::NotificationCenter::defaultCenter().addObserver(
        this, net::kNetworkReachabilityChangedNotification, [&](const core::Notification& n) {
            ++notified;
            // The pointer form of any_cast yields null on a type mismatch, leaving objectStatus at
            // -1 and failing the last check.
            if (auto* watcher = std::any_cast<net::Reachability*>(&n.object)) objectStatus = (*watcher)->status();
        });

    // Starting from 2, only 2 to 0, 0 to 1 and 1 to 2 are changes; the repeated 0 and 2 must add
    // no call.
    for (int status : {0, 0, 1, 2, 2}) {
        net::Reachability::shared().setStatusOverride(status);
        core::RunLoop::main().runUntilIdle();
    }
    // The callback captures locals by reference, so it must not outlive this scope.
    core::NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(spy->calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 0}, {2, 1}}));
    EXPECT_EQ(util.networkStatus(), 2);
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(objectStatus, 2);
}

}  // namespace
