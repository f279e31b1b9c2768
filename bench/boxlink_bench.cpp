// The set-top box link's own costs: building and checking packets (per
// packet, beside copying the same bytes, which is the floor any framing pays),
// and the key command's round trip to the fake box on loopback beside a bare
// UDP echo over the same run-loop sockets.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boxlink/ZVInteractDataUtil.h"
#include "boxlink/ZVUdpUtil.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/net/UdpSocket.h"
#include "testing/FakeBox.h"

namespace {

using core::Json;
using testing_peers::FakeBox;

// Upper bound on one round trip's wait; a lost datagram ends the run with an error.
constexpr double kAnswerTimeout = 2.0;

// A process-wide client: its own home, settings and device, the real clock on
// the main run loop (the link's 2 s and 3 s timers then mean what they say).
struct Client {
    std::string home;
    Client() {
        home = core::files::makeTempDir("zv-bench-boxlink");
        core::files::setHome(home);
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        core::DeviceFacts facts;
        facts.vendorIdentifier = "6F1A2B3C-0000-4000-8000-00000000ABCD";
        facts.deviceName = "phone1";
        core::setDevice(facts);
        core::RunLoop::main().reset(std::make_shared<core::SystemClock>());
    }
};

std::unique_ptr<Client> gClient;
Client& client() {
    if (!gClient) gClient = std::make_unique<Client>();
    return *gClient;
}

ZVInteractDataUtil& dataUtil() {
    client();
    static ZVInteractDataUtil util;
    return util;
}

std::string senderId() { return UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32(); }

// ---- building packets --------------------------------------------------------

void BM_Frame_KeyCommand(benchmark::State& state) {
    auto& util = dataUtil();
    size_t bytes = 0;
    for (auto _ : state) {
        auto p = util.assembPressKeyCommand(65, REQUEST_COMMAND_KEY, 108);
        benchmark::DoNotOptimize(p);
        bytes = p ? p->size() : 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetLabel(std::to_string(bytes) + " B");
}

// The frame around an already encoded body, at a key's, a touch's and a
// full Ethernet datagram's body size.
void BM_Frame_RawBody(benchmark::State& state) {
    client();
    const std::string body(static_cast<size_t>(state.range(0)), 'x');
    const std::array<uint8_t, 4> tag{0, 0, 0, 108};
    for (auto _ : state) {
        auto p = ZVInteractDataUtil::frame(body, REQUEST_COMMAND_TOUCH, tag);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(body.size() + zvbox::kMinPacketSize) * state.iterations());
}

void BM_Frame_SensorJson(benchmark::State& state) {
    auto& util = dataUtil();
    const Json sample = {{"type", 1}, {"accuracy", 3}, {"eventTime", 123456789}, {"x", 0.125}, {"y", -9.81}, {"z", 0.5}};
    size_t bytes = 0;
    for (auto _ : state) {
        auto p = util.assembSendSenorCommand(sample, REQUEST_COMMAND_SENSOR, 112);
        benchmark::DoNotOptimize(p);
        bytes = p ? p->size() : 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetLabel(std::to_string(bytes) + " B");
}

void BM_Frame_MessageGB18030(benchmark::State& state) {
    auto& util = dataUtil();
    const std::string text = "请把音量调大一点，谢谢";
    size_t bytes = 0;
    for (auto _ : state) {
        auto p = util.assembSendMessageCommand(text, REQUEST_COMMAND_MESSAGE, 110);
        benchmark::DoNotOptimize(p);
        bytes = p ? p->size() : 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetLabel(std::to_string(bytes) + " B");
}

// The sender id every frame carries, worked out anew for each packet.
void BM_Frame_SenderIdAlone(benchmark::State& state) {
    client();
    for (auto _ : state) {
        auto id = senderId();
        benchmark::DoNotOptimize(id);
    }
}

// ---- the floor: the same bytes copied ----------------------------------------

void BM_Copy_Memcpy(benchmark::State& state) {
    const std::string source(static_cast<size_t>(state.range(0)), 'x');
    std::vector<char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(source.size()) * state.iterations());
}

// A copy into a new string: what any builder returning its packet pays at least.
void BM_Copy_NewString(benchmark::State& state) {
    const std::string source(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(source.size()) * state.iterations());
}

// ---- checking packets ------------------------------------------------------------

void parseBench(benchmark::State& state, const std::string& packet, int expectedType) {
    auto& util = dataUtil();
    int seen = -1;
    for (auto _ : state) {
        util.receiveDataParser(packet, [&](bool, uint8_t type, const std::optional<Json>& object) {
            seen = type;
            benchmark::DoNotOptimize(object);
        });
    }
    if (seen != expectedType) state.SkipWithError(("the parser reported type " + std::to_string(seen)).c_str());
    state.SetBytesProcessed(static_cast<int64_t>(packet.size()) * state.iterations());
    state.SetLabel(std::to_string(packet.size()) + " B");
}

void BM_Parse_KeyAnswer130(benchmark::State& state) {
    parseBench(state, FakeBox::frame(108, RESPONSE_COMMAND_KEY, FakeBox::numberBody(1), senderId()),
               RESPONSE_COMMAND_KEY);
}

void BM_Parse_PushAnswer134(benchmark::State& state) {
    const std::string body = R"({"command":1,"parameters":{"result":1,"message":"OK"}})";
    parseBench(state, FakeBox::frame(103, RESPONSE_COMMAND_PUSH_SCREEN, body, senderId()),
               RESPONSE_COMMAND_PUSH_SCREEN);
}

void BM_Parse_MatchAnswer129(benchmark::State& state) {
    const std::string body = FakeBox::numberBody(1) + R"({"deviceName":"客厅的盒子"})";
    parseBench(state, FakeBox::frame(100, RESPONSE_COMMAND_MATCH, body, senderId()), RESPONSE_COMMAND_MATCH);
}

// Single-quoted JSON, as some boxes send it: every quote is rewritten first.
void BM_Parse_NewMatchSingleQuotes138(benchmark::State& state) {
    const std::string body =
        "{'deviceType':'4','deviceID':'0123456789abcdef0123456789abcdef','deviceName':'box',"
        "'supportCommandList':['1','6','7','10'],'result':1}";
    parseBench(state, FakeBox::frame(117, RESPONSE_COMMAND_NEW_MATCH, body, senderId()),
               RESPONSE_COMMAND_NEW_MATCH);
}

// A full-size datagram whose sum is wrong: the cost of turning garbage away.
void BM_Parse_BadSum(benchmark::State& state) {
    std::string packet = FakeBox::frame(108, RESPONSE_COMMAND_KEY, std::string(1400, 'x'), senderId());
    packet.back() = static_cast<char>(packet.back() + 1);
    parseBench(state, packet, 0);
}

// The shared check and body copy alone, at the frame sizes above.
void BM_Parse_ResolveBody(benchmark::State& state) {
    client();
    const std::string packet =
        FakeBox::frame(108, RESPONSE_COMMAND_KEY, std::string(static_cast<size_t>(state.range(0)), 'x'), senderId());
    for (auto _ : state) {
        auto body = ZVInteractDataUtil::resolveReceiveParameter(packet);
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<int64_t>(packet.size()) * state.iterations());
}

// ---- the key command's round trip --------------------------------------------

// The real parser, also telling the benchmark when a key answer went through it.
class WatchingDataUtil : public ZVInteractDataUtil {
public:
    void receiveDataParser(std::string_view data, const ResultCallback& result) override {
        ZVInteractDataUtil::receiveDataParser(data, [&](bool ok, uint8_t type, const std::optional<Json>& object) {
            if (ok && type == RESPONSE_COMMAND_KEY) ++keyAnswers;
            if (result) result(ok, type, object);
        });
    }
    long long keyAnswers = 0;
};

// The box that answers, and the phone's link to it.
struct Link {
    FakeBox box;
    std::unique_ptr<ZVUdpUtil> udp;
    std::shared_ptr<WatchingDataUtil> watcher = std::make_shared<WatchingDataUtil>();
    bool ok = false;

    Link() {
        client();
        if (!box.start("127.0.0.1", 0)) return;
        core::settings::set(ZVUdpUtil::kBoxPortSetting, box.port());
        core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, "127.0.0.1");
        core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
        ok = true;
    }
    // A link with nothing outstanding, so runs of different lengths start alike.
    void fresh() {
        udp.reset();
        udp = std::make_unique<ZVUdpUtil>();
        watcher = std::make_shared<WatchingDataUtil>();
        udp->setDataUtil(watcher);
        box.clear();
    }
};

std::unique_ptr<Link> gLink;
Link& link() {
    if (!gLink) gLink = std::make_unique<Link>();
    return *gLink;
}

// pressKey:hostIp: until its 130 answer has been parsed on the main run loop.
void BM_KeyRoundTrip_Link(benchmark::State& state) {
    Link& l = link();
    if (!l.ok) return state.SkipWithError("the fake box could not bind");
    l.fresh();
    auto& loop = core::RunLoop::main();
    for (auto _ : state) {
        const long long want = l.watcher->keyAnswers + 1;
        l.udp->pressKey(65, "127.0.0.1");
        if (!loop.runUntil([&] { return l.watcher->keyAnswers >= want; }, kAnswerTimeout)) {
            state.SkipWithError("no key answer within the time-out");
            break;
        }
        // The box keeps every datagram; the record is not what is measured.
        if (l.box.received().size() >= 4096) l.box.clear();
    }
    state.counters["reply_timer_left"] = l.udp->isReplyTimerRunning(108) ? 1 : 0;
}

// The same sizes over two bare run-loop sockets: the phone's ephemeral
// socket on every address, the echo on loopback, as the fake box is bound.
struct Echo {
    net::UdpSocket server, phone;
    long long answers = 0;
    bool ok = false;
    Echo() {
        client();
        if (!server.bind("127.0.0.1", 0) || !phone.bind("0.0.0.0", 0)) return;
        phone.enableBroadcast(true);
        server.setReceiveHandler([this](const std::string& data, const std::string& host, int port) {
            server.sendTo(host, port, data);
        });
        phone.setReceiveHandler([this](const std::string&, const std::string&, int) { ++answers; });
        ok = true;
    }
};

std::unique_ptr<Echo> gEcho;

void BM_KeyRoundTrip_UdpEcho(benchmark::State& state) {
    if (!gEcho) gEcho = std::make_unique<Echo>();
    Echo& e = *gEcho;
    if (!e.ok) return state.SkipWithError("the echo sockets could not bind");
    auto& loop = core::RunLoop::main();
    const std::string packet = *dataUtil().assembPressKeyCommand(65, REQUEST_COMMAND_KEY, 108);
    const int port = e.server.localPort();
    for (auto _ : state) {
        const long long want = e.answers + 1;
        if (!e.phone.sendTo("127.0.0.1", port, packet)) {
            state.SkipWithError("sendTo failed");
            break;
        }
        if (!loop.runUntil([&] { return e.answers >= want; }, kAnswerTimeout)) {
            state.SkipWithError("no echo within the time-out");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_Frame_KeyCommand);
BENCHMARK(BM_Frame_RawBody)->Arg(4)->Arg(256)->Arg(1400);
BENCHMARK(BM_Frame_SensorJson);
BENCHMARK(BM_Frame_MessageGB18030);
BENCHMARK(BM_Frame_SenderIdAlone);
BENCHMARK(BM_Copy_Memcpy)->Arg(48)->Arg(300)->Arg(1444);
BENCHMARK(BM_Copy_NewString)->Arg(48)->Arg(300)->Arg(1444);
BENCHMARK(BM_Parse_KeyAnswer130);
BENCHMARK(BM_Parse_PushAnswer134);
BENCHMARK(BM_Parse_MatchAnswer129);
BENCHMARK(BM_Parse_NewMatchSingleQuotes138);
BENCHMARK(BM_Parse_BadSum);
BENCHMARK(BM_Parse_ResolveBody)->Arg(4)->Arg(256)->Arg(1400);
// Fixed counts so every run sends the same number of datagrams and ends by itself.
BENCHMARK(BM_KeyRoundTrip_UdpEcho)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);
// The link keeps each request's answer window for 5 s, so the run length is
// shown too: a short run against one that keeps thousands of windows open.
BENCHMARK(BM_KeyRoundTrip_Link)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_KeyRoundTrip_Link)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);

int main(int argc, char** argv) {
    // The link writes a console line per datagram; the figures would drown.
    core::log::setSink(std::function<void(std::string_view)>([](std::string_view) {}));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gLink.reset();
    gEcho.reset();
    std::string home = gClient ? gClient->home : std::string();
    if (!home.empty()) core::files::removeFile(home);
    std::fflush(nullptr);
    // Process-wide singletons may still hold queued work; nothing is left to flush.
    std::_Exit(0);
}
