// The portal's SOAP reply envelopes come from the network.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "portal/ZVSoapEnvelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    (void)portal::soap::parse(xml, "return");
    return 0;
}
