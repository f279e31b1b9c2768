#pragma once
// Reads of portal JSON that keep number, text, null and absent apart, with the
// platform's lenient value accessors for fields that are sometimes a number and
// sometimes a text.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/JsonFwd.h"

namespace core::json {

// A non-empty string (null, numbers and "" are not present text).
bool isPresentText(const Json& value);
bool isPresentText(const Json* value);
// The member, or nullptr when absent or when `obj` is no object.
const Json* find(const Json& obj, std::string_view key);
// The member when it is present text.
std::optional<std::string> presentText(const Json& obj, std::string_view key);
// A scalar as text: strings as they are (the empty one too), numbers and
// booleans as stringValue prints them; null, objects, arrays and nullptr give
// nothing.
std::optional<std::string> scalarText(const Json* value);

// Text as is; integers plainly, doubles in the shortest round-trip form;
// bool "1"/"0"; null, objects, arrays → "".
std::string stringValue(const Json& value);
std::string stringValue(const Json* value);  // nullptr → ""
// Text read with core::text rules, numbers as numbers (doubles truncate),
// bool 1/0, else 0.
long long integerValue(const Json& value);
long long integerValue(const Json* value);
int intValue(const Json& value);
double doubleValue(const Json& value);
double doubleValue(const Json* value);
float floatValue(const Json& value);
bool boolValue(const Json& value);
bool boolValue(const Json* value);

// Member reads: absent → the same result as null.
std::string stringValue(const Json& obj, std::string_view key);
long long integerValue(const Json& obj, std::string_view key);
double doubleValue(const Json& obj, std::string_view key);
bool boolValue(const Json& obj, std::string_view key);

// Never throws; nullopt on malformed input.
std::optional<Json> parse(std::string_view text);
// Never throws: invalid UTF-8 is replaced by U+FFFD. indent < 0 → compact.
std::string dump(const Json& value, int indent = -1);

}  // namespace core::json
