/*
 * A second XMPP client for tests, driven by the main run loop. The stream's handlers append
 * incoming stanzas to received_, login() and waitFor() run the loop until their condition holds or
 * time runs out, and iq(), packet() and readPacket() build and take apart the box protocol's
 * messages.
 */
#include "testing/XmppTestPeer.h"

#include "boxlink/ZVInteractDataUtil.h"
#include "foundation/ZVBase64.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/RunLoop.h"
#include "testing/ProsodyServer.h"

namespace zvtest {
namespace {
constexpr const char* kNs = "com.corvane.ott.multiscreens.switching";
}

XmppTestPeer::XmppTestPeer(std::string account, std::string password, std::string resource, int port,
                           std::string caFile)
    : account_(std::move(account)),
      password_(std::move(password)),
      resource_(std::move(resource)),
      caFile_(std::move(caFile)),
      port_(port) {
    net::XmppStream::Handlers h;
    h.ended = [this](net::XmppEnd, bool) { failed_ = true; };
    // The stanza is stored before the responder runs, so it is already in received_ when the
    // responder sends its answer.
    h.iq = [this](const net::XmppElement& iq) {
        received_.push_back(iq);
        if (responder_) responder_(*this, iq);
        return net::XmppIqAnswer::Handled;
    };
    h.otherIq = [this](const net::XmppElement& iq) { received_.push_back(iq); };
    h.presence = [this](const net::XmppElement& p) { received_.push_back(p); };
    h.message = [this](const net::XmppElement& m) { received_.push_back(m); };
    stream_ = std::make_unique<net::XmppStream>(std::move(h));
}

XmppTestPeer::~XmppTestPeer() = default;

bool XmppTestPeer::login(double timeoutSeconds) {
    net::XmppStreamOptions o;
    o.jid = account_ + "@" + ProsodyServer::kDomain + "/" + resource_;
    o.password = password_;
    o.host = "127.0.0.1";
    o.port = port_;
    o.caFile = caFile_;
    // Without an authority file there is nothing to verify a server against, so a plain connection
    // is allowed only then.
    o.allowPlainConnection = caFile_.empty();
    o.reconnect = false;
    o.iqNamespaces = {kNs};
    // Cleared before connecting, so that the end of an earlier session does not cut this wait
    // short.
    failed_ = false;
    if (!stream_->connect(o)) return false;
    core::RunLoop::main().runUntil([&] { return stream_->isOnline() || failed_; }, timeoutSeconds);
    if (!stream_->isOnline()) return false;
    // A server treats a resource as available only after its initial presence.
    net::XmppElement presence("presence");
    stream_->send(presence);
    return true;
}

void XmppTestPeer::logout() { stream_->disconnect(); }
bool XmppTestPeer::online() const { return stream_->isOnline(); }
std::string XmppTestPeer::jid() const { return stream_->boundJid(); }
bool XmppTestPeer::send(const net::XmppElement& stanza) { return stream_->send(stanza); }
bool XmppTestPeer::sendRaw(const std::string& text) { return stream_->sendRaw(text); }

// Starts at the oldest stanza, so one that arrived before the call also matches, and nothing is
// consumed: a second call can find it again.
bool XmppTestPeer::waitFor(const std::function<bool(const net::XmppElement&)>& pred, double timeoutSeconds) {
    size_t seen = 0;
    bool found = false;
    core::RunLoop::main().runUntil(
        [&] {
            // The index survives growth of received_ between polls, and each stanza is tested at
            // most once.
            for (; seen < received_.size() && !found; ++seen) found = pred(received_[seen]);
            return found;
        },
        timeoutSeconds);
    return found;
}

std::string XmppTestPeer::packetBytes(uint8_t type, const std::string& body) {
    return ZVInteractDataUtil::frame(body, type, {'-', '1', '2', '3'});
}

std::string XmppTestPeer::packet(uint8_t type, const core::Json& body) {
    return ZVBase64::encodeBase64Data(packetBytes(type, core::json::dump(body, 2)));
}

net::XmppElement XmppTestPeer::iq(const std::string& type, const std::string& to, const std::string& id,
                                  const std::vector<std::string>& packets) {
    net::XmppElement iq("iq");
    iq.set("type", type);
    iq.set("to", to);
    iq.set("id", id);
    net::XmppElement query("query");
    query.set("xmlns", kNs);
    for (const auto& p : packets) query.add(net::XmppElement("base64Value").setText(p));
    iq.add(std::move(query));
    return iq;
}

// Reads the type at offset 38 and the JSON from offset 43 up to, but not including, the last byte.
// A 50-byte packet thus has a 6-byte body, and 44 bytes is the least that can be cut this way.
// type is set before the JSON is parsed, so it may change even when the result is false; body
// changes only on success.
bool XmppTestPeer::readPacket(const net::XmppElement& iq, uint8_t& type, core::Json& body) {
    const net::XmppElement* query = iq.child("query", kNs);
    const net::XmppElement* value = query ? query->child("base64Value") : nullptr;
    if (!value) return false;
    auto data = ZVBase64::decodeBase64StringToData(value->text());
    if (!data || data->size() < 44) return false;
    type = static_cast<uint8_t>((*data)[38]);
    auto j = core::json::parse(data->substr(43, data->size() - 44));
    if (!j) return false;
    body = *j;
    return true;
}

}  // namespace zvtest
