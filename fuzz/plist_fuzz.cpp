// Skins and the theme list are property lists, which a theme download may
// bring. No document may crash the reader, and a list read in must be
// written out as a list that reads back and writes out the same again.
// (Not the same value: a real is written in its shortest form and a carriage
// return reads back as a line feed, as XML has it.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "shell/ZVPlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    const auto value = ZVPlist::parse(xml);
    if (!value) return 0;
    const std::string written = ZVPlist::serialize(*value);
    const auto again = ZVPlist::parse(written);
    if (!again || ZVPlist::serialize(*again) != written) {
        std::fprintf(stderr, "a property list read in does not survive being written:\n%s\n%s\n",
                     core::json::dump(*value).c_str(), written.c_str());
        std::abort();
    }
    return 0;
}
