/*
 * Thin wrappers over the core Base64 routines: both encoders do the same work, and the decoders
 * differ in the UTF-8 check.
 */
#include "foundation/ZVBase64.h"

#include "platform/core/Text.h"

std::string ZVBase64::encodeBase64Data(std::string_view bytes) { return core::text::base64Encode(bytes); }

std::string ZVBase64::encodeBase64String(std::string_view text) { return core::text::base64Encode(text); }

std::optional<std::string> ZVBase64::decodeBase64StringToData(std::string_view text) {
    return core::text::base64Decode(text);
}

std::optional<std::string> ZVBase64::decodeBase64String(std::string_view text) {
    auto bytes = core::text::base64Decode(text);
    // The validity test dereferences bytes, so the empty check comes first.
    if (!bytes || !core::text::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}
