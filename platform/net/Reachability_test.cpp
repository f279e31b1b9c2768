#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

namespace net {
namespace {

InterfaceAddress iface(std::string name, std::string address, bool up, bool loopback) {
    InterfaceAddress a;
    a.name = std::move(name);
    a.address = std::move(address);
    a.up = up;
    a.running = up;
    a.loopback = loopback;
    return a;
}

TEST(ReachabilityTest, StatusFollowsTheInterfaces) {
    struct Case {
        const char* what;
        std::vector<InterfaceAddress> list;
        int status;
    } cases[] = {
        {"none", {}, Reachability::NotReachable},
        {"loopback only", {iface("lo", "127.0.0.1", true, true)}, Reachability::NotReachable},
        {"down", {iface("lo", "127.0.0.1", true, true), iface("eth0", "10.0.0.2", false, false)},
         Reachability::NotReachable},
        {"up", {iface("lo", "127.0.0.1", true, true), iface("wlan0", "192.168.1.5", true, false)},
         Reachability::ReachableViaWiFi},
        {"up ipv6", {iface("eth0", "fe80::1", true, false)}, Reachability::ReachableViaWiFi},
    };
    for (const auto& c : cases) EXPECT_EQ(Reachability::statusFor(c.list), c.status) << c.what;
}

class ReachabilityNotify : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        Reachability::shared().resetForTests();
        Reachability::shared().setInterfaceSource([this] { return list; });
        core::NotificationCenter::defaultCenter().addObserver(this, kNetworkReachabilityChangedNotification,
                                                              [this](const core::Notification& n) {
                                                                  auto* r = std::any_cast<Reachability*>(&n.object);
                                                                  seen.push_back(r && *r ? (*r)->status() : -1);
                                                              });
    }
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        Reachability::shared().resetForTests();
    }
    std::vector<InterfaceAddress> list{iface("wlan0", "192.168.1.5", true, false)};
    std::vector<int> seen;
};

TEST_F(ReachabilityNotify, OverridePostsOnlyRealChanges) {
    auto& r = Reachability::shared();
    EXPECT_EQ(r.status(), Reachability::ReachableViaWiFi);
    r.setStatusOverride(Reachability::ReachableViaWWAN);
    r.setStatusOverride(Reachability::ReachableViaWWAN);
    r.setStatusOverride(Reachability::NotReachable);
    EXPECT_FALSE(r.isReachable());
    r.setStatusOverride(std::nullopt);
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 2}));
}

TEST_F(ReachabilityNotify, RefreshNoticesInterfaceChanges) {
    auto& r = Reachability::shared();
    r.startNotifier();
    r.refresh();
    EXPECT_TRUE(seen.empty());
    list[0].up = false;
    r.refresh();
    list[0].up = true;
    r.refresh();
    r.refresh();
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
    r.stopNotifier();
}

TEST(InterfacesTest, LoopbackIsListedAndNeverTakenAsTheDeviceAddress) {
    bool sawLoopback = false;
    for (const auto& a : interfaceAddresses())
        if (a.loopback && a.address == "127.0.0.1") sawLoopback = a.up && !a.ipv6 && a.netmask == "255.0.0.0";
    EXPECT_TRUE(sawLoopback);
    auto byName = addressesByInterface();
    ASSERT_TRUE(byName.count("lo"));
    std::string ip = firstNonLoopbackIPv4();
    EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
}

}  // namespace
}  // namespace net
