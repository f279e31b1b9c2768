// Redirect URLs of the operator-network probe come from whatever network the
// phone is on: reading them must never crash, and what it accepts must be
// well-formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/ZVOperatorNetworkProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view url(reinterpret_cast<const char*>(data), size);
    auto v = ZVOperatorNetworkProbe::parseRedirectUrl(url);
    if (!v.apIp.empty() && v.apIp.size() > 15) std::abort();
    if (!v.apMac.empty() && v.apMac.size() != 17) std::abort();
    (void)ZVOperatorNetworkProbe::isProbeUrl(url);
    return 0;
}
