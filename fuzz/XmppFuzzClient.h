#pragma once
// The XMPP client as the XMPP fuzz targets drive it: authenticated as the
// user's phone but with no stream, so nothing leaves the process, and with
// content lookups that find nothing.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace zvfuzz {

class NothingFound : public ZVBoxContentSource {
public:
    std::vector<ZVLiveInfoPtr> channels() override { return {}; }
    std::vector<ZVCurrentEpgPtr> currentEpgs() override { return {}; }
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>&, double, double) override { return {}; }
    ZVVodItemPtr vodItem(const std::string&, const std::string&) override { return nullptr; }
};

// Sets the client up once per process; `configure` adds what one target needs.
inline ZVXMPPServerUtil& offlineXmppClient(const std::string& homeName,
                                           const std::function<void(ZVXMPPServerUtil&)>& configure) {
    static ZVXMPPServerUtil* c = [&] {
        core::RunLoop::main().resetWithVirtualClock();
        core::dispatch::setHoldGlobalWork(true);
        core::log::setSink([](std::string_view) {});
        core::files::setHome(core::files::makeTempDir(homeName));
        core::Preferences::shared().resetForTests();
        auto& util = ZVXMPPServerUtil::sharedSingleton();
        util.setContentSource(std::make_shared<NothingFound>());
        configure(util);
        util.xmppStreamDidAuthenticate("alice@example.test/3_00000000000000000000000000000000_");
        return &util;
    }();
    return *c;
}

}  // namespace zvfuzz
