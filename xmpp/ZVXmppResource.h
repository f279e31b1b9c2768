#pragma once
// The resource a device logs in under: kind digit, "_", the 32-character
// device identifier, "_", the Base64 of the nickname (or nothing). None of
// the parts holds "_", so a receiver splits at "_".
#include <optional>
#include <string>
#include <string_view>

struct ZVXmppResourceParts {
    std::string kind;      // "3" phone, "4" tablet, …
    std::string deviceId;  // the second part as sent
    std::string nickname;  // decoded; "" when absent or not Base64 of UTF-8 text
};

class ZVXmppResource {
public:
    // "4" for a pad idiom, else "3".
    static std::string build(std::string_view idiom, std::string_view deviceId,
                             const std::optional<std::string>& nickname);
    // This device's resource from its idiom, identifier and "user_nickname".
    static std::string own();
    static ZVXmppResourceParts split(std::string_view resource);
    // A device resource the online list counts: "1_" … "8_" or "admin".
    static bool isDeviceResource(std::string_view resource);
};
