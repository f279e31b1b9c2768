// The gateway's subscriber service answers in JSON: the account, its group,
// the admin password and the image portal's address. Each input is one
// reply, served on loopback; nothing may crash, and the password never
// reaches the console (when it stands in the reply only as the password).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzPeer.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/ZVGWVodUtil_M1.h"

namespace {

// Fixed and unlike anything else, so a console line can only hold it by
// leaking the reply's password.
constexpr const char* kPassword = "Pw-7fQ2-never-logged";
bool leaked = false;

void setUp() {
    static const bool once = [] {
        zvfuzz::environment();
        core::log::setSink([](std::string_view line) {
            if (line.find(kPassword) != std::string_view::npos) leaked = true;
        });
        ZVPreferenceUtil::setGlobalKey("gw_vod_m3_server_url", zvfuzz::url("/m3"));
        return true;
    }();
    (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    std::string reply(reinterpret_cast<const char*>(data), size);
    // Wherever the input has "@PW@", the password stands.
    for (size_t at = reply.find("@PW@"); at != std::string::npos; at = reply.find("@PW@", at))
        reply.replace(at, 4, kPassword);
    zvfuzz::portal().serveHttp("/m3", zvtest::Answer::http(200, reply, "application/json"));
    leaked = false;
    auto util = std::make_shared<ZVGWVodUtil_M1>();
    const GWVodUserInfoPtr info = util->syncPostVodInfoFromM3();
    // Only when the password stands nowhere but in its own field.
    const size_t first = reply.find(kPassword);
    const bool onlyAsPassword = first != std::string::npos && reply.find(kPassword, first + 1) == std::string::npos &&
                                info && info->adminPassword == std::string(kPassword);
    if (onlyAsPassword && leaked) {
        std::fprintf(stderr, "the subscriber's password reached the console\n");
        std::abort();
    }
    return 0;
}
