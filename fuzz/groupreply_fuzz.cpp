// Any JSON text as the group service's reply to each of its operations,
// through the reply mappings the facade uses: no reply may crash them or
// make them throw.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "xmpp/ZVXmppUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        core::log::setSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    auto json = core::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    ZVNetworkResult r = json ? ZVNetworkResult::withJson(*json) : ZVNetworkResult();
    core::ErrorPtr error;
    std::string box;
    (void)ZVXmppUtil::groupListFrom(r, "alice", &error);
    (void)ZVXmppUtil::createdGroupFrom(r, &error);
    (void)ZVXmppUtil::statusTextZeroFrom(r, false, "deleteXmppGroup", &error);
    (void)ZVXmppUtil::statusTextZeroFrom(r, true, "joinXmppGroup", &error);
    (void)ZVXmppUtil::statusTextZeroFrom(r, true, "exitXmppGroup", &error);
    (void)ZVXmppUtil::groupInfoFrom(r, &error);
    (void)ZVXmppUtil::friendsFrom(r, &error);
    (void)ZVXmppUtil::partnerJoinFrom(r, &box, &error);
    (void)ZVXmppUtil::uploadAcceptedFrom(r);
    (void)ZVXmppUtil::personsFrom(r);
    (void)ZVXmppUtil::programsFrom(r);
    return 0;
}
