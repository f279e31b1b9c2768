// Amounts come from portal replies and from what the user types: reading
// them must never throw, overflow or give a negative amount.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pay/ZVMoney.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    auto parsed = ZVMoney::parse(text, &why);
    if (parsed && (parsed->fen() < 0 || !ZVMoney::parse(parsed->text()))) std::abort();
    if (auto json = core::json::parse(text)) (void)ZVMoney::fromJson(*json, &why);
    int64_t count = size ? data[0] % 101 : 1;
    if (size) text.remove_prefix(1);
    auto total = ZVMoney::total(text, count, &why);
    if (total && total->fen() < 0) std::abort();
    if (parsed && total) (void)parsed->minus(*total);
    return 0;
}
