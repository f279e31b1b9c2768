// Any stanza text a server or a peer can send: parsed by the XMPP library
// into our element, its addresses prepared, then handed to the presence rules
// or the receive dispatch as the stream would. Nothing leaves the process:
// there is no stream, and the content lookups find nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/XmppFuzzClient.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/net/XmppElement.h"
#include "platform/net/XmppJid.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace {

ZVXMPPServerUtil& client() {
    return zvfuzz::offlineXmppClient("zv-fuzz-xmpp", [](ZVXMPPServerUtil& util) {
        util.setSendObserver([](const net::XmppElement& e) { (void)e.toXml(); });
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZVXMPPServerUtil& util = client();
    auto element = net::XmppElement::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!element) return 0;
    for (const char* key : {"from", "to"})
        if (auto jid = net::XmppJid::parse(element->attr(key))) (void)net::XmppJid::parse(jid->full());
    if (element->name() == "presence") util.didReceivePresence(*element);
    if (element->name() == "message") util.didReceiveMessage(*element);
    if (element->name() == "iq") util.didReceiveIQ(*element);
    core::dispatch::runHeldGlobalWork();
    core::RunLoop::main().runUntilIdle();
    return 0;
}
