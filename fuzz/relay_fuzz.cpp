// The cloud relay's interaction and file servers answer in JSON: match and
// unmatch results with the box's key, the box's answer packet to a command
// (base64 in "message"), what the file server lacks of an upload, refusals
// with their codes. Each input is one reply, served on loopback to one
// request; nothing may crash or hang, and every request ends with its
// completion.
//
// Input: byte 0 picks the request; the rest is the reply body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "boxlink/ZVInteractHTTPUtil.h"
#include "foundation/ZVBase64.h"
#include "fuzz/FuzzPeer.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Settings.h"
#include "platform/sdk/PhotoLibrary.h"

namespace {

using core::Json;

// A key press for the box; its answer packet is one of the seeds, so a reply
// can reach the packet reader.
std::string command() {
    std::string packet("\x03\x7e\x23\x00\x00\x00\x6c", 7);
    packet += "0123456789abcdef0123456789abcdef";
    packet += std::string("\x02\x00\x00\x00\x04\x00\x00\x00\x01\x58", 10);
    return packet;
}

sdk::PhotoAsset& photo() {
    static sdk::PhotoAsset asset = [] {
        const std::string png = *ZVBase64::decodeBase64StringToData(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
        // In the app home, which goes at exit.
        const std::string dir = zvfuzz::environment().home() + "/library";
        core::files::makeDirs(dir);
        core::files::writeFileAtomic(dir + "/photo.png", png);
        sdk::PhotoAsset a;
        a.filePath = dir + "/photo.png";
        a.fileName = "photo.png";
        a.type = sdk::PhotoAssetType::Photo;
        a.size = static_cast<long long>(png.size());
        return a;
    }();
    return asset;
}

void setUp() {
    static const bool once = [] {
        zvfuzz::environment();
        core::settings::set(ZVInteractHTTPUtil::kInteractBaseUrlSetting, zvfuzz::url("/relay"));
        core::settings::set(ZVInteractHTTPUtil::kFileBaseUrlSetting, zvfuzz::url("/files"));
        core::settings::set(ZVInteractHTTPUtil::kTokenSetting, "fuzz-token");
        return true;
    }();
    (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    setUp();
    const std::string reply(zvfuzz::rest(data, size));
    const zvtest::Answer answer = zvtest::Answer::http(200, reply, "application/json");
    for (const char* path : {"/relay/mobile/match", "/relay/mobile/unmatch", "/relay/mobile/msg", "/files/media/find",
                             "/files/media/upload"})
        zvfuzz::portal().serveHttp(path, answer);

    // A fresh relay each time, with one box matched so its key and list are in play.
    ZVInteractHTTPUtil::resetForTests();
    ZVInteractHTTPUtil& util = ZVInteractHTTPUtil::sharedUtil();
    auto box = std::make_shared<ZVHttpMatchedDevice>();
    box->cardNo = "8001";
    box->key = "k1";
    box->boxName = "box";
    util.setInteractDeviceList({box});

    bool done = false;
    auto completion = [&done](const std::optional<Json>&, core::ErrorPtr) { done = true; };
    switch (data[0] % 5) {
    case 0: util.matchWithCardNo("8002", "Ab12", "living room", "phone", completion); break;
    case 1: util.matchWithCardNo("8001", "Ab12", "living room", "phone", completion); break;
    case 2: util.unmatchWithCardNo("8001", completion); break;
    case 3: util.sendInteractCommand("8001", "k1", command(), completion); break;
    default:
        util.uploadFile(photo(), "8001", nullptr,
                        [&done](int, const std::optional<Json>&, core::ErrorPtr) { done = true; });
        break;
    }
    zvfuzz::runMainUntil([&done] { return done; });
    // What the request left behind (an unmatch of a dropped box, say) settles
    // before the next input.
    core::RunLoop::main().runUntilIdle();
    return 0;
}
