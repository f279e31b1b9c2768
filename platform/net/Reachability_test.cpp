/*
 * Checks the status rules on made-up interface lists, the nl80211 parser on hand-built message
 * bytes, and the notifications on the shared Reachability with faked sources. The last test reads
 * the real interfaces instead, so it depends on the machine it runs on. Because shared() lives for
 * the whole process, the fixture resets it before and after each test that uses it.
 */
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

namespace net {
namespace {

// The ipv6 flag stays false even for an IPv6 address, which doesn't matter here because
// networkFor() doesn't look at it.
InterfaceAddress iface(std::string name, std::string address, bool up, bool loopback) {
    InterfaceAddress a;
    a.name = std::move(name);
    a.address = std::move(address);
    a.up = up;
    a.running = up;
    a.loopback = loopback;
    return a;
}

// The loopback and down cases also pass a home name, which shows that the name alone can't make
// the network reachable. In the alias case wlan0:1 is cut to wlan0 before it is matched with the
// link.
TEST(ReachabilityTest, StatusFollowsTheInterfacesAndOnlyAnAssociatedWifiLinkIsWifi) {
    const auto lo = iface("lo", "127.0.0.1", true, true);
    const auto wlan = iface("wlan0", "192.168.1.5", true, false);
    const auto eth = iface("eth0", "10.0.0.2", true, false);
    const std::vector<WifiLink> associated{{"wlan0", "HomeNet"}};
    struct Case {
        const char* what;
        std::vector<InterfaceAddress> list;
        std::vector<WifiLink> wifi;
        std::string wiredHome;
        int status;
        std::string name;
    } cases[] = {
        {"none", {}, {}, "", Reachability::NotReachable, ""},
        {"loopback only", {lo}, associated, "lan", Reachability::NotReachable, ""},
        {"down", {lo, iface("eth0", "10.0.0.2", false, false)}, {}, "lan", Reachability::NotReachable, ""},
        {"associated Wi-Fi", {lo, wlan}, associated, "", Reachability::ReachableViaWiFi, "HomeNet"},
        {"an alias of it",
         {lo, iface("wlan0:1", "192.168.1.6", true, false)},
         associated,
         "",
         Reachability::ReachableViaWiFi,
         "HomeNet"},
        {"Wi-Fi, not associated", {lo, wlan}, {{"wlan0", ""}}, "", Reachability::ReachableViaWWAN, ""},
        {"wired", {lo, eth}, {}, "", Reachability::ReachableViaWWAN, ""},
        {"wired ipv6", {iface("eth0", "fe80::1", true, false)}, associated, "", Reachability::ReachableViaWWAN, ""},
        {"wired, named the home network", {lo, eth}, {}, "lan", Reachability::ReachableViaWiFi, "lan"},
        {"wired and Wi-Fi: the Wi-Fi's name",
         {lo, eth, wlan},
         associated,
         "lan",
         Reachability::ReachableViaWiFi,
         "HomeNet"},
    };
    for (const auto& c : cases) {
        const Reachability::Network n = Reachability::networkFor(c.list, c.wifi, c.wiredHome);
        EXPECT_EQ(n.status, c.status) << c.what;
        EXPECT_EQ(n.name, c.name) << c.what;
    }
}

// One generic-netlink message of family `type` with the given attributes.
std::string message(uint16_t type, const std::vector<std::pair<uint16_t, std::string>>& attributes) {
    std::string body(GENL_HDRLEN, '\0');
    for (const auto& [kind, payload] : attributes) {
        // nla_len leaves out the padding that the resize adds: wlan0 with its NUL gives a length
        // of 10 in 12 bytes.
        nlattr a{static_cast<uint16_t>(NLA_HDRLEN + payload.size()), kind};
        body.append(reinterpret_cast<const char*>(&a), sizeof a);
        body += payload;
        body.resize(NLA_ALIGN(body.size()), '\0');
    }
    nlmsghdr h{};
    h.nlmsg_len = static_cast<uint32_t>(NLMSG_HDRLEN + body.size());
    h.nlmsg_type = type;
    std::string out(reinterpret_cast<const char*>(&h), sizeof h);
    out.resize(NLMSG_HDRLEN, '\0');
    return out + body;
}

TEST(ReachabilityTest, WifiInterfacesAreReadFromTheKernelsDump) {
    const uint16_t family = 28;
    const std::string done = message(NLMSG_DONE, {});
    // The explicit length keeps the trailing NUL, which a plain literal would lose when made into
    // a string.
    const std::string wlan =
        message(family, {{NL80211_ATTR_IFNAME, std::string("wlan0\0", 6)}, {NL80211_ATTR_SSID, "HomeNet"}});
    const std::string idle = message(family, {{NL80211_ATTR_IFNAME, std::string("wlp2s0\0", 7)}});
    // idle is 32 bytes long, so cutting 6 leaves 26 where its header claims 32; the parser stops
    // there and keeps wlan0. A message of another family is only stepped over, whereas NLMSG_DONE
    // ends the walk, so wlan after it isn't seen.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> links;
    } cases[] = {
        {"two interfaces", wlan + idle + done, {{"wlan0", "HomeNet"}, {"wlp2s0", ""}}},
        {"another family's message", message(family + 1, {{NL80211_ATTR_IFNAME, "x"}}) + wlan, {{"wlan0", "HomeNet"}}},
        {"cut short", wlan + idle.substr(0, idle.size() - 6), {{"wlan0", "HomeNet"}}},
        {"nothing after the end", done + wlan, {}},
        {"no name", message(family, {{NL80211_ATTR_SSID, "HomeNet"}}), {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& link : parseWifiInterfaceDump(c.bytes, family)) got.emplace_back(link.interface, link.ssid);
        EXPECT_EQ(got, c.links) << c.what;
    }
}

class ReachabilityNotify : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        Reachability::shared().resetForTests();
        // The source reads list on each call, so a test changes the interfaces by editing it in
        // place. Setting the sources may itself post a change; with the observer added last, seen
        // still starts empty.
        Reachability::shared().setInterfaceSource([this] { return list; });
        Reachability::shared().setWifiSource([] { return std::vector<WifiLink>{{"wlan0", "HomeNet"}}; });
        core::NotificationCenter::defaultCenter().addObserver(this, kNetworkReachabilityChangedNotification,
                                                              [this](const core::Notification& n) {
                                                                  // The pointer form of any_cast gives null for a
                                                                  // wrong type instead of throwing, and -1 then marks
                                                                  // the bad object in seen.
                                                                  auto* r = std::any_cast<Reachability*>(&n.object);
                                                                  seen.push_back(r && *r ? (*r)->status() : -1);
                                                              });
    }
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        // The installed source captures this fixture, so it must be dropped before the fixture is
        // destroyed.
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
    // From 2, the overrides give 1, 1 and 0, and clearing gives 2 again; the repeated 1 posts
    // nothing.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 2}));
}

TEST_F(ReachabilityNotify, RefreshNoticesInterfaceChanges) {
    auto& r = Reachability::shared();
    r.startNotifier();
    // startNotifier() recorded status 2 as the baseline, so this refresh finds no difference.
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
    // rfind with position 0 tests for a prefix. A machine with no other IPv4 address returns an
    // empty string, which passes too.
    EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
}

}  // namespace
}  // namespace net
