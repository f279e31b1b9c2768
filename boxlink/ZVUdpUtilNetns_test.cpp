// A real broadcast discovery on a LAN of network namespaces this test makes
// itself: the phone and two fake boxes, with the link's default ports and
// broadcast address.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "boxlink/ZVUdpUtil.h"
#include "boxlink/ZVWifiCheckUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "testing/FakeBox.h"

namespace {

// Returns true only when the shell command exits with status 0. Its output is discarded, so the
// return value is the only sign of a failure.
bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A small LAN: a bridge in its own namespace, and the phone and two boxes in
// theirs, each on a veth pair to the bridge.
class Namespaces {
public:
    // Builds the LAN step by step. `ok` stays true only while each command succeeds: after a
    // failure the && chains skip the remaining commands, and a failed first step returns with `ok`
    // still false.
    Namespaces() {
        // The process id keeps parallel runs from clashing. It also has to stay short, because
        // Linux limits interface names to 15 characters: a seven-digit id gives "zv1i1234567",
        // which is 11.
        const std::string tag = std::to_string(getpid());
        lan = "zvlan" + tag;
        phone = "zvphone" + tag;
        box = "zvbox" + tag;
        box2 = "zvboxb" + tag;
        if (!sh("ip netns add " + lan)) return;
        made.push_back(lan);
        ok = sh("ip -n " + lan + " link add br0 type bridge") && sh("ip -n " + lan + " link set br0 up");
        int host = 1;
        for (const std::string* ns : {&phone, &box, &box2}) {
            const std::string inner = "zv" + std::to_string(host) + "i" + tag,
                              outer = "zv" + std::to_string(host) + "o" + tag;
            ok = ok && sh("ip netns add " + *ns);
            if (ok) made.push_back(*ns);
            // The pair is created in the caller's namespace and its ends are then moved out.
            // Address, up state and route are set after the move, since changing namespace takes
            // an interface down and drops its addresses.
            ok = ok && sh("ip link add " + inner + " type veth peer name " + outer) &&
                 sh("ip link set " + inner + " netns " + *ns) && sh("ip link set " + outer + " netns " + lan) &&
                 sh("ip -n " + lan + " link set " + outer + " master br0") &&
                 sh("ip -n " + lan + " link set " + outer + " up") &&
                 sh("ip -n " + *ns + " addr add 10.231.0." + std::to_string(host) + "/24 dev " + inner) &&
                 sh("ip -n " + *ns + " link set " + inner + " up") && sh("ip -n " + *ns + " link set lo up") &&
                 // The limited broadcast needs a route to leave by.
                 sh("ip -n " + *ns + " route add default dev " + inner);
            ++host;
        }
    }
    // Deleting a namespace also removes the bridge or veth ends inside it, so links need no
    // cleanup of their own. It also runs after a partial setup, when `made` holds just what was
    // created.
    ~Namespaces() {
        for (const auto& ns : made) sh("ip netns del " + ns);
    }
    // Runs `work` with the calling thread inside namespace `name`; sockets made
    // there stay there.
    template <class F>
    bool inside(const std::string& name, F work) {
        // The way back is opened before the switch. Close-on-exec keeps both descriptors out of
        // commands started meanwhile.
        int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        bool entered = home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (entered) work();
        // Without an entry there is nothing to undo, so this counts as back. The result is still
        // false then, because it needs both the entry and the return.
        bool back = home >= 0 && (!entered || setns(home, CLONE_NEWNET) == 0);
        if (home >= 0) close(home);
        if (target >= 0) close(target);
        return entered && back;
    }
    std::string lan, phone, box, box2;
    std::vector<std::string> made;
    bool ok = false;
};

TEST(ZVUdpUtilNetnsTest, BroadcastDiscoveryFindsEveryBoxOnTheLan) {
    Namespaces ns;
    if (!ns.ok)
        GTEST_SKIP() << "creating network namespaces, veth pairs and a bridge is not permitted here "
                        "(needs `ip netns add` rights); the broadcast discovery test is skipped";
    core::RunLoop::main().resetWithVirtualClock();
    core::NotificationCenter::defaultCenter().reset();
    core::files::setHome(core::files::makeTempDir("boxnetns"));
    core::Preferences::shared().resetForTests();
    core::settings::reset();
    core::log::setSink([](std::string_view) {});
    ZVWifiCheckUtil::resetForTests();
    ZVWifiCheckUtil::sharedSingleton().setInfoSource([] {
        return std::optional<core::Json>(core::Json{{"SSID", "home"}});
    });

    testing_peers::FakeBox box, box2;
    box.deviceName = "box over veth";
    box2.deviceName = "second box";
    bool started = false, started2 = false;
    ASSERT_TRUE(ns.inside(ns.box, [&] { started = box.start("0.0.0.0", ZVUdpUtil::kDefaultPort); }));
    ASSERT_TRUE(ns.inside(ns.box2, [&] { started2 = box2.start("0.0.0.0", ZVUdpUtil::kDefaultPort); }));
    ASSERT_TRUE(started && started2);
    ZVUdpUtil link;
    // Only the opening has to happen inside the phone's namespace; datagrams sent later through
    // these sockets still leave from there.
    ASSERT_TRUE(ns.inside(ns.phone, [&] { link.openUdpSocket(); }));
    int announced = 0;
    core::NotificationCenter::defaultCenter().addObserver(&announced, ZVUdpUtil::kServerMatched,
                                                          [&](const core::Notification&) { ++announced; });

    link.matchServerRequest();
    // One discovery records every box that answers, not only the first.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return link.arrDeviceInfoList().size() == 2; }, 10.0));
    // Sets make the comparison independent of which box answers first.
    std::set<std::string> hosts, names;
    for (const auto& d : link.arrDeviceInfoList()) {
        hosts.insert(d->deviceHostIp);
        names.insert(d->deviceName.value_or(""));
    }
    EXPECT_EQ(hosts, (std::set<std::string>{"10.231.0.2", "10.231.0.3"}));
    EXPECT_EQ(names, (std::set<std::string>{"box over veth", "second box"}));
    // One notification per box, not one per discovery.
    EXPECT_EQ(announced, 2);
    ASSERT_EQ(box.received().size(), 1u);
    EXPECT_EQ(box.received()[0].fromHost, "10.231.0.1");
    EXPECT_EQ(box.received()[0].type(), 1);

    // The box found by broadcast then takes a key on its own address.
    link.pressKey(65, "10.231.0.2");
    // Two counts from the start: the discovery datagram and then the key.
    ASSERT_TRUE(box.waitForDatagrams(2, 10.0));
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !link.isReplyTimerRunning(108); }, 10.0));
    box.stop();
    box2.stop();
    // The observer captures the local `announced` by reference, so it must be gone before the test
    // returns.
    core::NotificationCenter::defaultCenter().reset();
    core::log::resetSink();
    ZVWifiCheckUtil::resetForTests();
    core::settings::reset();
}

}  // namespace
