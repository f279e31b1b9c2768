// Web views draw HTML strings that later screens build from portal text:
// reading them must never crash, loop or run away with memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/HtmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view html(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const auto& run : ui::readHtmlText(html)) total += run.text.size();
    // Decoding only ever shrinks an entity or keeps it; a blank is added per run at most.
    if (total > 4 * size + 16) __builtin_trap();
    return 0;
}
