// The set-top box link's own costs: building and checking packets (per
// packet, beside copying the same bytes, which is the floor any framing pays),
// and the key command's round trip to a box stand-in in another process on
// loopback, beside a raw blocking client and a bare run-loop socket talking
// to the same stand-in.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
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

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const Json sample = {{"type", 1},  {"accuracy", 3}, {"eventTime", 123456789},
                         {"x", 0.125}, {"y", -9.81},    {"z", 0.5}};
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

// The sender id every frame carries: its digest worked out anew, and the
// codec's copy, worked out once per device identifier.
void BM_Frame_SenderIdAlone(benchmark::State& state) {
    client();
    for (auto _ : state) {
        auto id = senderId();
        benchmark::DoNotOptimize(id);
    }
}

void BM_Frame_SenderIdKept(benchmark::State& state) {
    client();
    for (auto _ : state) {
        auto id = ZVInteractDataUtil::senderId();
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
    parseBench(state, FakeBox::frame(117, RESPONSE_COMMAND_NEW_MATCH, body, senderId()), RESPONSE_COMMAND_NEW_MATCH);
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
//
// The box stand-in is another process, so that neither client shares its
// thread or its scheduling with the box: it answers a key command (type 2)
// with the box's key answer (130, value 1) under the same tag, as a box does,
// and echoes anything else. Both clients below talk to it and get the same
// answer bytes.

struct Peer {
    pid_t pid = -1;
    int port = 0;
};
Peer gPeer;

std::string keyAnswerFor(std::string_view request) {
    uint32_t tag = 0;
    for (int i = 0; i < 4; ++i) tag = (tag << 8) | static_cast<unsigned char>(request[2 + i]);
    return FakeBox::frame(tag, RESPONSE_COMMAND_KEY, FakeBox::numberBody(1), "0123456789abcdef0123456789abcdef");
}

[[noreturn]] void runPeer(int fd, int reportFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sockaddr_in self{};
    socklen_t selfLen = sizeof self;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLen);
    int port = ntohs(self.sin_port);
    [[maybe_unused]] auto n = ::write(reportFd, &port, sizeof port);
    ::close(reportFd);
    char buf[65536];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t got = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::_Exit(1);
        }
        std::string_view d(buf, static_cast<size_t>(got));
        if (d == "quit") std::_Exit(0);
        std::string answer = d.size() > zvbox::kTypeOffset && static_cast<uint8_t>(d[zvbox::kTypeOffset]) == 2
                                 ? keyAnswerFor(d)
                                 : std::string(d);
        ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
}

// Forked before anything starts a thread.
bool startPeer() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(report[0]);
        runPeer(fd, report[1]);
    }
    ::close(fd);
    ::close(report[1]);
    int port = 0;
    bool ok = ::read(report[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port) && port > 0;
    ::close(report[0]);
    gPeer = {pid, port};
    return ok;
}

void stopPeer() {
    if (gPeer.pid <= 0) return;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(gPeer.port));
    ::sendto(fd, "quit", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
    ::waitpid(gPeer.pid, nullptr, 0);
    gPeer = {};
}

// The floor: a blocking socket, one sendto and one recvfrom per round trip.
struct RawClient {
    int fd = -1;
    sockaddr_in to{};
    RawClient() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        timeval limit{static_cast<time_t>(kAnswerTimeout), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(gPeer.port));
    }
    ~RawClient() {
        if (fd >= 0) ::close(fd);
    }
    bool roundTrip(const std::string& packet) {
        if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
            return false;
        char buf[2048];
        return ::recvfrom(fd, buf, sizeof buf, 0, nullptr, nullptr) > 0;
    }
};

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

// The phone's link to the stand-in.
struct Link {
    std::unique_ptr<ZVUdpUtil> udp;
    std::shared_ptr<WatchingDataUtil> watcher;

    Link() {
        client();
        core::settings::set(ZVUdpUtil::kBoxPortSetting, gPeer.port);
        core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, "127.0.0.1");
        core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
        udp = std::make_unique<ZVUdpUtil>();
        watcher = std::make_shared<WatchingDataUtil>();
        udp->setDataUtil(watcher);
    }
    // pressKey:hostIp: until its 130 answer has been parsed on the main run loop.
    bool roundTrip() {
        const long long want = watcher->keyAnswers + 1;
        udp->pressKey(65, "127.0.0.1");
        return core::RunLoop::main().runUntil([&] { return watcher->keyAnswers >= want; }, kAnswerTimeout);
    }
};

// The same datagram over a bare run-loop socket: the loop's own share.
struct LoopClient {
    net::UdpSocket socket;
    long long answers = 0;
    LoopClient() {
        client();
        socket.bind("0.0.0.0", 0);
        socket.setReceiveHandler([this](const std::string&, const std::string&, int) { ++answers; });
    }
    bool roundTrip(const std::string& packet) {
        const long long want = answers + 1;
        if (!socket.sendTo("127.0.0.1", gPeer.port, packet)) return false;
        return core::RunLoop::main().runUntil([&] { return answers >= want; }, kAnswerTimeout);
    }
};

std::string keyPacket() { return *dataUtil().assembPressKeyCommand(65, REQUEST_COMMAND_KEY, 108); }

template <class Client, class... Packet>
void roundTrips(benchmark::State& state, Client& c, const Packet&... packet) {
    for (auto _ : state)
        if (!c.roundTrip(packet...)) return state.SkipWithError("no answer within the time-out");
}

void BM_KeyRoundTrip_RawBlocking(benchmark::State& state) {
    if (gPeer.pid <= 0) return state.SkipWithError("no box stand-in");
    RawClient raw;
    roundTrips(state, raw, keyPacket());
}

void BM_KeyRoundTrip_RunLoopSocket(benchmark::State& state) {
    if (gPeer.pid <= 0) return state.SkipWithError("no box stand-in");
    LoopClient loop;
    roundTrips(state, loop, keyPacket());
}

void BM_KeyRoundTrip_Link(benchmark::State& state) {
    if (gPeer.pid <= 0) return state.SkipWithError("no box stand-in");
    Link l;
    roundTrips(state, l);
    state.counters["reply_timer_left"] = l.udp->isReplyTimerRunning(108) ? 1 : 0;
}

// The link and the raw client in turns, one round trip each per iteration,
// so a load that comes and goes falls on both alike; the counters give each
// side's mean and their ratio.
void BM_KeyRoundTrip_LinkOverRaw(benchmark::State& state) {
    if (gPeer.pid <= 0) return state.SkipWithError("no box stand-in");
    RawClient raw;
    Link l;
    const std::string packet = keyPacket();
    using clock = std::chrono::steady_clock;
    clock::duration rawTime{}, linkTime{};
    for (auto _ : state) {
        auto t0 = clock::now();
        if (!raw.roundTrip(packet)) return state.SkipWithError("no raw answer within the time-out");
        auto t1 = clock::now();
        if (!l.roundTrip()) return state.SkipWithError("no key answer within the time-out");
        auto t2 = clock::now();
        rawTime += t1 - t0;
        linkTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const double rawUs = std::chrono::duration<double, std::micro>(rawTime).count() / n;
    const double linkUs = std::chrono::duration<double, std::micro>(linkTime).count() / n;
    state.counters["raw_us"] = rawUs;
    state.counters["link_us"] = linkUs;
    state.counters["ratio"] = linkUs / rawUs;
}

}  // namespace

BENCHMARK(BM_Frame_KeyCommand);
BENCHMARK(BM_Frame_RawBody)->Arg(4)->Arg(256)->Arg(1400);
BENCHMARK(BM_Frame_SensorJson);
BENCHMARK(BM_Frame_MessageGB18030);
BENCHMARK(BM_Frame_SenderIdAlone);
BENCHMARK(BM_Frame_SenderIdKept);
BENCHMARK(BM_Copy_Memcpy)->Arg(48)->Arg(300)->Arg(1444);
BENCHMARK(BM_Copy_NewString)->Arg(48)->Arg(300)->Arg(1444);
BENCHMARK(BM_Parse_KeyAnswer130);
BENCHMARK(BM_Parse_PushAnswer134);
BENCHMARK(BM_Parse_MatchAnswer129);
BENCHMARK(BM_Parse_NewMatchSingleQuotes138);
BENCHMARK(BM_Parse_BadSum);
BENCHMARK(BM_Parse_ResolveBody)->Arg(4)->Arg(256)->Arg(1400);
// Fixed counts so every run sends the same number of datagrams and ends by itself.
BENCHMARK(BM_KeyRoundTrip_RawBlocking)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);
BENCHMARK(BM_KeyRoundTrip_RunLoopSocket)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);
// The link keeps each request's answer window for 5 s, so the run length is
// shown too: a short run against one that keeps thousands of windows open.
BENCHMARK(BM_KeyRoundTrip_Link)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_KeyRoundTrip_Link)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);
BENCHMARK(BM_KeyRoundTrip_LinkOverRaw)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20000);

int main(int argc, char** argv) {
    // The box stand-in first, while this process has one thread.
    if (!startPeer()) std::fprintf(stderr, "the box stand-in could not start\n");
    // The link writes a console line per datagram; no line is wanted here.
    core::log::silence();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopPeer();
    std::string home = gClient ? gClient->home : std::string();
    if (!home.empty()) core::files::removeFile(home);
    std::fflush(nullptr);
    // Process-wide singletons may still hold queued work; nothing is left to flush.
    std::_Exit(0);
}
