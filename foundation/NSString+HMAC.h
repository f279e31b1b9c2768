#pragma once
#include <string>
#include <string_view>

class NSString_HMAC {
public:
    // HMAC-MD5 of `text` keyed with `secret`, 32 lower-case hex digits.
    static std::string HMACWithSecret(std::string_view text, std::string_view secret);
};
