// What an XMPP server sends, byte for byte, through the real stream: the
// wire's checks, the XMPP library's parser and our conversion, as a hostile
// server on loopback would send it. Byte 0 picks when the input is sent:
// even, once the client is logged in (stanzas); odd, in place of the
// server's first words (the stream header and features, the TLS and login
// negotiation). The server closes the connection after the input, so every
// session ends; a session that does not end, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/XmppHostileServer.h"
#include "platform/net/XmppStream.h"

namespace {

net::testsupport::XmppHostileServer& server() {
    static auto* s = [] {
        core::RunLoop::main().resetWithVirtualClock();
        core::log::setSink([](std::string_view) {});
        auto* created = new net::testsupport::XmppHostileServer({});
        created->setCloseAfterScript(true);
        return created;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto& s = server();
    const bool fromStart = data[0] % 2 == 1;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    s.setScript([input](const net::testsupport::XmppHostileServer::Send& send) { send(input); }, fromStart);

    bool ended = false;
    size_t stanzas = 0;
    net::XmppStream::Handlers h;
    std::unique_ptr<net::XmppStream> stream;
    h.online = [&](const std::string&) { stream->send(net::XmppElement("presence")); };
    h.ended = [&](net::XmppEnd, bool) { ended = true; };
    h.presence = [&](const net::XmppElement& e) { stanzas += e.toXml().size() > 0; };
    h.message = [&](const net::XmppElement& e) { stanzas += e.toXml().size() > 0; };
    h.otherIq = [&](const net::XmppElement& e) { stanzas += e.toXml().size() > 0; };
    h.iq = [&](const net::XmppElement& e) {
        stanzas += e.toXml().size() > 0;
        return net::XmppIqAnswer::Handled;
    };
    stream = std::make_unique<net::XmppStream>(std::move(h));
    net::XmppStreamOptions o;
    o.jid = "alice@example.test/3_f";
    o.password = "pw";
    o.host = "127.0.0.1";
    o.port = s.port();
    o.allowPlainConnection = true;
    o.iqNamespaces = {"urn:test"};
    if (!stream->connect(o)) std::abort();
    if (!core::RunLoop::main().runUntil([&] { return ended; }, 20)) {
        std::fprintf(stderr, "the session never ended\n");
        std::abort();
    }
    stream.reset();
    core::RunLoop::main().runUntilIdle();
    return 0;
}
