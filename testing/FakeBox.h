#pragma once
// A set-top box on a UDP port: it answers discovery (129 with its name),
// keys (130), pushes (134 with the scripted result) and what-do-you-play
// requests (135 with the scripted parameters), can stay silent or answer with
// corrupt frames, and can send its own requests to the phone. It frames its
// packets itself and records every datagram it receives.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Json.h"
#include "platform/net/UdpSocket.h"

namespace testing_peers {

class FakeBox {
public:
    struct Datagram {
        std::string bytes;
        std::string fromHost;
        int fromPort = 0;
        uint32_t tag() const;
        int type() const;
        std::string body() const;
    };
    enum class Corruption { None, Short, BadSum, LengthPastEnd, SingleQuotes };

    FakeBox();
    ~FakeBox();

    // Binds host:port (port 0: any free one) on the main run loop.
    bool start(const std::string& host = "127.0.0.1", int port = 6666);
    void stop();
    int port() const;

    // ---- behaviour ----
    std::string deviceName = "客厅的盒子";
    std::string boxId = "0123456789abcdef0123456789abcdef";
    int32_t matchResult = 1;
    int32_t keyResult = 1;
    int pushResult = 1;
    bool silent = false;
    // The next this many requests go unanswered, as datagrams lost on the air.
    int dropNext = 0;
    Corruption corruption = Corruption::None;
    // The "parameters" of a 135 answer by request tag; the default ones for
    // a tag not listed.
    std::map<uint32_t, core::Json> pullParameters;
    core::Json defaultPullParameters = core::Json{{"result", 0}, {"message", "1"}};

    // ---- records ----
    const std::vector<Datagram>& received() const { return received_; }
    void clear() { received_.clear(); }
    // Runs the main loop (real time) until `count` datagrams have arrived.
    bool waitForDatagrams(size_t count, double timeoutSeconds = 5.0);

    // ---- the box's own sends ----
    void sendRaw(std::string_view bytes, const std::string& host, int port);
    void sendPacket(uint32_t tag, uint8_t type, std::string_view body, const std::string& host, int port);

    // A frame as a box builds it.
    static std::string frame(uint32_t tag, uint8_t type, std::string_view body, std::string_view senderId);
    static std::string numberBody(int32_t value);
    static std::string corrupt(std::string packet, Corruption how);

private:
    void onDatagram(const std::string& data, const std::string& host, int port);
    void answer(const Datagram& request);

    std::unique_ptr<net::UdpSocket> socket_;
    std::vector<Datagram> received_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace testing_peers
