#pragma once
// Standard Base64 (with padding).
#include <optional>
#include <string>
#include <string_view>

class ZVBase64 {
public:
    static std::string encodeBase64Data(std::string_view bytes);
    static std::string encodeBase64String(std::string_view text);
    // nullopt when the text is not Base64 (white space is skipped).
    static std::optional<std::string> decodeBase64StringToData(std::string_view text);
    // nullopt also when the decoded bytes are no UTF-8 text.
    static std::optional<std::string> decodeBase64String(std::string_view text);
};
