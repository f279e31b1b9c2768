/*
 * Plays a device that speaks a small binary protocol over UDP. An arriving datagram goes through
 * onDatagram(), which records it and may hold back the reply, then answer(), which picks a body by
 * request type, and frame() and corrupt(), which build and optionally damage the packet before
 * sendRaw() returns it to the sender. Replies depend on public settings such as the result codes,
 * which are read when a request is answered, so a change affects later requests only.
 */
#include "testing/FakeBox.h"

#include <algorithm>

#include "platform/core/RunLoop.h"

namespace testing_peers {

namespace {

// Reads a big-endian number, or 0 when fewer than four bytes remain at that offset. The cast to
// unsigned char matters: a signed 0xFF would widen to 0xFFFFFFFF and spoil the higher bytes.
uint32_t be32(std::string_view s, size_t at) {
    if (s.size() < at + 4) return 0;
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

void putBe32(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v >> 24);
    s[at + 1] = static_cast<char>(v >> 16);
    s[at + 2] = static_cast<char>(v >> 8);
    s[at + 3] = static_cast<char>(v);
}

char sumOf(std::string_view s) {
    unsigned sum = 0;
    for (char c : s) sum += static_cast<unsigned char>(c);
    return static_cast<char>(sum & 0xFF);
}

}  // namespace

uint32_t FakeBox::Datagram::tag() const { return be32(bytes, 2); }
// Returns -1 when the datagram is too short to hold a type byte, which answer() then ignores like
// an unknown type.
int FakeBox::Datagram::type() const { return bytes.size() > 38 ? static_cast<unsigned char>(bytes[38]) : -1; }
std::string FakeBox::Datagram::body() const {
    if (bytes.size() < 44) return {};
    // Held in 64 bits so that 43 + n cannot wrap, even for a claimed length of 0xFFFFFFFF. The
    // last byte is the checksum and never counts as body.
    uint64_t n = be32(bytes, 39);
    if (43 + n > bytes.size() - 1) return {};
    return bytes.substr(43, static_cast<size_t>(n));
}

FakeBox::FakeBox() = default;

FakeBox::~FakeBox() {
    *alive_ = false;
    stop();
}

bool FakeBox::start(const std::string& host, int port) {
    socket_ = std::make_unique<net::UdpSocket>();
    if (!socket_->bind(host, port)) return false;
    socket_->enableBroadcast(true);
    // A weak reference keeps the handler from owning the flag; onDatagram() runs only while lock()
    // still yields it.
    std::weak_ptr<bool> alive = alive_;
    socket_->setReceiveHandler([this, alive](const std::string& data, const std::string& from, int fromPort) {
        if (alive.lock()) onDatagram(data, from, fromPort);
    });
    return true;
}

void FakeBox::stop() {
    if (socket_) socket_->close();
    socket_.reset();
}

int FakeBox::port() const { return socket_ ? socket_->localPort() : 0; }

// The count is the total in received_, not the number of new arrivals, and includes datagrams left
// unanswered.
bool FakeBox::waitForDatagrams(size_t count, double timeoutSeconds) {
    return core::RunLoop::main().runUntil([&] { return received_.size() >= count; }, timeoutSeconds);
}

// Layout: two marker bytes, the tag at 2, a 32-byte sender id at 6, the type at 38, the body
// length at 39, the body at 43 and a checksum last. A 4-byte body thus makes 48 bytes, with the
// checksum at 47. A longer id is cut and a shorter one is padded with zeros.
std::string FakeBox::frame(uint32_t tag, uint8_t type, std::string_view body, std::string_view senderId) {
    std::string p(44 + body.size(), '\0');
    p[0] = '~';
    p[1] = '#';
    putBe32(p, 2, tag);
    std::copy_n(senderId.begin(), std::min<size_t>(senderId.size(), 32), p.begin() + 6);
    p[38] = static_cast<char>(type);
    putBe32(p, 39, static_cast<uint32_t>(body.size()));
    std::copy(body.begin(), body.end(), p.begin() + 43);
    // Must come last, since the sum covers every byte before it, modulo 256.
    p.back() = sumOf(std::string_view(p).substr(0, p.size() - 1));
    return p;
}

std::string FakeBox::numberBody(int32_t value) {
    std::string b(4, '\0');
    putBe32(b, 0, static_cast<uint32_t>(value));
    return b;
}

std::string FakeBox::corrupt(std::string p, Corruption how) {
    switch (how) {
    case Corruption::None: return p;
    // Forty bytes keep the type but cut into the length field.
    case Corruption::Short: return p.substr(0, std::min<size_t>(p.size(), 40));
    case Corruption::BadSum: p.back() = static_cast<char>(p.back() + 1); return p;
    case Corruption::LengthPastEnd:
        putBe32(p, 39, 0xFFFFFFFFu);
        // The sum is renewed so that the length is the only thing wrong with the packet.
        p.back() = sumOf(std::string_view(p).substr(0, p.size() - 1));
        return p;
    case Corruption::SingleQuotes:
        // The range stops before the checksum byte, which is then computed afresh over the changed
        // body.
        std::replace(p.begin() + 43, p.end() - 1, '"', '\'');
        p.back() = sumOf(std::string_view(p).substr(0, p.size() - 1));
        return p;
    }
    return p;
}

void FakeBox::sendRaw(std::string_view bytes, const std::string& host, int port) {
    if (socket_) socket_->sendTo(host, port, bytes);
}

void FakeBox::sendPacket(uint32_t tag, uint8_t type, std::string_view body, const std::string& host, int port) {
    sendRaw(frame(tag, type, body, boxId), host, port);
}

void FakeBox::onDatagram(const std::string& data, const std::string& host, int port) {
    // Recorded before the silent and dropNext checks, so unanswered requests stay visible to
    // waitForDatagrams().
    received_.push_back({data, host, port});
    if (silent) return;
    // With dropNext at 2, two requests go unanswered and the third gets a reply. Silent mode
    // returns earlier and uses up none of this count.
    if (dropNext > 0) {
        --dropNext;
        return;
    }
    answer(received_.back());
}

void FakeBox::answer(const Datagram& request) {
    uint8_t answerType = 0;
    std::string body;
    // Each reply type is the request type plus 128, for example 7 and 135.
    switch (request.type()) {
    case 1:
        answerType = 129;
        // Four binary bytes come first, with the JSON text directly after them.
        body = numberBody(matchResult) + core::Json{{"deviceName", deviceName}}.dump();
        break;
    case 2:
        answerType = 130;
        body = numberBody(keyResult);
        break;
    case 6:
        answerType = 134;
        body = core::Json{{"command", 1}, {"parameters", {{"result", pushResult}, {"message", "OK"}}}}.dump();
        break;
    case 7: {
        answerType = 135;
        // Parameters can be scripted per request tag; other tags get the default set.
        auto it = pullParameters.find(request.tag());
        core::Json params = it != pullParameters.end() ? it->second : defaultPullParameters;
        core::Json m = core::Json::object();
        m["command"] = 2;
        m["appUrl"] = "";
        m["parameters"] = params;
        body = m.dump();
        break;
    }
    default: return;
    }
    // The request's tag is echoed, so a reply can be matched to its request.
    std::string packet = corrupt(frame(request.tag(), answerType, body, boxId), corruption);
    sendRaw(packet, request.fromHost, request.fromPort);
}

}  // namespace testing_peers
