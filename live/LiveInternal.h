#pragma once
// Reading helpers shared by the live service and the booking service; not
// part of either's interface.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/JsonFwd.h"

namespace zvlive {

// A reply value "as received", held as text: strings as they are, numbers
// printed, booleans "1"/"0"; null, absent, objects and arrays give nothing.
std::optional<std::string> asText(const core::Json* value);
std::optional<std::string> asText(const core::Json& object, std::string_view key);
// Only a non-empty string.
std::optional<std::string> presentText(const core::Json& object, std::string_view key);
bool isUsableObject(const core::Json& value);
// Splits at every one of the separator characters; empty parts are kept.
std::vector<std::string> splitAny(std::string_view text, std::string_view separators);
// The URL without its query, which may carry the play-right appendix.
std::string redactQuery(std::string_view url);
// A global dictionary preference, nullopt when unset.
std::optional<core::Json> globalDictionary(const std::string& key);
// The logged-in user (global "user_current" when it is a non-empty text).
std::optional<std::string> currentUser();

}  // namespace zvlive
