// The portal's SOAP reply envelopes come from the network. The reader's short
// cut for a long result must read every envelope as the tree reader alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "portal/ZVSoapEnvelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    auto message = portal::soap::parse(xml, "return");
    auto reference = portal::soap::parseTree(xml, "return");
    if (message.has_value() != reference.has_value()) __builtin_trap();
    if (message && (message->value != reference->value || message->fault != reference->fault ||
                    message->operation != reference->operation))
        __builtin_trap();
    return 0;
}
