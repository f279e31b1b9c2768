// What a server can send an XMPP stream: the input bounds on their own, fed
// directly, and a whole stream against a hostile server on loopback that
// nests, floods and breaks the XML once the client is online; and the
// keepalive that finds a server gone silent.
#include <gtest/gtest.h>

#include <optional>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/XmppHostileServer.h"
#include "platform/net/XmppInputBounds.h"
#include "platform/net/XmppStream.h"

using net::XmppEnd;
using net::XmppInputBounds;
using net::XmppInputLimits;
using Verdict = net::XmppInputBounds::Verdict;
using net::testsupport::XmppHostileServer;

namespace {

const std::string kOpen =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";

std::string times(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

std::string nested(int levels, const std::string& inner = "") {
    std::string s = "<message>";
    for (int i = 1; i < levels; ++i) s += "<a>";
    s += inner;
    for (int i = 1; i < levels; ++i) s += "</a>";
    return s + "</message>";
}

// The verdict on `text` fed whole and fed one byte at a time: the two must
// agree, wherever the pieces fall.
Verdict judge(const std::string& text, XmppInputLimits limits = {}) {
    XmppInputBounds whole(limits);
    whole.feed(text.data(), text.size());
    XmppInputBounds bytes(limits);
    for (char c : text)
        if (!bytes.feed(&c, 1)) break;
    EXPECT_EQ(whole.verdict(), bytes.verdict()) << whole.reason() << " / " << bytes.reason();
    return whole.verdict();
}

TEST(XmppInputBounds, DepthBytesAndWellFormedness) {
    XmppInputLimits small;
    small.maxDepth = 8;
    small.maxStanzaBytes = 200;
    small.maxElements = 20;
    const std::string sasl = "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>";
    struct Row {
        const char* name;
        std::string text;
        Verdict verdict;
    } rows[] = {
        {"stanzas within the bounds", kOpen + nested(8) + "<presence/>" + nested(8), Verdict::Ok},
        {"one level too deep", kOpen + nested(9), Verdict::TooDeep},
        {"open tags never closed", kOpen + "<message>" + times("<a>", 1000), Verdict::TooDeep},
        {"a stanza at the byte bound", kOpen + "<m>" + std::string(200 - 7, 'x') + "</m>", Verdict::Ok},
        {"one byte more", kOpen + "<m>" + std::string(200 - 6, 'x') + "</m>", Verdict::TooLarge},
        {"a stanza still arriving", kOpen + "<m>" + std::string(300, 'x'), Verdict::TooLarge},
        {"an endless attribute", kOpen + "<m a='" + std::string(300, 'x'), Verdict::TooLarge},
        {"many small children (count and bytes)", kOpen + "<m>" + times("<b/>", 60) + "</m>", Verdict::TooLarge},
        {"more elements than allowed", kOpen + "<m>" + times("<b/>", 20) + "</m>", Verdict::TooLarge},
        {"as many elements as allowed", kOpen + "<m>" + times("<b/>", 19) + "</m>", Verdict::Ok},
        {"text between stanzas", kOpen + std::string(300, ' '), Verdict::TooLarge},
        {"keepalive spaces between stanzas", kOpen + std::string(150, ' ') + "<m/>" + std::string(150, ' '),
         Verdict::Ok},
        {"a wrong end tag", kOpen + "<m><b></c></m>", Verdict::Malformed},
        {"an undeclared prefix", kOpen + "<x:m/>", Verdict::Malformed},
        {"a document type", "<?xml version='1.0'?><!DOCTYPE s [<!ENTITY e 'x'>]>" + kOpen, Verdict::Malformed},
        {"bytes after the stream", kOpen + "</stream:stream><m/>", Verdict::Malformed},
        // After a successful login the server opens a new stream.
        {"a stream restart after login", kOpen + sasl + kOpen + nested(8), Verdict::Ok},
        {"no restart without it", kOpen + "<other/>" + kOpen, Verdict::Malformed},
        {"the new stream is bounded too", kOpen + sasl + kOpen + nested(9), Verdict::TooDeep},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(judge(r.text, small), r.verdict);
    }
}

TEST(XmppInputBounds, RefusalIsFinalAndARestartBeginsAfresh) {
    XmppInputBounds b(XmppInputLimits{4, 1000, 100});
    const std::string deep = kOpen + nested(5);
    EXPECT_FALSE(b.feed(deep.data(), deep.size()));
    EXPECT_NE(b.reason().find("deeper than 4"), std::string::npos) << b.reason();
    const std::string fine = "<m/>";
    EXPECT_FALSE(b.feed(fine.data(), fine.size()));

    // The negotiation's view: each stanza's name and its children's.
    XmppInputBounds n;
    std::vector<XmppInputBounds::Stanza> seen;
    n.setObserver([&](const XmppInputBounds::Stanza& s) { seen.push_back(s); });
    const std::string features =
        kOpen +
        "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
        "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></stream:features>";
    ASSERT_TRUE(n.feed(features.data(), features.size()));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "http://etherx.jabber.org/streams features");
    EXPECT_EQ(seen[0].children, (std::vector<std::string>{"urn:ietf:params:xml:ns:xmpp-tls starttls",
                                                          "urn:ietf:params:xml:ns:xmpp-sasl mechanisms"}));
    n.restart();
    ASSERT_TRUE(n.feed(kOpen.data(), kOpen.size()));
}

// ---- a whole stream against a hostile server --------------------------------------

class HostileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        core::log::setSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override {
        stream.reset();
        core::log::resetSink();
        core::RunLoop::main().resetWithVirtualClock();
    }
    void connect(int port, bool allowPlain = true) {
        net::XmppStream::Handlers h;
        h.online = [this](const std::string&) { stream->send(net::XmppElement("presence")); };
        h.ended = [this](XmppEnd e, bool retry) {
            end = e;
            willReconnect = retry;
        };
        h.message = [this](const net::XmppElement& m) { messages.push_back(m); };
        stream = std::make_unique<net::XmppStream>(std::move(h));
        net::XmppStreamOptions o;
        o.jid = "alice@example.test/3_h";
        o.password = "pw";
        o.host = "127.0.0.1";
        o.port = port;
        o.allowPlainConnection = allowPlain;
        ASSERT_TRUE(stream->connect(o));
    }
    bool waitOnline() {
        return core::RunLoop::main().runUntil([&] { return stream->isOnline() || end.has_value(); }, 20) &&
               stream->isOnline();
    }
    std::unique_ptr<net::XmppStream> stream;
    std::optional<XmppEnd> end;
    bool willReconnect = false;
    std::vector<net::XmppElement> messages;
    std::vector<std::string> logLines;
};

// Sends `head`, then `piece` `count` times, then `tail`, while the client
// takes them.
XmppHostileServer::Script repeat(std::string head, std::string piece, size_t count, std::string tail = "") {
    return [=](const XmppHostileServer::Send& send) {
        if (!send(head)) return;
        if (piece.empty() || count == 0) {
            send(tail);
            return;
        }
        // Pieces of about 64 KiB, as a server writes them.
        std::string block;
        size_t perBlock = std::max<size_t>(1, 65536 / piece.size());
        for (size_t i = 0; i < perBlock; ++i) block += piece;
        for (size_t sent = 0; sent < count; sent += perBlock) {
            size_t n = std::min(perBlock, count - sent);
            if (!send(std::string_view(block).substr(0, n * piece.size()))) return;
        }
        send(tail);
    };
}

// Each stanza below killed the process, cost gigabytes or was taken for
// good XML while the session stayed online; each now ends the session as a
// stream error, and the client hangs up long before the server is done.
TEST_F(HostileServerTest, StanzasPastTheBoundsEndTheSession) {
    struct Row {
        const char* name;
        XmppHostileServer::Script script;
        size_t scriptBytes;
        const char* logged;
    } rows[] = {
        {"a message 100,000 levels deep", repeat("<message>", "<a>", 100000, "</message>"), 9 + 300000 + 10,
         "deeper than 64"},
        {"5,000,000 open tags never closed", repeat("<message>", "<a>", 5000000), 9 + 15000000, "deeper than 64"},
        {"5,000,000 empty children", repeat("<message>", "<a/>", 5000000), 9 + 20000000, "more than 4096 elements"},
        {"a 200 MB text body", repeat("<message><body>", "x", 200000000), 15 + 200000000, "more than 1048576 bytes"},
        {"malformed XML", repeat("<message><body>x</bdy></message>", "", 0), 32, "not well-formed"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        end.reset();
        logLines.clear();
        XmppHostileServer server(r.script);
        connect(server.port());
        ASSERT_TRUE(waitOnline());
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return end.has_value(); }, 60));
        EXPECT_EQ(*end, XmppEnd::StreamError);
        EXPECT_FALSE(willReconnect);
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(stream->isOnline());
        size_t logged = 0;
        for (const auto& l : logLines) logged += l.find(r.logged) != std::string::npos;
        EXPECT_EQ(logged, 1u) << ::testing::PrintToString(logLines);
        stream.reset();
        if (r.scriptBytes > 16u << 20) {
            // The client stopped reading at the bound and hung up: what the
            // server got out is the bound plus what the sockets hold. (The
            // server's thread hears of the hang-up at its next write.)
            EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return server.scriptCutOff(); }));
            EXPECT_LT(server.scriptBytesSent(), 16u << 20);
        }
    }
}

// Before the login the wire reads the server's first stream itself: what it
// refuses there ends the attempt without the XMPP library, and a server that
// drops the connection in the middle of TLS costs the process nothing.
TEST_F(HostileServerTest, TheNegotiationRefusesWhatItCannotUse) {
    const std::string open =
        "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
        "xmlns:stream='http://etherx.jabber.org/streams' from='example.test' version='1.0'>";
    const std::string tls = "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
    struct Row {
        const char* name;
        std::string first;  // the server's first words
        bool allowPlain;
        XmppEnd end;
        const char* logged;
    } rows[] = {
        {"no TLS offered", open + "<stream:features/>", false, XmppEnd::StreamError, "offers no TLS"},
        {"TLS refused",
         open + "<stream:features>" + tls + "</stream:features><failure xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>",
         false, XmppEnd::StreamError, "refused to start TLS"},
        {"a stream error instead",
         open + "<stream:error><host-unknown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>", true,
         XmppEnd::StreamError, "ended the stream"},
        {"features nested too deep", open + "<stream:features>" + times("<a>", 100000), true, XmppEnd::StreamError,
         "deeper than 64"},
        {"a document type", "<?xml version='1.0'?><!DOCTYPE s [<!ENTITY e 'x'>]>" + open, true, XmppEnd::StreamError,
         "document type"},
        {"gone after the TLS go-ahead",
         open + "<stream:features>" + tls + "</stream:features><proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>",
         false, XmppEnd::StreamError, "TLS handshake failed"},
    };
    XmppHostileServer server({});
    server.setCloseAfterScript(true);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        end.reset();
        logLines.clear();
        const std::string first = r.first;
        server.setScript([first](const XmppHostileServer::Send& send) { send(first); }, true);
        connect(server.port(), r.allowPlain);
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return end.has_value(); }, 20));
        EXPECT_EQ(*end, r.end);
        EXPECT_FALSE(willReconnect);
        size_t logged = 0;
        for (const auto& l : logLines) logged += l.find(r.logged) != std::string::npos;
        EXPECT_EQ(logged, 1u) << ::testing::PrintToString(logLines);
        stream.reset();
    }
}

// Just inside the bounds everything arrives, and the stream goes on.
TEST_F(HostileServerTest, StanzasWithinTheBoundsArrive) {
    std::string deep = "<message from='bob@example.test/3_b'>";
    for (int i = 1; i < 64; ++i) deep += "<a>";
    for (int i = 1; i < 64; ++i) deep += "</a>";
    deep += "</message>";
    const std::string big =
        "<message from='bob@example.test/3_b'><body>" + std::string(200000, 'y') + "</body></message>";
    XmppHostileServer server([&](const XmppHostileServer::Send& send) { send(deep + big); });
    connect(server.port());
    ASSERT_TRUE(waitOnline());
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return messages.size() == 2 || end.has_value(); }, 20));
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_TRUE(messages[1].child("body"));
    EXPECT_EQ(messages[1].child("body")->text().size(), 200000u);
    EXPECT_TRUE(stream->isOnline());
}

// A ping every 60 s; a server that answers keeps the session, one that goes
// silent loses it 20 s later, and the reconnect back-off takes over.
TEST_F(HostileServerTest, KeepaliveFindsASilentServer) {
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answering server" : "silent server");
        end.reset();
        XmppHostileServer server([](const XmppHostileServer::Send&) {}, answers);
        connect(server.port());
        ASSERT_TRUE(waitOnline());
        core::RunLoop::main().runFor(59);
        EXPECT_EQ(server.pingsAnswered(), 0);
        core::RunLoop::main().runFor(1);
        if (answers) {
            // The server follows each answer with a message, so that the
            // answer has reached the main loop once the message has.
            ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return messages.size() == 1; }));
            core::RunLoop::main().runFor(60);
            ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return messages.size() == 2; }));
            core::RunLoop::main().runFor(30);
            EXPECT_EQ(server.pingsAnswered(), 2);
            EXPECT_TRUE(stream->isOnline());
            EXPECT_FALSE(end);
        } else {
            core::RunLoop::main().runFor(19.9);
            EXPECT_TRUE(stream->isOnline());
            core::RunLoop::main().runFor(0.2);
            ASSERT_TRUE(end);
            EXPECT_EQ(*end, XmppEnd::ConnectionLost);
            EXPECT_TRUE(willReconnect);
            EXPECT_EQ(stream->plannedRetryDelay(), 2);
        }
        stream.reset();
    }
}

}  // namespace
