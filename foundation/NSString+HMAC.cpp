/*
 * Swaps the arguments, because hmacMd5 takes the key before the text.
 */
#include "foundation/NSString+HMAC.h"

#include "foundation/ZVDigest.h"
#include "platform/core/Text.h"

std::string NSString_HMAC::HMACWithSecret(std::string_view text, std::string_view secret) {
    return core::text::hex(ZVDigest::hmacMd5(secret, text));
}
