// Every datagram on the box ports, and every packet the cloud relay hands
// back, reaches the inbound parser: no frame may read out of range, and what
// it maps must never crash the lookups behind it. The first input byte picks
// whether the length field and check code are made consistent, so most runs
// get past the frame checks and into the body handling.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "boxlink/ZVInteractDataUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace {

class FixedContent : public ZVBoxContentSource {
public:
    FixedContent() {
        for (const char* id : {"c1", "c2"}) {
            auto c = std::make_shared<ZVLiveInfo>();
            c->channelID = id;
            c->programNumber = "105";
            c->freq = 411;
            c->channelUrl = core::Json{{"1", "http://127.0.0.1/live"}};
            list.push_back(c);
        }
        auto cur = std::make_shared<ZVCurrentEpg>();
        cur->channelID = "c1";
        current.push_back(cur);
        for (auto [start, end] :
             {std::pair{"20260101080000", "20260101090000"}, std::pair{"20260101090000", "not a time"}}) {
            auto e = std::make_shared<ZVEpg>();
            e->startTime = start;
            e->endTime = end;
            guide.push_back(e);
        }
        item = std::make_shared<ZVVodItem>();
    }
    std::vector<ZVLiveInfoPtr> channels() override { return list; }
    std::vector<ZVCurrentEpgPtr> currentEpgs() override { return current; }
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>&, double, double) override { return guide; }
    ZVVodItemPtr vodItem(const std::string&, const std::string&) override { return item; }

    std::vector<ZVLiveInfoPtr> list;
    std::vector<ZVCurrentEpgPtr> current;
    std::vector<ZVEpgPtr> guide;
    ZVVodItemPtr item;
};

ZVInteractDataUtil& parser() {
    static ZVInteractDataUtil* util = [] {
        core::RunLoop::main().resetWithVirtualClock();
        core::dispatch::setHoldGlobalWork(true);
        core::log::setSink([](std::string_view) {});
        return new ZVInteractDataUtil(std::make_shared<FixedContent>());
    }();
    return *util;
}

void putLength(std::string& packet) {
    const auto n = static_cast<uint32_t>(packet.size() - zvbox::kMinPacketSize);
    for (int i = 0; i < 4; ++i) packet[zvbox::kLengthOffset + i] = static_cast<char>(n >> (24 - 8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ZVInteractDataUtil& util = parser();
    const uint8_t mode = data[0];
    std::string packet(reinterpret_cast<const char*>(data + 1), size - 1);
    if (packet.size() >= zvbox::kMinPacketSize) {
        if (mode & 1) putLength(packet);
        if (mode & 2)
            packet.back() = static_cast<char>(
                ZVInteractDataUtil::getCheckCode(std::string_view(packet).substr(0, packet.size() - 1)));
    }

    // A body can only come from inside the frame, and quotes are replaced one for one.
    if (auto body = ZVInteractDataUtil::resolveReceiveParameter(packet)) {
        if (body->size() + zvbox::kMinPacketSize > packet.size()) std::abort();
    }
    util.receiveDataParser(packet, [](bool success, uint8_t type, const std::optional<core::Json>&) {
        if (type == 0 && success) std::abort();  // an invalid packet is never a success
    });
    // The lookups a packet started, and the notifications they post.
    core::dispatch::runHeldGlobalWork();
    core::RunLoop::main().runUntilIdle();
    return 0;
}
