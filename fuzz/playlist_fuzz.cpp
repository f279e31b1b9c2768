// HLS playlists come from the network; the scan must never read out of range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "download/ZVHLSAnalyse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ZVHLSAnalyse::scanPlaylistText(text, "http://127.0.0.1/a/b/index.m3u8?x=1/2");
    return 0;
}
