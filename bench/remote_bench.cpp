// The remote's key burst: 1000 touch-up-inside actions of the key pad's OK
// key, through the remote screen and the box link, until a box stand-in on
// loopback has received the 1000th datagram; beside the same 1000 packets,
// built by the same packet builder, sent in a plain loop on a socket of its
// own. Both on the real clock, the box answering every key as usual. The box
// stand-in reads on the same run loop, so both loops let it read after every
// send, as a phone's remote would between two taps.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "boxlink/ZVInteractDataUtil.h"
#include "boxlink/ZVUdpUtil.h"
#include "boxlink/ZVWifiCheckUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/net/UdpSocket.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "remoteui/ZVRemoteViewController.h"
#include "shell/ZVThemeManager.h"
#include "testing/FakeBox.h"

namespace {

using testing_peers::FakeBox;

constexpr int kKeys = 1000;
constexpr int kOk = 13;

struct World {
    FakeBox box;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ZVRemoteViewController> remote;
    World() {
        core::log::silence();
        core::files::setHome(core::files::makeTempDir("zv-bench-remote"));
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        core::DeviceFacts facts;
        facts.vendorIdentifier = "6F1A2B3C-0000-4000-8000-00000000ABCD";
        core::setDevice(facts);
        core::RunLoop::main().reset(std::make_shared<core::SystemClock>());
        ZVThemeManager::installUiThemeProvider();
        if (!box.start("127.0.0.1", 0)) std::abort();
        core::settings::set(ZVUdpUtil::kBoxPortSetting, box.port());
        core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, "127.0.0.1");
        core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
        core::settings::set("location.authorization", "denied");
        net::Reachability::shared().setStatusOverride(net::Reachability::ReachableViaWiFi);
        ZVWifiCheckUtil::sharedSingleton().setInfoSource([]() -> std::optional<core::Json> {
            return core::Json{{"SSID", "home"}};
        });
        window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        nav = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(nav);
        remote = ZVRemoteViewController::sharedSingleton();
        nav->pushViewController(remote, false);
        if (!core::RunLoop::main().runUntil([&] { return remote->deviecConnectIP().has_value(); }, 5.0)) std::abort();
        box.clear();
    }
};

World& world() {
    static World w;
    return w;
}

void BM_KeyBurst_Screen(benchmark::State& state) {
    auto& w = world();
    auto ok = w.remote->viewTraditionMode()->button("Confirm");
    for (auto _ : state) {
        w.box.clear();
        for (int i = 0; i < state.range(0); ++i) {
            ok->sendActionsForControlEvents(ui::TouchUpInside);
            // The stand-in reads on this loop; a burst left unread would
            // overflow its socket's buffer.
            core::RunLoop::main().runUntilIdle();
        }
        if (!w.box.waitForDatagrams(static_cast<size_t>(state.range(0)), 10.0)) state.SkipWithError("datagrams lost");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_KeyBurst_PlainLoop(benchmark::State& state) {
    auto& w = world();
    ZVInteractDataUtil util;
    net::UdpSocket socket;
    if (!socket.bind("127.0.0.1", 0)) state.SkipWithError("no socket");
    auto to = net::UdpEndpoint::ipv4("127.0.0.1", w.box.port());
    for (auto _ : state) {
        w.box.clear();
        for (int i = 0; i < state.range(0); ++i) {
            auto packet = util.assembPressKeyCommand(kOk, REQUEST_COMMAND_KEY, 108);
            if (!packet || !socket.sendTo(*to, *packet)) state.SkipWithError("not sent");
            core::RunLoop::main().runUntilIdle();
        }
        if (!w.box.waitForDatagrams(static_cast<size_t>(state.range(0)), 10.0)) state.SkipWithError("datagrams lost");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_KeyBurst_Screen)->Arg(kKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyBurst_PlainLoop)->Arg(kKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
