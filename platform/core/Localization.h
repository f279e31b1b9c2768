#pragma once
// User texts are written in Chinese in the code; that text is both the lookup
// key and the fallback, so a missing table never shows an empty label.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace core {

// The table's entry, or the key itself when missing or empty. The table loads
// on first use from the JSON object file named by setting "localization.table".
std::string localized(std::string_view key);
void setLocalizationTable(std::map<std::string, std::string> table);
// Reads a JSON object of text → text; false (table unchanged) when unreadable.
bool loadLocalizationTable(const std::string& path);
// Forget the table so the next lookup loads from settings again.
void resetLocalization();
// Changes whenever the table may answer differently, so callers can keep texts they built.
uint64_t localizationGeneration();

}  // namespace core
