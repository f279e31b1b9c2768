// Any stanza text a server or a peer can send: parsed by the XMPP library
// into our element, its addresses prepared, then handed to the presence rules
// or the receive dispatch as the stream would. Nothing leaves the process:
// there is no stream, and the content lookups find nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/net/XmppElement.h"
#include "platform/net/XmppJid.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace {

class NothingFound : public ZVBoxContentSource {
public:
    std::vector<ZVLiveInfoPtr> channels() override { return {}; }
    std::vector<ZVCurrentEpgPtr> currentEpgs() override { return {}; }
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>&, double, double) override { return {}; }
    ZVVodItemPtr vodItem(const std::string&, const std::string&) override { return nullptr; }
};

ZVXMPPServerUtil& client() {
    static ZVXMPPServerUtil* c = [] {
        core::RunLoop::main().resetWithVirtualClock();
        core::dispatch::setHoldGlobalWork(true);
        core::log::setSink([](std::string_view) {});
        core::files::setHome(core::files::makeTempDir("zv-fuzz-xmpp"));
        core::Preferences::shared().resetForTests();
        auto& util = ZVXMPPServerUtil::sharedSingleton();
        util.setContentSource(std::make_shared<NothingFound>());
        util.setSendObserver([](const net::XmppElement& e) { (void)e.toXml(); });
        util.xmppStreamDidAuthenticate("alice@example.test/3_00000000000000000000000000000000_");
        return &util;
    }();
    return *c;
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
