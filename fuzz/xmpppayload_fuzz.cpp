// The packet inside a switch-screen IQ: Base64 text, decoded, checked as a
// frame, its body read as JSON and acted on as the dispatch would, both as a
// request from another of the user's devices and as the answer to a pull the
// client is waiting for. The first byte picks the IQ type and whether the
// frame's length and check code are made consistent (to get past them).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "boxlink/ZVInteractDataUtil.h"
#include "foundation/ZVBase64.h"
#include "fuzz/XmppFuzzClient.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace {

constexpr const char* kPeer = "alice@example.test/4_11111111111111111111111111111111_";

ZVXMPPServerUtil& client() {
    return zvfuzz::offlineXmppClient(
        "zv-fuzz-payload", [](ZVXMPPServerUtil& util) { util.setRandomSource([n = 0]() mutable { return ++n; }); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ZVXMPPServerUtil& util = client();
    const uint8_t mode = data[0];
    std::string packet(reinterpret_cast<const char*>(data + 1), size - 1);
    if (packet.size() >= zvbox::kMinPacketSize && (mode & 1)) {
        const auto n = static_cast<uint32_t>(packet.size() - zvbox::kMinPacketSize);
        for (int i = 0; i < 4; ++i) packet[zvbox::kLengthOffset + i] = static_cast<char>(n >> (24 - 8 * i));
        packet.back() =
            static_cast<char>(ZVInteractDataUtil::getCheckCode(std::string_view(packet).substr(0, packet.size() - 1)));
    }
    const bool answer = mode & 2;
    std::string id = "r";
    if (answer) {
        util.xmppPullScreenWithFriend(kPeer);
        const auto& table = util.sendCommandTimeoutList();
        if (table && !table->empty()) id = table->rbegin()->first;
    }
    net::XmppElement iq("iq");
    iq.set("type", answer ? "result" : "get").set("from", kPeer).set("id", id);
    net::XmppElement query("query");
    query.set("xmlns", zvxmpp::kNamespace);
    // Raw text as well as a well-formed Base64 of the bytes.
    std::string text = (mode & 4) ? packet : ZVBase64::encodeBase64Data(packet);
    query.add(net::XmppElement(zvxmpp::kPacketElement).setText(text));
    iq.add(std::move(query));
    util.didReceiveIQ(iq);
    core::dispatch::runHeldGlobalWork();
    // Unanswered pulls time out instead of piling up.
    core::RunLoop::main().runFor(zvxmpp::kReplyTimeout + 1);
    return 0;
}
