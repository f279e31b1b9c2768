#pragma once
// The other device in XMPP tests: logs in on the test server with a chosen
// account and resource over our stream layer, records every stanza it
// receives, answers switch-screen requests by script and can send stanza
// text no builder makes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/net/XmppElement.h"
#include "platform/net/XmppStream.h"

namespace zvtest {

class XmppTestPeer {
public:
    using Responder = std::function<void(XmppTestPeer& peer, const net::XmppElement& iq)>;

    XmppTestPeer(std::string account, std::string password, std::string resource, int port, std::string caFile = {});
    ~XmppTestPeer();

    // Waits (real time, bounded) until online or failed.
    bool login(double timeoutSeconds = 10);
    void logout();
    bool online() const;
    std::string jid() const;
    net::XmppStream& stream() { return *stream_; }

    void setResponder(Responder responder) { responder_ = std::move(responder); }
    bool send(const net::XmppElement& stanza);
    bool sendRaw(const std::string& text);

    const std::vector<net::XmppElement>& received() const { return received_; }
    // Waits (real time, bounded) for a received stanza that satisfies pred.
    bool waitFor(const std::function<bool(const net::XmppElement&)>& pred, double timeoutSeconds = 10);

    // The Base64 of one framed packet with a pretty-printed JSON body.
    static std::string packet(uint8_t type, const core::Json& body);
    static std::string packetBytes(uint8_t type, const std::string& body);
    // An IQ of the switch-screen namespace carrying the given packets.
    static net::XmppElement iq(const std::string& type, const std::string& to, const std::string& id,
                               const std::vector<std::string>& base64Packets);
    // The first packet of a received switch-screen IQ: type and JSON body.
    static bool readPacket(const net::XmppElement& iq, uint8_t& type, core::Json& body);

private:
    std::string account_, password_, resource_, caFile_;
    int port_;
    std::unique_ptr<net::XmppStream> stream_;
    Responder responder_;
    std::vector<net::XmppElement> received_;
    bool failed_ = false;
};

}  // namespace zvtest
