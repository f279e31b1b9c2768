// The gateway sends its times as "yyyy-MM-ddTHH:mm:ssZ" texts in GMT; the
// client turns them into device-zone "yyyyMMddHHmmss" texts and moments. No
// text may crash them, and what normalising gives must read back as a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool zoned = [] {
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        return true;
    }();
    (void)zoned;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ZVTimeUtil::fullDateForTimeString(text);
    (void)ZVTimeUtil::formatStringFromFullTimeString(text);
    (void)ZVTimeUtil::formatFullTimeStringFromString(text);
    const auto local = ZVTimeUtil::normalizeString(text);
    if (local && !local->empty()) {
        const auto moment = ZVTimeUtil::fullDateForTimeString(*local);
        if (!moment) {
            std::fprintf(stderr, "normalised time text \"%s\" does not read back\n", local->c_str());
            std::abort();
        }
        if (ZVTimeUtil::formatFullDateFromDate(*moment) != *local) {
            std::fprintf(stderr, "normalised time text \"%s\" does not survive a round trip\n", local->c_str());
            std::abort();
        }
    }
    return 0;
}
