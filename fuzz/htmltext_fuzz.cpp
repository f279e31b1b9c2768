// A web view draws the HTML strings the client hands it as styled runs. No
// string may crash the parser, and every run it gives is valid UTF-8 text
// whenever the input was, with a size from the font-size table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/ui/HtmlText.h"

namespace {

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const bool inputValid = validUtf8(html);
    for (const auto& run : ui::htmltext::parse(html)) {
        if (run.text.empty()) {
            std::fprintf(stderr, "empty run\n");
            std::abort();
        }
        if (inputValid && !validUtf8(run.text)) {
            std::fprintf(stderr, "a run of valid input is not valid UTF-8\n");
            std::abort();
        }
        if (run.pointSize < 10 || run.pointSize > 48) {
            std::fprintf(stderr, "run size %f outside the table\n", run.pointSize);
            std::abort();
        }
    }
    return 0;
}
