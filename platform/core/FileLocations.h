#pragma once
// The app's folders under one home folder. Tests point the home at a fresh
// temporary folder; nothing else in the system uses fixed paths.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::files {

void setHome(const std::string& path);
// Default: env ZV_HOME, else "$HOME/.zvclient". Created on demand, mode 0700.
std::string home();
std::string documents();   // <home>/Documents
std::string caches();      // <home>/Library/Caches
std::string tmp();         // <home>/tmp
std::string privateDir();  // <home>/Private, mode 0700

// A new empty folder under the system temp folder (for tests).
std::string makeTempDir(std::string_view prefix = "zv");
// Lexical check (no file system access): after normalising "." and "..",
// `path` is `folder` or below it. Relative paths are taken against the
// current folder; a path that climbs above the root is outside.
bool isInside(const std::string& path, const std::string& folder);
// Lexical normalisation: collapses "//", "." and ".."; keeps a leading "/".
std::string normalize(const std::string& path);
// `a` + "/" + `b` with exactly one separator.
std::string join(std::string_view a, std::string_view b);

// Writes a temp file in the same folder, fsyncs it, renames it over `path`,
// then fsyncs the folder. Creates missing parent folders. `mode` applies to the file.
bool writeFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644);
std::optional<std::string> readFile(const std::string& path);
bool removeFile(const std::string& path);  // also removes a folder tree; true when gone
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool makeDirs(const std::string& path, unsigned mode = 0755);
std::optional<long long> fileSize(const std::string& path);
// Names (not paths) in a folder, sorted; empty when unreadable.
std::vector<std::string> list(const std::string& folder);

}  // namespace core::files
