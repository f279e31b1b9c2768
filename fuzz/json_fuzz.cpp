// Portal replies arrive as JSON text: parsing and reading them back must never
// throw, crash or recurse without bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = core::json::parse(text);
    if (!json) return 0;
    // What the fast reader takes, nlohmann's reader reads to the same values.
    core::Json reference = core::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (reference.is_discarded() || reference.dump() != json->dump()) __builtin_trap();
    (void)core::json::dump(*json);
    (void)core::json::isPresentText(*json);
    (void)core::json::stringValue(*json);
    (void)core::json::integerValue(*json);
    if (const core::Json* d = core::json::find(*json, "data")) (void)core::json::stringValue(*d);
    return 0;
}
