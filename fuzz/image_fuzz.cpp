// Posters, logos and photos come from the network and are decoded by the
// system's image loaders behind Image::fromData. Nothing may crash, and no
// picture may cost more than the size cap allows: a file declaring a larger
// picture (in its header or in any GIF frame) is refused before its pixels
// are decoded. The run's memory limit is what catches a decode past the cap,
// so the cap is lowered here to one whose decoded picture fits well inside
// that limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Json.h"
#include "platform/core/Settings.h"
#include "platform/ui/Image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    core::settings::set("images.maxPixels", 2048 * 2048);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = ui::Image::fromData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (image) {
        if (static_cast<long long>(image->pixelWidth()) * image->pixelHeight() > 2048LL * 2048LL) __builtin_trap();
        (void)image->pixel(image->pixelWidth() - 1, image->pixelHeight() - 1);
    }
    return 0;
}
