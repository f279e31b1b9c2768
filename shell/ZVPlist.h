#pragma once
// Property lists in their XML form, read into and written from JSON: dict →
// object (key order kept), array → array, string → string, integer, real,
// true/false, date → its text, data → its base64 text.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/JsonFwd.h"

class ZVPlist {
public:
    // Nothing for a malformed document; never throws.
    static std::optional<core::Json> parse(std::string_view xml);
    static std::optional<core::Json> readFile(const std::string& path);
    static std::string serialize(const core::Json& value);
    // Written atomically, so a reader sees the old or the new list.
    static bool writeFile(const std::string& path, const core::Json& value);
};
