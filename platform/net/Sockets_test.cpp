/*
 * Exercises the UDP and TCP sockets over the loopback interface, with both ends in one process.
 * The fixture resets the main run loop around each test, and sockets bind to port 0 so that the
 * kernel picks a free port, which the peer then reads back. A send or connect only starts work:
 * handlers run as the loop turns, so what they saw is left in locals of the test and checked after
 * runUntil.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/RunLoop.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/UdpSocket.h"

namespace net {
namespace {

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override { core::RunLoop::main().resetWithVirtualClock(); }
    void TearDown() override { core::RunLoop::main().resetWithVirtualClock(); }
    // The limit of 10.0 makes a lost datagram or event fail the caller's assertion instead of
    // hanging the test.
    bool runUntil(const std::function<bool()>& pred) { return core::RunLoop::main().runUntil(pred, 10.0); }
};

struct Datagram {
    std::string data, host;
    int port = 0;
};

TEST_F(SocketTest, UdpDatagramsCarryTheSenderAndCanBeAnswered) {
    UdpSocket box, phone;
    ASSERT_TRUE(box.bind("127.0.0.1", 0));
    ASSERT_TRUE(phone.bind("127.0.0.1", 0));
    ASSERT_GT(box.localPort(), 0);
    std::vector<Datagram> atBox, atPhone;
    // Answering from inside the receive handler uses the sender address it was given, so a reply
    // arriving at the phone also proves that host and port were right.
    box.setReceiveHandler([&](const std::string& d, const std::string& h, int p) {
        atBox.push_back({d, h, p});
        box.sendTo(h, p, "pong:" + d);
    });
    phone.setReceiveHandler([&](const std::string& d, const std::string& h, int p) { atPhone.push_back({d, h, p}); });

    // The length is given because the literal starts with a NUL; without it the string would be
    // empty.
    std::string binary("\x00\xff\x01", 3);
    ASSERT_TRUE(phone.sendTo("127.0.0.1", box.localPort(), "ping"));
    ASSERT_TRUE(phone.sendTo("127.0.0.1", box.localPort(), binary));
    ASSERT_TRUE(runUntil([&] { return atPhone.size() == 2; }));
    ASSERT_EQ(atBox.size(), 2u);
    EXPECT_EQ(atBox[0].data, "ping");
    EXPECT_EQ(atBox[1].data, binary);
    EXPECT_EQ(atBox[0].host, "127.0.0.1");
    EXPECT_EQ(atBox[0].port, phone.localPort());
    EXPECT_EQ(atPhone[0].data, "pong:ping");
    EXPECT_EQ(atPhone[0].port, box.localPort());
}

TEST_F(SocketTest, UnboundSenderStillHearsTheReply) {
    UdpSocket box;
    ASSERT_TRUE(box.bind("", 0));
    box.setReceiveHandler([&](const std::string& d, const std::string& h, int p) { box.sendTo(h, p, d + "!"); });
    UdpSocket phone;
    EXPECT_TRUE(phone.enableBroadcast(true));
    std::string reply;
    // enableBroadcast has already opened the descriptor, so watching starts here, before the phone
    // has a port; the first send below makes the kernel assign one.
    phone.setReceiveHandler([&](const std::string& d, const std::string&, int) { reply = d; });
    ASSERT_TRUE(phone.sendTo("127.0.0.1", box.localPort(), "hi"));
    ASSERT_TRUE(runUntil([&] { return !reply.empty(); }));
    EXPECT_EQ(reply, "hi!");
}

TEST_F(SocketTest, UdpHandlerMayDestroyItsSocket) {
    auto box = std::make_unique<UdpSocket>();
    ASSERT_TRUE(box->bind("127.0.0.1", 0));
    int calls = 0;
    // The function running here is owned by the state that reset() gives up. It stays valid
    // because the receive loop holds its own references to handler and state for the round.
    box->setReceiveHandler([&](const std::string&, const std::string&, int) {
        ++calls;
        box.reset();
    });
    UdpSocket phone;
    // All three are queued before the loop runs, so two are still unread when the handler destroys
    // the box.
    for (int i = 0; i < 3; ++i) phone.sendTo("127.0.0.1", box->localPort(), "x");
    ASSERT_TRUE(runUntil([&] { return box == nullptr; }));
    // Gives a leftover event the chance to call the handler again; the count must stay at 1.
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
}

TEST_F(SocketTest, UdpRejectsWhatItCannotReach) {
    UdpSocket s;
    EXPECT_FALSE(s.bind("256.1.1.1", 0));
    EXPECT_FALSE(s.sendTo("", 9, "x"));
    EXPECT_FALSE(s.sendTo("127.0.0.1", 70000, "x"));
}

TEST_F(SocketTest, UdpEndpointIsDottedIPv4OnlyAndSendsLikeAHost) {
    struct Case {
        const char* host;
        int port;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 6666, true},  {"255.255.255.255", 6666, true},
        {"0.0.0.0", 0, true},       {"localhost", 6666, false},  // no name look-up
        {"123456", 6666, false},                                 // a bare number is no address here
        {"10.1", 6666, false},                                   // nor the short forms
        {"256.1.1.1", 6666, false}, {"::1", 6666, false},
        {"", 6666, false},          {"127.0.0.1", 65536, false},
        {"127.0.0.1", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        auto e = UdpEndpoint::ipv4(c.host, c.port);
        EXPECT_EQ(e.has_value(), c.ok);
        if (e) {
            EXPECT_EQ(e->host(), c.host);
            EXPECT_EQ(e->port(), c.port);
        }
    }

    UdpSocket box;
    ASSERT_TRUE(box.bind("127.0.0.1", 0));
    std::vector<Datagram> atBox;
    box.setReceiveHandler([&](const std::string& d, const std::string& h, int p) { atBox.push_back({d, h, p}); });
    UdpSocket phone;  // unbound: the first send gives it a port and its watcher
    std::string reply;
    phone.setReceiveHandler([&](const std::string& d, const std::string&, int) { reply = d; });
    auto to = UdpEndpoint::ipv4("127.0.0.1", box.localPort());
    ASSERT_TRUE(to);
    ASSERT_TRUE(phone.sendTo(*to, "one"));
    ASSERT_TRUE(phone.sendTo(*to, "two"));
    ASSERT_TRUE(runUntil([&] { return atBox.size() == 2; }));
    EXPECT_EQ(atBox[0].data, "one");
    EXPECT_EQ(atBox[1].data, "two");
    EXPECT_EQ(atBox[0].port, phone.localPort());
    ASSERT_TRUE(box.sendTo(atBox[0].host, atBox[0].port, "back"));
    ASSERT_TRUE(runUntil([&] { return !reply.empty(); }));
    EXPECT_EQ(reply, "back");

    UdpSocket v6;
    // Runs only where the IPv6 loopback can be bound; elsewhere the check is skipped.
    if (v6.bind("::1", 0)) {
        EXPECT_FALSE(v6.sendTo(*to, "x")) << "an IPv6 socket cannot reach an IPv4 endpoint";
    }
}

TEST_F(SocketTest, TcpEchoesLargePayloadsAndReportsOrderlyClose) {
    TcpListener listener;
    std::vector<std::shared_ptr<TcpSocket>> accepted;
    bool serverSawClose = false;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0, [&](std::shared_ptr<TcpSocket> conn) {
        // The handler is stored in the connection's own state. A strong capture would make the
        // socket own itself, and its destructor would never run to close the descriptor.
        std::weak_ptr<TcpSocket> weak = conn;
        conn->setDataHandler([weak](std::string_view d) {
            if (auto c = weak.lock()) c->write(d);
        });
        conn->setCloseHandler([&](const core::ErrorPtr& e) { serverSawClose = !e; });
        // Without this reference the socket would be destroyed after the handler returns, which
        // closes the connection.
        accepted.push_back(conn);
    }));
    ASSERT_GT(listener.port(), 0);

    // Large enough that the kernel takes it in several writes.
    std::string payload(3 << 20, '\0');
    // The second term breaks the 256-byte repeat of i * 31: bytes 0 and 1024 would both be 0, but
    // 1024 / 977 adds 1 to the latter. This helps the comparison notice lost or swapped blocks.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 + i / 977);

    auto client = TcpSocket::create();
    std::string echoed;
    bool connected = false;
    client->setDataHandler([&](std::string_view d) { echoed.append(d); });
    ASSERT_TRUE(client->connect("127.0.0.1", listener.port(), [&](const core::ErrorPtr& e) {
        connected = !e;
        // The socket already counts as connected here, so this sends at once and leaves the rest
        // queued for writable events.
        client->write(payload);
    }));
    ASSERT_TRUE(runUntil([&] { return echoed.size() == payload.size(); }));
    EXPECT_TRUE(connected);
    EXPECT_TRUE(echoed == payload);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0]->remoteHost(), "127.0.0.1");
    EXPECT_EQ(accepted[0]->remotePort(), client->localPort());

    client->close();
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(client->write("late"));
    ASSERT_TRUE(runUntil([&] { return serverSawClose; }));
    EXPECT_FALSE(accepted[0]->isConnected());
}

TEST_F(SocketTest, TcpCloseAfterWritingDeliversEverythingFirst) {
    TcpListener listener;
    std::shared_ptr<TcpSocket> conn;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0, [&](std::shared_ptr<TcpSocket> c) {
        // Kept beyond the handler so that the close comes from closeAfterWriting() and not from
        // the destructor.
        conn = c;
        conn->write("bye");
        conn->closeAfterWriting();
    }));
    auto client = TcpSocket::create();
    std::string got;
    bool closed = false;
    client->setDataHandler([&](std::string_view d) { got.append(d); });
    client->setCloseHandler([&](const core::ErrorPtr& e) { closed = !e; });
    ASSERT_TRUE(client->connect("127.0.0.1", listener.port(), [](const core::ErrorPtr&) {}));
    ASSERT_TRUE(runUntil([&] { return closed; }));
    EXPECT_EQ(got, "bye");
}

TEST_F(SocketTest, TcpRefusedConnectionReportsTheError) {
    // Bound but not listening: the kernel refuses the connection.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the kernel for a free one, which getsockname then reads back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    auto client = TcpSocket::create();
    core::ErrorPtr error;
    bool done = false;
    ASSERT_TRUE(client->connect("127.0.0.1", ntohs(addr.sin_port), [&](const core::ErrorPtr& e) {
        error = e;
        done = true;
    }));
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kPOSIXErrorDomain);
    EXPECT_EQ(error->code, ECONNREFUSED);
    EXPECT_FALSE(client->isConnected());
    ::close(fd);

    EXPECT_FALSE(client->connect("", 80, [](const core::ErrorPtr&) {}));
}

}  // namespace
}  // namespace net
