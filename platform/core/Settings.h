#pragma once
// Every built-in key, address and port of the system is a setting: the code
// names the key and its default, and a deployment (or a test) overrides it.
// Overrides come from a JSON object file (env ZV_SETTINGS, else
// "<home>/settings.json"), read on first use, and from set().
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/JsonFwd.h"

namespace core::settings {

// The value for `key`: a test override, else the file's entry (a flat key, or a
// dotted path into nested objects), else `defaultValue`. Numbers read as text
// give their printed form; texts read as numbers give their leading number.
std::string text(std::string_view key, std::string_view defaultValue = {});
long long integer(std::string_view key, long long defaultValue = 0);
double number(std::string_view key, double defaultValue = 0);
bool boolean(std::string_view key, bool defaultValue = false);
std::optional<Json> value(std::string_view key);

// A test or start-up override; a null value removes the override.
void set(std::string_view key, Json value);
// Reads overrides from a JSON object file; false (nothing changed) when unreadable.
bool loadFile(const std::string& path);
// Drops the overrides and the loaded file; the next read loads the file again.
void reset();

}  // namespace core::settings
